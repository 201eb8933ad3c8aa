// The event log: a table of events with paging, filters, search and clear.
import { useEffect, useRef, useState } from '../lib/hooks.mjs';
import { html, Dialog, FieldError, SERVICES, serviceLabel } from '../ui.js';
import { call, apiUrl, PRESET_TYPES } from '../api.js';

const LEVELS = [
  ['ALL', 'All levels'], ['SUCCESS', 'Success'], ['FAIL', 'Failed'], ['BACKUPING', 'Started'], ['ABORT', 'Aborted'],
];
const LEVEL_TEXT = { SUCCESS: 'Success', FAIL: 'Failed', BACKUPING: 'Started', ABORT: 'Aborted' };
const EVENT_TEXT = { UPLOAD: 'Backup', DOWNLOAD: 'Restore', '': '–' };

// Where the rows of one service (or all) are read: the services with a
// preset front end answer for their own rows only.
function logTarget(service) {
  if (PRESET_TYPES.includes(service)) return { url: apiUrl(service), params: {} };
  return { url: apiUrl(''), params: { task_type: service } };
}

function toEpoch(local) {
  if (!local) return '';
  const t = new Date(local).getTime();
  return Number.isNaN(t) ? '' : String(Math.floor(t / 1000));
}

function ClearDialog({ service, onClose, onDone }) {
  const [scope, setScope] = useState(service === 'All' ? 'All' : service);
  const [error, setError] = useState('');
  const confirm = async () => {
    setError('');
    try {
      const target = logTarget(scope);
      await call(target.url, 'clear_log', target.params);
      onDone(scope);
    } catch (err) { setError(err.message); }
  };
  const what = scope === 'All' ? 'every event of every service' : `every event of ${serviceLabel(scope)}`;
  return html`<${Dialog} id="clear-dialog" title="Clear the event log?" onClose=${onClose}>
    <label for="clear-scope">Events to remove</label>
    <select id="clear-scope" value=${scope} onChange=${(e) => setScope(e.target.value)}>
      <option value="All">All services</option>
      ${SERVICES.map((s) => html`<option value=${s.type}>${s.label}</option>`)}
    </select>
    <p>This removes ${what}. It cannot be undone. Tasks and their files are not touched.</p>
    <${FieldError} id="clear-error" text=${error} />
    <div class="dialog-buttons">
      <button type="button" class="danger" onClick=${confirm}>Clear</button>
      <button type="button" class="secondary" onClick=${onClose} autofocus>Cancel</button>
    </div>
  <//>`;
}

