// Requests to the back end: one form POST per action, answered with JSON.
// Failures are thrown as ApiError; an ended session also notifies the app so
// that it can send the user to the login page.

import { SERVICES, PRESET_TYPES } from './services.js';
import { t } from './i18n.js';

export { PRESET_TYPES };

// The front end that serves a cloud service: services with a preset have
// their own program, the others share the plain one.
export function apiUrl(cloudType) {
  return PRESET_TYPES.includes(cloudType)
    ? `/cgi-bin/skyferry-${cloudType}.cgi`
    : '/cgi-bin/skyferry.cgi';
}

export const WEB_URL = '/cgi-bin/sfy-web.cgi';

// Sent with every request: the back end serves a browser's request only
// with this header, which a page of another origin cannot send (the server
// grants no CORS preflight), so such a page cannot act with our session.
export const REQUEST_PROOF = 'skyFerry';

export class ApiError extends Error {
  constructor(message, { code = 0, param = '', network = false, detail = '' } = {}) {
    super(message);
    this.detail = detail;   // the back end's reason in words, when it gives one
    this.code = code;       // the back end's error_code (0: no answer)
    this.param = param;     // the back end's error_msg
    this.network = network; // true when the server could not be reached
  }
  get sessionEnded() { return this.code === 5000 || this.code === 5053; }
}

const listeners = { session: [], failure: [], success: [] };
export function on(kind, fn) { listeners[kind].push(fn); }
export function off(kind, fn) { listeners[kind] = listeners[kind].filter((f) => f !== fn); }
function emit(kind, arg) { for (const fn of listeners[kind]) fn(arg); }

// Reads the first JSON text of an answer.  A few requests may print an
// error envelope followed by their own answer; the first one counts.
export function firstJson(text) {
  try { return JSON.parse(text); } catch (_) { /* fall through */ }
  const lines = text.split('\n');
  for (let i = 1; i <= lines.length; i++) {
    try { return JSON.parse(lines.slice(0, i).join('\n')); } catch (_) { /* longer */ }
  }
  throw new SyntaxError('not JSON');
}

// The sentence of a request that did not reach the appliance (the banner
// goes away by itself at the next answer).
export function unreachableText() { return t('api.unreachable'); }

// Sends one action.  params: an object of texts; members whose value is
// undefined, null or the empty text are left out, so the back end reports a
// required field that was left empty as missing.
export async function call(url, act, params = {}, { quiet = false } = {}) {
  const body = new URLSearchParams();
  body.set('act', act);
  for (const [k, v] of Object.entries(params)) {
    if (v === undefined || v === null || v === '') continue;
    body.set(k, String(v));
  }
  let response;
  try {
    response = await fetch(url, {
      method: 'POST',
      body,
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-By': REQUEST_PROOF },
    });
  } catch (_) {
    const err = new ApiError(unreachableText(), { network: true });
    if (!quiet) emit('failure', err);
    throw err;
  }
  if (!response.ok) {
    const err = new ApiError(t('api.status', { status: response.status, text: response.statusText || 'error' }), { network: true });
    if (!quiet) emit('failure', err);
    throw err;
  }
  let data;
  try {
    data = firstJson(await response.text());
  } catch (_) {
    const err = new ApiError(t('api.unreadable'), { network: true });
    if (!quiet) emit('failure', err);
    throw err;
  }
  if (!data || data.success !== true) {
    const code = Number(data && data.error_code) || 0;
    const param = (data && typeof data.error_msg === 'string') ? data.error_msg : '';
    const detail = (data && typeof data.detail === 'string') ? data.detail : '';
    const err = new ApiError(describeError(code, param), { code, param, detail });
    if (err.sessionEnded) emit('session', err);
    throw err;
  }
  emit('success');
  return data;
}

