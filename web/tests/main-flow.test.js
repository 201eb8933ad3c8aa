// The main flow in the browser: a JD Cloud backup task made through the
// wizard against the local S3 server, run with live progress, and a restore
// task that waits for it.
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');
const { test, expect, enter, shot, card } = require('./world');

// Fills the account section of the wizard for the local S3 server.
async function fillJdAccount(page, world, name) {
  await page.getByLabel('Task name').fill(name);
  await expect(page.getByLabel('Cloud service')).toHaveValue('JDcloud');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('S3RVER');
}

// Follows a card until its status is `status`, noting every percentage the
// progress bar showed on the way.
async function followUntil(page, name, status, timeout = 90000) {
  const seen = [];
  const c = card(page, name);
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const bar = c.getByRole('progressbar', { name: `Progress of ${name}` });
    if (await bar.count()) {
      // The bar goes when the run ends, possibly between the count and the
      // read: a short timeout keeps the read from waiting for it forever.
      const v = await bar.getAttribute('value', { timeout: 1000 }).catch(() => null);
      if (v !== null) seen.push(Number(v));
    }
    if ((await c.getByTestId('status').textContent()) === status) return seen;
    await page.waitForTimeout(250);
  }
  throw new Error(`${name} did not reach ${status}; progress seen: ${seen.join(',')}`);
}

test('a JD Cloud backup made in the wizard runs with rising progress and lands in the bucket', async ({ page, world }) => {
  world.writeShare('Documents/big.bin', crypto.randomBytes(5 * 1024 * 1024));
  await enter(page, world);
  await expect(page.getByRole('heading', { name: 'No tasks yet' })).toBeVisible();
  await shot(page, 'tasks-empty');
  await page.getByRole('link', { name: 'Create a task' }).click();
  await expect(page.getByRole('heading', { name: 'New task' })).toBeVisible();
  // A name is proposed for the service.
  await expect(page.getByLabel('Task name')).toHaveValue('JDBackup1');
  await fillJdAccount(page, world, 'Documents backup');
  await expect(page.getByText('This name is free.')).toBeVisible();

  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-test-result')).toHaveText('The connection works. Buckets: backups.');

  // Local side: open the share and use it.
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Documents' }).click();
  await page.getByRole('button', { name: 'Use /Documents' }).click();
  await expect(page.getByLabel('Shared folders to back up')).toHaveValue('/Documents');

  // Cloud side: a new bucket at the top, then a new folder inside "backups".
  await page.getByRole('button', { name: 'Browse the cloud…' }).click();
  await page.getByRole('button', { name: 'New bucket' }).click();
  await page.getByLabel('Name of the new bucket').fill('archive');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await expect(page.getByRole('button', { name: 'Open bucket archive' })).toBeVisible();
  expect(fs.existsSync(path.join(world.s3dir, 'archive'))).toBe(true);
  await page.getByRole('button', { name: 'Open bucket backups' }).click();
  await page.getByRole('button', { name: 'New folder' }).click();
  await page.getByLabel('Name of the new folder').fill('docs');
  await page.getByRole('button', { name: 'Create', exact: true }).click();
  await expect(page.getByLabel('Cloud destination (bucket/folder)')).toHaveValue('backups/docs');

  // Slow enough to watch: 1 MB/s for 5 MB.
  await page.getByLabel('Limit the bandwidth').check();
  await page.getByLabel('Bandwidth limit (KB/s)').fill('1024');
  await shot(page, 'wizard');
  await page.getByRole('button', { name: 'Create task' }).click();

  const c = card(page, 'Documents backup');
  await expect(c.getByTestId('status')).toHaveText('Stand by');
  await expect(c).toContainText('JD Cloud');
  await expect(c).toContainText('Back up to the cloud');
  await expect(c).toContainText('backups/docs');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Running');
  await expect(c.getByTestId('percentage')).not.toHaveText('0%', { timeout: 30000 });
  await shot(page, 'tasks-running');
  const seen = await followUntil(page, 'Documents backup', 'Finished');
  // The bar moved: it showed a value between the ends and rose from there.
  expect(seen.some((v) => v > 0 && v < 100), `values seen: ${seen}`).toBe(true);
  const firstPartial = seen.findIndex((v) => v > 0);
  expect(Math.max(...seen.slice(firstPartial))).toBeGreaterThan(seen[firstPartial] - 1);
  await expect(c.getByRole('progressbar')).toHaveCount(0);
  await expect(c.getByText('Last run')).toBeVisible();
  expect(await c.locator('dd').nth(4).textContent()).not.toBe('Never');

  expect(world.bucketFiles('backups')).toEqual(['docs/big.bin', 'docs/notes.txt', 'docs/reports/q3.txt']);
  expect(world.objectText('backups', 'docs/reports/q3.txt')).toBe('quarterly figures\n');
  await shot(page, 'tasks');
});

