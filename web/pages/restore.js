// "Restore files…" of a backup that keeps versions: a browser of the backup
// as it was at a chosen moment, with the kept copies of every entry, and
// the restore of the ticked entries into the original or another folder.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, Dialog, FieldError, formatTime, parseList } from '../ui.js';
import { call, apiUrl, WEB_URL } from '../api.js';
import { LocalPicker } from './pickers.js';
import { t, formatNumber } from '../i18n.js';

const LIST_URL = apiUrl('');

// Bytes in the largest fitting unit.
export function formatBytes(n) {
  if (!(n >= 0)) return '–';
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let v = n, i = 0;
  while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
  if (i === 0) return t(v === 1 ? 'restore.bytes.one' : 'restore.bytes.many', { count: formatNumber(v, { useGrouping: false }) });
  const digits = v < 10 ? 1 : 0;
  return `${formatNumber(v, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: false })} ${units[i]}`;
}

// The copy of a file at moment at (epoch seconds), by the rule the restore
// follows: the oldest kept copy replaced after at, else the current copy when
// it is not newer than at; null when the file did not exist then.
export function copyAt(entry, at) {
  const later = entry.versions.filter((v) => v.time > at).sort((a, b) => a.time - b.time)[0];
  if (later) return later.mtime <= at ? { kept: true, time: later.time, size: later.size, mtime: later.mtime } : null;
  if (entry.current && entry.current.mtime <= at) return { kept: false, size: entry.current.size, mtime: entry.current.mtime };
  return null;
}

const pad = (n) => String(n).padStart(2, '0');

