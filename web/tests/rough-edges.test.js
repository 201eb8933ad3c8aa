// Places where the interface used to mislead or slow its owner: the event
// log's filters and late search answers, the notice of a started run,
// focus after a dialog, invalid fields and scroll regions, a used login
// link, and how the static files are served.
const http = require('http');
const net = require('net');
const path = require('path');
const zlib = require('zlib');
const { spawn } = require('child_process');
const { test, expect, enter, card, TOP } = require('./world');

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

// Lets the page finish what an answer that just arrived makes it do.
async function settle(page) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

test('the event log filters at once, and a search answer that comes after a newer one is dropped', async ({ page, world }) => {
  for (const name of ['Job 1', 'Job 2', 'Job 3']) await world.addJdTask(name);
  await addBackBlaze(world, 'Bee 1');
  await addBackBlaze(world, 'Bee 2');
  await expect(world.addJdTask('Job 1')).rejects.toThrow(/Add task error/);

  await enter(page, world, '/log');
  const count = page.getByTestId('log-count');
  const rows = page.locator('table.log tbody tr');
  await expect(count).toHaveText('Events 1–6 of 6');
  // The event table is a named region that scrolls on its own.
  await expect(page.getByRole('region', { name: 'Events' })).toBeVisible();
  // A direction is named for what the task does.
  await expect(rows.nth(1)).toContainText('Backup');

  // Service, level and time apply without Search, as the page size does.
  await page.getByLabel('Service').selectOption({ label: 'Backblaze B2' });
  await expect(count).toHaveText('Events 1–2 of 2');
  await page.getByLabel('Service').selectOption({ label: 'JD Cloud' });
  await page.getByLabel('Level').selectOption({ label: 'Failed' });
  await expect(count).toHaveText('Events 1–1 of 1');
  await page.getByLabel('Level').selectOption({ label: 'All levels' });
  await expect(count).toHaveText('Events 1–4 of 4');
  const local = (d) => new Date(d.getTime() - d.getTimezoneOffset() * 60000).toISOString().slice(0, 16);
  await page.getByLabel('From', { exact: true }).fill(local(new Date(Date.now() + 86400e3)));
  await expect(count).toHaveText('No events.');
  await page.getByLabel('From', { exact: true }).fill('');
  await expect(count).toHaveText('Events 1–4 of 4');
  // The keyword waits for Search, so that typing does not ask at every key.
  await page.getByLabel('Keyword').fill('Job 3');
  await expect(count).toHaveText('Events 1–4 of 4');

  // The search for "Job 1" is held until the newer one for "Job 2" is shown.
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/cgi-bin/skyferry*.cgi', async (route) => {
    const body = route.request().postData() || '';
    if (body.includes('act=find_log') && body.includes('key_word=Job+1')) await held;
    await route.continue();
  });
  await page.getByLabel('Keyword').fill('Job 1');
  const slow = page.waitForEvent('requestfinished', (r) => (r.postData() || '').includes('key_word=Job+1'));
  await page.getByLabel('Keyword').press('Enter');
  await page.getByLabel('Keyword').fill('Job 2');
  await page.getByRole('button', { name: 'Search' }).click();
  await expect(count).toHaveText('Events 1–1 of 1');
  await expect(rows.first()).toContainText('Job 2 was created.');
  release();
  await slow;
  await settle(page);
  // Read once: the page's own polling would soon put the right rows back.
  expect(await count.textContent()).toBe('Events 1–1 of 1');
  expect(await rows.first().textContent()).toContain('Job 2 was created.');
});

test('dialogs give focus back to their button, fields in error are marked invalid, and the start notice ends with the run', async ({ page, world }) => {
  // A key the cloud refuses: the run ends in Error at once.
  await world.addJdTask('Photos', {
    folder_sync_enable: 'false', secret_key: 'WRONG',
    mission_mode_enable: 'true', connection_timeout: '1', reconnection_interval: '1',
    reconnection_always_enable: 'false', reconnection_time: '1',
  });
  await enter(page, world);
  const c = card(page, 'Photos');
  await c.getByRole('button', { name: 'Back up now' }).click();
  const started = page.getByRole('status').filter({ hasText: '“Photos” was started.' });
  await expect(started).toBeVisible();
  await expect(c.getByTestId('status')).toHaveText('Error', { timeout: 60000 });
  await expect(started).toHaveCount(0);

  // Closed by Cancel, by Escape and by Close.
  await c.getByRole('button', { name: 'Delete' }).click();
  const del = page.getByRole('dialog', { name: 'Delete the task “Photos”?' });
  await del.getByRole('button', { name: 'Cancel' }).click();
  await expect(del).toHaveCount(0);
  await expect(c.getByRole('button', { name: 'Delete' })).toBeFocused();

  await c.getByRole('button', { name: 'View error log' }).click();
  const log = page.getByRole('dialog', { name: 'Error log of “Photos”' });
  await expect(log.getByRole('region', { name: 'Error log text' })).toBeVisible();
  await log.getByRole('button', { name: 'Close' }).click();
  await expect(log).toHaveCount(0);
  await expect(c.getByRole('button', { name: 'View error log' })).toBeFocused();

  await c.getByRole('button', { name: 'Copy' }).click();
  const copy = page.getByRole('dialog', { name: 'Copy the task “Photos”' });
  const destination = copy.getByLabel('Cloud destination of the copy (bucket/folder)');
  await expect(destination).not.toHaveAttribute('aria-invalid', 'true');
  await destination.fill('backups/docs');
  await copy.getByRole('button', { name: 'Copy' }).click();
  await expect(copy.locator('#copy-destination-error')).toContainText('Choose another destination');
  await expect(destination).toHaveAttribute('aria-invalid', 'true');
  await destination.fill('');
  await copy.getByRole('button', { name: 'Copy' }).click();
  await expect(copy.locator('#copy-destination-error')).toHaveText('Enter the destination of the copy.');
  await expect(destination).toHaveAttribute('aria-invalid', 'true');
  await page.keyboard.press('Escape');
  await expect(copy).toHaveCount(0);
  await expect(c.getByRole('button', { name: 'Copy' })).toBeFocused();
});

