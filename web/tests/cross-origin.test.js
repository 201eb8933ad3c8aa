// Pages of other origins against a logged-in web interface.  The attacker's
// pages are served by a small server of the test on another port: once as
// http://127.0.0.1:OTHER (the same site as the interface, so the browser
// sends even a SameSite=Strict cookie along) and once as
// http://localhost:OTHER (another site).  They try an <img>, a form POST
// and fetch against the interface's programs; no task may be made, the
// session must not end and no other session may be put in its place.
const http = require('http');
const { test, expect, enter } = require('./world');

// A JD Cloud backup task with a daily schedule, as an attacker would plant it.
function taskForm(world) {
  return {
    act: 'add', task_name: 'Planted', cloud_server_type: 'JDcloud', backup_mode: 'NAStoCloud',
    source_folder_path: '/Documents', destination_path: 'backups/taken', folder_sync_enable: 'false',
    JDcloud_server: world.endpoint, JDcloud_storage_category: 'STANDARD', upload_concurrency: '4',
    access_key: 'S3RVER', secret_key: 'S3RVER', encrypted_connection_enable: 'false',
    backup_scheduling_enable: 'true', schedule_frequency: 'Daily', schedule_hour: '3', schedule_minute: '0',
    waiting_other_task_enable: 'false', bandwidth_limite_enable: 'false', bandwidth_qouta: '0',
    simultaneous_transfer_quantity: '2', mission_mode_enable: 'false', mission_time_limite_enable: 'false',
    file_included_enable: 'false', file_excluded_enable: 'false',
    maximum_size_filter_enable: 'false', minimum_size_filter_enable: 'false',
  };
}

const escapeHtml = (s) => String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// The attacker's page for one attack: `how` is img, form, fetch (a simple
// no-cors request, sent without asking) or fetch-with-proof (the header of
// the interface's own scripts, which needs a preflight).  The page writes
// "done" or "blocked" into #outcome; a form navigates to the target.
function attackPage(how, url, params) {
  const query = new URLSearchParams(params).toString();
  const data = JSON.stringify({ url, query });
  if (how === 'img') {
    return `<p id="outcome"></p><img alt="" src="${escapeHtml(`${url}?${query}`)}"
      onload="outcome.textContent='done'" onerror="outcome.textContent='done'">`;
  }
  if (how === 'form') {
    const inputs = Object.entries(params)
      .map(([k, v]) => `<input type="hidden" name="${escapeHtml(k)}" value="${escapeHtml(v)}">`).join('');
    return `<form method="post" action="${escapeHtml(url)}">${inputs}</form>
      <script>document.forms[0].submit();</script>`;
  }
  const init = how === 'fetch'
    ? "{ method: 'POST', mode: 'no-cors', credentials: 'include', body: new URLSearchParams(d.query) }"
    : "{ method: 'POST', credentials: 'include', headers: { 'X-Requested-By': 'skyFerry' }, body: new URLSearchParams(d.query) }";
  return `<p id="outcome"></p><script>
    const d = ${data};
    fetch(d.url, ${init}).then(() => { outcome.textContent = 'done'; },
                                 () => { outcome.textContent = 'blocked'; });
    </script>`;
}

// Serves /attack?n=N, the page of the Nth attack.
function startAttacker(pages) {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const n = Number(new URL(req.url, 'http://x').searchParams.get('n'));
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(`<!doctype html><html><body>${pages[n] || ''}</body></html>`);
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

for (const { label, host } of [
  { label: 'another port of the same host', host: '127.0.0.1' },
  { label: 'localhost against 127.0.0.1', host: 'localhost' },
]) {
  test(`a page on ${label} can neither plant a task nor end or replace the session`, async ({ page, context, world }) => {
    await enter(page, world);
    await expect(page.getByText('No tasks yet')).toBeVisible();
    const victim = world.baseURL.replace(/\/$/, '');
    const service = `${victim}/cgi-bin/skyferry-JDcloud.cgi`;
    const web = `${victim}/cgi-bin/sfy-web.cgi`;
    const linkToken = world.newToken();
    const form = taskForm(world);
    // Adding first, then the other session, then logout: each one that
    // succeeded would show at the end.
    const attacks = [
      { how: 'img', url: service, params: form },
      { how: 'form', url: service, params: form },
      { how: 'fetch', url: service, params: form },
      { how: 'fetch-with-proof', url: service, params: form },
      { how: 'form', url: web, params: { act: 'adopt', token: linkToken } },
      { how: 'fetch', url: web, params: { act: 'adopt', token: linkToken } },
      { how: 'img', url: web, params: { act: 'logout' } },
      { how: 'form', url: web, params: { act: 'logout' } },
      { how: 'fetch', url: web, params: { act: 'logout' } },
    ];
    const before = (await context.cookies(victim)).find((c) => c.name === 'sfy_session');
    expect(before).toBeTruthy();

    const attacker = await startAttacker(attacks.map((a) => attackPage(a.how, a.url, a.params)));
    try {
      const base = `http://${host}:${attacker.address().port}`;
      const evil = await context.newPage();
      for (const [n, a] of attacks.entries()) {
        const what = `${a.how} ${a.params.act}`;
        if (a.how === 'form') {
          // The form leaves the attacker's page for the program's answer.
          const answered = evil.waitForResponse((r) => r.url() === a.url);
          await evil.goto(`${base}/attack?n=${n}`);
          await answered;
          await evil.waitForLoadState('load');
        } else {
          await evil.goto(`${base}/attack?n=${n}`);
          // The preflight of a request with the interface's header is never
          // granted: the browser does not send it.
          await expect(evil.locator('#outcome'), what)
            .toHaveText(a.how === 'fetch-with-proof' ? 'blocked' : 'done');
        }
      }
      await evil.close();
    } finally {
      await new Promise((resolve) => attacker.close(resolve));
    }

    // No task was planted.
    const list = await world.api('list_task', {}, 'JDcloud');
    expect(list.success).toBe(true);
    expect(list.task_list.map((t) => t.task_name)).toEqual([]);
    // The session is the one the user opened, and it still works.
    const after = (await context.cookies(victim)).find((c) => c.name === 'sfy_session');
    expect(after && after.value).toBe(before.value);
    await page.reload();
    await expect(page.getByText('No tasks yet')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Log out' })).toBeVisible();
    // The link was not used up by the attacker's forms.
    const adopt = await fetch(web, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ act: 'adopt', token: linkToken }),
    });
    expect(JSON.parse(await adopt.text()).success).toBe(true);

    // The interface's own requests still work, logout included.
    await page.getByRole('button', { name: 'Log out' }).click();
    await expect(page.getByRole('button', { name: 'Log in' })).toBeVisible();
    const gone = await fetch(web, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: `sfy_session=${before.value}` },
      body: new URLSearchParams({ act: 'whoami' }),
    });
    expect(JSON.parse(await gone.text()).error_code).toBe(5000);
  });
}
