// Safety of deletions in the browser: the restore wizard's folder sync and
// guard, the confirmation before a run that deletes, a run stopped by the
// deletion guard and "Run once anyway", and copies with a destination of
// their own.
const fs = require('fs');
const path = require('path');
const { test, expect, enter, shot, card } = require('./world');

test('the restore wizard starts without folder sync and new tasks carry a guard of 50 %', async ({ page, world }) => {
  await enter(page, world, '/new');
  // The proposed name comes first, so that it cannot land in the middle of typing.
  await expect(page.getByLabel('Task name')).not.toHaveValue('');
  await page.getByLabel('Task name').fill('Bring back');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('S3RVER');
  // A backup keeps one folder in sync, with the guard on at 50 %.
  await expect(page.getByLabel('Keep one folder in sync')).toBeChecked();
  await expect(page.getByLabel('Stop a run that would delete more than 50 % of the destination')).toBeChecked();
  await page.getByLabel('Restore from the cloud to a shared folder').check();
  const sync = page.getByLabel('Keep one folder in sync');
  await expect(sync).not.toBeChecked();
  await sync.check();
  await expect(page.getByText('files in the shared folder that are not in the cloud are deleted')).toBeVisible();
  await expect(page.getByLabel('Stop a run that would delete more than 50 % of the destination')).toBeChecked();
  await page.getByLabel('Largest share of the destination a run may delete (%)').fill('30');
  await expect(page.getByLabel('Stop a run that would delete more than 30 % of the destination')).toBeChecked();
  await page.getByLabel('Cloud folder to restore (bucket/folder)').fill('backups/docs');
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Restore' }).click();
  await page.getByRole('button', { name: 'Use /Restore' }).click();
  await shot(page, 'wizard-restore-guard');
  // "Create and preview" makes the task and shows what its first run would do.
  world.writeShare('Restore/mine.txt', 'already here\n');
  await page.getByRole('button', { name: 'Create and preview' }).click();
  const first = page.getByRole('dialog', { name: 'Preview of “Bring back”' });
  await expect(first.getByTestId('preview-summary')).toContainText('1 file to delete in the shared folder');
  await expect(first.getByRole('list', { name: 'Files that would be deleted' })).toContainText('mine.txt');
  await first.getByRole('button', { name: 'Close' }).click();
  await expect(first).toHaveCount(0);
  await expect(card(page, 'Bring back')).toBeVisible();
  const list = await world.api('list_task', { task_type: 'All' });
  const id = list.task_list.find((t) => t.task_name === 'Bring back').task_id;
  const detail = await world.api('detail', { task_id: id });
  expect(detail.folder_sync_enable).toBe(true);
  expect(detail.deletion_guard_percent).toBe(30);

  // Unticked, the restore is made without folder sync and without a guard.
  await page.getByRole('link', { name: 'New task' }).click();
  await expect(page.getByLabel('Task name')).not.toHaveValue('');
  await page.getByLabel('Task name').fill('Bring back plain');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('S3RVER');
  await page.getByLabel('Restore from the cloud to a shared folder').check();
  await expect(page.getByLabel(/Stop a run that would delete more than/)).toHaveCount(0);
  await page.getByLabel('Cloud folder to restore (bucket/folder)').fill('backups/docs');
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Restore' }).click();
  await page.getByRole('button', { name: 'Use /Restore' }).click();
  await page.getByRole('button', { name: 'Create task' }).click();
  await expect(card(page, 'Bring back plain')).toBeVisible();
  const plain = (await world.api('list_task', { task_type: 'All' })).task_list.find((t) => t.task_name === 'Bring back plain');
  const plainDetail = await world.api('detail', { task_id: plain.task_id });
  expect(plainDetail.folder_sync_enable).toBe(false);
  expect(plainDetail.deletion_guard_percent).toBeUndefined();
});

