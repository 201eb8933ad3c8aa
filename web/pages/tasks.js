// The home page: one card per task with its status, live progress while it
// runs, and its actions.
import { useEffect, useRef, useState } from '../lib/hooks.mjs';
import {
  html, Dialog, FieldError, Toolbar, serviceLabel, statusText, formatTime, formatKiB, formatBytes, formatDuration, parseList, navigate, t,
} from '../ui.js';
import { call, apiUrl, WEB_URL } from '../api.js';
import { describeSchedule, scheduleOfDetail } from '../schedule.js';
import { usePoll } from '../poll.js';
import { RestoreDialog, VersionSummary } from './restore.js';
// The progress record's key names, from the back end (progress-keys.json).
import K from '../progress-keys.json' with { type: 'json' };
import { fetchPreview, guardWouldStop, PreviewDialog, PreviewSummary, GUARD_STOP_PREFIX } from './preview.js';
import { KitDialog } from './crypt.js';

const LIST_URL = apiUrl('');
const STALE_AFTER_MS = 15000;

function shortPaths(list) {
  const items = parseList(list);
  if (items.length === 0) return '–';
  if (items.length === 1) return items[0];
  return t('tasks.pathsMore', { first: items[0], more: items.length - 1 });
}

// What of a progress record shows that bytes moved: the amount done and
// the files in transfer, not the clock (elapsed time, time left, speed),
// which rclone updates every second even while nothing moves.
export function movementKey(p) {
  if (!p || p[K.percentage] === undefined) return '';
  const files = Array.isArray(p[K.files]) ? p[K.files].map((f) => [f[K.file_name], f[K.file_percentage]]) : [];
  return JSON.stringify([p[K.percentage], p[K.total_size], files]);
}

function LastRun({ task, run, withCause = true }) {
  if (!run) return null;
  const failed = run.outcome !== 'Finish';
  const files = run.files_transferred === 1 ? t('tasks.oneFile') : t('tasks.files', { n: run.files_transferred });
  return html`<div class=${`last-run${failed ? ' failed' : ''}`} data-testid="last-run" aria-label=${t('tasks.lastRunOf', { name: task.task_name })}>
    <p class="last-run-facts"><span>${t('tasks.took', { duration: formatDuration(run.end_time - run.start_time) })}</span>
      <span>${files}</span><span>${formatBytes(run.bytes_transferred)}</span>
      ${run.verify === 'ok' ? html`<span>${t('tasks.checked')}</span>` : null}</p>
    ${failed && withCause && run.cause_text ? html`<p class="cause" data-testid="cause">${run.cause_text}</p>` : null}
  </div>`;
}

function ProgressView({ task, entry, now }) {
  const p = entry && entry.data;
  const stale = entry && now - entry.changedAt > STALE_AFTER_MS;
  const done = (x) => (x && typeof x[K.percentage] === 'number' ? Math.max(0, Math.min(100, x[K.percentage])) : undefined);
  const pct = done(p) ?? done(task) ?? 0;
  const files = (p && Array.isArray(p[K.files])) ? p[K.files] : [];
  return html`<div class="progress-box">
    <div class="progress-line">
      <progress max="100" value=${pct} aria-label=${t('tasks.progressOf', { name: task.task_name })}>${pct}%</progress>
      <span class="pct" data-testid="percentage">${pct}%</span>
    </div>
    ${p && p[K.total_size] !== undefined ? html`<p class="progress-facts">
      <span>${t('tasks.amount', { done: formatKiB((p[K.total_size] || 0) * pct / 100), total: formatKiB(p[K.total_size] || 0) })}</span>
      <span>${formatKiB(p[K.speed] || 0)}/s</span>
      <span>${p[K.eta_seconds] > 0 ? t('tasks.left', { duration: formatDuration(p[K.eta_seconds]) }) : t('tasks.leftUnknown')}</span>
      <span>${t('tasks.elapsed', { duration: formatDuration(p[K.elapsed_seconds] || 0) })}</span>
    </p>` : html`<p class="progress-facts">${t('tasks.starting')}</p>`}
    ${files.length > 0 ? html`<ul class="files" aria-label=${t('tasks.filesOf', { name: task.task_name })}>
      ${files.map((f) => html`<li>
        <span class="file-name">${f[K.file_name]}</span>
        <progress max="100" value=${f[K.file_percentage] || 0} aria-label=${t('tasks.progressOf', { name: f[K.file_name] })}></progress>
        <span class="pct">${f[K.file_percentage] !== undefined ? `${f[K.file_percentage]}%` : ''}</span>
      </li>`)}
    </ul>` : null}
    ${entry && entry.notice ? html`<p class="warning" role="status" data-testid="run-notice">${entry.notice.charAt(0).toUpperCase() + entry.notice.slice(1)}.</p>` : null}
    ${stale || (entry && entry.failed) ? html`<p class="warning" role="status">
      ${entry.failed ? t('tasks.progressFailed') : ''}${t('tasks.stalled', { seconds: Math.round((now - entry.changedAt) / 1000) })}</p>` : null}
  </div>`;
}