function get(url, headers) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}

test('a used login link offers the login form, and the static files come compressed with a favicon', async ({ page, world }) => {
  const token = world.newToken();
  await page.goto(`/adopt.html#token=${token}`);
  await page.waitForURL((u) => u.pathname === '/');
  await page.goto(`/adopt.html#token=${token}`);
  await expect(page.getByRole('status')).toHaveText(/has been used or has expired/);
  await page.getByRole('link', { name: 'Log in with your user name and password' }).click();
  await expect(page.getByLabel('User name')).toBeVisible();
  await expect(page.getByLabel('Password')).toBeVisible();
  await expect(page.locator('link[rel="icon"]')).toHaveAttribute('href', 'favicon.svg');

  const icon = await get(`${world.baseURL}favicon.svg`, {});
  expect(icon.status).toBe(200);
  expect(icon.headers['content-type']).toBe('image/svg+xml');
  for (const file of ['app.js', 'style.css', 'index.html', 'lib/preact.mjs']) {
    const plain = await get(`${world.baseURL}${file}`, {});
    const packed = await get(`${world.baseURL}${file}`, { 'Accept-Encoding': 'gzip' });
    expect(packed.headers['content-encoding'], file).toBe('gzip');
    expect(packed.body.length, file).toBeLessThan(plain.body.length);
    expect(zlib.gunzipSync(packed.body).equals(plain.body), file).toBe(true);
  }
  // The programs' answers are never compressed.
  const answer = await new Promise((resolve, reject) => {
    const req = http.request(`${world.baseURL}cgi-bin/sfy-web.cgi`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-By': 'skyFerry', 'Accept-Encoding': 'gzip' },
    }, (res) => { res.resume(); res.on('end', () => resolve(res)); });
    req.on('error', reject);
    req.end('act=about');
  });
  expect(answer.headers['content-encoding']).toBeUndefined();
});

test('serve.sh --link serves a root and prints a fresh login link that logs in', async ({ page, world }) => {
  const port = await new Promise((resolve) => {
    const srv = net.createServer().listen(0, '127.0.0.1', () => { const p = srv.address().port; srv.close(() => resolve(p)); });
  });
  const child = spawn(path.join(TOP, 'scripts/serve.sh'), ['--link'], {
    env: { ...world.env(), SFY_HTTP_PORT: String(port) }, cwd: TOP, stdio: ['ignore', 'pipe', 'pipe'], detached: true,
  });
  try {
    let out = '';
    const link = await new Promise((resolve, reject) => {
      const onData = (d) => {
        out += d.toString();
        const m = out.match(/login link \(works once, within an hour\): (http:\/\/\S+)/);
        if (m) resolve(m[1]);
      };
      child.stdout.on('data', onData);
      child.stderr.on('data', onData);
      child.on('exit', (code) => reject(new Error(`serve.sh ended (${code}): ${out}`)));
    });
    expect(out).toContain(`listening on http://127.0.0.1:${port}/`);
    expect(link).toMatch(new RegExp(`^http://127\\.0\\.0\\.1:${port}/adopt\\.html#token=[0-9a-f]+$`));
    await page.goto(link);
    await page.waitForURL((u) => u.pathname === '/' && !u.href.includes('token='));
    await expect(page.getByRole('button', { name: 'Log out' })).toBeVisible();
  } finally {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      process.kill(-child.pid, 'SIGTERM');
      await ended;
    }
  }
});

