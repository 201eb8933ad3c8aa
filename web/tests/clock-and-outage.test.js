// The truth during outages, the one clock of the appliance, runs every few
// hours and the shared polling: a reload while the web server is down, the
// wizard's and a card's next runs against porterd's own in a zone whose
// clocks change, a Daily task every six hours started by porterd, and
// polling that stops in a hidden tab.
const { test, expect, enter, shot, card } = require('./world');

// The day the clocks go forward in Berlin next year (the last Sunday of
// March): its UTC midnight as epoch seconds.  At 01:00 UTC that day 02:00
// CET becomes 03:00 CEST.
function springChange() {
  const year = new Date().getUTCFullYear() + 1;
  const d = new Date(Date.UTC(year, 2, 31));
  d.setUTCDate(31 - d.getUTCDay());
  return { year, day: d.getUTCDate(), midnight: d.getTime() / 1000 };
}
const HOUR = 3600;

function nextRun(page, name) { return card(page, name).locator('dt:text-is("Next run") + dd'); }

async function waitForShellKept(page) {
  await expect.poll(() => page.evaluate(async () => {
    if (!navigator.serviceWorker.controller) return false;
    const c = await caches.open('skyferry-shell-v1');
    return Boolean(await c.match('/app.js')) && Boolean(await c.match('/pages/tasks.js')) && Boolean(await c.match('/'));
  }), { timeout: 15000 }).toBe(true);
}