// The next run of a card: the agent's own next_action when it lies ahead,
// else (a schedule the agent has not planned yet, or a run it has not
// started yet) the back end's preview of the stored schedule.  -1 while
// the preview is asked for, 0 when there is none.
function usePlannedRun(task, schedule) {
  const [preview, setPreview] = useState(-1);
  const ahead = task.next_action > Date.now() / 1000;
  const key = schedule ? JSON.stringify(schedule) : '';
  useEffect(() => {
    if (ahead || !schedule) return undefined;
    let current = true;
    call(WEB_URL, 'schedule_preview', { task_id: task.task_id, count: '1' }, { quiet: true })
      .then((a) => { if (current) setPreview(a.runs && a.runs[0] ? a.runs[0].time : 0); })
      .catch(() => { /* shown as asked for; the list's next poll asks again */ });
    return () => { current = false; };
  }, [task.task_id, task.next_action, ahead, key]);
  return ahead ? task.next_action : preview;
}

function TaskCard({ task, detail, tasksById, progress, lastRun, now, onAction, guardLine }) {
  const running = task.task_status === 'Executing';
  const upload = task.backup_mode !== 'CloudtoNAS';
  const schedule = scheduleOfDetail(detail);
  const waitsFor = detail && detail.waiting_other_task_enable && detail.waiting_other_task_id;
  const waitName = waitsFor ? (tasksById[waitsFor] ? tasksById[waitsFor].task_name : t('tasks.goneTask')) : null;
  const planned = usePlannedRun(task, schedule);
  let next = t('tasks.notScheduled');
  if (planned > 0) next = formatTime(planned);
  else if (schedule) next = planned === 0 ? t('tasks.noFurtherRun') : '…';
  else if (waitName) next = t('tasks.after', { name: waitName });
  const headingId = `task-${task.task_id}`;
  // A backup that keeps versions can bring back any folder as it was.
  const versions = upload && task.version_keep_enable === true;
  return html`<article class="task" aria-labelledby=${headingId} data-task-id=${task.task_id}>
    <header>
      <h2 id=${headingId}>${task.task_name}</h2>
      ${task.encryption_enable === true ? html`<span class="badge lock" data-testid="encrypted"
        title=${t('tasks.encrypted.title')}><svg class="lock-icon" viewBox="0 0 16 16" aria-hidden="true"
          focusable="false"><path d="M4 7V5a4 4 0 0 1 8 0v2h1v8H3V7zm2 0h4V5a2 2 0 0 0-4 0z" fill="currentColor" /></svg>${t('tasks.encrypted')}</span>` : null}
      <span class=${`badge status-${task.task_status}`} data-testid="status">${statusText(task.task_status)}</span>
    </header>
    <dl class="task-facts">
      <div><dt>${t('tasks.service')}</dt><dd>${serviceLabel(task.cloud_server_type)}</dd></div>
      <div><dt>${t('tasks.direction')}</dt><dd>${upload ? t('tasks.direction.up') : t('tasks.direction.down')}</dd></div>
      <div><dt>${t('tasks.from')}</dt><dd class="path">${shortPaths(task.source_folder_path)}</dd></div>
      <div><dt>${t('tasks.to')}</dt><dd class="path">${task.destination_path || '–'}</dd></div>
      <div><dt>${t('tasks.lastRun')}</dt><dd>${formatTime(task.last_action)}</dd></div>
      <div><dt>${t('tasks.nextRun')}</dt><dd>${next}</dd></div>
      <div><dt>${t('tasks.schedule')}</dt><dd>${describeSchedule(schedule)}</dd></div>
      ${waitName ? html`<div><dt>${t('tasks.waitsFor')}</dt><dd>${waitName}</dd></div>` : null}
      ${versions ? html`<${VersionSummary} task=${task} />` : null}
      ${task.restore_of_task ? html`<div><dt>${t('tasks.restores')}</dt><dd>${t('tasks.restoresAsOf', {
        name: tasksById[task.restore_of_task] ? tasksById[task.restore_of_task].task_name : t('tasks.aBackup'),
        moment: formatTime(task.restore_as_of) })}</dd></div>` : null}
    </dl>
    ${running ? html`<${ProgressView} task=${task} entry=${progress} now=${now} />` : html`<${LastRun} task=${task} run=${lastRun} withCause=${!guardLine} />`}
    ${!running && task.task_status === 'Error' && guardLine ? html`<p class="warning" role="status" data-testid="guard-note">
      ${t('tasks.guardStopped')} ${guardLine}</p>` : null}
    <${Toolbar} className="actions" label=${t('tasks.actionsFor', { name: task.task_name })}>
      ${running
        ? html`<button type="button" class="danger" onClick=${() => onAction('abort', task)}>${t('tasks.abort')}</button>`
        : html`<button type="button" onClick=${() => onAction('run', task)}>${upload ? t('tasks.backUpNow') : t('tasks.restoreNow')}</button>`}
      ${versions ? html`<button type="button" class="secondary" onClick=${() => onAction('restore', task)}>${t('tasks.restoreFiles')}</button>` : null}
      ${!running && task.task_status === 'Error' && guardLine
        ? html`<button type="button" class="danger" onClick=${() => onAction('anyway', task)}>${t('tasks.runAnyway')}</button>` : null}
      ${!running ? html`<button type="button" class="secondary" onClick=${() => onAction('preview', task)}>${t('tasks.preview')}</button>` : null}
      ${task.encryption_enable === true
        ? html`<button type="button" class="secondary" onClick=${() => onAction('kit', task)}>${t('tasks.kit')}</button>` : null}
      <a class="button secondary" href=${`#/edit/${encodeURIComponent(task.task_id)}`}>${t('tasks.edit')}</a>
      <a class="button secondary" href=${`#/history/${encodeURIComponent(task.task_id)}`}>${t('tasks.history')}</a>
      <button type="button" class="secondary" onClick=${() => onAction('copy', task)}>${t('tasks.copy')}</button>
      <button type="button" class="secondary" onClick=${() => onAction('delete', task)}>${t('tasks.delete')}</button>
      ${task.task_status === 'Error'
        ? html`<button type="button" class="secondary" onClick=${() => onAction('errorlog', task)}>${t('tasks.errorLog')}</button>` : null}
    <//>
  </article>`;
}

// A destination for a copy that differs from the original's: two tasks that
// sync into one folder delete each other's files.
export function otherDestination(path) {
  const p = (path || '').replace(/\/+$/, '');
  if (!p) return '';
  return p.lastIndexOf('/') > 0 ? `${p}-copy` : `${p}/copy`;
}

function CopyDialog({ task, detail, onDone, onClose }) {
  const upload = task.backup_mode !== 'CloudtoNAS';
  const original = (detail && detail.destination_path) || task.destination_path || '';
  const scheduled = Boolean(detail && detail.backup_scheduling_enable);
  const [name, setName] = useState(t('copy.defaultName', { name: task.task_name }));
  const [destination, setDestination] = useState(otherDestination(original));
  const [keepSchedule, setKeepSchedule] = useState(false);
  const [error, setError] = useState('');
  const [destError, setDestError] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async (e) => {
    e.preventDefault();
    setError(''); setDestError('');
    const dest = destination.trim();
    if (!dest) { setDestError(t('copy.noDestination')); return; }
    if (dest.replace(/\/+$/, '') === original.replace(/\/+$/, '')) {
      setDestError(t('copy.sameDestination'));
      return;
    }
    setBusy(true);
    try {
      const params = { task_id: task.task_id, new_task_name: name, destination_path: dest };
      if (scheduled && !keepSchedule) params.backup_scheduling_enable = 'false';
      await call(apiUrl(task.cloud_server_type), 'copy', params);
      onDone();
    } catch (err) {
      if (err.param === 'destination_path') setDestError(err.message); else setError(err.message);
    } finally { setBusy(false); }
  };
  return html`<${Dialog} id="copy-dialog" title=${t('copy.title', { name: task.task_name })} onClose=${onClose}>
    <form onSubmit=${submit}>
      <label for="copy-name">${t('copy.name')}</label>
      <input id="copy-name" value=${name} onInput=${(e) => setName(e.target.value)} aria-describedby="copy-error" />
      <${FieldError} id="copy-error" text=${error} />
      <label for="copy-destination">${upload ? t('copy.destination.up') : t('copy.destination.down')}</label>
      <input id="copy-destination" class="path" value=${destination} onInput=${(e) => setDestination(e.target.value)}
        aria-describedby="copy-destination-hint copy-destination-error" />
      <p class="hint" id="copy-destination-hint">${t('copy.destination.hint', { original: original || '–' })}</p>
      <${FieldError} id="copy-destination-error" text=${destError} />
      ${scheduled ? html`<div class="check">
        <input type="checkbox" id="copy-schedule" checked=${keepSchedule} aria-describedby="copy-schedule-hint"
          onChange=${(e) => setKeepSchedule(e.target.checked)} />
        <label for="copy-schedule">${t('copy.schedule')}</label>
        <p class="hint" id="copy-schedule-hint">${t('copy.schedule.hint')}</p>
      </div>` : null}
      <div class="dialog-buttons">
        <button type="submit" disabled=${busy}>${t('tasks.copy')}</button>
        <button type="button" class="secondary" onClick=${onClose}>${t('common.cancel')}</button>
      </div>
    </form>
  <//>`;
}

