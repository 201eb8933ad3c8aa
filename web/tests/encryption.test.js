// Encrypted tasks in the browser: a backup made with "Encrypt files before
// upload", its recovery kit downloaded after the user's password is asked
// again (and used with plain rclone), the run, and a restore that reads the
// encrypted backup by its real names.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect, shot, card, TOP } = require('./world');

const LOGIN_PASSWORD = 'Corr3ct-h0rse';
const CRYPT_PASSWORD = 'four unrelated words: lamp orbit velvet cactus';

test.describe('encryption', () => {
  test.skip(process.getuid() !== 0, 'making a system user needs root');

  let user, group;
  test.beforeEach(() => {
    const tag = `${process.pid}${Math.floor(Math.random() * 1000)}`;
    group = `sfyeg${tag}`;
    user = `sfyea${tag}`;
    execFileSync('/usr/sbin/groupadd', [group]);
    execFileSync('/usr/sbin/useradd', ['-M', '-G', group, user]);
    execFileSync('/usr/sbin/chpasswd', { input: `${user}:${LOGIN_PASSWORD}\n` });
  });
  test.afterEach(() => {
    try { execFileSync('/usr/sbin/userdel', [user]); } catch (_) { /* gone */ }
    try { execFileSync('/usr/sbin/groupdel', [group]); } catch (_) { /* gone */ }
  });

  async function logIn(page, world) {
    fs.mkdirSync(path.join(world.root, 'etc/pam.d'), { recursive: true });
    fs.copyFileSync(path.join(TOP, 'deploy/pam.d/skyferry'), path.join(world.root, 'etc/pam.d/skyferry'));
    const etc = path.join(world.root, 'usr/local/Modbay/skyFerry/etc');
    fs.mkdirSync(etc, { recursive: true });
    fs.writeFileSync(path.join(etc, 'settings.conf'), `[settings]\nadmin_group = ${group}\n`);
    await page.goto('/#/tasks');
    await page.getByLabel('User name').fill(user);
    await page.getByLabel('Password').fill(LOGIN_PASSWORD);
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page.getByRole('heading', { name: 'Tasks', exact: true })).toBeVisible();
  }

  async function fillAccount(page, world, name) {
    await page.getByLabel('Task name').fill(name);
    await page.getByLabel('Endpoint').fill(world.endpoint);
    await page.getByLabel('Access key').fill('S3RVER');
    await page.getByLabel('Secret key').fill('S3RVER');
  }

  test('an encrypted backup is made, its kit downloaded after the password is asked again, run and restored', async ({ page, world }) => {
    test.setTimeout(180000);
    await logIn(page, world);
    await page.getByRole('link', { name: 'Create a task' }).click();
    await fillAccount(page, world, 'Secret documents');
    await page.getByRole('button', { name: 'Browse shared folders…' }).click();
    await page.getByRole('button', { name: 'Open folder Documents' }).click();
    await page.getByRole('button', { name: 'Use /Documents' }).click();
    await page.getByLabel('Cloud destination (bucket/folder)').fill('backups/secret');

    // Off by default; turned on it warns in plain words and asks twice.
    const encrypt = page.getByLabel('Encrypt files before upload');
    await expect(encrypt).not.toBeChecked();
    await encrypt.check();
    await expect(page.locator('#f-crypt-warning')).toContainText('If you lose this password, the backup is lost');
    await page.getByLabel('Encryption password', { exact: true }).fill('abc');
    await expect(page.locator('#f-crypt-strength')).toContainText('Weak');
    await page.getByLabel('Encryption password', { exact: true }).fill(CRYPT_PASSWORD);
    await expect(page.locator('#f-crypt-strength')).toHaveText('Strong.');
    await page.getByLabel('Encryption password again').fill('something else');
    await page.getByRole('button', { name: 'Create task' }).click();
    await expect(page.locator('#f-crypt_password2-error')).toHaveText('The two passwords differ. Type the same password twice.');
    await page.getByLabel('Encryption password again').fill(CRYPT_PASSWORD);
    await shot(page, 'wizard-encryption');
    await page.getByRole('button', { name: 'Create task' }).click();

    // Right after saving the kit is offered; it needs the login password.
    const dialog = page.getByRole('dialog', { name: 'Recovery kit of “Secret documents”' });
    await expect(dialog).toBeVisible();
    await dialog.getByLabel('Your password (of your appliance login)').fill('not my password');
    await dialog.getByRole('button', { name: 'Download recovery kit' }).click();
    await expect(dialog.locator('#kit-error')).toHaveText('The password is not correct.', { timeout: 10000 });
    await dialog.getByLabel('Your password (of your appliance login)').fill(LOGIN_PASSWORD);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      dialog.getByRole('button', { name: 'Download recovery kit' }).click(),
    ]);
    expect(download.suggestedFilename()).toBe('Secret_documents.conf');
    const kitFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'sfy-kit-')), 'kit.conf');
    await download.saveAs(kitFile);
    const kit = fs.readFileSync(kitFile, 'utf8');
    expect(kit).toContain('[Secret_documents]\ntype = crypt\n');
    expect(kit).not.toContain(CRYPT_PASSWORD);
    await expect(dialog.getByText('The recovery kit was downloaded.')).toBeVisible();
    await dialog.getByRole('button', { name: 'Close' }).click();

    // The card carries the lock mark; the run encrypts names and contents.
    const c = card(page, 'Secret documents');
    await expect(c.getByTestId('encrypted')).toHaveText('Encrypted');
    await shot(page, 'tasks-encrypted');
    await c.getByRole('button', { name: 'Back up now' }).click();
    await expect(c.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
    const objects = world.bucketFiles('backups');
    expect(objects.length).toBe(2);
    for (const o of objects) {
      expect(o).not.toMatch(/secret|notes|reports|q3/);
      expect(world.objectText('backups', o)).not.toContain('meeting notes');
    }

    // The kit alone, with plain rclone, gives the files back.
    const elsewhere = path.join(path.dirname(kitFile), 'restored');
    execFileSync('rclone', ['--config', kitFile, 'copy', 'Secret_documents:', elsewhere],
      { env: { ...process.env, AWS_CA_BUNDLE: '' } });
    expect(fs.readFileSync(path.join(elsewhere, 'notes.txt'), 'utf8')).toBe('meeting notes\n');
    expect(fs.readFileSync(path.join(elsewhere, 'reports/q3.txt'), 'utf8')).toBe('quarterly figures\n');
    fs.rmSync(path.dirname(kitFile), { recursive: true, force: true });

    // A restore names the encrypted backup; its cloud list shows real names.
    await page.getByRole('link', { name: 'New task' }).click();
    await page.getByLabel('Task name').fill('Secret back');
    await page.getByLabel('Restore from the cloud to a shared folder').check();
    await page.getByLabel('Keep one folder in sync').check();
    await page.getByLabel('Encrypted backup to restore from').selectOption({ label: 'Secret documents (encrypted)' });
    await page.getByRole('button', { name: 'Browse the cloud…' }).click();
    await page.getByRole('button', { name: 'Open bucket backups' }).click();
    await page.getByRole('button', { name: 'Open folder secret' }).click();
    await expect(page.getByRole('button', { name: 'Open folder reports' })).toBeVisible();
    await page.getByRole('button', { name: 'Use backups/secret' }).click();
    await page.getByRole('button', { name: 'Browse shared folders…' }).click();
    await page.getByRole('button', { name: 'Open folder Restore' }).click();
    await page.getByRole('button', { name: 'Use /Restore' }).click();
    await page.getByRole('button', { name: 'Create task' }).click();

    const r = card(page, 'Secret back');
    await expect(r.getByTestId('encrypted')).toBeVisible();
    await r.getByRole('button', { name: 'Restore now' }).click();
    await expect(r.getByTestId('status')).toHaveText('Finished', { timeout: 90000 });
    for (const f of ['notes.txt', 'reports/q3.txt']) {
      const a = fs.readFileSync(path.join(world.share, 'Documents', f));
      const b = fs.readFileSync(path.join(world.share, 'Restore', f));
      expect(b.equals(a), f).toBe(true);
    }
  });
});
