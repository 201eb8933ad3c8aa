// The history of one task: its runs as a table with paging, and a small
// chart of the bytes and the duration of each run on the page.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, formatTime, formatBytes, formatDuration } from '../ui.js';
import { call, apiUrl, WEB_URL } from '../api.js';
import { t, formatNumber } from '../i18n.js';

const PAGE_SIZE = 20;
const OUTCOME_TEXT = { Finish: 'status.Finish', Error: 'status.Error', Abort: 'status.Abort' };
const VERIFY_TEXT = { none: 'history.verify.none', ok: 'history.verify.ok', mismatch: 'history.verify.mismatch', error: 'history.verify.error' };

// Bars of the bytes per run (oldest on the left) and a line of the
// durations, scaled each to its own largest value.  Drawn as inline SVG.
export function RunChart({ runs }) {
  const ordered = [...runs].reverse();
  if (ordered.length === 0) return null;
  const width = 600, height = 160, pad = 24;
  const slot = (width - 2 * pad) / ordered.length;
  const maxBytes = Math.max(1, ...ordered.map((r) => r.bytes_transferred));
  const durations = ordered.map((r) => Math.max(0, r.end_time - r.start_time));
  const maxDuration = Math.max(1, ...durations);
  const y = (value, max) => height - pad - (value / max) * (height - 2 * pad);
  const points = durations.map((d, i) => `${(pad + slot * (i + 0.5)).toFixed(1)},${y(d, maxDuration).toFixed(1)}`).join(' ');
  const summary = t('history.chart.summary', { count: formatNumber(ordered.length), bytes: formatBytes(maxBytes), duration: formatDuration(maxDuration) });
  return html`<figure class="run-chart">
    <svg viewBox=${`0 0 ${width} ${height}`} role="img" aria-label=${summary} data-testid="run-chart">
      <title>${summary}</title>
      <line x1=${pad} y1=${height - pad} x2=${width - pad} y2=${height - pad} class="axis" />
      ${ordered.map((r, i) => html`<rect class=${`bar outcome-${r.outcome}`} data-testid="chart-bar"
          x=${(pad + slot * i + slot * 0.15).toFixed(1)} width=${(slot * 0.7).toFixed(1)}
          y=${y(r.bytes_transferred, maxBytes).toFixed(1)}
          height=${(height - pad - y(r.bytes_transferred, maxBytes)).toFixed(1)}>
        <title>${t('history.chart.bar', { time: formatTime(r.start_time), bytes: formatBytes(r.bytes_transferred), duration: formatDuration(durations[i]) })}</title>
      </rect>`)}
      <polyline class="duration-line" points=${points} data-testid="chart-duration" />
      <text x=${pad} y="14" class="legend">${t('history.chart.bytes', { bytes: formatBytes(maxBytes) })}</text>
      <text x=${width - pad} y="14" class="legend" text-anchor="end">${t('history.chart.duration', { duration: formatDuration(maxDuration) })}</text>
    </svg>
    <figcaption>${t('history.chart.caption')}</figcaption>
  </figure>`;
}

