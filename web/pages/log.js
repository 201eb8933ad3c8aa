// The event log: a table of events with paging, filters, search and clear.
import { useEffect, useRef, useState } from '../lib/hooks.mjs';
import { html, Dialog, FieldError, SERVICES, serviceLabel, formatTime, t } from '../ui.js';
import { call, apiUrl, PRESET_TYPES } from '../api.js';
import { usePoll } from '../poll.js';

// The levels and directions of a row, named in the language in use; the
// row's message stays in the system's own words.
const LEVELS = ['SUCCESS', 'FAIL', 'BACKUPING', 'ABORT'];
const levelText = (level) => (LEVELS.includes(level) ? t(`log.level.${level}`) : level);
const DIRECTIONS = ['UPLOAD', 'DOWNLOAD'];
const directionText = (event) => (DIRECTIONS.includes(event) ? t(`log.direction.${event}`) : (event || '–'));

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
  return html`<${Dialog} id="clear-dialog" title=${t('log.clear.title')} onClose=${onClose}>
    <label for="clear-scope">${t('log.clear.scope')}</label>
    <select id="clear-scope" value=${scope} onChange=${(e) => setScope(e.target.value)}>
      <option value="All">${t('log.allServices')}</option>
      ${SERVICES.map((s) => html`<option value=${s.type}>${serviceLabel(s.type)}</option>`)}
    </select>
    <p>${scope === 'All' ? t('log.clear.all') : t('log.clear.one', { service: serviceLabel(scope) })}</p>
    <${FieldError} id="clear-error" text=${error} />
    <div class="dialog-buttons">
      <button type="button" class="danger" onClick=${confirm}>${t('log.clear.confirm')}</button>
      <button type="button" class="secondary" onClick=${onClose} autofocus>${t('common.cancel')}</button>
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

  // The page of rows the filters ask for.
  const read = (quiet) => {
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
    return call(target.url, searching ? 'find_log' : 'list_log', params, { quiet });
  };
  const show = (a, quiet) => {
    const list = a.log_list || [];
    const maxId = list.reduce((m, r) => Math.max(m, r.ID || 0), 0);
    if (seen.current && quiet) setFresh(new Set(list.filter((r) => r.ID > seen.current).map((r) => r.ID)));
    if (maxId > seen.current) seen.current = maxId;
    setRows(list); setTotal(a.total || 0); setError('');
  };
  const load = async (quiet = false) => {
    const mine = ++asked.current;
    try {
      const a = await read(quiet);
      if (mine === asked.current) show(a, quiet);
    } catch (err) { if (mine === asked.current && !quiet && !err.network) setError(err.message); }
  };

  useEffect(() => { load(); }, [applied, page, size]);
  // New events appear by themselves; an answer for filters or a page that
  // have changed meanwhile is dropped.
  usePoll(async () => { const mine = ++asked.current; return { mine, a: await read(true) }; },
    ({ mine, a }) => { if (mine === asked.current) show(a, true); },
    { delay: 5000, immediate: false, keys: [applied, page, size] });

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
      <h1>${t('log.title')}</h1>
      <button type="button" class="danger" onClick=${() => setDialog(true)}>${t('log.clear.open')}</button>
    </div>
    <form class="filters card" onSubmit=${search} aria-label=${t('log.filters')}>
      <div class="field"><label for="log-service">${t('log.service')}</label>
        <select id="log-service" value=${filters.service} onChange=${setNow('service')}>
          <option value="All">${t('log.allServices')}</option>
          ${SERVICES.map((s) => html`<option value=${s.type}>${serviceLabel(s.type)}</option>`)}
        </select></div>
      <div class="field"><label for="log-task">${t('log.task')}</label>
        <select id="log-task" value=${filters.task} onChange=${setNow('task')}>
          <option value="">${t('log.allTasks')}</option>
          ${filters.task && !tasks.some((x) => x.task_id === filters.task) ? html`<option value=${filters.task}>${t('log.goneTask')}</option>` : null}
          ${tasks.map((x) => html`<option value=${x.task_id}>${x.task_name}</option>`)}
        </select></div>
      <div class="field"><label for="log-level">${t('log.level')}</label>
        <select id="log-level" value=${filters.level} onChange=${setNow('level')}>
          <option value="ALL">${t('log.allLevels')}</option>
          ${LEVELS.map((v) => html`<option value=${v}>${levelText(v)}</option>`)}
        </select></div>
      <div class="field"><label for="log-word">${t('log.keyword')}</label>
        <input id="log-word" type="search" value=${filters.word} onInput=${set('word')} /></div>
      <div class="field"><label for="log-from">${t('log.from')}</label>
        <input id="log-from" type="datetime-local" value=${filters.from} onInput=${setNow('from')} /></div>
      <div class="field"><label for="log-to">${t('log.to')}</label>
        <input id="log-to" type="datetime-local" value=${filters.to} onInput=${setNow('to')} /></div>
      <div class="filter-buttons">
        <button type="submit">${t('log.search')}</button>
        <button type="button" class="secondary" onClick=${reset}>${t('log.showAll')}</button>
      </div>
    </form>
    <p class="notice" role="status">${notice}</p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${rows === null && !error ? html`<p class="loading">${t('log.loading')}</p>` : null}
    ${rows !== null ? html`
      <p class="count" data-testid="log-count" aria-live="polite">${total === 0 ? t('log.none') : t('log.count', { first, last, total })}</p>
      <div class="table-wrap" tabindex="0" role="region" aria-label=${t('log.events')}>
      <table class="log">
        <thead><tr><th scope="col">${t('log.col.time')}</th><th scope="col">${t('log.service')}</th><th scope="col">${t('log.level')}</th><th scope="col">${t('log.col.direction')}</th><th scope="col">${t('log.col.message')}</th><th scope="col">${t('log.task')}</th></tr></thead>
        <tbody>
          ${rows.map((r) => html`<tr key=${r.ID} class=${fresh.has(r.ID) ? 'fresh' : ''}>
            <td data-label=${t('log.col.time')}>${formatTime(r.timestamp_of_log, '–')}</td>
            <td data-label=${t('log.service')}>${serviceLabel(r.task_type)}</td>
            <td data-label=${t('log.level')}><span class=${`badge level-${r.status_of_log}`}>${levelText(r.status_of_log)}</span></td>
            <td data-label=${t('log.col.direction')}>${directionText(r.event_of_log)}</td>
            <td data-label=${t('log.col.message')} class="msg">${r.name_of_log}</td>
            <td data-label=${t('log.task')}>${r.task_id && tasks.some((x) => x.task_id === r.task_id)
              ? html`<a href=${`#/history/${encodeURIComponent(r.task_id)}`}
                  aria-label=${t('log.historyOf', { name: tasks.find((x) => x.task_id === r.task_id).task_name })}>${t('log.history')}</a>` : '–'}</td>
          </tr>`)}
        </tbody>
      </table></div>
      <nav class="pager" aria-label=${t('log.pages')}>
        <button type="button" class="secondary" disabled=${page === 0} onClick=${() => setPage(page - 1)}>${t('log.previous')}</button>
        <span>${t('log.page', { page: page + 1, pages })}</span>
        <button type="button" class="secondary" disabled=${page + 1 >= pages} onClick=${() => setPage(page + 1)}>${t('log.next')}</button>
        <label for="log-size">${t('log.rows')}</label>
        <select id="log-size" value=${String(size)} onChange=${(e) => { setPage(0); setSize(Number(e.target.value)); }}>
          <option>10</option><option>20</option><option>50</option><option>100</option>
        </select>
      </nav>` : null}
    ${dialog ? html`<${ClearDialog} service=${applied.service} onClose=${() => setDialog(false)}
      onDone=${(scope) => { setDialog(false); setNotice(scope === 'All' ? t('log.cleared.all') : t('log.cleared.one', { service: serviceLabel(scope) })); seen.current = 0; setPage(0); load(); }} />` : null}
  </section>`;
}
