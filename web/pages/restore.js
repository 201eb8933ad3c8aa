// "Restore files…" of a backup that keeps versions: a browser of the backup
// as it was at a chosen moment, with the kept copies of every entry, and
// the restore of the ticked entries into the original or another folder.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, Dialog, FieldError, formatTime, parseList } from '../ui.js';
import { call, apiUrl, WEB_URL } from '../api.js';
import { LocalPicker } from './pickers.js';

const LIST_URL = apiUrl('');

// Bytes in the largest fitting unit.
export function formatBytes(n) {
  if (!(n >= 0)) return '–';
  const units = ['bytes', 'KB', 'MB', 'GB', 'TB'];
  let v = n, i = 0;
  while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
  return i === 0 ? `${v} ${v === 1 ? 'byte' : 'bytes'}` : `${v.toFixed(v < 10 ? 1 : 0)} ${units[i]}`;
}

// The copy of a file at moment t (epoch seconds), by the rule the restore
// follows: the oldest kept copy replaced after t, else the current copy when
// it is not newer than t; null when the file did not exist then.
export function copyAt(entry, t) {
  const later = entry.versions.filter((v) => v.time > t).sort((a, b) => a.time - b.time)[0];
  if (later) return later.mtime <= t ? { kept: true, time: later.time, size: later.size, mtime: later.mtime } : null;
  if (entry.current && entry.current.mtime <= t) return { kept: false, size: entry.current.size, mtime: entry.current.mtime };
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
  ['rename', 'Keep both (the restored copy is renamed “… (restored DATE TIME)”)'],
  ['skip', 'Keep the file that is there (skip it)'],
  ['overwrite', 'Replace it (the replaced file is kept as a version)'],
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
  const t = fromLocalInput(moment);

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
  const shown = t === null ? [] : entries.filter((e) => e.is_dir || copyAt(e, t));
  const target = where === 'original' ? original : (other[0] || '');

  const submit = async (e) => {
    e.preventDefault();
    setError('');
    if (t === null) { setError('Choose the moment to restore.'); return; }
    if (!target) { setError('Choose the folder to restore into.'); return; }
    const paths = ticked.length ? ticked : (path ? [path] : []);
    setBusy(true);
    try {
      const a = await call(LIST_URL, 'version_restore', {
        task_id: task.task_id, as_of: String(t), paths: JSON.stringify(paths), target_folder: target, conflict,
      });
      onDone(a.msg);
    } catch (err) { setError(err.message); setBusy(false); }
  };

  const sortedRuns = [...runs].filter((x) => x > 0).sort((a, b) => b - a);
  return html`<${Dialog} id="restore-dialog" title=${`Restore files of “${task.task_name}”`} onClose=${onClose}>
    <form onSubmit=${submit}>
      <div class="grid2">
        <div class="field">
          <label for="restore-moment">Show the files as they were at</label>
          <input id="restore-moment" type="datetime-local" step="1" value=${moment} aria-describedby="restore-moment-error"
            onInput=${(ev) => setMoment(ev.target.value)} />
          <${FieldError} id="restore-moment-error" text=${t === null ? 'Enter a date and a time.' : ''} />
        </div>
        <div class="field">
          <label for="restore-run">Or the end of a run</label>
          <select id="restore-run" value="" onChange=${(ev) => { if (ev.target.value) setMoment(toLocalInput(Number(ev.target.value))); }}>
            <option value="">Choose a run…</option>
            ${sortedRuns.map((s) => html`<option value=${s}>Run of ${formatTime(s)}</option>`)}
          </select>
        </div>
      </div>
      <div class="browser version-browser">
        <p class="where">In <strong class="path">/${path}</strong></p>
        ${listError ? html`<p class="field-error" role="alert">${listError}</p>` : null}
        ${!listing && !listError ? html`<p class="loading">Loading the backup…</p>` : null}
        <ul class="entries" aria-label="Files and folders of the backup">
          ${path ? html`<li><button type="button" class="link" onClick=${() => load(up)}>Up to /${up}</button></li>` : null}
          ${listing && shown.length === 0 ? html`<li class="muted">Nothing was here at that moment.</li>` : null}
          ${shown.map((entry) => {
            const p = full(entry.name);
            const copy = entry.is_dir ? null : copyAt(entry, t);
            const id = `tick-${p}`;
            return html`<li class="version-entry">
              <input type="checkbox" id=${id} checked=${ticked.includes(p)} onChange=${(ev) => tick(p, ev.target.checked)} />
              <label for=${id}>${entry.is_dir ? `${entry.name}/` : entry.name}</label>
              ${entry.is_dir
                ? html`<button type="button" class="link" aria-label=${`Open ${entry.name}`} onClick=${() => load(p)}>Open</button>`
                : html`<span class="muted">${formatBytes(copy.size)}, changed ${formatTime(copy.mtime)}${copy.kept ? ', a kept version' : ''}</span>`}
              ${!entry.is_dir && entry.versions.length > 0 ? html`<details>
                <summary>${entry.versions.length} kept ${entry.versions.length === 1 ? 'version' : 'versions'}</summary>
                <ul>${entry.versions.map((v) => html`<li>Replaced or deleted by the run of ${formatTime(v.time)}: ${formatBytes(v.size)}, changed ${formatTime(v.mtime)}</li>`)}</ul>
              </details>` : null}
            </li>`;
          })}
        </ul>
      </div>
      <fieldset>
        <legend>Restore into</legend>
        <div class="check">
          <input type="radio" id="restore-original" name="restore-where" checked=${where === 'original'} disabled=${!original}
            onChange=${() => setWhere('original')} />
          <label for="restore-original">The original folder${original ? ` (${original})` : ''}</label>
        </div>
        <div class="check">
          <input type="radio" id="restore-other" name="restore-where" checked=${where === 'other' || !original} onChange=${() => setWhere('other')} />
          <label for="restore-other">Another folder</label>
        </div>
        ${where === 'other' || !original ? html`<${LocalPicker} id="restore-target" label="Folder to restore into" multiple=${false}
          files=${false} value=${other} onChange=${(v) => { setOther(v); setWhere('other'); }} />` : null}
      </fieldset>
      <div class="field">
        <label for="restore-conflict">When a file of that name is already there</label>
        <select id="restore-conflict" value=${conflict} onChange=${(ev) => setConflict(ev.target.value)}>
          ${CONFLICTS.map(([v, text]) => html`<option value=${v}>${text}</option>`)}
        </select>
      </div>
      <${FieldError} id="restore-error" text=${error} />
      <div class="dialog-buttons">
        <button type="submit" disabled=${busy}>${ticked.length ? `Restore ${ticked.length} chosen ${ticked.length === 1 ? 'item' : 'items'}` : (path ? `Restore /${path}` : 'Restore everything')}</button>
        <button type="button" class="secondary" onClick=${onClose}>Cancel</button>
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
      setText(folders.length === 0 ? 'None kept yet'
        : `${folders.length} version ${folders.length === 1 ? 'folder' : 'folders'}, ${formatBytes(bytes)}`);
    }).catch(() => setText('Cannot be listed now'));
  }, [task.last_action]);
  return html`<div><dt>Versions</dt><dd data-testid="versions">${text || 'Counting…'}</dd></div>`;
}
