// S3-compatible storage in the browser: a task made through the wizard
// against the local S3 server (provider Minio, path-style addresses), and a
// restore task that takes the backup's account instead of typed keys.
const fs = require('fs');
const path = require('path');
const { test, expect, enter, shot, card } = require('./world');

// The creation parameters of an S3-compatible backup of /Documents, for the API.
function s3Task(world, name) {
  return {
    task_name: name, folder_sync_enable: 'true', backup_mode: 'NAStoCloud',
    s3_endpoint: world.endpoint, s3_provider: 'Minio', s3_force_path_style: 'true',
    access_key: 'S3RVER', secret_key: 'S3RVER', encrypted_connection_enable: 'false',
    source_folder_path: '/Documents', destination_path: 'backups/s3',
    backup_scheduling_enable: 'false', waiting_other_task_enable: 'false',
    bandwidth_limite_enable: 'false', bandwidth_qouta: '0', simultaneous_transfer_quantity: '2',
    mission_mode_enable: 'false', mission_time_limite_enable: 'false',
    file_included_enable: 'false', file_excluded_enable: 'false',
    maximum_size_filter_enable: 'false', minimum_size_filter_enable: 'false',
  };
}

test('an S3-compatible backup made in the wizard runs and lands in the bucket', async ({ page, world }) => {
  await enter(page, world, '/new');
  await page.getByLabel('Cloud service').selectOption('S3_Compatible');
  await expect(page.getByLabel('Task name')).toHaveValue('S3Backup1');
  await page.getByLabel('Task name').fill('Documents to S3');
  // The address fields start at their usual values.
  await expect(page.getByLabel('Provider')).toHaveValue('Other');
  await expect(page.getByLabel('Region')).toHaveValue('us-east-1');
  await expect(page.getByLabel('Path-style addresses (bucket in the path)')).toHaveValue('true');
  await page.getByLabel('Provider').selectOption('Minio');
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('S3RVER');

  // An endpoint that is not an address is refused next to its field.
  await page.getByLabel('Endpoint').fill('s3.example.com');
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-s3_endpoint-error')).toHaveText('The endpoint is not acceptable.');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-test-result')).toHaveText('The connection works. Buckets: backups.');

  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Documents' }).click();
  await page.getByRole('button', { name: 'Use /Documents' }).click();
  await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/s3');
  await shot(page, 'wizard-s3-compatible');
  await page.getByRole('button', { name: 'Create task' }).click();

  const c = card(page, 'Documents to S3');
  await expect(c).toContainText('S3-compatible storage');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  expect(world.bucketFiles('backups')).toEqual(['s3/notes.txt', 's3/reports/q3.txt']);
});

test('a restore task takes the account of the backup without showing its keys', async ({ page, world }) => {
  const made = await world.api('add', s3Task(world, 'S3 docs'), 'S3_Compatible');
  expect(made.success, JSON.stringify(made)).toBe(true);
  const answers = [];
  page.on('response', async (r) => { if (r.url().includes('/cgi-bin/')) answers.push(await r.text().catch(() => '')); });

  await enter(page, world, '/new');
  await page.getByLabel('Cloud service').selectOption('S3_Compatible');
  await page.getByLabel('Task name').fill('Restore from S3');
  await page.getByLabel('Account').selectOption({ label: 'Use the account of S3 docs' });
  // The address and the keys come from the other task.
  await expect(page.getByLabel('Access key')).toHaveCount(0);
  await expect(page.getByLabel('Endpoint')).toHaveCount(0);
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-test-result')).toHaveText('The connection works. Buckets: backups.');

  await page.getByLabel('Restore from the cloud to a shared folder').check();
  await page.getByLabel('Keep one folder in sync').check();
  await page.getByLabel('Cloud folder to restore (bucket/folder)').fill('backups/s3');
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Restore' }).click();
  await page.getByRole('button', { name: 'Use /Restore' }).click();
  await page.getByRole('button', { name: 'Create task' }).click();

  await card(page, 'S3 docs').getByRole('button', { name: 'Back up now' }).click();
  await expect(card(page, 'S3 docs').getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  const r = card(page, 'Restore from S3');
  await r.getByRole('button', { name: /now/ }).click();
  await expect(r.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  for (const f of ['notes.txt', 'reports/q3.txt']) {
    expect(fs.readFileSync(path.join(world.share, 'Restore', f)).toString())
      .toBe(fs.readFileSync(path.join(world.share, 'Documents', f)).toString());
  }
  // The restore's own detail names the account's task, not its keys.
  const list = await world.api('list_task', { task_type: 'All' });
  const restore = list.task_list.find((t) => t.task_name === 'Restore from S3');
  const detail = await world.api('detail', { task_id: restore.task_id }, 'S3_Compatible');
  expect(detail.account_from_task).toBe(made.task_id);
  expect(JSON.stringify(detail)).not.toContain('S3RVER');
  expect(answers.join('\n')).not.toContain('S3RVER');
});

test('the wizard asks for the endpoints of IBM COS and Rackspace Cloud Files', async ({ page, world }) => {
  await enter(page, world, '/new');
  await page.getByLabel('Cloud service').selectOption('IBM_Cloud');
  // A list of the public regional endpoints, and an address of one's own.
  const endpoint = page.getByLabel('Endpoint', { exact: true });
  await expect(endpoint).toHaveValue('https://s3.us.cloud-object-storage.appdomain.cloud');
  await expect(endpoint.locator('option')).toContainText(['https://s3.eu-de.cloud-object-storage.appdomain.cloud']);
  await endpoint.selectOption('other');
  await expect(page.getByLabel('Endpoint address')).toHaveValue('');
  await page.getByLabel('Task name').fill('IBM docs');
  await page.getByLabel('Access key ID').fill('S3RVER');
  await page.getByLabel('Secret access key').fill('S3RVER');
  await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/ibm');
  await page.getByRole('button', { name: 'Create task' }).click();
  await expect(page.locator('#f-IBM_cloud_server-error')).toHaveText('The endpoint is required.');
  await page.getByLabel('Endpoint address').fill(world.endpoint);
  await page.getByRole('button', { name: 'Browse shared folders…' }).click();
  await page.getByRole('button', { name: 'Open folder Documents' }).click();
  await page.getByRole('button', { name: 'Use /Documents' }).click();
  await page.getByRole('button', { name: 'Create task' }).click();
  const c = card(page, 'IBM docs');
  await c.getByRole('button', { name: 'Back up now' }).click();
  await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  expect(world.bucketFiles('backups')).toEqual(['ibm/notes.txt', 'ibm/reports/q3.txt']);

  await page.getByRole('link', { name: /New task|Create a task/ }).first().click();
  await page.getByLabel('Cloud service').selectOption('Rackspace_Cloud_Files');
  await expect(page.getByLabel('Endpoint')).toHaveValue('https://identity.api.rackspacecloud.com/v2.0');
});
