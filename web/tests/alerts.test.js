// The Alerts page in the browser: both channels set and tested against a
// real SMTP server (aiosmtpd) and a real HTTP receiver on loopback, a
// refused value shown next to its field, the saved password never shown
// again, and the alert window of a task in the wizard.
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { test, expect, enter, shot, TOP } = require('./world');

// Starts testsupport/<script> storing into dir; resolves with the port.
async function startReceiver(script, dir, args = []) {
  fs.mkdirSync(dir, { recursive: true });
  const child = spawn('/usr/bin/python3', [path.join(TOP, 'testsupport', script), dir, ...args],
    { stdio: 'ignore', detached: true });
  const portFile = path.join(dir, 'port');
  for (let i = 0; i < 500; i++) {
    if (fs.existsSync(portFile)) return { child, port: Number(fs.readFileSync(portFile, 'utf8')) };
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`${script} did not start`);
}

function stopReceiver(r) {
  try { process.kill(-r.child.pid, 'SIGTERM'); } catch (_) { /* gone */ }
}

function records(dir, prefix) {
  return fs.readdirSync(dir).filter((n) => n.startsWith(prefix) && n.endsWith('.json')).sort()
    .map((n) => JSON.parse(fs.readFileSync(path.join(dir, n), 'utf8')));
}

test('the Alerts page sets and tests each channel', async ({ page, world }) => {
  const smtpDir = path.join(world.root, 'smtp');
  const hookDir = path.join(world.root, 'hook');
  const smtp = await startReceiver('smtp_sink.py', smtpDir, ['0']);
  const hook = await startReceiver('http_sink.py', hookDir);
  try {
    await enter(page, world, '/tasks');
    await page.getByRole('navigation', { name: 'Main' }).getByRole('link', { name: 'Alerts' }).click();
    await expect(page.getByRole('heading', { name: 'Alerts', level: 1 })).toBeVisible();

    // A mail server that is no URL is refused in words next to its field.
    await page.getByLabel('Mail server').fill('mail.example.org');
    await page.getByLabel('Sender address').fill('nas@example.org');
    await page.getByLabel('Recipients').fill('owner@example.org, second@example.org');
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('#a-mail_url-error')).toHaveText('Enter the mail server as smtp://HOST:PORT or smtps://HOST:PORT.');
    await expect(page.getByLabel('Mail server')).toBeFocused();

    await page.getByLabel('Mail server').fill(`smtp://127.0.0.1:${smtp.port}`);
    await page.getByRole('button', { name: 'Send test alert by e-mail' }).click();
    await expect(page.locator('#a-mail-test-outcome')).toHaveText('The test e-mail was handed to the mail server.');
    await expect(page.locator('#a-mail_url-error')).toBeHidden();
    const mails = records(smtpDir, 'mail-');
    expect(mails).toHaveLength(1);
    expect(mails[0].rcpt_tos).toEqual(['owner@example.org', 'second@example.org']);
    expect(mails[0].data).toContain('Subject: skyFerry: test alert');

    const token = 'hc-7d1e-TOKEN';
    await page.getByRole('textbox', { name: 'Webhook URL' }).fill(`http://127.0.0.1:${hook.port}/ping/${token}/{exit}`);
    await page.getByLabel(/Also call the webhook when a backup or a restore succeeds/).check();
    await page.getByRole('button', { name: 'Send test alert to the webhook' }).click();
    await expect(page.locator('#a-webhook-test-outcome')).toHaveText('The webhook took the test alert.');
    const posts = records(hookDir, 'post-');
    expect(posts).toHaveLength(1);
    // A test is no successful run: its own event, and a non-zero {exit}.
    expect(posts[0].path).toBe(`/ping/${token}/1`);
    expect(JSON.parse(posts[0].body).event).toBe('test');

    // A password is saved once and never shown again; the saved URL only by its host.
    await page.getByLabel('Login name').fill('nas-mailer');
    await page.getByLabel('Password', { exact: true }).fill('S3cret-mail-pw');
    await page.getByRole('button', { name: 'Save' }).click();
    await expect(page.locator('#a-status')).toHaveText('The alert settings are saved.');
    await page.reload();
    await expect(page.getByLabel('Password', { exact: true })).toHaveValue('');
    await expect(page.locator('#a-mail_password-hint')).toHaveText('A password is saved. Leave this empty to keep it.');
    await expect(page.getByRole('textbox', { name: 'Webhook URL' })).toHaveValue('');
    await expect(page.locator('#a-webhook_url-hint')).toContainText(`A URL is saved (http://127.0.0.1:${hook.port}/…)`);
    await expect(page.getByLabel(/Also call the webhook when a backup or a restore succeeds/)).toBeChecked();
    const shown = await page.content();
    expect(shown).not.toContain('S3cret-mail-pw');
    expect(shown).not.toContain(token);
    await shot(page, 'alerts');

    // A server that is down is told in words.
    stopReceiver(smtp);
    await page.getByRole('checkbox', { name: 'Remove the saved password' }).check();
    await page.getByLabel('Login name').fill('');
    await page.getByRole('button', { name: 'Send test alert by e-mail' }).click();
    await expect(page.locator('#a-mail-test-outcome')).toContainText('The test e-mail was not sent: the mail server did not take the message');
  } finally {
    stopReceiver(smtp);
    stopReceiver(hook);
  }
});

test('the wizard sets and shows the alert window of a task', async ({ page, world }) => {
  const id = await world.addJdTask('Nightly docs', { alert_window_hours: '36' });
  await enter(page, world, `/edit/${id}`);
  await expect(page.getByLabel('Alert me when no backup succeeds for too long')).toBeChecked();
  await expect(page.getByLabel('Alert window (hours without a successful run)')).toHaveValue('36');
  await page.getByLabel('Alert window (hours without a successful run)').fill('72');
  await page.getByRole('button', { name: 'Save changes' }).click();
  await expect.poll(async () => (await world.api('detail', { task_id: id })).alert_window_hours).toBe(72);
});
