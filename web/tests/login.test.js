// Logging in with the appliance's accounts (PAM), logging out, and an
// ended session that sends the user to the login page and back.
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { test, expect, shot, TOP } = require('./world');

const PASSWORD = 'Corr3ct-h0rse';

test.describe('login', () => {
  test.skip(process.getuid() !== 0, 'making a system user needs root');

  let user, group;
  test.beforeEach(() => {
    const tag = `${process.pid}${Math.floor(Math.random() * 1000)}`;
    group = `sfywg${tag}`;
    user = `sfywa${tag}`;
    execFileSync('/usr/sbin/groupadd', [group]);
    execFileSync('/usr/sbin/useradd', ['-M', '-G', group, user]);
    execFileSync('/usr/sbin/chpasswd', { input: `${user}:${PASSWORD}\n` });
  });
  test.afterEach(() => {
    try { execFileSync('/usr/sbin/userdel', [user]); } catch (_) { /* gone */ }
    try { execFileSync('/usr/sbin/groupdel', [group]); } catch (_) { /* gone */ }
  });

  function allowLogins(world) {
    fs.mkdirSync(path.join(world.root, 'etc/pam.d'), { recursive: true });
    fs.copyFileSync(path.join(TOP, 'deploy/pam.d/skyferry'), path.join(world.root, 'etc/pam.d/skyferry'));
    const etc = path.join(world.root, 'usr/local/Modbay/skyFerry/etc');
    fs.mkdirSync(etc, { recursive: true });
    fs.writeFileSync(path.join(etc, 'settings.conf'), `[settings]\nadmin_group = ${group}\n`);
  }

  test('a wrong password is refused in words, the right one opens the page asked for, logout ends it', async ({ page, world }) => {
    allowLogins(world);
    await page.goto('/#/log');
    // Not logged in: the login page, which remembers the page asked for.
    await expect(page.getByRole('heading', { name: 'skyFerry' })).toBeVisible();
    await expect(page).toHaveURL(/#\/login\?next=%2Flog/);
    await shot(page, 'login');

    await page.getByLabel('User name').fill(user);
    await page.getByLabel('Password').fill('wrong password');
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page.locator('#login-error')).toHaveText(
      'The user name or the password is wrong, or this user may not manage backups.');
    await expect(page.getByLabel('Password')).toHaveValue('');

    await page.getByLabel('Password').fill(PASSWORD);
    await page.getByRole('button', { name: 'Log in' }).click();
    await expect(page.getByRole('heading', { name: 'Event log' })).toBeVisible();
    await expect(page.locator('.who')).toHaveText(user);

    await page.getByRole('button', { name: 'Log out' }).click();
    await expect(page.getByRole('button', { name: 'Log in' })).toBeVisible();
    // The session is gone: the tasks page sends back to the login.
    await page.goto('/#/tasks');
    await page.reload();
    await expect(page.getByRole('button', { name: 'Log in' })).toBeVisible();
    await expect(page).toHaveURL(/#\/login\?next=%2Ftasks/);
  });

  test('an expired session leads to the login page and back to where the user was', async ({ page, world }) => {
    allowLogins(world);
    // A session cookie that ends three seconds from now.
    const token = world.newToken(user, 3);
    await page.context().addCookies([{ name: 'sfy_session', value: token, url: world.baseURL }]);
    await page.goto('/#/about');
    await expect(page.getByTestId('version')).not.toBeEmpty();
    await shot(page, 'about');
    await page.waitForTimeout(3500);
    await page.getByRole('link', { name: 'Event log' }).click();
    await expect(page.getByRole('button', { name: 'Log in' })).toBeVisible();
    await expect(page).toHaveURL(/#\/login\?next=%2Flog/);
    await page.getByLabel('User name').fill(user);
    await page.getByLabel('Password').fill(PASSWORD);
    await page.keyboard.press('Enter');
    await expect(page.getByRole('heading', { name: 'Event log' })).toBeVisible();
    await expect(page.getByTestId('log-count')).toBeVisible();
  });
});