// Asked before a run that deletes: the count and the first names, and
// whether the deletion guard would stop it (then the run goes once without
// it).  `error`: the preview failed, and the run may still be started.
function RunConfirmDialog({ task, preview, guard, error, anyway, onRun, onClose }) {
  const upload = task.backup_mode !== 'CloudtoNAS';
  const stops = anyway || (preview && guardWouldStop(guard, preview));
  let title = t('run.title.delete', { name: task.task_name });
  if (error) title = t('run.title.noPreview', { name: task.task_name });
  else if (anyway) title = t('run.title.anyway', { name: task.task_name });
  return html`<${Dialog} id="run-confirm-dialog" title=${title} onClose=${onClose}>
    ${error ? html`<p class="field-error" role="alert">${t('run.previewFailed', { error })}</p>
      <p>${t('run.guardStill')}</p>` : null}
    ${preview ? html`<p>${t(upload ? 'run.wouldDelete.up' : 'run.wouldDelete.down', { n: preview.to_delete, of: preview.destination_files })}</p>
      <${PreviewSummary} preview=${preview} limit=${5} upload=${upload} />` : null}
    ${stops ? html`<p class="warning">${anyway ? t('tasks.guardStopped') : t('run.guardStops', { guard })} ${t('run.anywayDeletes')}</p>` : null}
    <div class="dialog-buttons">
      <button type="button" class="danger" onClick=${() => onRun(Boolean(stops))}>
        ${error ? t('run.startAnyway') : (stops ? t('tasks.runAnyway') : t(upload ? 'run.deleteAndGo.up' : 'run.deleteAndGo.down', { n: preview ? preview.to_delete : '' }))}</button>
      <button type="button" class="secondary" onClick=${onClose} autofocus>${t('common.cancel')}</button>
    </div>
  <//>`;
}

