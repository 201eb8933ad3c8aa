// The run history in the browser: the last run's summary on a card, the
// cause sentence after a failure, the History view with its table, paging
// and chart, the event log filtered by task, and the wizard's check option.
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect, enter, shot, card } = require('./world');

// Older runs of an appliance that has run the task for weeks: records put
// straight into the history file, as the end of each run writes them.
function historyFile(world) {
  return path.join(world.root, 'usr/local/Modbay/skyFerry/database/sky_ferry_run_history.db');
}

// The history file's tables are made by the first run's end; these go in after it.
function addOldRuns(world, taskId, count) {
  const db = historyFile(world);
  const values = [];
  for (let i = 0; i < count; i++) {
    const start = 1767225600 + i * 86400;
    values.push(`('${taskId}', ${start}, ${start + 60 + i * 5}, 'Finish', 'none', 'The run finished without errors.', ${i}, ${(i + 1) * 1048576}, 0, 0, 'none')`);
  }
  execFileSync('sqlite3', [db, `INSERT INTO run_history(task_id, start_time, end_time, outcome, cause, cause_text, files_transferred, bytes_transferred, files_deleted, errors, verify) VALUES ${values.join(',')};`]);
}

test('cards show the last run and the cause of a failure; History pages the runs with a chart', async ({ page, world }) => {
  const docs = await world.addJdTask('Documents');
  await world.addJdTask('Wrong keys', { access_key: 'NOT-A-KEY', destination_path: 'backups/wrong' });
  await enter(page, world);

  const ok = card(page, 'Documents');
  await ok.getByRole('button', { name: 'Back up now' }).click();
  await expect(ok.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  // The two files of /Documents: 14 and 18 bytes.
  const summary = ok.getByTestId('last-run');
  await expect(summary).toContainText('2 files');
  await expect(summary).toContainText('32 B');
  await expect(summary).toContainText(/\d+ s/);
  await expect(ok.getByTestId('cause')).toHaveCount(0);

  const bad = card(page, 'Wrong keys');
  await bad.getByRole('button', { name: 'Back up now' }).click();
  // The preview before the run fails on the keys as well: started anyway.
  await page.getByRole('button', { name: 'Start anyway' }).click();
  await expect(bad.getByTestId('status')).toHaveText('Error', { timeout: 60000 });
  await expect(bad.getByTestId('cause')).toHaveText(
    'The cloud account refused the keys. Check the access key and the secret key of this task.');
  await expect(bad.getByTestId('last-run')).toContainText('0 files');
  await shot(page, 'card-failed');

  // 24 older runs, and a second run of Documents: 26 runs, two pages.
  addOldRuns(world, docs, 24);
  await ok.getByRole('button', { name: 'Back up now' }).click();
  await expect.poll(() => execFileSync('sqlite3', [historyFile(world),
    `SELECT count(*) FROM run_history WHERE task_id = '${docs}'`]).toString().trim(), { timeout: 60000 }).toBe('26');
  await expect(ok.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });

  await ok.getByRole('link', { name: 'History' }).click();
  await expect(page.getByRole('heading', { name: 'History of “Documents”' })).toBeVisible();
  const count = page.getByTestId('history-count');
  await expect(count).toHaveText('Runs 1–20 of 26');
  const rows = page.locator('table.history tbody tr');
  await expect(rows).toHaveCount(20);
  // Newest first: the second real run (nothing new to copy), the older
  // records' newest, ..., the first real run.
  await expect(rows.first()).toContainText('Finished');
  await expect(rows.first()).toContainText('0 B');
  await expect(rows.nth(1)).toContainText('24 MB');
  // The chart: one bar per run on the page and the line of durations.
  const chart = page.getByRole('img', { name: /Bytes and duration of the 20 runs shown/ });
  await expect(chart).toBeVisible();
  await expect(page.getByTestId('chart-bar')).toHaveCount(20);
  await expect(page.getByTestId('chart-duration')).toHaveAttribute('points', /^(\d+(\.\d)?,\d+(\.\d)? ){19}\d+(\.\d)?,\d+(\.\d)?$/);
  await shot(page, 'history');

  await page.getByRole('button', { name: 'Older runs' }).click();
  await expect(count).toHaveText('Runs 21–26 of 26');
  await expect(rows).toHaveCount(6);
  await expect(rows.nth(4)).toContainText('1.0 MB');
  await expect(rows.last()).toContainText('32 B');
  await expect(page.getByRole('button', { name: 'Older runs' })).toBeDisabled();

  // The task's events, and back to the history from one of them.
  await page.getByRole('link', { name: 'Events of this task' }).click();
  await expect(page.getByLabel('Task', { exact: true })).toHaveValue(docs);
  const events = page.locator('table.log tbody tr');
  await expect(page.getByTestId('log-count')).toHaveText('Events 1–5 of 5');
  for (const row of await events.all()) await expect(row).toContainText('Documents');
  await events.first().getByRole('link', { name: 'History of Documents' }).click();
  await expect(page.getByRole('heading', { name: 'History of “Documents”' })).toBeVisible();
});

test('the wizard turns the check after each run on, and the card tells the run was checked', async ({ page, world }) => {
  const id = await world.addJdTask('Checked');
  await enter(page, world, `/edit/${id}`);
  const check = page.getByLabel('Check the backup after each run');
  await expect(check).not.toBeChecked();
  await check.check();
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(card(page, 'Checked')).toBeVisible();
  const detail = await world.api('detail', { task_id: id });
  expect(detail.verify_enable).toBe(true);

  const c = card(page, 'Checked');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  await expect(c.getByTestId('last-run')).toContainText('checked');
});
