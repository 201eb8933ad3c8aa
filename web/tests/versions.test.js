// Versions in the web interface: the wizard keeps them by default, and a
// backup card restores one file from an older version through the browser
// of the backup at a chosen moment.
const fs = require('fs');
const path = require('path');
const { test, expect, enter, shot, card } = require('./world');

// Runs the task through the API and waits for its end; its last_action.
async function runToEnd(world, id) {
  const started = await world.api('backup_now', { task_id: id });
  expect(started.success).toBe(true);
  for (let i = 0; i < 300; i++) {
    const list = await world.api('list_task', { task_type: 'All' });
    const t = list.task_list.find((x) => x.task_id === id);
    if (t.task_status !== 'Executing') {
      expect(t.task_status).toBe('Finish');
      return t.last_action;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('the run did not end');
}

function writeDated(world, rel, content, seconds) {
  world.writeShare(rel, content);
  fs.utimesSync(path.join(world.share, rel), seconds, seconds);
}

test('a new task keeps deleted and changed files for 30 days unless turned off', async ({ page, world }) => {
  await enter(page, world, '/new');
  await expect(page.getByLabel('Keep deleted and changed files', { exact: true })).toBeChecked();
  await expect(page.getByLabel('Keep deleted and changed files for (days)')).toHaveValue('30');
  await page.getByLabel('Keep deleted and changed files', { exact: true }).uncheck();
  await expect(page.getByLabel('Keep deleted and changed files for (days)')).toHaveCount(0);
});

test('a file is restored from an older version through the browser of the backup', async ({ page, world }) => {
  writeDated(world, 'Documents/notes.txt', 'first notes\n', 1600000000);
  const id = await world.addJdTask('Versioned', { version_keep_enable: 'true', version_keep_days: '30' });
  const first = await runToEnd(world, id);
  writeDated(world, 'Documents/notes.txt', 'second notes, longer\n', first + 1);
  const second = await runToEnd(world, id);
  expect(second).toBeGreaterThan(first);
  expect(world.bucketFiles('backups').filter((k) => k.startsWith('.skyferry-versions/')).length).toBe(1);

  await enter(page, world);
  const c = card(page, 'Versioned');
  await expect(c.getByTestId('versions')).toHaveText('1 version folder, 12 bytes');
  await c.getByRole('button', { name: 'Restore files…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Restore files of “Versioned”' });
  await expect(dialog).toBeVisible();
  // Now: the current copy.
  await expect(dialog.getByText('21 bytes')).toBeVisible();
  // The first run (the oldest in the list, newest first): the kept copy.
  const runs = dialog.getByLabel('Or the end of a run');
  await expect(runs.locator('option').nth(2)).toHaveCount(1);
  await runs.selectOption({ index: (await runs.locator('option').count()) - 1 });
  const entry = dialog.locator('li.version-entry').filter({ hasText: 'notes.txt' });
  await expect(entry).toContainText('12 bytes');
  await expect(entry).toContainText('a kept version');
  await dialog.getByRole('button', { name: 'Open reports' }).click();
  await expect(dialog.getByText('q3.txt')).toBeVisible();
  await dialog.getByRole('button', { name: 'Up to /' }).click();
  await dialog.getByLabel('notes.txt').check();
  await dialog.getByLabel('Another folder').check();
  await dialog.getByLabel('Folder to restore into').fill('/Restore');
  await expect(dialog.getByLabel('When a file of that name is already there')).toHaveValue('rename');
  await shot(page, 'restore-browser');
  await dialog.getByRole('button', { name: 'Restore 1 chosen item' }).click();
  await expect(dialog).toHaveCount(0);
  await expect(page.getByRole('status').filter({ hasText: 'The restore of “Versioned” was started.' })).toBeVisible();
  const restore = page.locator('article').filter({ hasText: 'Restore from the cloud' });
  await expect(restore.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  expect(fs.readFileSync(path.join(world.share, 'Restore/notes.txt')).toString()).toBe('first notes\n');
  expect(fs.readdirSync(path.join(world.share, 'Restore'))).toEqual(['notes.txt']);
  await shot(page, 'restore-finished');
});
