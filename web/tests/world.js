// One private appliance per test: a root below /tmp with shared folders, a
// local S3 server (s3rver) as the cloud, and the web server of the project
// serving the built web root and the CGI programs.
const { test: base, expect } = require('@playwright/test');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const net = require('net');

const TOP = path.resolve(__dirname, '../..');
const BIN = process.env.SFY_BIN_DIR || path.join(TOP, 'build/bin');
const S3RVER = path.join(TOP, 'node_modules/.bin/s3rver');
const SHOTS = path.join(TOP, 'build/web-screenshots');

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
    srv.on('error', reject);
  });
}

// Starts a program and waits until a line of its output matches re.
function startUntil(cmd, args, opts, re, what) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { ...opts, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start:\n${out}`)), 20000);
    const onData = (d) => {
      out += d.toString();
      const m = out.match(re);
      if (m) { clearTimeout(timer); resolve({ child, match: m }); }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${what} ended (${code}):\n${out}`)); });
  });
}

function stop(child) {
  if (!child || child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', () => resolve());
    try { process.kill(-child.pid, 'SIGTERM'); } catch (_) { resolve(); }
    setTimeout(() => { try { process.kill(-child.pid, 'SIGKILL'); } catch (_) { /* gone */ } resolve(); }, 5000);
  });
}

// Ends every process that works in the root (runs and rclone).
function endRootProcesses(root) {
  for (const pid of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
    if (Number(pid) === process.pid) continue;
    try {
      const env = fs.readFileSync(`/proc/${pid}/environ`).toString().split('\0');
      if (env.includes(`SFY_ROOT=${root}`)) process.kill(Number(pid), 'SIGKILL');
    } catch (_) { /* gone or not ours */ }
  }
}

class World {
  constructor(root, zone = '') {
    this.root = root;
    this.zone = zone; // TZ of the appliance's programs ('' : the system's)
    this.share = path.join(root, 'volume1');
    this.s3dir = path.join(root, 's3');
  }

  env() {
    return { ...process.env, SFY_ROOT: this.root, AWS_CA_BUNDLE: '', ...(this.zone ? { TZ: this.zone } : {}) };
  }

  // One pass of the scheduling agent, acting as if it were `now` (epoch
  // seconds; absent: the real moment).
  porterd(now) {
    return execFileSync(path.join(BIN, 'porterd'), now ? ['--now', String(now)] : [], { env: this.env() }).toString();
  }

  admin(...args) { return execFileSync(path.join(BIN, 'sfy-admin'), args, { env: this.env() }).toString().trim(); }

  // A session for the user, as the appliance hands one over in a link.
  newToken(user = 'admin', seconds = 3600) { return this.admin('session-new', user, String(seconds)); }

  async startS3() {
    const { child, match } = await startUntil(S3RVER,
      ['-d', this.s3dir, '-a', '127.0.0.1', '-p', String(this.s3port || 0), '--configure-bucket', 'backups'],
      { env: this.env() }, /listening on 127\.0\.0\.1:(\d+)/, 's3rver');
    this.s3 = child;
    this.s3port = Number(match[1]);
  }

  async stopS3() { await stop(this.s3); this.s3 = null; }

