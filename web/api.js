// Requests to the back end: one form POST per action, answered with JSON.
// Failures are thrown as ApiError; an ended session also notifies the app so
// that it can send the user to the login page.

import { SERVICES, PRESET_TYPES } from './services.js';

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
    const err = new ApiError('The appliance cannot be reached. Check the network connection; the page tries again by itself.', { network: true });
    if (!quiet) emit('failure', err);
    throw err;
  }
  if (!response.ok) {
    const err = new ApiError(`The web server answered with status ${response.status} (${response.statusText || 'error'}).`, { network: true });
    if (!quiet) emit('failure', err);
    throw err;
  }
  let data;
  try {
    data = firstJson(await response.text());
  } catch (_) {
    const err = new ApiError('The appliance sent an answer that could not be read.', { network: true });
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

// Human names of request parameters, used in error sentences.
export const PARAM_NAMES = {
  task_name: 'the task name',
  new_task_name: 'the name of the copy',
  cloud_server_type: 'the cloud service',
  backup_mode: 'the direction',
  access_key: 'the access key',
  secret_key: 'the secret key',
  // The account keys of the services.
  ...Object.fromEntries(SERVICES.flatMap((s) => [
    s.endpoint && [s.endpoint.key, 'the endpoint'],
    s.region && [s.region.key, s.region.noun],
    s.storage_class && [s.storage_class.key, s.storage_class.noun],
  ].filter(Boolean))),
  upload_concurrency: 'the upload concurrency',
  source_folder_path: 'the source',
  source_file_path: 'the source files',
  destination_path: 'the destination',
  schedule_frequency: 'the schedule',
  schedule_year: 'the date',
  schedule_month: 'the date',
  schedule_day: 'the day',
  schedule_week: 'the weekdays',
  schedule_hour: 'the time',
  schedule_minute: 'the time',
  waiting_other_task_id: 'the task to wait for',
  bandwidth_qouta: 'the bandwidth limit',
  simultaneous_transfer_quantity: 'the number of parallel transfers',
  connection_timeout: 'the connection time-out',
  reconnection_interval: 'the pause between retries',
  reconnection_time: 'the number of retries',
  max_transfer_time: 'the time limit',
  alert_window_hours: 'the alert window',
  version_keep_enable: 'keeping deleted and changed files',
  version_keep_days: 'the number of days to keep deleted and changed files',
  as_of: 'the moment to restore',
  paths: 'the files to restore',
  target_folder: 'the folder to restore into',
  conflict: 'what to do with files that are already there',
  deletion_guard_percent: 'the deletion guard',
  file_included: 'the include and exclude patterns',
  file_excluded: 'the exclude patterns',
  custom_included: 'the include patterns',
  custom_excluded: 'the exclude patterns',
  maximum_size_value: 'the largest file size',
  maximum_size_unit: 'the unit of the largest file size',
  minimum_size_value: 'the smallest file size',
  minimum_size_unit: 'the unit of the smallest file size',
  directory_name: 'the folder name',
  path: 'the folder',
  task_id: 'the task',
  encryption_enable: 'encryption',
  encryption_password: 'the encryption password',
  encryption_salt: 'the second password',
  encryption_filenames: 'the encryption of names',
  restore_of_task: 'the backup to restore from',
  password: 'your password',
};

// Sentences for particular parameters, where a plain "is missing" says too little.
const PARAM_SENTENCES = {
  5303: {
    schedule_day: 'Choose days of the month between 1 and 31.',
    schedule_week: 'Choose at least one weekday.',
    source_folder_path: 'Choose at least one folder to copy from.',
    waiting_other_task_id: 'Choose the task to wait for.',
    encryption_password: 'Enter the encryption password.',
  },
  5302: {
    waiting_other_task_id: 'This task cannot wait for that one: the chosen task already waits, directly or through others, for this task, and the two would wait for each other for ever.',
    access_key: 'Enter the access key.',
    secret_key: 'Enter the secret key.',
    cloud_server_type: 'This cloud service cannot be used for this request.',
    path: 'This folder cannot be opened: it is not inside a shared folder.',
    source_folder_path: 'Choose folders inside the shared folders: this one does not exist there, or a link leads out of them.',
    source_file_path: 'Choose files inside the shared folders: this one does not exist there, or a link leads out of them.',
    destination_path: 'Choose a folder inside the shared folders: this one does not exist there, or a link leads out of them.',
    deletion_guard_percent: 'Enter a share between 1 and 100 percent.',
    encryption_password: 'Enter a password on one line.',
    encryption_enable: 'Encryption cannot be turned on or off once a task is made.',
    restore_of_task: 'Choose a backup task to restore from.',
    password: 'The password is not correct.',
  },
};

const MESSAGE_SENTENCES = {
  'File included and excluded enabled at the same time.': 'Use either include patterns or exclude patterns, not both.',
  'Add task error.': 'The task could not be saved. Another task may already have this name.',
  'Edit task error.': 'The changes could not be saved. Another task may already have this name.',
  'Lock all file error.': 'The appliance is busy with another change. Try again in a moment.',
  'Lock rclone.conf file error.': 'The appliance is busy with another cloud request. Try again in a moment.',
  'Rclone list directory command error.': 'The cloud account could not be listed. Check the endpoint and the keys.',
  'Rclone config add error.': 'The cloud account settings were refused. Check the endpoint and the keys.',
  'Rclone mkdir error.': 'The folder could not be created on the cloud side.',
  'The Bucket is already exists.': 'A bucket or folder of this name exists already.',
  'No error log for the specified task.': 'The last run left no error text.',
  'Specified task is not existed or not failed.': 'This task has no error log: it has not failed.',
  'SFY_Get_Task_Info error.': 'The task could not be read. It may have been deleted.',
  'Configure file error.Task info is NULL.': 'The task could not be read. It may have been deleted.',
  'The task is running.': 'The task is running. Wait for the run to end, then try again.',
};

function capitalise(s) { return s.charAt(0).toUpperCase() + s.slice(1); }

// One sentence for an error answer.
export function describeError(code, param) {
  if (code === 5000) return 'You are not logged in, or your session has ended. Log in again.';
  if (code === 5053) return 'Your session has expired. Log in again.';
  const special = PARAM_SENTENCES[code] && PARAM_SENTENCES[code][param];
  if (special) return special;
  if (MESSAGE_SENTENCES[param]) return MESSAGE_SENTENCES[param];
  const name = PARAM_NAMES[param];
  if (code === 5303) return name ? `${capitalise(name)} is required.` : `A required value (${param}) is missing.`;
  if (code === 5302) return name ? `${capitalise(name)} is not acceptable.` : `The value of ${param} is not acceptable.`;
  if (code === 5017) return 'No more tasks can be created: the appliance holds 50 tasks already.';
  if (code === 5623) return 'The event log could not be opened.';
  if (param) return `The request failed: ${param} (code ${code}).`;
  return `The request failed (code ${code}).`;
}
