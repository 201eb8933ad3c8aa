// The new-task and edit-task wizard: one form in six sections, each drawn
// by its own component under wizard/ from the form state this page keeps.
// Every field error that the back end answers is shown next to its field.
import { useEffect, useRef, useState } from '../lib/hooks.mjs';
import { html, Dialog, parseList, navigate } from '../ui.js';
import { call, apiUrl, describeError, WEB_URL } from '../api.js';
import { setApplianceZone } from '../clock.js';
import { SERVICES, PRESET_TYPES, serviceFields } from '../services.js';
import { fetchPreview } from './preview.js';
import { AccountSection } from './wizard/account.js';
import { FoldersSection } from './wizard/folders.js';
import { OptionsSection } from './wizard/options.js';
import { ScheduleSection } from './wizard/schedule.js';
import { AfterSection } from './wizard/after.js';
import { PreviewSection } from './wizard/preview.js';
import { t } from '../i18n.js';

const PLAIN_URL = apiUrl('');

// The account of each service: the names of its keys and its fields.
const SERVICE_FIELDS = Object.fromEntries(SERVICES.map((s) => [s.type, {
  access: s.access_label, secret: s.secret_label, fields: serviceFields(s), noBrowse: !s.browsable,
}]));

// Every account field of any service (a name may stand in several services).
const ACCOUNT_FIELDS = [...new Map(Object.values(SERVICE_FIELDS).flatMap((svc) => svc.fields)
  .map((x) => [x.name, x])).values()];

// The field (element id) that shows the error of each request parameter.
const FIELD_OF_PARAM = {
  task_name: 'f-task_name', new_task_name: 'f-task_name',
  cloud_server_type: 'f-service', backup_mode: 'f-direction', account_from_task: 'f-account_from',
  access_key: 'f-access_key', secret_key: 'f-secret_key',
  ...Object.fromEntries(ACCOUNT_FIELDS.map((x) => [x.name, `f-${x.name}`])),
  source_folder_path: 'f-source', source_file_path: 'f-source', destination_path: 'f-destination',
  schedule_frequency: 'f-frequency', schedule_year: 'f-date', schedule_month: 'f-date',
  schedule_day: 'f-days', schedule_week: 'f-week', schedule_hour: 'f-time', schedule_minute: 'f-time',
  schedule_repeat_hours: 'f-repeat',
  waiting_other_task_id: 'f-wait', bandwidth_qouta: 'f-bandwidth',
  simultaneous_transfer_quantity: 'f-transfers', connection_timeout: 'f-timeout',
  reconnection_interval: 'f-interval', reconnection_time: 'f-retries', max_transfer_time: 'f-time_limit',
  alert_window_hours: 'f-alert_hours',
  version_keep_enable: 'f-versions_on', version_keep_days: 'f-version_days',
  alert_window_hours: 'f-alert_hours', deletion_guard_percent: 'f-guard',
  encryption_enable: 'f-crypt_on', encryption_password: 'f-crypt_password', encryption_salt: 'f-crypt_salt',
  encryption_filenames: 'f-crypt_names', restore_of_task: 'f-restore_of',
  file_included: 'f-filters', maximum_size_value: 'f-max_size', maximum_size_unit: 'f-max_size',
  minimum_size_value: 'f-min_size', minimum_size_unit: 'f-min_size',
  'File included and excluded enabled at the same time.': 'f-filters',
  'Add task error.': 'f-task_name', 'Edit task error.': 'f-task_name',
};

const DEFAULTS = {
  service: 'JDcloud', direction: 'NAStoCloud', task_name: '',
  access_key: '', secret_key: '',
  // Account fields: their fallbacks, else empty texts, the first region,
  // the service's storage class.
  ...Object.fromEntries(SERVICES.flatMap((s) => serviceFields(s).map((x) => [x.name,
    x.fallback !== undefined ? x.fallback
      : x.name === 'upload_concurrency' ? '4'
        : x.name === s.storage_class?.key ? s.storage_class.default
          : x.kind === 'select' ? x.options[0][0] : '']))),
  // The task whose account a new task takes ('' : keys typed here).
  account_from: '', other_endpoint: false,
  encrypted: true, folder_sync: true, local: [], cloud: '',
  bandwidth_on: false, bandwidth: '1024', transfers: '4',
  retry_on: false, timeout: '5', interval: '10', retries: '3', retry_always: false,
  time_limit_on: false, time_limit: '120', verify_on: false,
  include_on: false, include: '', exclude_on: false, exclude: '',
  max_on: false, max_value: '', max_unit: 'MB', min_on: false, min_value: '', min_unit: 'KB',
  schedule_on: false, frequency: 'Daily', date: '', time: '02:00', week: [], days: '1',
  repeat_on: false, repeat: '6',
  wait_on: false, wait_id: '',
  alert_on: false, alert_hours: '48',
  // A new task keeps what its runs replace or delete, for 30 days.
  versions_on: true, version_days: '30',
  // A new folder-sync task stops a run that would delete more than half of
  // its destination.
  guard_on: true, guard: '50',
  // Encryption is the owner's choice: off until turned on.
  crypt_on: false, crypt_password: '', crypt_password2: '', crypt_salt: '', crypt_names: 'standard',
  // The encrypted backup a restore reads ('': none).
  restore_of: '',
};

