// Every field error that the back end answers to the wizard is shown as a
// sentence next to the field it names.
const { test, expect, enter } = require('./world');

// Each case starts from a complete JD Cloud backup form and breaks one thing.
const CASES = [
  { name: 'empty task name', field: 'f-task_name', text: 'The task name is required.',
    act: (p) => p.getByLabel('Task name').fill('') },
  { name: 'name of another task', field: 'f-task_name', text: 'The task could not be saved. Another task may already have this name.',
    act: (p) => p.getByLabel('Task name').fill('Existing') },
  { name: 'empty endpoint', field: 'f-JDcloud_server', text: 'The endpoint is required.',
    act: (p) => p.getByLabel('Endpoint').fill('') },
  { name: 'empty upload concurrency', field: 'f-upload_concurrency', text: 'The upload concurrency is required.',
    act: (p) => p.getByLabel('Parts uploaded at once per file').fill('') },
  { name: 'empty access key', field: 'f-access_key', text: 'The access key is required.',
    act: (p) => p.getByLabel('Access key').fill('') },
  { name: 'empty secret key', field: 'f-secret_key', text: 'The secret key is required.',
    act: (p) => p.getByLabel('Secret key').fill('') },
  { name: 'no source folder', field: 'f-source', text: 'Choose at least one folder to copy from.',
    act: (p) => p.getByLabel('Shared folders to back up').fill('') },
  { name: 'a source that leaves the shared folders', field: 'f-source',
    text: 'Choose folders inside the shared folders: this one does not exist there, or a link leads out of them.',
    act: (p) => p.getByLabel('Shared folders to back up').fill('/Documents/../Restore') },
  { name: 'a date for a single run left empty', field: 'f-date', text: 'The date is required.',
    act: async (p) => { await p.getByLabel('Run on a schedule').check(); await p.getByLabel('How often').selectOption('Once'); } },
  { name: 'weekly without a weekday', field: 'f-week', text: 'Choose at least one weekday.',
    act: async (p) => { await p.getByLabel('Run on a schedule').check(); await p.getByLabel('How often').selectOption('Weekly'); } },
  { name: 'monthly on day 32', field: 'f-days', text: 'Choose days of the month between 1 and 31.',
    act: async (p) => {
      await p.getByLabel('Run on a schedule').check(); await p.getByLabel('How often').selectOption('Monthly');
      await p.getByLabel('Days of the month, separated by commas').fill('1, 32');
    } },
  { name: 'daily without a time', field: 'f-time', text: 'The time is required.',
    act: async (p) => { await p.getByLabel('Run on a schedule').check(); await p.getByLabel('Time', { exact: true }).fill(''); } },
  { name: 'waiting without a task to wait for', field: 'f-wait', text: 'Choose the task to wait for.',
    act: async (p) => {
      await p.getByLabel('Start this task each time another task finishes').check();
      await p.getByLabel('Task to wait for').evaluate((s) => { s.innerHTML = '<option value="">none</option>'; s.value = ''; s.dispatchEvent(new Event('change', { bubbles: true })); });
    } },
  { name: 'bandwidth limit left empty', field: 'f-bandwidth', text: 'The bandwidth limit is required.',
    act: async (p) => { await p.getByLabel('Limit the bandwidth').check(); await p.getByLabel('Bandwidth limit (KB/s)').fill(''); } },
  { name: 'parallel transfers left empty', field: 'f-transfers', text: 'The number of parallel transfers is required.',
    act: (p) => p.getByLabel('Files transferred at once').fill('') },
  { name: 'retries without a time-out', field: 'f-timeout', text: 'The connection time-out is required.',
    act: async (p) => { await p.getByLabel('Retry after connection failures').check(); await p.getByLabel('Connection time-out (minutes)').fill(''); } },
  { name: 'retries without a pause', field: 'f-interval', text: 'The pause between retries is required.',
    act: async (p) => { await p.getByLabel('Retry after connection failures').check(); await p.getByLabel('Pause between retries (seconds)').fill(''); } },
  { name: 'retries without a number', field: 'f-retries', text: 'The number of retries is required.',
    act: async (p) => { await p.getByLabel('Retry after connection failures').check(); await p.getByLabel('Number of retries').fill(''); } },
  { name: 'time limit left empty', field: 'f-time_limit', text: 'The time limit is required.',
    act: async (p) => { await p.getByLabel('Stop a run that takes too long').check(); await p.getByLabel('Time limit of a run (minutes)').fill(''); } },
  { name: 'include and exclude together', field: 'f-filters', text: 'Use either include patterns or exclude patterns, not both.',
    act: async (p) => { await p.getByLabel('Only files whose names end in').check(); await p.getByLabel('Skip files whose names end in').check(); } },
  { name: 'largest size left empty', field: 'f-max_size', text: 'The largest file size is required.',
    act: (p) => p.getByLabel('Skip files larger than').check() },
  { name: 'smallest size left empty', field: 'f-min_size', text: 'The smallest file size is required.',
    act: (p) => p.getByLabel('Skip files smaller than').check() },
];

test('every field error of the wizard is shown next to its field', async ({ page, world }) => {
  await world.addJdTask('Existing');
  await enter(page, world, '/new');
  for (const c of CASES) {
    await test.step(c.name, async () => {
      // A fresh form: through the tasks page, so that the wizard starts anew.
      await page.goto('/#/tasks');
      await expect(page.getByRole('heading', { name: 'Tasks', exact: true })).toBeVisible();
      await page.goto('/#/new');
      await expect(page.getByLabel('Task name')).toHaveValue(/JDBackup/);
      await page.getByLabel('Task name').fill(`Case ${c.name}`);
      await page.getByLabel('Endpoint').fill(world.endpoint);
      await page.getByLabel('Access key').fill('S3RVER');
      await page.getByLabel('Secret key').fill('S3RVER');
      await page.getByLabel('Shared folders to back up').fill('/Documents');
      await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/x');
      await c.act(page);
      await page.getByRole('button', { name: 'Create task' }).click();
      const err = page.locator(`#${c.field}-error`);
      await expect(err).toHaveText(c.text);
      // Exactly one error is shown, and nothing was stored.
      await expect(page.locator('.field-error:not(:empty)')).toHaveCount(1);
      await expect(page.getByRole('heading', { name: 'New task' })).toBeVisible();
    });
  }
  const list = await world.api('list_task', { task_type: 'All' });
  // Only the cases that fail after the store step leave nothing either:
  // the duplicate is refused by the store itself.
  expect(list.task_list.map((t) => t.task_name)).toEqual(['Existing']);
});
