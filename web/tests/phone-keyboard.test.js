// The main flow on a phone-sized screen, by keyboard alone: every control
// is reached with Tab and used with the keyboard; nothing is wider than the
// screen.
const { test, expect, enter, shot, card } = require('./world');

test.use({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });

// Presses Tab until the focused element has the accessible name `name`
// (as Playwright's role query computes it); fails when it never comes.
async function tabTo(page, role, name) {
  const target = page.getByRole(role, { name, exact: true }).first();
  for (let i = 0; i < 80; i++) {
    await page.keyboard.press('Tab');
    if (await target.evaluate((el) => el === document.activeElement).catch(() => false)) return;
  }
  throw new Error(`${role} "${name}" was not reached with Tab`);
}

async function noSideScroll(page) {
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
  expect(widths[0], 'page width').toBeLessThanOrEqual(widths[1]);
}

test('a phone user makes and runs a backup with the keyboard only', async ({ page, world }) => {
  await enter(page, world);
  await noSideScroll(page);
  await tabTo(page, 'link', 'Create a task');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'New task' })).toBeVisible();
  await noSideScroll(page);

  await tabTo(page, 'textbox', 'Task name');
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Phone backup');
  await tabTo(page, 'textbox', 'Endpoint');
  await page.keyboard.type(world.endpoint);
  await tabTo(page, 'textbox', 'Access key');
  await page.keyboard.type('S3RVER');
  await tabTo(page, 'textbox', 'Secret key');
  await page.keyboard.type('S3RVER');
  await tabTo(page, 'button', 'Test connection');
  await page.keyboard.press('Enter');
  await expect(page.locator('#f-test-result')).toHaveText('The connection works. Buckets: backups.');

  await tabTo(page, 'button', 'Browse shared folders…');
  await page.keyboard.press('Enter');
  await tabTo(page, 'button', 'Open folder Documents');
  await page.keyboard.press('Enter');
  await tabTo(page, 'button', 'Use /Documents');
  await page.keyboard.press('Enter');
  await expect(page.getByLabel('Shared folders to back up')).toHaveValue('/Documents');

  await tabTo(page, 'button', 'Browse the cloud…');
  await page.keyboard.press('Enter');
  await tabTo(page, 'button', 'Open bucket backups');
  await page.keyboard.press('Enter');
  await tabTo(page, 'button', 'Use backups');
  await page.keyboard.press('Enter');
  await expect(page.getByLabel('Cloud destination (bucket/folder)')).toHaveValue('backups');

  await tabTo(page, 'checkbox', 'Run on a schedule');
  await page.keyboard.press('Space');
  await tabTo(page, 'combobox', 'How often');
  await page.keyboard.press('ArrowDown'); // Daily -> Weekly
  await expect(page.getByLabel('How often')).toHaveValue('Weekly');
  await tabTo(page, 'checkbox', 'Monday');
  await page.keyboard.press('Space');
  await tabTo(page, 'checkbox', 'Thursday');
  await page.keyboard.press('Space');
  // The next three runs are previewed, all on the chosen days at 02:00.
  const runs = page.locator('#f-next-runs li');
  await expect(runs).toHaveCount(3);
  for (const text of await runs.allTextContents()) expect(text).toMatch(/^(Mon|Thu).*02:00/);
  await noSideScroll(page);
  await shot(page, 'phone-wizard');

  await tabTo(page, 'button', 'Create task');
  await page.keyboard.press('Enter');
  const c = card(page, 'Phone backup');
  await expect(c).toBeVisible();
  await expect(c).toContainText('Weekly on Monday, Thursday at 02:00');
  await tabTo(page, 'button', 'Back up now');
  await page.keyboard.press('Enter');
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  expect(world.bucketFiles('backups')).toEqual(['notes.txt', 'reports/q3.txt']);
  await noSideScroll(page);
  await shot(page, 'phone-tasks');

  // The event log on the phone, reached by keyboard through the menu.
  await tabTo(page, 'button', 'Menu');
  await page.keyboard.press('Enter');
  await tabTo(page, 'link', 'Event log');
  await page.keyboard.press('Enter');
  await expect(page.getByTestId('log-count')).toHaveText(/of [1-9]/);
  await noSideScroll(page);
  await shot(page, 'phone-event-log');
});