  // Puts in place of s3rver, on its port, a cloud whose key may list the
  // buckets' objects (there are none) but is refused every other request
  // with S3's 403 AccessDenied.  It holds each request until answer() is
  // called, so that a run against it stays without progress for as long as
  // a test needs; after that it answers every request at once.
  async refuseS3() {
    await this.stopS3();
    const held = [];
    let answering = false;
    const respond = (req, res) => {
      const url = new URL(req.url, 'http://cloud');
      const bucket = url.pathname.split('/').filter(Boolean);
      if (req.method === 'GET' && bucket.length === 1) {
        res.writeHead(200, { 'Content-Type': 'application/xml' });
        res.end('<?xml version="1.0" encoding="UTF-8"?>\n' +
          '<ListBucketResult xmlns="http://s3.amazonaws.com/doc/2006-03-01/">' +
          `<Name>${bucket[0]}</Name><Prefix></Prefix><KeyCount>0</KeyCount><MaxKeys>1000</MaxKeys>` +
          '<IsTruncated>false</IsTruncated></ListBucketResult>');
        return;
      }
      res.writeHead(403, { 'Content-Type': 'application/xml' });
      res.end('<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>AccessDenied</Code>' +
        '<Message>Access Denied</Message></Error>');
    };
    const server = http.createServer((req, res) => {
      req.resume();
      if (answering) respond(req, res); else held.push([req, res]);
    });
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(this.s3port, '127.0.0.1', resolve);
    });
    this.refusing = server;
    return {
      answer() { answering = true; for (const [req, res] of held.splice(0)) respond(req, res); },
      requests() { return held.length; },
    };
  }

  async stopRefusing() {
    if (!this.refusing) return;
    const server = this.refusing;
    this.refusing = null;
    server.closeAllConnections();
    await new Promise((resolve) => server.close(() => resolve()));
  }

  // The project's web server on this world's port.
  async startServer() {
    const { child, match } = await startUntil(process.env.SFY_SERVE_SCRIPT || path.join(TOP, 'scripts/serve.sh'), [],
      { env: { ...this.env(), SFY_HTTP_PORT: String(this.httpPort) }, cwd: TOP },
      /listening on (http:\/\/127\.0\.0\.1:\d+\/)/, 'serve.sh');
    this.server = child;
    this.baseURL = match[1];
  }

  async stopServer() { await stop(this.server); this.server = null; }

  get endpoint() { return `http://127.0.0.1:${this.s3port}`; }

  // Objects of a bucket as relative paths, sorted.
  bucketFiles(bucket) {
    const dir = path.join(this.s3dir, bucket);
    const out = [];
    const walk = (d) => {
      for (const e of fs.readdirSync(d, { withFileTypes: true })) {
        const p = path.join(d, e.name);
        if (e.isDirectory()) walk(p);
        else if (e.name.endsWith('._S3rver_object')) out.push(path.relative(dir, p).replace(/\._S3rver_object$/, ''));
      }
    };
    if (fs.existsSync(dir)) walk(dir);
    return out.sort();
  }

  objectText(bucket, key) {
    return fs.readFileSync(path.join(this.s3dir, bucket, key + '._S3rver_object')).toString();
  }

  writeShare(rel, content) {
    const p = path.join(this.share, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }

  // Requests made beside the browser, with a session of their own.
  async api(act, params = {}, preset = '', program = '') {
    if (!this.apiToken) this.apiToken = this.newToken();
    const url = `${this.baseURL}cgi-bin/${program || `skyferry${preset ? '-' + preset : ''}.cgi`}`;
    const res = await fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: `sfy_session=${this.apiToken}` },
      body: new URLSearchParams({ act, ...params }),
    });
    const text = await res.text();
    return JSON.parse(text.split('\n')[0] || text);
  }

  // A request of sfy-web (schedule_preview, run_history, about, ...).
  web(act, params = {}) { return this.api(act, params, '', 'sfy-web.cgi'); }

  // A JD Cloud task against the local S3 server, made through the API.
  async addJdTask(name, fields = {}) {
    const params = {
      task_name: name, folder_sync_enable: 'true', backup_mode: 'NAStoCloud',
      JDcloud_server: this.endpoint, JDcloud_storage_category: 'STANDARD', upload_concurrency: '4',
      access_key: 'S3RVER', secret_key: 'S3RVER', encrypted_connection_enable: 'false',
      source_folder_path: '/Documents', destination_path: 'backups/docs',
      backup_scheduling_enable: 'false', waiting_other_task_enable: 'false',
      bandwidth_limite_enable: 'false', bandwidth_qouta: '0', simultaneous_transfer_quantity: '2',
      mission_mode_enable: 'false', mission_time_limite_enable: 'false',
      file_included_enable: 'false', file_excluded_enable: 'false',
      maximum_size_filter_enable: 'false', minimum_size_filter_enable: 'false',
      ...fields,
    };
    const a = await this.api('add', params, 'JDcloud');
    if (!a.success) throw new Error(`add ${name}: ${JSON.stringify(a)}`);
    return a.task_id;
  }
}

async function makeWorld(zone) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'skyferry-web-'));
  const w = new World(root, zone);
  fs.mkdirSync(path.join(root, 'usr/local/Modbay/skyFerry/bin'), { recursive: true });
  fs.symlinkSync(execFileSync('sh', ['-c', 'command -v rclone']).toString().trim(),
    path.join(root, 'usr/local/Modbay/skyFerry/bin/rclone'));
  fs.mkdirSync(path.join(w.share, 'Restore'), { recursive: true });
  w.writeShare('Documents/notes.txt', 'meeting notes\n');
  w.writeShare('Documents/reports/q3.txt', 'quarterly figures\n');
  fs.mkdirSync(w.s3dir);
  await w.startS3();
  w.httpPort = await freePort();
  await w.startServer();
  return w;
}

async function endWorld(w) {
  // The server first, so that it removes its site; then what still runs.
  await stop(w.server);
  endRootProcesses(w.root);
  await w.stopRefusing();
  await stop(w.s3);
  fs.rmSync(w.root, { recursive: true, force: true });
}

const test = base.extend({
  // The time zone of the appliance's programs, set with test.use().
  applianceZone: ['', { option: true }],
  world: async ({ applianceZone }, use) => {
    const w = await makeWorld(applianceZone);
    try { await use(w); } finally { await endWorld(w); }
  },
  baseURL: async ({ world }, use) => { await use(world.baseURL); },
});

// Opens the interface with a session handed over in the link.
async function enter(page, world, route = '/tasks') {
  const token = world.newToken();
  await page.goto(`/adopt.html#token=${token}`);
  await page.waitForURL((u) => u.pathname === '/' && !u.href.includes(token));
  await page.goto(`/#${route}`);
  await expect(page.locator('header.top').getByRole('button', { name: 'Log out', includeHidden: true })).toBeAttached();
  return token;
}

async function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

function card(page, name) { return page.getByRole('article', { name, exact: true }); }

module.exports = { test, expect, enter, shot, card, TOP };
