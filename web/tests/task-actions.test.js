// Actions on the tasks page: a failing run and its error log, abort, edit
// (keys kept), copy and delete.
const crypto = require('crypto');
const { test, expect, enter, shot, card } = require('./world');

test('a run whose uploads the cloud refuses warns of missing progress, ends in Error and shows its error log', async ({ page, world }) => {
  // Without folder sync the run starts at once, with no preview that the
  // held cloud would keep waiting.
  await world.addJdTask('Offsite', {
    folder_sync_enable: 'false',
    mission_mode_enable: 'true', connection_timeout: '1', reconnection_interval: '1',
    reconnection_always_enable: 'false', reconnection_time: '1',
  });
  // The cloud holds rclone's requests (no progress can arrive) until the
  // test lets it refuse them; the page's clock is moved on instead of
  // waiting out the warning's 15 seconds.
  const cloud = await world.refuseS3();
  const progress = [];
  page.on('response', async (r) => {
    if ((r.request().postData() || '').startsWith('act=progress&')) progress.push(await r.text());
  });
  await page.clock.install();
  await enter(page, world);
  const c = card(page, 'Offsite');
  await expect(c.getByRole('button', { name: 'View error log' })).toHaveCount(0);
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Running');
  await expect.poll(() => cloud.requests()).toBeGreaterThan(0);
  // Once two progress answers agree, the page counts from the last change.
  await expect.poll(() => progress.length >= 2 && progress.at(-1) === progress.at(-2)).toBe(true);
  await page.clock.fastForward('00:16');
  // No statistics arrive from a transfer whose requests get no answer.
  await expect(c.getByRole('status').filter({ hasText: 'No new progress has arrived for' })).toBeVisible({ timeout: 30000 });
  await shot(page, 'tasks-stalled');
  cloud.answer();
  await expect(c.getByTestId('status')).toHaveText('Error', { timeout: 300000 });
  await shot(page, 'tasks-error');
  await c.getByRole('button', { name: 'View error log' }).click();
  const dialog = page.getByRole('dialog', { name: 'Error log of “Offsite”' });
  await expect(dialog).toBeVisible();
  // rclone's own words about the refused uploads.
  await expect(dialog.getByLabel('Error log text')).toContainText(/connection refused|dial tcp|ERROR/i);
  await shot(page, 'error-log');
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
});

test('a running task is aborted from its card', async ({ page, world }) => {
  world.writeShare('Documents/big.bin', crypto.randomBytes(8 * 1024 * 1024));
  await world.addJdTask('Slow upload', { bandwidth_limite_enable: 'true', bandwidth_qouta: '256' });
  await enter(page, world);
  const c = card(page, 'Slow upload');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Running');
  await expect(c.getByRole('progressbar', { name: 'Progress of Slow upload' })).toBeVisible();
  await c.getByRole('button', { name: 'Abort' }).click();
  await expect(c.getByTestId('status')).toHaveText('Aborted');
  await expect(page.getByRole('status').filter({ hasText: '“Slow upload” was aborted.' })).toBeVisible();
  await expect(c.getByRole('progressbar')).toHaveCount(0);
  await expect(c.getByRole('button', { name: 'Back up now' })).toBeVisible();
  // Nothing runs on: the status stays after the next list refresh.
  await page.waitForTimeout(2500);
  await expect(c.getByTestId('status')).toHaveText('Aborted');
});

test('edit keeps the stored keys, copy makes a second task, delete asks first', async ({ page, world }) => {
  const id = await world.addJdTask('Photos');
  const follower = await world.addJdTask('Follower', { waiting_other_task_enable: 'true', waiting_other_task_id: id });
  await enter(page, world);

  const c = card(page, 'Photos');
  await c.getByRole('link', { name: 'Edit' }).click();
  await expect(page.getByRole('heading', { name: 'Edit “Photos”' })).toBeVisible();
  // Keys are not shown again; the fields say how to keep them.
  await expect(page.getByLabel('Access key')).toHaveValue('');
  await expect(page.getByLabel('Secret key')).toHaveValue('');
  await expect(page.getByText('Stored and not shown. Leave empty to keep the stored key')).toBeVisible();
  // The endpoint can be corrected; it keeps its stored value until then.
  await expect(page.getByLabel('Endpoint')).toBeEnabled();
  await expect(page.getByLabel('Endpoint')).toHaveValue(world.endpoint);
  await expect(page.getByLabel('Shared folders to back up')).toHaveValue('/Documents');
  await shot(page, 'wizard-edit');

  // A ring of waiting tasks is refused next to the field.
  await page.getByLabel('Start this task each time another task finishes').check();
  await page.getByLabel('Task to wait for').selectOption({ label: 'Follower' });
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect(page.locator('#f-wait-error')).toContainText('already waits, directly or through others, for this task');
  await page.getByLabel('Start this task each time another task finishes').uncheck();

  await page.getByLabel('Task name').fill('Photo library');
  await page.getByLabel('Storage class').selectOption('STANDARD_IA');
  await page.getByRole('button', { name: 'Save changes' }).click();
  const edited = card(page, 'Photo library');
  await expect(edited).toBeVisible();
  const detail = await world.api('detail', { task_id: id });
  expect(detail.task_name).toBe('Photo library');
  expect(detail.JDcloud_storage_category).toBe('STANDARD_IA');
  expect(detail.access_key).toBe('S3RVER');
  // Both keys still work: the edited task runs to the end.
  await edited.getByRole('button', { name: 'Back up now' }).click();
  await expect(edited.getByTestId('status')).toHaveText('Finished', { timeout: 60000 });
  expect(world.bucketFiles('backups')).toContain('docs/notes.txt');
  await expect(card(page, 'Follower').getByTestId('status')).toHaveText('Finished', { timeout: 60000 });

  await edited.getByRole('button', { name: 'Copy' }).click();
  const copy = page.getByRole('dialog', { name: 'Copy the task “Photo library”' });
  await expect(copy.getByLabel('Name of the copy')).toHaveValue('Photo library copy');
  await copy.getByLabel('Name of the copy').fill('Photo library 2');
  await copy.getByRole('button', { name: 'Copy' }).click();
  const copied = card(page, 'Photo library 2');
  await expect(copied.getByTestId('status')).toHaveText('Stand by');
  await expect(copied).toContainText('backups/docs');

  await copied.getByRole('button', { name: 'Delete' }).click();
  const del = page.getByRole('dialog', { name: 'Delete the task “Photo library 2”?' });
  await expect(del).toBeVisible();
  await shot(page, 'delete-confirm');
  await del.getByRole('button', { name: 'Cancel' }).click();
  await expect(copied).toBeVisible();
  await copied.getByRole('button', { name: 'Delete' }).click();
  await del.getByRole('button', { name: 'Delete “Photo library 2”' }).click();
  await expect(copied).toHaveCount(0);
  await expect(edited).toBeVisible();
  const list = await world.api('list_task', { task_type: 'All' });
  expect(list.task_list.map((t) => t.task_name).sort()).toEqual(['Follower', 'Photo library']);
  expect(follower).toBeTruthy();
});