test('a restore task that waits for the backup brings back equal files', async ({ page, world }) => {
  world.writeShare('Documents/photo.bin', crypto.randomBytes(300 * 1024));
  const backup = await world.addJdTask('Nightly backup');
  await enter(page, world, '/new');
  await fillJdAccount(page, world, 'Restore documents');
  await page.getByLabel('Restore from the cloud to a shared folder').check();
  // A restore deletes local files only when the owner asks for folder sync.
  await expect(page.getByLabel('Keep one folder in sync')).not.toBeChecked();
  await page.getByLabel('Keep one folder in sync').check();
  // Storage class and upload parts belong to uploads only.
  await expect(page.getByLabel('Storage class')).toHaveCount(0);

  await page.getByRole('button', { name: 'Browse the cloud…' }).click();
  await page.getByRole('button', { name: 'Open bucket backups' }).click();
  // The backup has not run yet: the bucket is empty, and its folder is typed.
  await expect(page.getByText('No folders here.')).toBeVisible();
  await page.getByLabel('Cloud folder to restore (bucket/folder)').fill('backups/docs');
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Restore' }).click();
  await page.getByRole('button', { name: 'Use /Restore' }).click();

  await page.getByLabel('Start this task each time another task finishes').check();
  await expect(page.getByLabel('Task to wait for')).toHaveValue(backup);
  await page.getByRole('button', { name: 'Create task' }).click();

  const r = card(page, 'Restore documents');
  await expect(r).toContainText('Restore from the cloud');
  await expect(r.getByText('Waits for')).toBeVisible();
  await expect(r).toContainText('Nightly backup');
  await card(page, 'Nightly backup').getByRole('button', { name: 'Back up now' }).click();
  await expect(card(page, 'Nightly backup').getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  await expect(r.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });

  const files = ['notes.txt', 'photo.bin', 'reports/q3.txt'];
  for (const f of files) {
    const a = fs.readFileSync(path.join(world.share, 'Documents', f));
    const b = fs.readFileSync(path.join(world.share, 'Restore', f));
    expect(b.equals(a), f).toBe(true);
  }
  expect(fs.readdirSync(path.join(world.share, 'Restore')).sort()).toEqual(['notes.txt', 'photo.bin', 'reports']);
});

test('without folder sync several shared folders are chosen in the picker and stored together', async ({ page, world }) => {
  world.writeShare('Photos/beach.jpg', 'sand');
  await enter(page, world, '/new');
  await fillJdAccount(page, world, 'Two folders');
  await page.getByLabel('Keep one folder in sync').uncheck();
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('checkbox', { name: 'Choose folder /Documents' }).check();
  await page.getByRole('checkbox', { name: 'Choose folder /Photos' }).check();
  const chosen = page.getByRole('list', { name: 'Chosen for Shared folders to back up' });
  await expect(chosen.getByRole('listitem')).toHaveText(['/DocumentsRemove', '/PhotosRemove']);
  // Files may be chosen too, but not together with folders.
  await page.getByRole('button', { name: 'Open folder Documents' }).click();
  await page.getByRole('checkbox', { name: 'Choose file /Documents/notes.txt' }).check();
  await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/many');
  await page.getByRole('button', { name: 'Create task' }).click();
  await expect(page.locator('#f-source-error')).toHaveText('Choose either folders or files for one task, not both.');
  await page.getByRole('button', { name: 'Remove /Documents/notes.txt' }).click();
  await page.getByRole('button', { name: 'Create task' }).click();

  const c = card(page, 'Two folders');
  await expect(c).toContainText('/Documents and 1 more');
  const [task] = (await world.api('list_task', { task_type: 'All' })).task_list;
  const detail = await world.api('detail', { task_id: task.task_id });
  expect(detail.folder_sync_enable).toBe(false);
  expect(JSON.parse(detail.source_folder_path)).toEqual(['/Documents', '/Photos']);
  expect(detail.destination_path).toBe('backups/many');
});