// The request parameters with a human name of their own in the catalogue
// (param.NAME), used in error sentences; the account keys of a service take
// their nouns from the service table.
const NAMED_PARAMS = {
  task_name: 'param.task_name',
  new_task_name: 'param.new_task_name',
  cloud_server_type: 'param.cloud_server_type',
  backup_mode: 'param.backup_mode',
  access_key: 'param.access_key',
  secret_key: 'param.secret_key',
  upload_concurrency: 'param.upload_concurrency',
  source_folder_path: 'param.source_folder_path',
  source_file_path: 'param.source_file_path',
  destination_path: 'param.destination_path',
  schedule_frequency: 'param.schedule_frequency',
  schedule_year: 'param.schedule_year',
  schedule_month: 'param.schedule_month',
  schedule_day: 'param.schedule_day',
  schedule_week: 'param.schedule_week',
  schedule_hour: 'param.schedule_hour',
  schedule_minute: 'param.schedule_minute',
  schedule_repeat_hours: 'param.schedule_repeat_hours',
  waiting_other_task_id: 'param.waiting_other_task_id',
  bandwidth_qouta: 'param.bandwidth_qouta',
  simultaneous_transfer_quantity: 'param.simultaneous_transfer_quantity',
  connection_timeout: 'param.connection_timeout',
  reconnection_interval: 'param.reconnection_interval',
  reconnection_time: 'param.reconnection_time',
  max_transfer_time: 'param.max_transfer_time',
  alert_window_hours: 'param.alert_window_hours',
  version_keep_enable: 'param.version_keep_enable',
  version_keep_days: 'param.version_keep_days',
  as_of: 'param.as_of',
  paths: 'param.paths',
  target_folder: 'param.target_folder',
  conflict: 'param.conflict',
  deletion_guard_percent: 'param.deletion_guard_percent',
  file_included: 'param.file_included',
  file_excluded: 'param.file_excluded',
  custom_included: 'param.custom_included',
  custom_excluded: 'param.custom_excluded',
  maximum_size_value: 'param.maximum_size_value',
  maximum_size_unit: 'param.maximum_size_unit',
  minimum_size_value: 'param.minimum_size_value',
  minimum_size_unit: 'param.minimum_size_unit',
  directory_name: 'param.directory_name',
  path: 'param.path',
  task_id: 'param.task_id',
  encryption_enable: 'param.encryption_enable',
  encryption_password: 'param.encryption_password',
  encryption_salt: 'param.encryption_salt',
  encryption_filenames: 'param.encryption_filenames',
  restore_of_task: 'param.restore_of_task',
  password: 'param.password',
};
const SERVICE_PARAM_NOUNS = Object.fromEntries(SERVICES.flatMap((s) => [
  s.endpoint && [s.endpoint.key, t('param.endpoint')],
  s.region && [s.region.key, s.region.noun],
  s.storage_class && [s.storage_class.key, s.storage_class.noun],
].filter(Boolean)));

// The human name of a request parameter ('' for none).
export function paramName(param) {
  if (NAMED_PARAMS[param]) return t(NAMED_PARAMS[param]);
  return SERVICE_PARAM_NOUNS[param] || '';
}

// Sentences for particular parameters, where a plain "is missing" says too
// little (catalogue keys).
const PARAM_SENTENCES = {
  5303: {
    schedule_day: 'error.5303.schedule_day',
    schedule_week: 'error.5303.schedule_week',
    source_folder_path: 'error.5303.source_folder_path',
    waiting_other_task_id: 'error.5303.waiting_other_task_id',
    encryption_password: 'error.5303.encryption_password',
  },
  5302: {
    waiting_other_task_id: 'error.5302.waiting_other_task_id',
    access_key: 'error.5302.access_key',
    secret_key: 'error.5302.secret_key',
    cloud_server_type: 'error.5302.cloud_server_type',
    path: 'error.5302.path',
    source_folder_path: 'error.5302.source_folder_path',
    source_file_path: 'error.5302.source_file_path',
    destination_path: 'error.5302.destination_path',
    deletion_guard_percent: 'error.5302.deletion_guard_percent',
    encryption_password: 'error.5302.encryption_password',
    encryption_enable: 'error.5302.encryption_enable',
    restore_of_task: 'error.5302.restore_of_task',
    password: 'error.5302.password',
    passphrase: 'error.5302.passphrase',
    file: 'error.5302.file',
  },
};

// The back end's messages that have a sentence of their own (catalogue keys).
const MESSAGE_SENTENCES = {
  'File included and excluded enabled at the same time.': 'error.msg.includeAndExclude',
  'Add task error.': 'error.msg.addTask',
  'Edit task error.': 'error.msg.editTask',
  'Lock all file error.': 'error.msg.busy',
  'Lock rclone.conf file error.': 'error.msg.busyCloud',
  'Rclone list directory command error.': 'error.msg.listFailed',
  'Rclone config add error.': 'error.msg.configRefused',
  'Rclone mkdir error.': 'error.msg.mkdirFailed',
  'The Bucket is already exists.': 'error.msg.bucketExists',
  'No error log for the specified task.': 'error.msg.noErrorLog',
  'Specified task is not existed or not failed.': 'error.msg.notFailed',
  'SFY_Get_Task_Info error.': 'error.msg.taskUnreadable',
  'Configure file error.Task info is NULL.': 'error.msg.taskUnreadable',
  'The task is running.': 'error.msg.running',
};

function capitalise(s) { return s.charAt(0).toUpperCase() + s.slice(1); }

// One sentence for an error answer.
export function describeError(code, param) {
  if (code === 5000) return t('error.notLoggedIn');
  if (code === 5053) return t('error.expired');
  const special = PARAM_SENTENCES[code] && PARAM_SENTENCES[code][param];
  if (special) return t(special);
  if (MESSAGE_SENTENCES[param]) return t(MESSAGE_SENTENCES[param]);
  const name = paramName(param);
  if (code === 5303) return name ? capitalise(t('error.required', { name })) : t('error.requiredRaw', { param });
  if (code === 5302) return name ? capitalise(t('error.refused', { name })) : t('error.refusedRaw', { param });
  if (code === 5017) return t('error.tooMany');
  if (code === 5623) return t('error.logFailed');
  if (param) return t('error.failedWith', { param, code });
  return t('error.failed', { code });
}

// Hands a text fetched through call() to the browser as a file download
// (a Blob and a temporary object address, never a plain link to the server).
export function saveText(name, text, type = 'application/json') {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