function DeleteDialog({ task, onDone, onClose }) {
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true); setError('');
    try {
      await call(LIST_URL, 'delete', { task_id: task.task_id });
      onDone();
    } catch (err) { setError(err.message); setBusy(false); }
  };
  return html`<${Dialog} id="delete-dialog" title=${t('delete.title', { name: task.task_name })} onClose=${onClose}>
    <p>${t('delete.what')}</p>
    <${FieldError} id="delete-error" text=${error} />
    <div class="dialog-buttons">
      <button type="button" class="danger" disabled=${busy} onClick=${confirm}>${t('delete.confirm', { name: task.task_name })}</button>
      <button type="button" class="secondary" onClick=${onClose} autofocus>${t('common.cancel')}</button>
    </div>
  <//>`;
}

function ErrorLogDialog({ task, onClose }) {
  const [text, setText] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    call(LIST_URL, 'error', { task_id: task.task_id }).then((a) => setText(a.msg)).catch((err) => setError(err.message));
  }, []);
  return html`<${Dialog} id="errorlog-dialog" title=${t('errorlog.title', { name: task.task_name })} onClose=${onClose}>
    ${error ? html`<p class="field-error">${error}</p>` : null}
    ${text !== null ? html`<pre class="log-text" tabindex="0" role="region" aria-label=${t('errorlog.text')}>${text}</pre>` : (!error ? html`<p>${t('app.loading')}</p>` : null)}
    <div class="dialog-buttons"><button type="button" onClick=${onClose} autofocus>${t('common.close')}</button></div>
  <//>`;
}