function fromDetail(d) {
  const pad = (n) => String(n).padStart(2, '0');
  const upload = d.backup_mode !== 'CloudtoNAS';
  const sources = [...parseList(d.source_folder_path), ...(d.folder_sync_enable ? [] : parseList(d.source_file_path))];
  const days = parseList(d.schedule_day);
  const f = {
    ...DEFAULTS,
    service: d.cloud_server_type, direction: d.backup_mode, task_name: d.task_name,
    encrypted: d.encrypted_connection_enable !== false, folder_sync: Boolean(d.folder_sync_enable),
    local: upload ? (d.folder_sync_enable ? parseList(d.source_folder_path) : sources) : (d.destination_path ? [d.destination_path] : []),
    cloud: upload ? (d.destination_path || '') : (parseList(d.source_folder_path)[0] || ''),
    bandwidth_on: Boolean(d.bandwidth_limite_enable), bandwidth: String(d.bandwidth_qouta ?? DEFAULTS.bandwidth),
    transfers: String(d.simultaneous_transfer_quantity ?? DEFAULTS.transfers),
    retry_on: Boolean(d.mission_mode_enable), timeout: String(d.connection_timeout ?? DEFAULTS.timeout),
    interval: String(d.reconnection_interval ?? DEFAULTS.interval), retries: String(d.reconnection_time ?? DEFAULTS.retries),
    retry_always: Boolean(d.reconnection_always_enable),
    time_limit_on: Boolean(d.mission_time_limite_enable), time_limit: String(d.max_transfer_time ?? DEFAULTS.time_limit),
    verify_on: d.verify_enable === true,
    include_on: Boolean(d.file_included_enable), include: parseList(d.file_included).join(', '),
    exclude_on: Boolean(d.file_excluded_enable), exclude: parseList(d.file_excluded).join(', '),
    max_on: Boolean(d.maximum_size_filter_enable), max_value: String(d.maximum_size_value ?? ''), max_unit: d.maximum_size_unit || 'MB',
    min_on: Boolean(d.minimum_size_filter_enable), min_value: String(d.minimum_size_value ?? ''), min_unit: d.minimum_size_unit || 'KB',
    schedule_on: Boolean(d.backup_scheduling_enable), frequency: d.schedule_frequency || 'Daily',
    time: d.schedule_hour !== undefined ? `${pad(d.schedule_hour)}:${pad(d.schedule_minute || 0)}` : DEFAULTS.time,
    week: parseList(d.schedule_week), days: days.join(', ') || '1',
    repeat_on: Number(d.schedule_repeat_hours) > 0,
    repeat: Number(d.schedule_repeat_hours) > 0 ? String(d.schedule_repeat_hours) : DEFAULTS.repeat,
    date: d.schedule_frequency === 'Once' && d.schedule_year ? `${d.schedule_year}-${pad(d.schedule_month)}-${pad(days[0] || 1)}` : '',
    wait_on: Boolean(d.waiting_other_task_enable), wait_id: d.waiting_other_task_id || '',
    alert_on: Number(d.alert_window_hours) > 0,
    alert_hours: Number(d.alert_window_hours) > 0 ? String(d.alert_window_hours) : DEFAULTS.alert_hours,
    versions_on: d.version_keep_enable === true,
    version_days: d.version_keep_days > 0 ? String(d.version_keep_days) : DEFAULTS.version_days,
    crypt_on: d.encryption_enable === true,
    crypt_names: d.encryption_filenames || 'standard',
    guard_on: Number(d.deletion_guard_percent) > 0,
    guard: Number(d.deletion_guard_percent) > 0 ? String(d.deletion_guard_percent) : DEFAULTS.guard,
    localKinds: Object.fromEntries(parseList(d.source_file_path).map((x) => [x, 'file'])),
  };
  for (const { name } of ACCOUNT_FIELDS) {
    if (d[name] !== undefined) f[name] = String(d[name]);
  }
  return f;
}