export function LogPage({ taskId = '' }) {
  const [filters, setFilters] = useState({ service: 'All', level: 'ALL', word: '', from: '', to: '', task: taskId });
  const [tasks, setTasks] = useState([]);
  const [applied, setApplied] = useState(filters);
  const [page, setPage] = useState(0);
  const [size, setSize] = useState(20);
  const [rows, setRows] = useState(null);
  const [total, setTotal] = useState(0);
  const [error, setError] = useState('');
  const [dialog, setDialog] = useState(false);
  const [notice, setNotice] = useState('');
  const seen = useRef(0);
  const [fresh, setFresh] = useState(new Set());
  // The number of the newest request: an answer to an older one that comes
  // back later is dropped, so a slow search cannot replace a newer one.
  const asked = useRef(0);

  useEffect(() => {
    call(apiUrl(''), 'list_task', { task_type: 'All' }, { quiet: true }).then((a) => setTasks(a.task_list || [])).catch(() => {});
  }, []);

  const load = async (quiet = false) => {
    const target = logTarget(applied.service);
    const searching = applied.level !== 'ALL' || applied.word || applied.from || applied.to || applied.task;
    const params = { ...target.params, start: String(page * size), limit: String(size) };
    if (searching) {
      Object.assign(params, {
        key_status: applied.level, key_word: applied.word,
        key_time_lower_bound: toEpoch(applied.from), key_time_upper_bound: toEpoch(applied.to),
        key_task_id: applied.task,
      });
    }
    const mine = ++asked.current;
    try {
      const a = await call(target.url, searching ? 'find_log' : 'list_log', params, { quiet });
      if (mine !== asked.current) return;
      const list = a.log_list || [];
      const maxId = list.reduce((m, r) => Math.max(m, r.ID || 0), 0);
      if (seen.current && quiet) setFresh(new Set(list.filter((r) => r.ID > seen.current).map((r) => r.ID)));
      if (maxId > seen.current) seen.current = maxId;
      setRows(list); setTotal(a.total || 0); setError('');
    } catch (err) { if (mine === asked.current && !quiet && !err.network) setError(err.message); }
  };

  useEffect(() => { load(); }, [applied, page, size]);
  // New events appear by themselves.
  useEffect(() => {
    const t = setInterval(() => load(true), 5000);
    return () => clearInterval(t);
  }, [applied, page, size]);

  const search = (e) => { e.preventDefault(); setPage(0); setApplied({ ...filters }); };
  const reset = () => { const f = { service: 'All', level: 'ALL', word: '', from: '', to: '', task: '' }; setFilters(f); setPage(0); setApplied(f); };
  const pages = Math.max(1, Math.ceil(total / size));
  const first = total === 0 ? 0 : page * size + 1;
  const last = Math.min(total, (page + 1) * size);
  const set = (k) => (e) => setFilters({ ...filters, [k]: e.target.value });
  // The service, level and time filters apply at once, as the page size
  // does; the keyword applies with Search (or Enter).
  const setNow = (k) => (e) => {
    const f = { ...filters, [k]: e.target.value };
    setFilters(f); setPage(0); setApplied({ ...applied, [k]: f[k] });
  };

  return html`<section>
    <div class="page-head">
      <h1>Event log</h1>
      <button type="button" class="danger" onClick=${() => setDialog(true)}>Clear the log…</button>
    </div>
    <form class="filters card" onSubmit=${search} aria-label="Search the event log">
      <div class="field"><label for="log-service">Service</label>
        <select id="log-service" value=${filters.service} onChange=${setNow('service')}>
          <option value="All">All services</option>
          ${SERVICES.map((s) => html`<option value=${s.type}>${s.label}</option>`)}
        </select></div>
      <div class="field"><label for="log-task">Task</label>
        <select id="log-task" value=${filters.task} onChange=${set('task')}>
          <option value="">All tasks</option>
          ${filters.task && !tasks.some((t) => t.task_id === filters.task) ? html`<option value=${filters.task}>A task that no longer exists</option>` : null}
          ${tasks.map((t) => html`<option value=${t.task_id}>${t.task_name}</option>`)}
        </select></div>
      <div class="field"><label for="log-level">Level</label>
        <select id="log-level" value=${filters.level} onChange=${setNow('level')}>
          ${LEVELS.map(([v, l]) => html`<option value=${v}>${l}</option>`)}
        </select></div>
      <div class="field"><label for="log-word">Keyword</label>
        <input id="log-word" type="search" value=${filters.word} onInput=${set('word')} /></div>
      <div class="field"><label for="log-from">From</label>
        <input id="log-from" type="datetime-local" value=${filters.from} onInput=${setNow('from')} /></div>
      <div class="field"><label for="log-to">To</label>
        <input id="log-to" type="datetime-local" value=${filters.to} onInput=${setNow('to')} /></div>
      <div class="filter-buttons">
        <button type="submit">Search</button>
        <button type="button" class="secondary" onClick=${reset}>Show all</button>
      </div>
    </form>
    <p class="notice" role="status">${notice}</p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${rows === null && !error ? html`<p class="loading">Loading the events…</p>` : null}
    ${rows !== null ? html`
      <p class="count" data-testid="log-count" aria-live="polite">${total === 0 ? 'No events.' : `Events ${first}–${last} of ${total}`}</p>
      <div class="table-wrap" tabindex="0" role="region" aria-label="Events">
      <table class="log">
        <thead><tr><th scope="col">Time</th><th scope="col">Service</th><th scope="col">Level</th><th scope="col">Direction</th><th scope="col">Message</th><th scope="col">Task</th></tr></thead>
        <tbody>
          ${rows.map((r) => html`<tr key=${r.ID} class=${fresh.has(r.ID) ? 'fresh' : ''}>
            <td data-label="Time">${r.timestamp_of_log ? new Date(r.timestamp_of_log * 1000).toLocaleString() : '–'}</td>
            <td data-label="Service">${serviceLabel(r.task_type)}</td>
            <td data-label="Level"><span class=${`badge level-${r.status_of_log}`}>${LEVEL_TEXT[r.status_of_log] || r.status_of_log}</span></td>
            <td data-label="Direction">${EVENT_TEXT[r.event_of_log] ?? r.event_of_log}</td>
            <td data-label="Message" class="msg">${r.name_of_log}</td>
            <td data-label="Task">${r.task_id && tasks.some((t) => t.task_id === r.task_id)
              ? html`<a href=${`#/history/${encodeURIComponent(r.task_id)}`}
                  aria-label=${`History of ${tasks.find((t) => t.task_id === r.task_id).task_name}`}>History</a>` : '–'}</td>
          </tr>`)}
        </tbody>
      </table></div>
      <nav class="pager" aria-label="Pages of the event log">
        <button type="button" class="secondary" disabled=${page === 0} onClick=${() => setPage(page - 1)}>Previous page</button>
        <span>Page ${page + 1} of ${pages}</span>
        <button type="button" class="secondary" disabled=${page + 1 >= pages} onClick=${() => setPage(page + 1)}>Next page</button>
        <label for="log-size">Rows per page</label>
        <select id="log-size" value=${String(size)} onChange=${(e) => { setPage(0); setSize(Number(e.target.value)); }}>
          <option>10</option><option>20</option><option>50</option><option>100</option>
        </select>
      </nav>` : null}
    ${dialog ? html`<${ClearDialog} service=${applied.service} onClose=${() => setDialog(false)}
      onDone=${(scope) => { setDialog(false); setNotice(scope === 'All' ? 'The event log was cleared.' : `The events of ${serviceLabel(scope)} were cleared.`); seen.current = 0; setPage(0); load(); }} />` : null}
  </section>`;
}