test('a run that would delete asks first; the guard stops it and "Run once anyway" lets it go', async ({ page, world }) => {
  for (let i = 0; i < 8; i++) world.writeShare(`Documents/old/f${i}.txt`, `old ${i}\n`);
  const id = await world.addJdTask('Guarded', { deletion_guard_percent: '50' });
  await enter(page, world);
  const c = card(page, 'Guarded');
  // Nothing to delete: the run starts without a question.
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  expect(world.bucketFiles('backups')).toHaveLength(10);

  fs.rmSync(path.join(world.share, 'Documents/old'), { recursive: true });
  await c.getByRole('button', { name: 'Preview' }).click();
  const preview = page.getByRole('dialog', { name: 'Preview of “Guarded”' });
  await expect(preview.getByTestId('preview-summary')).toContainText('8 files to delete in the cloud');
  await expect(preview.getByRole('list', { name: 'Files that would be deleted' }).getByRole('listitem')).toHaveCount(8);
  await shot(page, 'preview');
  await preview.getByRole('button', { name: 'Close' }).click();

  // The confirmation names the count and a few files; Cancel starts nothing.
  await c.getByRole('button', { name: 'Back up now' }).click();
  const ask = page.getByRole('dialog', { name: 'Delete files with “Guarded”?' });
  await expect(ask).toContainText('This run would delete 8 of the 10 files in the cloud');
  await expect(ask.getByRole('list', { name: 'Files that would be deleted' }).getByRole('listitem')).toHaveCount(5);
  await expect(ask).toContainText('The deletion guard (50 %) stops such a run.');
  await shot(page, 'run-confirm');
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await expect(ask).toHaveCount(0);
  await expect(c.getByTestId('status')).toHaveText('Finished');

  // A run started by the agent (not the page) meets the guard.
  world.admin('run', id);
  await expect(c.getByTestId('status')).toHaveText('Error', { timeout: 60000 });
  await expect(c.getByTestId('guard-note')).toContainText(
    'Stopped before deleting 8 of the 10 files in the destination (more than 50%). Nothing was deleted.');
  expect(world.bucketFiles('backups')).toHaveLength(10);
  await shot(page, 'guarded-run');

  await c.getByRole('button', { name: 'Run once anyway' }).click();
  const anyway = page.getByRole('dialog', { name: 'Run “Guarded” once without the deletion guard?' });
  await expect(anyway).toContainText('This run would delete 8 of the 10 files');
  await anyway.getByRole('button', { name: 'Run once anyway' }).click();
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  expect(world.bucketFiles('backups')).toEqual(['docs/notes.txt', 'docs/reports/q3.txt']);
  await expect(c.getByTestId('guard-note')).toHaveCount(0);
  expect((await world.api('detail', { task_id: id })).deletion_guard_percent).toBe(50);
});

test('a copy proposes another destination and starts without the schedule', async ({ page, world }) => {
  await world.addJdTask('Nightly', {
    backup_scheduling_enable: 'true', schedule_frequency: 'Daily', schedule_hour: '1', schedule_minute: '30',
  });
  await enter(page, world);
  await card(page, 'Nightly').getByRole('button', { name: 'Copy' }).click();
  const dialog = page.getByRole('dialog', { name: 'Copy the task “Nightly”' });
  const destination = dialog.getByLabel('Cloud destination of the copy (bucket/folder)');
  await expect(destination).toHaveValue('backups/docs-copy');
  await expect(dialog.getByLabel('Run the copy on the original\'s schedule')).not.toBeChecked();
  // The original's own destination is refused next to the field.
  await destination.fill('backups/docs/');
  await dialog.getByRole('button', { name: 'Copy' }).click();
  await expect(dialog.locator('#copy-destination-error')).toContainText('delete each other');
  await destination.fill('backups/docs-copy');
  await dialog.getByRole('button', { name: 'Copy' }).click();
  const copied = card(page, 'Nightly copy');
  await expect(copied).toContainText('backups/docs-copy');
  await expect(copied).toContainText('Not scheduled');
  const list = await world.api('list_task', { task_type: 'All' });
  const copy = list.task_list.find((t) => t.task_name === 'Nightly copy');
  const detail = await world.api('detail', { task_id: copy.task_id });
  expect(detail.destination_path).toBe('backups/docs-copy');
  expect(detail.backup_scheduling_enable).toBe(false);
});

test('a folder-sync run whose preview fails is started only when asked', async ({ page, world }) => {
  await world.addJdTask('Unreachable');
  await world.stopS3();
  await enter(page, world);
  const c = card(page, 'Unreachable');
  await c.getByRole('button', { name: 'Back up now' }).click();
  const ask = page.getByRole('dialog', { name: 'Start “Unreachable” without a preview?' });
  await expect(ask).toContainText('The preview failed');
  await expect(ask).toContainText('connection refused');
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await expect(ask).toHaveCount(0);
  await expect(c.getByTestId('status')).toHaveText('Stand by');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await ask.getByRole('button', { name: 'Start anyway' }).click();
  await expect(c.getByTestId('status')).not.toHaveText('Stand by');
});