export function HistoryPage({ taskId }) {
  const [task, setTask] = useState(null);
  const [page, setPage] = useState(0);
  const [answer, setAnswer] = useState(null);
  const [error, setError] = useState('');

  useEffect(() => {
    call(apiUrl(''), 'list_task', { task_type: 'All' }, { quiet: true })
      .then((a) => setTask((a.task_list || []).find((t) => t.task_id === taskId) || { task_name: t('history.gone') }))
      .catch(() => {});
  }, [taskId]);

  useEffect(() => {
    setError('');
    call(WEB_URL, 'run_history', { task_id: taskId, start: String(page * PAGE_SIZE), limit: String(PAGE_SIZE) })
      .then(setAnswer).catch((err) => setError(err.message));
  }, [taskId, page]);

  const runs = (answer && answer.runs) || [];
  const total = (answer && answer.total) || 0;
  const pages = Math.max(1, Math.ceil(total / PAGE_SIZE));
  const first = total === 0 ? 0 : page * PAGE_SIZE + 1;
  const last = Math.min(total, (page + 1) * PAGE_SIZE);
  const name = task ? task.task_name : '';
  // The column headings, also the labels of the cells on a narrow screen.
  const COLUMNS = {
    Started: t('history.col.Started'), Duration: t('history.col.Duration'), Outcome: t('history.col.Outcome'),
    Files: t('history.col.Files'), Amount: t('history.col.Amount'), Deleted: t('history.col.Deleted'),
    Errors: t('history.col.Errors'), Check: t('history.col.Check'), Cause: t('history.col.Cause'),
  };
  return html`<section>
    <div class="page-head">
      <h1>${name ? t('history.titleOf', { name }) : t('history.title')}</h1>
      <a class="button secondary" href=${`#/log?task=${encodeURIComponent(taskId)}`}>${t('history.events')}</a>
    </div>
    <p><a href="#/tasks">${t('history.back')}</a></p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${answer === null && !error ? html`<p class="loading">${t('history.loading')}</p>` : null}
    ${answer !== null ? html`
      <p class="count" data-testid="history-count" aria-live="polite">${total === 0 ? t('history.none') : t('history.count', { first: formatNumber(first), last: formatNumber(last), total: formatNumber(total) })}</p>
      <${RunChart} runs=${runs} />
      ${runs.length > 0 ? html`<div class="table-wrap" tabindex="0" aria-label=${t('history.runs')}>
      <table class="history">
        <thead><tr><th scope="col">${COLUMNS.Started}</th><th scope="col">${COLUMNS.Duration}</th><th scope="col">${COLUMNS.Outcome}</th>
          <th scope="col">${COLUMNS.Files}</th><th scope="col">${COLUMNS.Amount}</th><th scope="col">${COLUMNS.Deleted}</th>
          <th scope="col">${COLUMNS.Errors}</th><th scope="col">${COLUMNS.Check}</th><th scope="col">${COLUMNS.Cause}</th></tr></thead>
        <tbody>
          ${runs.map((r, i) => html`<tr key=${`${r.start_time}-${i}`}>
            <td data-label=${COLUMNS.Started}>${formatTime(r.start_time)}</td>
            <td data-label=${COLUMNS.Duration}>${formatDuration(r.end_time - r.start_time)}</td>
            <td data-label=${COLUMNS.Outcome}><span class=${`badge status-${r.outcome}`}>${OUTCOME_TEXT[r.outcome] ? t(OUTCOME_TEXT[r.outcome]) : r.outcome}</span></td>
            <td data-label=${COLUMNS.Files}>${formatNumber(r.files_transferred)}</td>
            <td data-label=${COLUMNS.Amount}>${formatBytes(r.bytes_transferred)}</td>
            <td data-label=${COLUMNS.Deleted}>${formatNumber(r.files_deleted)}</td>
            <td data-label=${COLUMNS.Errors}>${formatNumber(r.errors)}</td>
            <td data-label=${COLUMNS.Check}>${VERIFY_TEXT[r.verify] ? t(VERIFY_TEXT[r.verify]) : r.verify}</td>
            <td data-label=${COLUMNS.Cause} class="msg">${r.cause === 'none' ? '–' : r.cause_text}</td>
          </tr>`)}
        </tbody>
      </table></div>` : null}
      <nav class="pager" aria-label=${t('history.pages')}>
        <button type="button" class="secondary" disabled=${page === 0} onClick=${() => setPage(page - 1)}>${t('history.newer')}</button>
        <span>${t('history.page', { page: formatNumber(page + 1), pages: formatNumber(pages) })}</span>
        <button type="button" class="secondary" disabled=${page + 1 >= pages} onClick=${() => setPage(page + 1)}>${t('history.older')}</button>
      </nav>` : null}
  </section>`;
}
