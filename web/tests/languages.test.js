// The interface in two languages: every text comes from the catalogue of
// the language in use (i18n/en.json, i18n/zh-CN.json), the language follows
// the browser until the header's switch picks one, and dates, levels and
// directions follow it while event messages keep the system's own words.
const fs = require('fs');
const path = require('path');
const { test, expect, enter, shot, card, TOP } = require('./world');

const WEB = path.join(TOP, 'web');
const catalogue = (lang) => JSON.parse(fs.readFileSync(path.join(WEB, 'i18n', `${lang}.json`), 'utf8'));
const placeholders = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

// The page scripts of the interface (not the tests, not the libraries).
function pageScripts() {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) { if (!['tests', 'lib', 'i18n'].includes(e.name)) walk(p); } else if (e.name.endsWith('.js')) out.push(p);
    }
  };
  walk(WEB);
  return out;
}

test('both catalogues hold the same keys with the same placeholders, and every key the pages use', () => {
  const en = catalogue('en');
  const zh = catalogue('zh-CN');
  expect(Object.keys(zh).sort()).toEqual(Object.keys(en).sort());
  for (const [key, text] of Object.entries(en)) {
    expect(text.trim(), `en ${key}`).not.toBe('');
    expect(zh[key].trim(), `zh-CN ${key}`).not.toBe('');
    expect(placeholders(zh[key]), `placeholders of ${key}`).toEqual(placeholders(text));
  }
  const namespaces = new Set(Object.keys(en).map((k) => k.split('.')[0]));
  const missing = [];
  const prefixes = [];
  for (const file of pageScripts()) {
    const src = fs.readFileSync(file, 'utf8');
    if (!/\bt\(/.test(src)) continue;
    // Every quoted text in key form whose first part names a catalogue part
    // (also the two sides of t(cond ? 'a' : 'b')).
    for (const m of src.matchAll(/'([a-z]+(?:\.[A-Za-z0-9_]+)+)'/g)) {
      if (namespaces.has(m[1].split('.')[0]) && !(m[1] in en)) missing.push(`${path.relative(WEB, file)}: ${m[1]}`);
    }
    for (const m of src.matchAll(/\bt\(`([a-z.]+)\$\{/g)) prefixes.push(m[1]);
  }
  expect(missing).toEqual([]);
  // Keys made from a value: each value the pages pass has its text.
  const services = JSON.parse(fs.readFileSync(path.join(TOP, 'build/web/services.json'), 'utf8'));
  const types = (Array.isArray(services) ? services : services.services).map((s) => s.type);
  const made = [
    ...types.map((x) => `service.${x}`),
    ...['Stand_by', 'Executing', 'Finish', 'Error', 'Abort'].map((x) => `status.${x}`),
    ...['SUCCESS', 'FAIL', 'BACKUPING', 'ABORT'].map((x) => `log.level.${x}`),
    ...['UPLOAD', 'DOWNLOAD'].map((x) => `log.direction.${x}`),
    ...['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'].map((x) => `weekday.${x}`),
  ];
  for (const key of made) expect(en[key], key).toBeDefined();
  for (const prefix of prefixes) expect(made.some((k) => k.startsWith(prefix)), `keys made with ${prefix}`).toBe(true);
});

// No catalogue key shows as such anywhere on the page, in text or names.
async function noRawKeys(page) {
  const keys = Object.keys(catalogue('en'));
  const shown = await page.evaluate(() => {
    const names = [...document.querySelectorAll('[aria-label],[title],[placeholder]')]
      .map((el) => [el.getAttribute('aria-label'), el.getAttribute('title'), el.getAttribute('placeholder')].join(' '));
    return `${document.title} ${document.body.innerText} ${names.join(' ')}`;
  });
  expect(keys.filter((k) => new RegExp(`(^|[^\\w.])${k.replace(/\./g, '\\.')}($|[^\\w.])`).test(shown))).toEqual([]);
}

test('the header switch shows the interface in Chinese and keeps the choice; event messages keep their words', async ({ page, world }) => {
  await world.addJdTask('Documents');
  await enter(page, world);
  await expect(page.getByRole('heading', { name: 'Tasks', level: 1 })).toBeVisible();
  await noRawKeys(page);
  await page.getByRole('combobox', { name: 'Language' }).selectOption({ label: '简体中文' });
  await expect(page.getByRole('heading', { name: '任务', level: 1 })).toBeVisible();
  expect(await page.evaluate(() => document.documentElement.lang)).toBe('zh-CN');
  const c = card(page, 'Documents');
  await expect(c.getByRole('button', { name: '立即备份' })).toBeVisible();
  await expect(c).toContainText('京东云');
  await expect(c.getByTestId('status')).toHaveText('待命');
  await noRawKeys(page);
  await shot(page, 'tasks-zh');
  // A card's Preview dialog: its title, the counts and the button in Chinese.
  await c.getByRole('button', { name: '预览' }).click();
  const preview = page.getByRole('dialog', { name: '“Documents”的运行预览' });
  await expect(preview.getByTestId('preview-summary')).toContainText('个文件');
  await expect(preview.getByTestId('preview-summary')).toContainText('待复制');
  await noRawKeys(page);
  await preview.getByRole('button', { name: '关闭' }).click();
  await expect(preview).toBeHidden();

  // Kept across a reload and on every page.
  await page.reload();
  await expect(page.getByRole('heading', { name: '任务', level: 1 })).toBeVisible();
  await page.getByRole('link', { name: '事件日志' }).click();
  await expect(page.getByTestId('log-count')).toHaveText('第 1–1 条，共 1 条事件');
  const row = page.locator('table.log tbody tr').first();
  // The level and the direction in Chinese, the message as the system wrote it.
  await expect(row).toContainText('成功');
  await expect(row).toContainText('备份');
  await expect(row).toContainText('[JDcloud] Documents was created.');
  // The date the Chinese way: year, month, day ("2027年1月1日周五 04:39").
  await expect(row.locator('td').first()).toHaveText(/^\d{4}年\d{1,2}月\d{1,2}日/);
  await noRawKeys(page);
  await shot(page, 'event-log-zh');
  await page.getByRole('link', { name: '关于' }).click();
  await expect(page.getByRole('heading', { name: '关于 skyFerry' })).toBeVisible();
  await noRawKeys(page);
  // Settings and a task's history, their headings, controls and counts.
  await page.getByRole('link', { name: '设置' }).click();
  await expect(page.getByRole('heading', { name: '设置', level: 1 })).toBeVisible();
  await expect(page.getByRole('heading', { name: '导出任务' })).toBeVisible();
  await expect(page.getByLabel('任务文件')).toBeVisible();
  await page.getByLabel('包含机密信息（账号密钥和加密密码），用口令保护').check();
  await expect(page.getByLabel('再次输入口令')).toBeVisible();
  await noRawKeys(page);
  await page.getByRole('link', { name: '任务', exact: true }).click();
  await card(page, 'Documents').getByRole('link', { name: '历史', exact: true }).click();
  await expect(page.getByRole('heading', { name: '“Documents”的运行历史', level: 1 })).toBeVisible();
  await expect(page.getByTestId('history-count')).toHaveText('尚无运行记录。');
  await expect(page.getByRole('navigation', { name: '运行历史分页' })).toContainText('第 1 页，共 1 页');
  await noRawKeys(page);
  await page.getByRole('link', { name: '告警' }).click();
  await expect(page.getByRole('button', { name: '发送测试告警邮件' })).toBeVisible();
  await expect(page.getByLabel('邮件服务器')).toBeVisible();
  await noRawKeys(page);

  // Back to English by the same switch.
  await page.getByRole('combobox', { name: '语言' }).selectOption({ label: 'English' });
  await expect(page.getByRole('heading', { name: 'Alerts', level: 1 })).toBeVisible();
});

test.describe('in a browser set to Chinese', () => {
  test.use({ locale: 'zh-CN' });

  test('the interface follows the browser\'s language until another is chosen', async ({ page, world }) => {
    const token = world.newToken();
    await page.goto(`/adopt.html#token=${token}`);
    await page.waitForURL((u) => u.pathname === '/');
    await expect(page.getByRole('heading', { name: '还没有任务' })).toBeVisible();
    await expect(page.getByRole('link', { name: '创建任务' })).toBeVisible();
    await noRawKeys(page);
    await page.getByRole('combobox', { name: '语言' }).selectOption({ label: 'English' });
    await expect(page.getByRole('heading', { name: 'No tasks yet' })).toBeVisible();
    expect(await page.evaluate(() => localStorage.getItem('skyferry.language'))).toBe('en');
  });

  test('a used login link says so in Chinese and offers the login form', async ({ page, world }) => {
    const token = world.newToken();
    await page.goto(`/adopt.html#token=${token}`);
    await page.waitForURL((u) => u.pathname === '/');
    await page.goto(`/adopt.html#token=${token}`);
    await expect(page.getByRole('status')).toHaveText('此登录链接已被使用或已过期。请使用用户名和密码登录。');
    await expect(page).toHaveTitle('skyFerry：正在登录');
    await noRawKeys(page);
    await page.getByRole('link', { name: '使用用户名和密码登录' }).click();
    await expect(page).toHaveURL(/#\/login$/);
  });
});

test('the restore dialog of a backup that keeps versions is in Chinese', async ({ page, world }) => {
  const id = await world.addJdTask('Versioned', { version_keep_enable: 'true', version_keep_days: '30' });
  expect((await world.api('backup_now', { task_id: id })).success).toBe(true);
  await expect.poll(async () => (await world.api('list_task', { task_type: 'All' }))
    .task_list.find((x) => x.task_id === id).task_status, { timeout: 60000 }).toBe('Finish');
  await enter(page, world);
  await page.getByRole('combobox', { name: 'Language' }).selectOption({ label: '简体中文' });
  const c = card(page, 'Versioned');
  await expect(c.getByTestId('versions')).toHaveText('尚未保留任何版本');
  await c.getByRole('button', { name: '还原文件…' }).click();
  const dialog = page.getByRole('dialog', { name: '还原“Versioned”的文件' });
  await expect(dialog.getByRole('list', { name: '备份中的文件和文件夹' })).toContainText('字节');
  await expect(dialog.getByLabel('或某次运行结束时')).toBeVisible();
  await expect(dialog.getByLabel('目标位置已有同名文件时')).toHaveValue('rename');
  await expect(dialog.getByRole('button', { name: '全部还原' })).toBeVisible();
  await noRawKeys(page);
  await dialog.getByRole('button', { name: '取消' }).click();
  await expect(dialog).toHaveCount(0);
});