test('while the appliance cannot be reached the tasks page keeps its list, a reload opens no login page, and only a real refusal does', async ({ page, world }) => {
  await world.addJdTask('Evening backup');
  await page.clock.install();
  await enter(page, world);
  await expect(card(page, 'Evening backup')).toBeVisible();
  await waitForShellKept(page);

  await world.stopServer();
  // The list's next read fails: the cards stay, marked as not current.
  await page.clock.fastForward(11000);
  await expect(page.getByTestId('list-state')).toContainText('This list is not current');
  await expect(card(page, 'Evening backup')).toBeVisible();
  await expect(page.getByText('No tasks yet')).toHaveCount(0);
  await expect(page.getByRole('alert').filter({ hasText: 'The appliance cannot be reached' })).toBeVisible();
  await shot(page, 'tasks-outage');

  // A reload opens the interface from the kept files: it says what it could
  // not load, and does not send the user to the login page.
  await page.reload();
  await expect(page.getByRole('heading', { name: 'The tasks could not be loaded' })).toBeVisible();
  await expect(page.getByText('No tasks yet')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Log in' })).toHaveCount(0);
  expect(new URL(page.url()).hash).toBe('#/tasks');
  await shot(page, 'tasks-outage-reload');

  // Once the appliance answers, the session is checked again and the list shown.
  await world.startServer();
  await page.clock.fastForward(31000);
  await expect(card(page, 'Evening backup')).toBeVisible();
  await expect(page.getByTestId('list-state')).toHaveCount(0);
  await expect(page.getByRole('button', { name: 'Log out' })).toBeVisible();

  // A session that really ended leads to the login page.
  const session = (await page.context().cookies()).find((c) => c.name === 'sfy_session');
  world.admin('session-revoke', session.value);
  await page.clock.fastForward(11000);
  await expect(page.getByRole('button', { name: 'Log in' })).toBeVisible();
  expect(new URL(page.url()).hash).toMatch(/^#\/login/);
});

test.describe('the appliance in Berlin, the browser in New York', () => {
  test.use({ applianceZone: 'Europe/Berlin', timezoneId: 'America/New_York' });

  test('the wizard\'s and a card\'s next run are porterd\'s, in the appliance\'s zone and named', async ({ page, world }) => {
    const spring = springChange();
    // 02:30 does not exist that night in Berlin: the run is at the jump, 03:00 CEST.
    const id = await world.addJdTask('Spring backup', {
      backup_scheduling_enable: 'true', schedule_frequency: 'Once', schedule_year: String(spring.year),
      schedule_month: '3', schedule_day: String(spring.day), schedule_hour: '2', schedule_minute: '30',
    });
    const expected = spring.midnight + 1 * HOUR;
    const shown = [`Mar ${spring.day}, ${spring.year}`, '03:00', '(Europe/Berlin)'];

    await enter(page, world, `/edit/${id}`);
    const runs = page.locator('#f-next-runs li');
    await expect(runs).toHaveCount(1);
    await expect(runs.first()).toHaveAttribute('data-time', String(expected));
    for (const piece of shown) await expect(runs.first()).toContainText(piece);

    // Before the agent has planned the run, the card asks the back end.
    await page.goto('/#/tasks');
    for (const piece of shown) await expect(nextRun(page, 'Spring backup')).toContainText(piece);
    const before = await nextRun(page, 'Spring backup').textContent();

    world.porterd();
    const list = await world.api('list_task', { task_type: 'All' });
    expect(list.task_list[0].next_action).toBe(expected);
    await page.reload();
    await expect(nextRun(page, 'Spring backup')).toHaveText(before);
    await expect(card(page, 'Spring backup')).toContainText(`Last run`);

    await page.goto('/#/about');
    await expect(page.getByTestId('time-zone')).toContainText('Europe/Berlin');
    await expect(page.getByTestId('time-zone')).toContainText('this browser: America/New_York');
    await expect(page.getByTestId('agent')).toContainText('Running: it last ran');
  });

  test('a Daily task every six hours is started by porterd at each of its times across the change of clocks', async ({ page, world }) => {
    const spring = springChange();
    const id = await world.addJdTask('Every six hours', {
      backup_scheduling_enable: 'true', schedule_frequency: 'Daily', schedule_hour: '2', schedule_minute: '30',
      schedule_repeat_hours: '6',
    });
    // 00:00 CET of the day of the change; its runs: 03:00 CEST (the jump),
    // 08:30, 14:30 and 20:30 CEST.
    world.porterd(spring.midnight - 1 * HOUR);
    const times = [spring.midnight + 1 * HOUR, spring.midnight + 6.5 * HOUR, spring.midnight + 12.5 * HOUR];
    const history = async () => (await world.web('run_history', { task_id: id })).total;

    await enter(page, world, `/edit/${id}`);
    await expect(page.getByLabel('Run again every few hours until midnight')).toBeChecked();
    await expect(page.getByLabel('Hours between runs')).toHaveValue('6');
    await page.goto('/#/tasks');
    await expect(card(page, 'Every six hours')).toContainText('Daily at 02:30, then every 6 hours until midnight');
    await expect(nextRun(page, 'Every six hours')).toContainText('03:00 (Europe/Berlin)');

    for (let i = 0; i < 2; i++) {
      world.porterd(times[i] - 60);
      expect(await history()).toBe(i);
      world.porterd(times[i]);
      await page.reload();
      await expect(card(page, 'Every six hours').getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
      await expect.poll(history).toBe(i + 1);
      const list = await world.api('list_task', { task_type: 'All' });
      expect(list.task_list[0].next_action).toBe(times[i + 1]);
    }
    await page.reload();
    await expect(nextRun(page, 'Every six hours')).toContainText('14:30 (Europe/Berlin)');
    expect(world.bucketFiles('backups')).toContain('docs/notes.txt');
  });
});

// Hides or shows the page as a switch of tabs does.
async function setHidden(page, hidden) {
  await page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

for (const { route, act, every } of [
  { route: '/tasks', act: 'list_task', every: 10000 },
  { route: '/log', act: 'list_log', every: 5000 },
]) {
  test(`the ${route} page stops asking for ${act} in a hidden tab and asks at once when it shows`, async ({ page, world }) => {
    await world.addJdTask('Evening backup');
    const asked = [];
    page.on('request', (r) => { if ((r.postData() || '').includes(`act=${act}`)) asked.push(Date.now()); });
    await page.clock.install();
    await enter(page, world, route);
    await expect.poll(() => asked.length).toBeGreaterThan(0);
    // Visible, it asks again after each interval.
    let count = asked.length;
    await page.clock.fastForward(every + 100);
    await expect.poll(() => asked.length).toBe(count + 1);

    await setHidden(page, true);
    count = asked.length;
    for (let i = 0; i < 5; i++) await page.clock.fastForward(every * 3);
    // Give a request that was wrongly started the chance to show.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    expect(asked.length).toBe(count);

    await setHidden(page, false);
    await expect.poll(() => asked.length).toBe(count + 1);
  });
}