// Epoch seconds as the value of a datetime-local field (local time).
function toLocalInput(seconds) {
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

function fromLocalInput(text) {
  const ms = new Date(text).getTime();
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : null;
}

const CONFLICTS = [
  ['rename', 'restore.conflict.rename'],
  ['skip', 'restore.conflict.skip'],
  ['overwrite', 'restore.conflict.overwrite'],
];

export function RestoreDialog({ task, onClose, onDone }) {
  const [moment, setMoment] = useState(toLocalInput(Math.floor(Date.now() / 1000)));
  const [runs, setRuns] = useState([]);
  const [path, setPath] = useState('');
  const [listing, setListing] = useState(null);
  const [listError, setListError] = useState('');
  const [ticked, setTicked] = useState([]);
  const [where, setWhere] = useState('original');
  const [other, setOther] = useState([]);
  const [conflict, setConflict] = useState('rename');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const original = task.folder_sync_enable !== false ? (parseList(task.source_folder_path)[0] || '') : '';
  const at = fromLocalInput(moment);

  const load = async (p) => {
    setListError('');
    try {
      const a = await call(LIST_URL, 'version_list', { task_id: task.task_id, path: p }, { quiet: true });
      setListing(a); setPath(p);
    } catch (err) { setListError(err.message); }
  };

  useEffect(() => {
    load('');
    // The run times: the run history where there is one, and the moments
    // at which runs kept versions.
    call(WEB_URL, 'run_history', { task_id: task.task_id, limit: '50' }, { quiet: true })
      .then((a) => setRuns((old) => [...new Set([...old, ...(a.runs || []).map((r) => r.start_time)])]))
      .catch(() => {});
  }, []);
  useEffect(() => {
    if (listing && path === '') {
      const times = (listing.version_folders || []).map((f) => f.time);
      setRuns((old) => [...new Set([...old, ...times])]);
    }
  }, [listing]);

  const full = (name) => (path ? `${path}/${name}` : name);
  const tick = (p, on) => setTicked((old) => (on ? [...old.filter((x) => x !== p), p] : old.filter((x) => x !== p)));
  const up = path.includes('/') ? path.replace(/\/[^/]*$/, '') : '';
  const entries = listing ? listing.entries : [];
  const shown = at === null ? [] : entries.filter((e) => e.is_dir || copyAt(e, at));
  const target = where === 'original' ? original : (other[0] || '');

  const submit = async (e) => {
    e.preventDefault();
    setError('');
    if (at === null) { setError(t('restore.error.moment')); return; }
    if (!target) { setError(t('restore.error.target')); return; }
    const paths = ticked.length ? ticked : (path ? [path] : []);
    setBusy(true);
    try {
      const a = await call(LIST_URL, 'version_restore', {
        task_id: task.task_id, as_of: String(at), paths: JSON.stringify(paths), target_folder: target, conflict,
      });
      onDone(a.msg);
    } catch (err) { setError(err.message); setBusy(false); }
  };

  const sortedRuns = [...runs].filter((x) => x > 0).sort((a, b) => b - a);
  return html`<${Dialog} id="restore-dialog" title=${t('restore.title', { name: task.task_name })} onClose=${onClose}>
    <form onSubmit=${submit}>
      <div class="grid2">
        <div class="field">
          <label for="restore-moment">${t('restore.moment')}</label>
          <input id="restore-moment" type="datetime-local" step="1" value=${moment} aria-describedby="restore-moment-error"
            onInput=${(ev) => setMoment(ev.target.value)} />
          <${FieldError} id="restore-moment-error" text=${at === null ? t('restore.moment.invalid') : ''} />
        </div>
        <div class="field">
          <label for="restore-run">${t('restore.run')}</label>
          <select id="restore-run" value="" onChange=${(ev) => { if (ev.target.value) setMoment(toLocalInput(Number(ev.target.value))); }}>
            <option value="">${t('restore.run.choose')}</option>
            ${sortedRuns.map((s) => html`<option value=${s}>${t('restore.run.option', { time: formatTime(s) })}</option>`)}
          </select>
        </div>
      </div>
      <div class="browser version-browser">
        <p class="where">${t('restore.in')} <strong class="path">/${path}</strong></p>
        ${listError ? html`<p class="field-error" role="alert">${listError}</p>` : null}
        ${!listing && !listError ? html`<p class="loading">${t('restore.loading')}</p>` : null}
        <ul class="entries" aria-label=${t('restore.entries')}>
          ${path ? html`<li><button type="button" class="link" onClick=${() => load(up)}>${t('restore.up', { path: up })}</button></li>` : null}
          ${listing && shown.length === 0 ? html`<li class="muted">${t('restore.empty')}</li>` : null}
          ${shown.map((entry) => {
            const p = full(entry.name);
            const copy = entry.is_dir ? null : copyAt(entry, at);
            const id = `tick-${p}`;
            return html`<li class="version-entry">
              <input type="checkbox" id=${id} checked=${ticked.includes(p)} onChange=${(ev) => tick(p, ev.target.checked)} />
              <label for=${id}>${entry.is_dir ? `${entry.name}/` : entry.name}</label>
              ${entry.is_dir
                ? html`<button type="button" class="link" aria-label=${t('restore.open.name', { name: entry.name })} onClick=${() => load(p)}>${t('restore.open')}</button>`
                : html`<span class="muted">${t(copy.kept ? 'restore.copy.kept' : 'restore.copy', { size: formatBytes(copy.size), time: formatTime(copy.mtime) })}</span>`}
              ${!entry.is_dir && entry.versions.length > 0 ? html`<details>
                <summary>${t(entry.versions.length === 1 ? 'restore.versions.one' : 'restore.versions.many', { count: formatNumber(entry.versions.length) })}</summary>
                <ul>${entry.versions.map((v) => html`<li>${t('restore.version', { run: formatTime(v.time), size: formatBytes(v.size), time: formatTime(v.mtime) })}</li>`)}</ul>
              </details>` : null}
            </li>`;
          })}
        </ul>
      </div>
      <fieldset>
        <legend>${t('restore.into')}</legend>
        <div class="check">
          <input type="radio" id="restore-original" name="restore-where" checked=${where === 'original'} disabled=${!original}
            onChange=${() => setWhere('original')} />
          <label for="restore-original">${original ? t('restore.original.path', { path: original }) : t('restore.original')}</label>
        </div>
        <div class="check">
          <input type="radio" id="restore-other" name="restore-where" checked=${where === 'other' || !original} onChange=${() => setWhere('other')} />
          <label for="restore-other">${t('restore.other')}</label>
        </div>
        ${where === 'other' || !original ? html`<${LocalPicker} id="restore-target" label=${t('restore.target')} multiple=${false}
          files=${false} value=${other} onChange=${(v) => { setOther(v); setWhere('other'); }} />` : null}
      </fieldset>
      <div class="field">
        <label for="restore-conflict">${t('restore.conflict')}</label>
        <select id="restore-conflict" value=${conflict} onChange=${(ev) => setConflict(ev.target.value)}>
          ${CONFLICTS.map(([v, key]) => html`<option value=${v}>${t(key)}</option>`)}
        </select>
      </div>
      <${FieldError} id="restore-error" text=${error} />
      <div class="dialog-buttons">
        <button type="submit" disabled=${busy}>${ticked.length ? t(ticked.length === 1 ? 'restore.submit.one' : 'restore.submit.many', { count: formatNumber(ticked.length) })
          : (path ? t('restore.submit.path', { path }) : t('restore.submit.all'))}</button>
        <button type="button" class="secondary" onClick=${onClose}>${t('common.cancel')}</button>
      </div>
    </form>
  <//>`;
}

// The card's line about kept versions: how many version folders and their
// size, from one listing.
export function VersionSummary({ task }) {
  const [text, setText] = useState('');
  useEffect(() => {
    call(LIST_URL, 'version_list', { task_id: task.task_id, path: '', summary: 'true' }, { quiet: true }).then((a) => {
      const folders = a.version_folders || [];
      const bytes = folders.reduce((sum, f) => sum + (f.size || 0), 0);
      setText(folders.length === 0 ? t('restore.summary.none')
        : t(folders.length === 1 ? 'restore.summary.one' : 'restore.summary.many', { count: formatNumber(folders.length), size: formatBytes(bytes) }));
    }).catch(() => setText(t('restore.summary.failed')));
  }, [task.last_action]);
  return html`<div><dt>${t('restore.summary.title')}</dt><dd data-testid="versions">${text || t('restore.summary.counting')}</dd></div>`;
}