export function TasksPage({ previewId = '', kitId = '' }) {
  const [tasks, setTasks] = useState(null);
  const [details, setDetails] = useState({});
  const [progress, setProgress] = useState({});
  const [dialog, setDialog] = useState(null);
  const [notice, setNotice] = useState('');
  const [now, setNow] = useState(Date.now());
  const [guardLines, setGuardLines] = useState({});
  // Why the list could not be read ('' when its last read succeeded), and
  // since when the list shown is not current (0: it is).
  const [listError, setListError] = useState('');
  const [staleSince, setStaleSince] = useState(0);
  const [running, setRunning] = useState(false);
  const detailsRef = useRef({});
  const tasksRef = useRef([]);
  const guardRef = useRef({});
  // The run that the "was started." notice speaks of: the notice goes once
  // the list shows that run over (the task no longer running, or a newer
  // last run than when it was started).
  const startedRef = useRef(null);
  const endStartedNotice = (list) => {
    const s = startedRef.current;
    if (!s) return;
    const t = list.find((x) => x.task_id === s.id);
    if (t && t.task_status === 'Executing') { s.seenRunning = true; return; }
    if (!t || s.seenRunning || t.last_action !== s.lastAction) {
      startedRef.current = null;
      setNotice((n) => (n === s.text ? '' : n));
    }
  };

  // The first line of a failed task's error log when the deletion guard
  // stopped its run; read once per run.
  const loadGuardLine = async (t) => {
    guardRef.current = { ...guardRef.current, [t.task_id]: { at: t.last_action, line: '' } };
    try {
      const a = await call(LIST_URL, 'error', { task_id: t.task_id }, { quiet: true });
      const first = String(a.msg || '').split('\n')[0];
      const line = first.startsWith(GUARD_STOP_PREFIX) ? first : '';
      guardRef.current = { ...guardRef.current, [t.task_id]: { at: t.last_action, line } };
      setGuardLines(Object.fromEntries(Object.entries(guardRef.current).map(([k, v]) => [k, v.line])));
    } catch (_) { /* no log: nothing to say */ }
  };

  const [lastRuns, setLastRuns] = useState({});

  // The newest history record of a task, for its card.  The record of a
  // run is written just after its status changes, so a record older than
  // the task's last start is asked for again a few times.
  const loadLastRun = async (t, tries = 5) => {
    try {
      const a = await call(WEB_URL, 'run_history', { task_id: t.task_id, limit: '1' }, { quiet: true });
      const run = (a.runs && a.runs[0]) || null;
      setLastRuns((all) => ({ ...all, [t.task_id]: run }));
      const behind = t.task_status !== 'Stand_by' && t.last_action > 0 && (!run || run.end_time < t.last_action);
      if (behind && tries > 1) setTimeout(() => loadLastRun(t, tries - 1), 1000);
    } catch (_) { /* the card goes without it */ }
  };

  // One request gives the list and every card's detail.
  const readList = () => call(LIST_URL, 'list_task_cards', { task_type: 'All' });
  const showList = (answer) => {
    const list = answer.task_list || [];
    setListError('');
    setStaleSince(0);
    const known = tasksRef.current;
    tasksRef.current = list;
    detailsRef.current = answer.task_details || {};
    setDetails(detailsRef.current);
    setTasks(list);
    endStartedNotice(list);
    for (const t of list) {
      const guard = guardRef.current[t.task_id];
      if (t.task_status === 'Error' && (!guard || guard.at !== t.last_action)) loadGuardLine(t);
      // The last run, at first and again when a run has ended.
      const old = known.find((k) => k.task_id === t.task_id);
      if (!old || (old.task_status !== t.task_status && t.task_status !== 'Executing')) loadLastRun(t);
    }
    setRunning(list.some((t) => t.task_status === 'Executing'));
  };
  // A failed read keeps the list shown, marked as not current; nothing is
  // said about tasks that could not be read.
  const listFailed = (err) => {
    setListError(err.message);
    setStaleSince((since) => since || Date.now());
  };

  const pollProgress = async () => {
    const running = tasksRef.current.filter((t) => t.task_status === 'Executing');
    await Promise.all(running.map(async (t) => {
      try {
        const p = await call(LIST_URL, 'progress', { task_id: t.task_id }, { quiet: true });
        setProgress((all) => {
          const old = all[t.task_id];
          // A record with the notice alone (no figures yet) moves nothing.
          const key = movementKey(p) || (old ? old.key : '');
          const changed = !old || old.key !== key;
          return { ...all, [t.task_id]: { data: p[K.percentage] !== undefined ? p : (old && old.data), notice: p[K.notice] || '', key, changedAt: changed ? Date.now() : old.changedAt, failed: false } };
        });
      } catch (_) {
        setProgress((all) => ({ ...all, [t.task_id]: { ...(all[t.task_id] || { changedAt: Date.now() }), failed: true } }));
      }
    }));
  };

  // The list every other second while a task runs, else every ten seconds
  // (a scheduled run may start); the progress of running tasks once a second.
  const loadList = usePoll(readList, showList, {
    delay: () => (tasksRef.current.some((t) => t.task_status === 'Executing') ? 2000 : 10000),
    fail: listFailed,
  });
  usePoll(pollProgress, () => setNow(Date.now()), { delay: 1000, enabled: running, immediate: true });

  const startRun = async (task, confirmDeletions) => {
    setDialog(null);
    try {
      const params = { task_id: task.task_id };
      if (confirmDeletions) params.confirm_deletions = 'true';
      await call(LIST_URL, 'backup_now', params);
      const text = t('tasks.started', { name: task.task_name });
      startedRef.current = { id: task.task_id, text, lastAction: task.last_action, seenRunning: false };
      setNotice(text);
      setProgress((all) => ({ ...all, [task.task_id]: { data: null, key: '', changedAt: Date.now(), failed: false } }));
      await loadList();
    } catch (err) { setNotice(t('tasks.notStarted', { name: task.task_name, error: err.message })); }
  };

  // A folder-sync run is previewed first: one that deletes asks before it starts.
  const runNow = async (task) => {
    let d = detailsRef.current[task.task_id];
    if (!d) { try { d = await call(LIST_URL, 'detail', { task_id: task.task_id }, { quiet: true }); } catch (_) { d = null; } }
    if (d && d.folder_sync_enable) {
      setNotice(t('tasks.checking', { name: task.task_name }));
      try {
        const p = await fetchPreview(task.task_id);
        setNotice('');
        if (p.to_delete > 0) {
          setDialog({ what: 'confirm-run', task, preview: p, guard: Number(d.deletion_guard_percent) || 0 });
          return;
        }
      } catch (err) {
        setNotice('');
        setDialog({ what: 'confirm-run', task, error: err.message, guard: Number(d.deletion_guard_percent) || 0 });
        return;
      }
    }
    await startRun(task, false);
  };

  const onAction = async (what, task) => {
    setNotice('');
    if (what === 'run') {
      await runNow(task);
    } else if (what === 'anyway') {
      let p = null;
      try { p = await fetchPreview(task.task_id); } catch (_) { p = null; }
      setDialog({ what: 'confirm-run', task, preview: p, anyway: true, guard: Number((detailsRef.current[task.task_id] || {}).deletion_guard_percent) || 0 });
    } else if (what === 'abort') {
      try {
        await call(LIST_URL, 'abort', { task_id: task.task_id });
        setNotice(t('tasks.aborted', { name: task.task_name }));
        await loadList();
      } catch (err) { setNotice(t('tasks.notAborted', { name: task.task_name, error: err.message })); }
    } else {
      setDialog({ what, task });
    }
  };

  // A task just made with "Create and preview" shows its preview at once.
  useEffect(() => {
    if (!previewId || !tasks) return;
    const t = tasks.find((x) => x.task_id === previewId);
    if (t) setDialog({ what: 'preview', task: t });
  }, [previewId, tasks === null]);

  // A task just made with encryption offers its recovery kit at once.
  useEffect(() => {
    if (!kitId || !tasks) return;
    const t = tasks.find((x) => x.task_id === kitId);
    if (t) setDialog({ what: 'kit', task: t, justSaved: true });
  }, [kitId, tasks === null]);

  const closeDialog = () => { setDialog(null); if (previewId || kitId) navigate('/tasks'); };
  const done = (text) => () => { setDialog(null); setNotice(text); loadList(); };
  const tasksById = Object.fromEntries((tasks || []).map((t) => [t.task_id, t]));

  return html`<section>
    <div class="page-head">
      <h1>${t('tasks.title')}</h1>
      <a class="button" href="#/new">${t('tasks.new')}</a>
    </div>
    <p class="notice" role="status">${notice}</p>
    ${tasks === null && !listError ? html`<p class="loading">${t('tasks.loading')}</p>` : null}
    ${tasks === null && listError ? html`<div class="card list-failed" role="status" data-testid="list-state">
      <h2>${t('tasks.failed.title')}</h2>
      <p>${t('tasks.failed.text', { reason: listError })}</p>
    </div>` : null}
    ${tasks !== null && staleSince ? html`<p class="warning stale-note" role="status" data-testid="list-state">
      ${t('tasks.stale', { time: formatTime(Math.floor(staleSince / 1000)) })}</p>` : null}
    ${tasks && tasks.length === 0 && !staleSince ? html`<div class="empty card">
      <h2>${t('tasks.empty')}</h2>
      <p>${t('tasks.empty.what')}</p>
      <a class="button" href="#/new">${t('tasks.empty.create')}</a>
    </div>` : null}
    <div class=${staleSince ? 'task-list stale' : 'task-list'}>
      ${(tasks || []).map((t) => html`<${TaskCard} key=${t.task_id} task=${t} detail=${details[t.task_id]}
        tasksById=${tasksById} progress=${progress[t.task_id]} lastRun=${lastRuns[t.task_id]} now=${now} onAction=${onAction} guardLine=${guardLines[t.task_id]} />`)}
    </div>
    ${dialog && dialog.what === 'copy' ? html`<${CopyDialog} task=${dialog.task} detail=${details[dialog.task.task_id]} onClose=${closeDialog} onDone=${done(t('tasks.copied', { name: dialog.task.task_name }))} />` : null}
    ${dialog && dialog.what === 'delete' ? html`<${DeleteDialog} task=${dialog.task} onClose=${closeDialog} onDone=${done(t('tasks.deleted', { name: dialog.task.task_name }))} />` : null}
    ${dialog && dialog.what === 'errorlog' ? html`<${ErrorLogDialog} task=${dialog.task} onClose=${closeDialog} />` : null}
    ${dialog && dialog.what === 'restore' ? html`<${RestoreDialog}
      task=${{ ...dialog.task, folder_sync_enable: details[dialog.task.task_id] ? details[dialog.task.task_id].folder_sync_enable : true }}
      onClose=${closeDialog} onDone=${() => done(t('tasks.restoreStarted', { name: dialog.task.task_name }))()} />` : null}
    ${dialog && dialog.what === 'preview' ? html`<${PreviewDialog} task=${dialog.task} onClose=${closeDialog} />` : null}
    ${dialog && dialog.what === 'kit' ? html`<${KitDialog} task=${dialog.task} justSaved=${dialog.justSaved} onClose=${closeDialog} />` : null}
    ${dialog && dialog.what === 'confirm-run' ? html`<${RunConfirmDialog} task=${dialog.task} preview=${dialog.preview} guard=${dialog.guard}
      error=${dialog.error} anyway=${dialog.anyway} onRun=${(confirm) => startRun(dialog.task, confirm)} onClose=${closeDialog} />` : null}
  </section>`;
}
