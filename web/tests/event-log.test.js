// The event log page: paging with the total, keyword and time search, the
// service and level filters, new rows without a reload, and clearing.
const { test, expect, enter, shot } = require('./world');

async function addBackBlaze(world, name) {
  const a = await world.api('add', {
    task_name: name, cloud_server_type: 'BackBlaze', folder_sync_enable: 'true', backup_mode: 'NAStoCloud',
    access_key: 'id', secret_key: 'key', encrypted_connection_enable: 'true', source_folder_path: '/Documents',
    destination_path: 'b2bucket', backup_scheduling_enable: 'false', waiting_other_task_enable: 'false',
    bandwidth_limite_enable: 'false', bandwidth_qouta: '0', simultaneous_transfer_quantity: '2',
    mission_mode_enable: 'false', mission_time_limite_enable: 'false', file_included_enable: 'false',
    file_excluded_enable: 'false', maximum_size_filter_enable: 'false', minimum_size_filter_enable: 'false',
  });
  if (!a.success) throw new Error(JSON.stringify(a));
}

test('event log pages, searches, filters, shows new rows and clears', async ({ page, world }) => {
  // 18 JD Cloud rows, 5 Backblaze rows and one failed creation (a name taken).
  for (let i = 1; i <= 18; i++) await world.addJdTask(`Job ${String(i).padStart(2, '0')}`);
  for (let i = 1; i <= 5; i++) await addBackBlaze(world, `Bee ${i}`);
  await expect(world.addJdTask('Job 01')).rejects.toThrow(/Add task error/);

  await enter(page, world, '/log');
  const count = page.getByTestId('log-count');
  await expect(count).toHaveText('Events 1–20 of 24');
  const rows = page.locator('table.log tbody tr');
  await expect(rows).toHaveCount(20);
  // Newest first, with time, service, level and message.
  await expect(rows.first()).toContainText('[JDcloud] Job 01 was created.');
  await expect(rows.first()).toContainText('Failed');
  await expect(rows.nth(1)).toContainText('Backblaze B2');
  await expect(rows.nth(1)).toContainText('[BackBlaze] Bee 5 was created.');
  await shot(page, 'event-log');

  await page.getByRole('button', { name: 'Next page' }).click();
  await expect(count).toHaveText('Events 21–24 of 24');
  await expect(rows).toHaveCount(4);
  await expect(rows.last()).toContainText('[JDcloud] Job 01 was created.');
  await expect(page.getByText('Page 2 of 2')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Next page' })).toBeDisabled();
  await page.getByRole('button', { name: 'Previous page' }).click();
  await expect(count).toHaveText('Events 1–20 of 24');

  // Keyword search.
  await page.getByLabel('Keyword').fill('Job 1');
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('Events 1–9 of 9'); // Job 10 .. Job 18
  await expect(rows.first()).toContainText('Job 18');

  // Service filter, then the level filter.
  await page.getByLabel('Keyword').fill('');
  await page.getByLabel('Service').selectOption({ label: 'Backblaze B2' });
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('Events 1–5 of 5');
  await page.getByLabel('Service').selectOption({ label: 'JD Cloud' });
  await page.getByLabel('Level').selectOption({ label: 'Failed' });
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('Events 1–1 of 1');
  await expect(rows.first()).toContainText('Job 01 was created.');

  // A time range in the future finds nothing; one around now finds all.
  const local = (d) => new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 16);
  await page.getByLabel('Level').selectOption({ label: 'All levels' });
  await page.getByLabel('From', { exact: true }).fill(local(new Date(Date.now() + 3600e3)));
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('No events.');
  await page.getByLabel('From', { exact: true }).fill(local(new Date(Date.now() - 3600e3)));
  await page.getByLabel('To', { exact: true }).fill(local(new Date(Date.now() + 3600e3)));
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('Events 1–19 of 19');

  // New rows appear without a reload.
  await page.getByRole('button', { name: 'Show all' }).click();
  await expect(count).toHaveText('Events 1–20 of 24');
  await world.addJdTask('Late job');
  await expect(count).toHaveText('Events 1–20 of 25', { timeout: 15000 });
  await expect(rows.first()).toContainText('Late job was created.');

  // Clearing asks first, by service or all.
  await page.getByRole('button', { name: 'Clear the log…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Clear the event log?' });
  await dialog.getByLabel('Events to remove').selectOption({ label: 'Backblaze B2' });
  await expect(dialog).toContainText('This removes every event of Backblaze B2.');
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await expect(count).toHaveText('Events 1–20 of 25');
  await page.getByRole('button', { name: 'Clear the log…' }).click();
  await dialog.getByLabel('Events to remove').selectOption({ label: 'Backblaze B2' });
  await dialog.getByRole('button', { name: 'Clear' }).click();
  await expect(count).toHaveText('Events 1–20 of 20');
  await expect(page.locator('table.log')).not.toContainText('Backblaze B2');
  await page.getByRole('button', { name: 'Clear the log…' }).click();
  await dialog.getByLabel('Events to remove').selectOption({ label: 'All services' });
  await dialog.getByRole('button', { name: 'Clear' }).click();
  await expect(count).toHaveText('No events.');
  expect((await world.api('list_log', { task_type: 'All', start: '0', limit: '5' })).total).toBe(0);
});
