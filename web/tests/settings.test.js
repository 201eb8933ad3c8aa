// The Settings page: the tasks exported to a file (without and with their
// secrets) and imported again, each import making new tasks only.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect, enter, card, TOP } = require('./world');

// Clicks the export button and gives the downloaded file's text.
async function exportFile(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Export tasks' }).click(),
  ]);
  expect(download.suggestedFilename()).toBe('skyferry-tasks.json');
  return fs.readFileSync(await download.path()).toString();
}

async function importFile(page, world, name, text) {
  const file = path.join(world.root, name);
  fs.writeFileSync(file, text);
  await page.getByLabel('Tasks file').setInputFiles(file);
  await page.getByRole('button', { name: 'Import tasks' }).click();
}

test('tasks exported without secrets come back as new tasks with numbered names', async ({ page, world }) => {
  await world.addJdTask('Docs');
  await enter(page, world, '/settings');
  await expect(page.getByRole('heading', { name: 'Settings', level: 1 })).toBeVisible();
  const text = await exportFile(page);
  await expect(page.locator('#export-result')).toHaveText('Exported 1 task to skyferry-tasks.json.');
  const parsed = JSON.parse(text);
  expect(parsed.format).toBe('skyferry-tasks');
  expect(parsed.tasks.map((t) => t.task_name)).toEqual(['Docs']);
  expect(text).not.toContain('S3RVER');
  expect(text).not.toContain('access_key');

  await importFile(page, world, 'other.json', '{"format": "something else"}');
  await expect(page.locator('#i-file-error')).toHaveText('This is not a skyFerry tasks file.');

  await importFile(page, world, 'tasks.json', text);
  await expect(page.locator('#import-result')).toHaveText('Imported 1 of 1 task.');
  await expect(page.getByRole('list', { name: 'Imported tasks' })).toHaveText('“Docs” imported as “Docs (2)”.');
  await page.getByRole('link', { name: 'Tasks', exact: true }).first().click();
  await expect(card(page, 'Docs (2)')).toContainText('JD Cloud');
  await expect(card(page, 'Docs')).toBeVisible();
});

test.describe('with secrets', () => {
  test.skip(process.getuid() !== 0, 'making a system user needs root');
  const PASSWORD = 'Corr3ct-h0rse';
  let user, group;
  test.beforeEach(() => {
    const tag = `${process.pid}${Math.floor(Math.random() * 1000)}`;
    group = `sfysg${tag}`;
    user = `sfysa${tag}`;
    execFileSync('/usr/sbin/groupadd', [group]);
    execFileSync('/usr/sbin/useradd', ['-M', '-G', group, user]);
    execFileSync('/usr/sbin/chpasswd', { input: `${user}:${PASSWORD}\n` });
  });
  test.afterEach(() => {
    try { execFileSync('/usr/sbin/userdel', [user]); } catch (_) { /* gone */ }
    try { execFileSync('/usr/sbin/groupdel', [group]); } catch (_) { /* gone */ }
  });

  test('an export with secrets asks the password and imports only with its passphrase', async ({ page, world }) => {
    fs.mkdirSync(path.join(world.root, 'etc/pam.d'), { recursive: true });
    fs.copyFileSync(path.join(TOP, 'deploy/pam.d/skyferry'), path.join(world.root, 'etc/pam.d/skyferry'));
    await world.addJdTask('Docs');
    const token = world.newToken(user);
    await page.goto(`/adopt.html#token=${token}`);
    await page.waitForURL((u) => u.pathname === '/' && !u.href.includes(token));
    await page.goto('/#/settings');

    await page.getByLabel('Include the secrets').check();
    await page.getByLabel('Passphrase', { exact: true }).fill('long pass phrase');
    await page.getByLabel('Passphrase again').fill('long pass phrase');
    await page.getByLabel('Your password').fill('wrong');
    await page.getByRole('button', { name: 'Export tasks' }).click();
    await expect(page.locator('#x-password-error')).toHaveText('The password is not correct.');
    await page.getByLabel('Your password').fill(PASSWORD);
    const text = await exportFile(page);
    expect(JSON.parse(text).secrets.kdf).toBe('scrypt');
    expect(text).not.toContain('S3RVER');

    await page.getByLabel('Passphrase (for a file with secrets)').fill('not the pass phrase');
    await importFile(page, world, 'tasks.json', text);
    await expect(page.locator('#i-passphrase-error')).toContainText('The passphrase is missing or wrong');
    expect((await world.api('list_task', { task_type: 'All' })).task_list).toHaveLength(1);

    await page.getByLabel('Passphrase (for a file with secrets)').fill('long pass phrase');
    await page.getByRole('button', { name: 'Import tasks' }).click();
    await expect(page.getByRole('list', { name: 'Imported tasks' })).toHaveText('“Docs” imported as “Docs (2)”.');
    // The imported task carries the account's keys: it runs.
    await page.getByRole('link', { name: 'Tasks', exact: true }).first().click();
    const c = card(page, 'Docs (2)');
    await c.getByRole('button', { name: 'Back up now' }).click();
    await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
  });
});