test('a card\'s actions are one Tab stop, moved through with the arrow keys', async ({ page, world }) => {
  await world.addJdTask('Docs');
  await enter(page, world);
  const c = card(page, 'Docs');
  const bar = c.getByRole('toolbar', { name: 'Actions for Docs' });
  const focused = () => page.evaluate(() => document.activeElement.textContent.trim());
  await expect(bar.getByRole('button', { name: 'Back up now' })).toBeVisible();
  const names = (await bar.locator('button, a').allTextContents()).map((t) => t.trim());
  expect(names.slice(0, 2)).toEqual(['Back up now', 'Preview']);
  expect(names.at(-1)).toBe('Delete');
  expect(names).toContain('Copy');
  await page.getByRole('link', { name: 'New task' }).focus();
  await page.keyboard.press('Tab');
  expect(await focused()).toBe(names[0]);
  for (const name of names.slice(1)) {
    await page.keyboard.press('ArrowRight');
    expect(await focused()).toBe(name);
  }
  await page.keyboard.press('ArrowRight');
  expect(await focused()).toBe(names[0]);
  await page.keyboard.press('End');
  expect(await focused()).toBe('Delete');
  await page.keyboard.press('Home');
  expect(await focused()).toBe(names[0]);
  await page.keyboard.press('ArrowLeft');
  expect(await focused()).toBe('Delete');
  while (await focused() !== 'Copy') await page.keyboard.press('ArrowLeft');
  // One Tab stop: only the element used last is in the Tab order, and Tab
  // leaves the toolbar and comes back to it.
  expect(await bar.locator('[tabindex="0"]').count()).toBe(1);
  await page.keyboard.press('Shift+Tab');
  expect(await focused()).toBe('New task');
  await page.keyboard.press('Tab');
  expect(await focused()).toBe('Copy');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('dialog', { name: 'Copy the task “Docs”' })).toBeVisible();
});

test.describe('on a phone', () => {
  test.use({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });

  test('the header is one line with a menu that holds the links and Log out', async ({ page, world }) => {
    await enter(page, world);
    const header = page.locator('header.top');
    const menu = page.getByRole('button', { name: 'Menu' });
    const brand = await page.locator('.brand').boundingBox();
    const button = await menu.boundingBox();
    // The name and the Menu button share the one line of the header.
    expect(Math.abs(brand.y + brand.height / 2 - (button.y + button.height / 2))).toBeLessThan(4);
    expect((await header.boundingBox()).height).toBeLessThan(button.height * 2);
    await expect(page.getByRole('link', { name: 'Event log' })).toBeHidden();
    await expect(menu).toHaveAttribute('aria-expanded', 'false');
    await menu.click();
    await expect(menu).toHaveAttribute('aria-expanded', 'true');
    await expect(page.getByRole('button', { name: 'Log out' })).toBeVisible();
    await page.getByRole('link', { name: 'Event log' }).click();
    await expect(page.getByTestId('log-count')).toBeVisible();
    await expect(page.getByRole('link', { name: 'Event log' })).toBeHidden();
    await expect(menu).toHaveAttribute('aria-expanded', 'false');
  });
});

test('the wizard loads only when opened, and a task whose connection test failed is saved only when confirmed', async ({ page, world }) => {
  // A cloud that refuses every request of the account.
  const cloud = await world.refuseS3();
  cloud.answer();
  const scripts = [];
  page.on('request', (r) => scripts.push(new URL(r.url()).pathname));
  await enter(page, world);
  await expect(page.getByRole('heading', { name: 'No tasks yet' })).toBeVisible();
  expect(scripts).toContain('/pages/tasks.js');
  expect(scripts.filter((p) => p.endsWith('/pages/wizard.js'))).toEqual([]);
  await page.getByRole('link', { name: 'Create a task' }).click();
  await expect(page.getByLabel('Task name')).toHaveValue(/JDBackup/);
  expect(scripts).toContain('/pages/wizard.js');
  // Section 2 is named for what it holds: the sync mode and the folders.
  const second = page.getByRole('group', { name: '2. Folders and sync' });
  await expect(second.getByLabel('Keep one folder in sync')).toBeVisible();
  await expect(second.getByLabel('Shared folders to back up')).toBeVisible();

  await page.getByLabel('Task name').fill('Unreachable');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('WRONG');
  await page.getByLabel('Shared folders to back up').fill('/Documents');
  await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/x');
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-test-result')).toHaveText(/^The connection failed/);
  const create = page.getByRole('button', { name: 'Create task' });
  const ask = page.getByRole('dialog', { name: 'Save although the connection test failed?' });
  // Go back: nothing is stored, and focus returns to the button.
  await create.click();
  await expect(ask).toBeVisible();
  await ask.getByRole('button', { name: 'Go back' }).click();
  await expect(ask).toHaveCount(0);
  await expect(create).toBeFocused();
  expect((await world.api('list_task', { task_type: 'All' })).task_list).toEqual([]);
  // Confirmed: the task is made.
  await create.click();
  await ask.getByRole('button', { name: 'Create anyway' }).click();
  await expect(card(page, 'Unreachable')).toBeVisible();
  // Another account than the one tested is saved without a question.
  await page.goto('/#/new');
  await page.getByLabel('Task name').fill('Reachable');
  await page.getByLabel('Endpoint').fill(world.endpoint);
  await page.getByLabel('Access key').fill('S3RVER');
  await page.getByLabel('Secret key').fill('WRONG');
  await page.getByLabel('Shared folders to back up').fill('/Documents');
  await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/y');
  await page.getByRole('button', { name: 'Test connection' }).click();
  await expect(page.locator('#f-test-result')).toHaveText(/^The connection failed/);
  await page.getByLabel('Secret key').fill('ANOTHER');
  await create.click();
  await expect(card(page, 'Reachable')).toBeVisible();
});
