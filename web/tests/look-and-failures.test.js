// The dark theme follows the system setting, and a server that stops
// answering is reported in a banner.
const { test, expect, enter, shot, card } = require('./world');

test.describe('dark system setting', () => {
  test.use({ colorScheme: 'dark' });
  test('the pages use the dark theme', async ({ page, world }) => {
    await world.addJdTask('Evening backup');
    await enter(page, world);
    await expect(card(page, 'Evening backup')).toBeVisible();
    const [bg, fg] = await page.evaluate(() => {
      const s = getComputedStyle(document.body);
      return [s.backgroundColor, s.color];
    });
    // Dark background, light text.
    const lum = (c) => c.match(/\d+/g).slice(0, 3).map(Number).reduce((a, b) => a + b, 0) / 3;
    expect(lum(bg)).toBeLessThan(60);
    expect(lum(fg)).toBeGreaterThan(180);
    await shot(page, 'tasks-dark');
  });
});

test('a server that stops answering shows a banner, which goes when it is back', async ({ page, world }) => {
  await world.addJdTask('Evening backup');
  await enter(page, world, '/log');
  await expect(page.getByTestId('log-count')).toHaveText('Events 1–1 of 1');
  await world.stopServer();
  await page.getByRole('button', { name: 'Search' }).click();
  const banner = page.getByRole('alert').filter({ hasText: 'The appliance cannot be reached' });
  await expect(banner).toBeVisible();
  await shot(page, 'banner');
  await world.startServer();
  // The event log asks again by itself every few seconds.
  await expect(banner).toHaveCount(0, { timeout: 15000 });
});
