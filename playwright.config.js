// Browser tests of the web interface: Debian's Chromium, the real web server
// (scripts/serve.sh), the real back end and rclone, s3rver as the cloud.
const { defineConfig } = require('@playwright/test');

module.exports = defineConfig({
  testDir: 'web/tests',
  testMatch: '*.test.js',
  outputDir: 'build/web-test-results',
  timeout: 120000,
  expect: { timeout: 20000 },
  fullyParallel: true,
  workers: Number(process.env.SFY_WEB_TEST_WORKERS || 4),
  retries: 0,
  reporter: [['list']],
  use: {
    browserName: 'chromium',
    launchOptions: {
      executablePath: process.env.SFY_CHROMIUM || '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-dev-shm-usage'],
    },
    viewport: { width: 1280, height: 900 },
    trace: 'off',
    screenshot: 'only-on-failure',
  },
});