function scheduleOfForm(f) {
  const [hour, minute] = (f.time || '').split(':');
  const [year, month, day] = (f.date || '').split('-');
  return {
    frequency: f.frequency, year, month, hour, minute, week: f.week,
    days: f.frequency === 'Once' ? [Number(day)] : f.days.split(',').map((x) => Number(x.trim())).filter((x) => x > 0),
  };
}

// The schedule parameters of the form (none when it has no schedule), as
// "add", "edit" and "schedule_preview" take them.
function scheduleParamsOfForm(f) {
  if (!f.schedule_on) return {};
  const s = scheduleOfForm(f);
  const p = { schedule_frequency: f.frequency };
  if (f.frequency === 'Once') { p.schedule_year = s.year; p.schedule_month = s.month; p.schedule_day = s.days[0] || ''; }
  if (f.frequency === 'Weekly') p.schedule_week = f.week.join(',');
  if (f.frequency === 'Monthly') p.schedule_day = f.days.split(',').map((x) => x.trim()).filter(Boolean).join(',');
  p.schedule_hour = s.hour !== undefined && s.hour !== '' ? String(Number(s.hour)) : '';
  p.schedule_minute = s.minute !== undefined && s.minute !== '' ? String(Number(s.minute)) : '';
  if (f.frequency === 'Daily' && f.repeat_on) p.schedule_repeat_hours = f.repeat;
  return p;
}

// Request parameters of the form.  Empty texts are left out by call(), so
// a required field left empty is reported by the back end as missing.
function paramsOfForm(f, { editing, taskId, stored }) {
  const upload = f.direction === 'NAStoCloud';
  const preset = PRESET_TYPES.includes(f.service);
  const p = {
    task_name: f.task_name.trim(),
    folder_sync_enable: String(f.folder_sync),
    backup_mode: f.direction,
    encrypted_connection_enable: String(f.encrypted),
    access_key: f.access_key, secret_key: f.secret_key,
  };
  if (editing) p.task_id = taskId;
  if (!preset) p.cloud_server_type = f.service;
  const reuse = !editing && f.account_from;
  if (reuse) {
    // The account, address included, comes from the other task.
    p.account_from_task = f.account_from;
    delete p.access_key; delete p.secret_key;
  }
  for (const field of SERVICE_FIELDS[f.service].fields) {
    if (field.upload && !upload) continue;
    if (reuse && field.address) continue;
    p[field.name] = f[field.name];
  }
  if (upload) {
    const kinds = f.localKinds || {};
    const folders = f.local.filter((x) => kinds[x] !== 'file');
    const files = f.local.filter((x) => kinds[x] === 'file');
    if (f.folder_sync) { if (f.local[0]) p.source_folder_path = f.local[0]; }
    else if (folders.length) p.source_folder_path = folders.join('///');
    else if (files.length) p.source_file_path = files.join('///');
    p.destination_path = f.cloud.trim();
  } else {
    p.source_folder_path = f.cloud.trim();
    p.destination_path = f.local[0] || '';
  }
  p.backup_scheduling_enable = String(f.schedule_on);
  Object.assign(p, scheduleParamsOfForm(f));
  p.waiting_other_task_enable = String(f.wait_on);
  if (f.wait_on) p.waiting_other_task_id = f.wait_id;
  p.bandwidth_limite_enable = String(f.bandwidth_on);
  p.bandwidth_qouta = f.bandwidth_on ? f.bandwidth : (f.bandwidth || '0');
  p.simultaneous_transfer_quantity = f.transfers;
  p.mission_mode_enable = String(f.retry_on);
  if (f.retry_on) {
    p.connection_timeout = f.timeout; p.reconnection_interval = f.interval;
    p.reconnection_always_enable = String(f.retry_always);
    if (!f.retry_always) p.reconnection_time = f.retries;
  }
  p.mission_time_limite_enable = String(f.time_limit_on);
  if (f.time_limit_on) p.max_transfer_time = f.time_limit;
  // Only a backup is checked; a task made without it gets no key.
  if (upload && (f.verify_on || editing)) p.verify_enable = String(f.verify_on);
  const patterns = (t) => t.split(',').map((x) => x.trim()).filter(Boolean).join(',');
  p.file_included_enable = String(f.include_on);
  p.file_included = patterns(f.include);
  p.file_excluded_enable = String(f.exclude_on);
  p.file_excluded = patterns(f.exclude);
  p.maximum_size_filter_enable = String(f.max_on);
  if (f.max_on) { p.maximum_size_value = f.max_value; p.maximum_size_unit = f.max_unit; }
  p.minimum_size_filter_enable = String(f.min_on);
  if (f.min_on) { p.minimum_size_value = f.min_value; p.minimum_size_unit = f.min_unit; }
  // A new task without a window gets no window key; an edit turns it off with 0.
  if (f.alert_on) p.alert_window_hours = f.alert_hours;
  else if (editing) p.alert_window_hours = '0';
  p.version_keep_enable = String(f.versions_on);
  if (f.versions_on) p.version_keep_days = f.version_days;
  // The guard counts in folder-sync mode; an edit turns a stored one off with 0.
  if (f.folder_sync && f.guard_on) p.deletion_guard_percent = f.guard;
  else if (editing && stored && Number(stored.deletion_guard_percent) > 0) p.deletion_guard_percent = '0';
  // Encryption is set once, when a backup is made; an edit never sends it.
  if (!editing && upload && f.crypt_on) {
    p.encryption_enable = 'true';
    p.encryption_password = f.crypt_password;
    p.encryption_salt = f.crypt_salt;
    p.encryption_filenames = f.crypt_names;
  }
  if (!editing && !upload && f.restore_of) p.restore_of_task = f.restore_of;
  return p;
}

// The account parameters of a listing with the keys typed into the form.
function accountParams(f) {
  const p = { access_key: f.access_key, secret_key: f.secret_key };
  if (!PRESET_TYPES.includes(f.service)) p.cloud_server_type = f.service;
  for (const field of SERVICE_FIELDS[f.service].fields) {
    if (field.address) p[field.name] = f[field.name];
  }
  return p;
}

export function WizardPage({ taskId }) {
  const editing = Boolean(taskId);
  const [f, setF] = useState(editing ? null : { ...DEFAULTS });
  const [errors, setErrors] = useState({});
  const [formError, setFormError] = useState('');
  const [tasks, setTasks] = useState([]);
  const [nameState, setNameState] = useState('');
  const [runs, setRuns] = useState(null);
  const [testState, setTestState] = useState({ busy: false, text: '', ok: false });
  // Asked before a save while the last Test connection of the same account
  // failed: the task would run against an account that does not answer.
  const [askSave, setAskSave] = useState(false);
  const failedAccount = useRef('');
  const [busy, setBusy] = useState(false);
  const [preview, setPreview] = useState({ busy: false, data: null, error: '' });
  const previewAfter = useRef(false);
  const original = useRef(null);
  const defaultName = useRef('');
  const set = (k, v) => setF((old) => ({ ...old, [k]: v }));

  useEffect(() => {
    call(PLAIN_URL, 'list_task', { task_type: 'All' }).then((a) => setTasks(a.task_list || [])).catch(() => {});
    if (editing) {
      call(PLAIN_URL, 'detail', { task_id: taskId }).then((d) => {
        original.current = d;
        setF(fromDetail(d));
      }).catch((err) => setFormError(err.message));
    }
  }, []);

  // A proposed name for a new task, as long as the user has not typed one.
  useEffect(() => {
    if (editing || !f) return;
    if (f.task_name && f.task_name !== defaultName.current) return;
    const params = PRESET_TYPES.includes(f.service) ? {} : { cloud_server_type: f.service };
    call(apiUrl(f.service), 'get_default_name', params, { quiet: true }).then((a) => {
      defaultName.current = a.default_name;
      // Never while the name field has the focus: the user may be typing a
      // name of their own, and a value set under the caret would run into it.
      const typing = document.activeElement && document.activeElement.id === 'f-task_name';
      setF((old) => (!typing && (old.task_name === '' || old.task_name === defaultName.prev) ? { ...old, task_name: a.default_name } : old));
      defaultName.prev = a.default_name;
    }).catch(() => {});
  }, [f && f.service]);

  // The name check, a moment after the user stops typing.
  useEffect(() => {
    if (!f) return undefined;
    const name = f.task_name.trim();
    if (!name) { setNameState(''); return undefined; }
    if (editing && original.current && name === original.current.task_name) { setNameState(''); return undefined; }
    const timer = setTimeout(() => {
      call(PLAIN_URL, 'check_name', { task_name: name }, { quiet: true })
        .then((a) => setNameState(a.is_name_not_duplicate ? 'free' : 'taken'))
        .catch(() => setNameState(''));
    }, 300);
    return () => clearTimeout(timer);
  }, [f && f.task_name]);

  // The next three runs, told by the back end a moment after the schedule
  // changes; an answer for a schedule changed meanwhile is dropped.
  const scheduleKey = f ? JSON.stringify(scheduleParamsOfForm(f)) : '';
  useEffect(() => {
    if (!f || !f.schedule_on) { setRuns(null); return undefined; }
    let current = true;
    const timer = setTimeout(() => {
      call(WEB_URL, 'schedule_preview', { ...scheduleParamsOfForm(f), count: '3' }, { quiet: true })
        .then((a) => { if (!current) return; setApplianceZone(a.time_zone); setRuns({ list: a.runs || [], error: '' }); })
        .catch((e) => { if (current) setRuns({ list: [], error: e.network ? t('wizard.schedule.unreachable') : e.message }); });
    }, 250);
    return () => { current = false; clearTimeout(timer); };
  }, [scheduleKey]);

  if (!f) {
    return html`<section><h1>${t('wizard.editTask')}</h1>
      ${formError ? html`<p class="field-error" role="alert">${formError}</p>` : html`<p class="loading">${t('wizard.loading')}</p>`}</section>`;
  }

  const upload = f.direction === 'NAStoCloud';
  const svc = SERVICE_FIELDS[f.service];
  const err = (id) => errors[id] || '';
  const keysTyped = f.access_key !== '' && f.secret_key !== '';
  // The tasks of the chosen service, whose account a new task may take.
  const accountTasks = tasks.filter((t) => t.cloud_server_type === f.service);
  const reuse = !editing && f.account_from !== '' && accountTasks.some((t) => t.task_id === f.account_from);
  // The encrypted backups a new restore may read: it takes their account
  // and decrypts with their passwords.
  const encryptedBackups = accountTasks.filter((t) => t.encryption_enable === true && t.backup_mode === 'NAStoCloud');

  const listFn = async (path) => {
    if (reuse) return call(PLAIN_URL, 'list_server', { task_id: f.account_from, path });
    if (editing && !keysTyped) return call(PLAIN_URL, 'list_server', { task_id: taskId, path });
    return call(apiUrl(f.service), 'check_and_list_server', { ...accountParams(f), path });
  };
  const createBucketFn = async (name) => {
    if (reuse) return call(apiUrl(f.service), 'create_server_dir', { task_id: f.account_from, directory_name: name });
    if (editing && !keysTyped) return call(apiUrl(f.service), 'create_server_dir', { task_id: taskId, directory_name: name });
    return call(apiUrl(f.service), 'create_server_dir', { ...accountParams(f), directory_name: name });
  };

  const showError = (error) => {
    const field = FIELD_OF_PARAM[error.param];
    if (field && (error.code === 5302 || error.code === 5303 || error.code === 5052)) {
      setErrors({ [field]: error.message });
      setFormError('');
      setTimeout(() => {
        const el = document.getElementById(field) || document.querySelector(`[aria-labelledby="${field}-label"]`);
        if (el) { el.focus(); el.scrollIntoView({ block: 'center' }); }
      }, 0);
    } else {
      setErrors({});
      setFormError(error.message);
    }
  };

  const testConnection = async () => {
    setErrors({});
    setTestState({ busy: true, text: t('wizard.test.connecting'), ok: false });
    failedAccount.current = '';
    const tested = JSON.stringify(accountParams(f));
    try {
      const a = await listFn(undefined);
      const buckets = (a.path || []).map((x) => x.replace(/\/$/, ''));
      setTestState({ busy: false, ok: true,
        text: buckets.length ? t('wizard.test.buckets', { buckets: buckets.join(', ') }) : t('wizard.test.noBuckets') });
    } catch (error) {
      const field = FIELD_OF_PARAM[error.param];
      if (field && (error.code === 5302 || error.code === 5303)) setErrors({ [field]: error.message });
      failedAccount.current = tested;
      setTestState({ busy: false, ok: false, text: t('wizard.test.failed', { error: error.message }) });
    }
  };

  const submit = async (e, confirmed = false) => {
    if (e) e.preventDefault();
    setErrors({}); setFormError('');
    if (!confirmed && !reuse && failedAccount.current !== '' && failedAccount.current === JSON.stringify(accountParams(f))) {
      setAskSave(true);
      return;
    }
    // An endpoint the service needs, also where the back end would store a
    // task without it (its runs would end in an error).
    const missing = reuse ? null : svc.fields.find((x) => x.required && !String(f[x.name] || '').trim());
    if (missing) {
      setErrors({ [`f-${missing.name}`]: t('wizard.error.endpoint') });
      return;
    }
    if (!editing && upload && f.crypt_on) {
      if (!f.crypt_password) { setErrors({ 'f-crypt_password': t('wizard.error.password') }); return; }
      if (f.crypt_password !== f.crypt_password2) {
        setErrors({ 'f-crypt_password2': t('wizard.error.passwordsDiffer') });
        return;
      }
    }
    if (upload && !f.folder_sync) {
      const kinds = f.localKinds || {};
      if (f.local.some((x) => kinds[x] === 'file') && f.local.some((x) => kinds[x] !== 'file')) {
        setErrors({ 'f-source': t('wizard.error.foldersOrFiles') });
        return;
      }
    }
    setBusy(true);
    try {
      const answer = await call(apiUrl(f.service), editing ? 'edit' : 'add', paramsOfForm(f, { editing, taskId, stored: original.current }));
      // "Create and preview": the tasks page opens the new task's preview.
      const previewId = !editing && previewAfter.current && answer && answer.task_id;
      // A new encrypted backup offers its recovery kit at once.
      const kitId = !editing && upload && f.crypt_on && answer && answer.task_id;
      if (previewId) navigate(`/tasks?preview=${encodeURIComponent(previewId)}`);
      else if (kitId) navigate(`/tasks?kit=${encodeURIComponent(kitId)}`);
      else navigate('/tasks');
    } catch (error) {
      if (!error.network) showError(error);
    } finally {
      setBusy(false);
    }
  };

  const runPreview = async () => {
    setPreview({ busy: true, data: null, error: '' });
    try {
      setPreview({ busy: false, data: await fetchPreview(taskId), error: '' });
    } catch (error) {
      setPreview({ busy: false, data: null, error: error.message });
    }
  };

  const others = tasks.filter((t) => t.task_id !== taskId);
  const localLabel = upload ? t('wizard.folders.localUp') : t('wizard.folders.localDown');
  const cloudLabel = upload ? t('wizard.folders.cloudUp') : t('wizard.folders.cloudDown');
  const serviceName = SERVICES.find((s) => s.type === f.service)?.label;

  // The picker says which chosen entries are files: a task copies either
  // folders or files.
  const localChange = (list, path, kind) => setF((old) => ({
    ...old, local: list, localKinds: path ? { ...(old.localKinds || {}), [path]: kind } : old.localKinds,
  }));

  const w = { f, set, setF, err, editing, upload, svc, nameState, testState, setTestState, encryptedBackups, accountTasks, reuse, testConnection, serviceName, localLabel, cloudLabel, localChange, listFn, createBucketFn, runs, others, preview, runPreview, busy, previewAfter, submit };
  return html`<section class="wizard">
    <h1>${editing ? t('wizard.editNamed', { name: original.current?.task_name || '' }) : t('wizard.newTask')}</h1>
    <form onSubmit=${submit} novalidate>
      <${AccountSection} w=${w} />
      <${FoldersSection} w=${w} />
      <${OptionsSection} w=${w} />
      <${ScheduleSection} w=${w} />
      <${AfterSection} w=${w} />
      <${PreviewSection} w=${w} />

      ${formError ? html`<p class="field-error form-error" role="alert">${formError}</p>` : null}
      <div class="form-buttons">
        <button type="submit" disabled=${busy} onClick=${() => { previewAfter.current = false; }}>${editing ? t('wizard.save') : t('wizard.create')}</button>
        <a class="button secondary" href="#/tasks">${t('common.cancel')}</a>
      </div>
    </form>
    ${askSave ? html`<${Dialog} id="save-untested-dialog" title=${t('wizard.untested.title')} onClose=${() => setAskSave(false)}>
      <p>${testState.text || t('wizard.untested.failed')}</p>
      <p>${t('wizard.untested.text')}</p>
      <div class="dialog-buttons">
        <button type="button" onClick=${() => { setAskSave(false); submit(null, true); }}>${editing ? t('wizard.untested.save') : t('wizard.untested.create')}</button>
        <button type="button" class="secondary" onClick=${() => setAskSave(false)} autofocus>${t('wizard.untested.back')}</button>
      </div>
    <//>` : null}
  </section>`;
}

export { paramsOfForm, describeError };
