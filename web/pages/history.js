// The history of one task: its runs as a table with paging, and a small
// chart of the bytes and the duration of each run on the page.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, formatTime, formatBytes, formatDuration } from '../ui.js';
import { call, apiUrl, WEB_URL } from '../api.js';

const PAGE_SIZE = 20;
const OUTCOME_TEXT = { Finish: 'Finished', Error: 'Error', Abort: 'Aborted' };
const VERIFY_TEXT = { none: 'Not checked', ok: 'Matches', mismatch: 'Differs', error: 'Check failed' };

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
  const summary = `Bytes and duration of the ${ordered.length} runs shown, oldest first: at most ${formatBytes(maxBytes)} and ${formatDuration(maxDuration)}.`;
  return html`<figure class="run-chart">
    <svg viewBox=${`0 0 ${width} ${height}`} role="img" aria-label=${summary} data-testid="run-chart">
      <title>${summary}</title>
      <line x1=${pad} y1=${height - pad} x2=${width - pad} y2=${height - pad} class="axis" />
      ${ordered.map((r, i) => html`<rect class=${`bar outcome-${r.outcome}`} data-testid="chart-bar"
          x=${(pad + slot * i + slot * 0.15).toFixed(1)} width=${(slot * 0.7).toFixed(1)}
          y=${y(r.bytes_transferred, maxBytes).toFixed(1)}
          height=${(height - pad - y(r.bytes_transferred, maxBytes)).toFixed(1)}>
        <title>${`${formatTime(r.start_time)}: ${formatBytes(r.bytes_transferred)}, ${formatDuration(durations[i])}`}</title>
      </rect>`)}
      <polyline class="duration-line" points=${points} data-testid="chart-duration" />
      <text x=${pad} y="14" class="legend">${`Bytes (bars, up to ${formatBytes(maxBytes)})`}</text>
      <text x=${width - pad} y="14" class="legend" text-anchor="end">${`Duration (line, up to ${formatDuration(maxDuration)})`}</text>
    </svg>
    <figcaption>Each bar is one run's amount transferred; the line is how long it took.</figcaption>
  </figure>`;
}

export function HistoryPage({ taskId }) {
  const [task, setTask] = useState(null);
  const [page, setPage] = useState(0);
  const [answer, setAnswer] = useState(null);
  const [error, setError] = useState('');

  useEffect(() => {
    call(apiUrl(''), 'list_task', { task_type: 'All' }, { quiet: true })
      .then((a) => setTask((a.task_list || []).find((t) => t.task_id === taskId) || { task_name: 'A task that no longer exists' }))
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
  return html`<section>
    <div class="page-head">
      <h1>History${name ? html` of “${name}”` : null}</h1>
      <a class="button secondary" href=${`#/log?task=${encodeURIComponent(taskId)}`}>Events of this task</a>
    </div>
    <p><a href="#/tasks">Back to the tasks</a></p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${answer === null && !error ? html`<p class="loading">Loading the history…</p>` : null}
    ${answer !== null ? html`
      <p class="count" data-testid="history-count" aria-live="polite">${total === 0 ? 'No runs yet.' : `Runs ${first}–${last} of ${total}`}</p>
      <${RunChart} runs=${runs} />
      ${runs.length > 0 ? html`<div class="table-wrap" tabindex="0" aria-label="Runs">
      <table class="history">
        <thead><tr><th scope="col">Started</th><th scope="col">Duration</th><th scope="col">Outcome</th>
          <th scope="col">Files</th><th scope="col">Amount</th><th scope="col">Deleted</th>
          <th scope="col">Errors</th><th scope="col">Check</th><th scope="col">Cause</th></tr></thead>
        <tbody>
          ${runs.map((r, i) => html`<tr key=${`${r.start_time}-${i}`}>
            <td data-label="Started">${formatTime(r.start_time)}</td>
            <td data-label="Duration">${formatDuration(r.end_time - r.start_time)}</td>
            <td data-label="Outcome"><span class=${`badge status-${r.outcome}`}>${OUTCOME_TEXT[r.outcome] || r.outcome}</span></td>
            <td data-label="Files">${r.files_transferred}</td>
            <td data-label="Amount">${formatBytes(r.bytes_transferred)}</td>
            <td data-label="Deleted">${r.files_deleted}</td>
            <td data-label="Errors">${r.errors}</td>
            <td data-label="Check">${VERIFY_TEXT[r.verify] || r.verify}</td>
            <td data-label="Cause" class="msg">${r.cause === 'none' ? '–' : r.cause_text}</td>
          </tr>`)}
        </tbody>
      </table></div>` : null}
      <nav class="pager" aria-label="Pages of the history">
        <button type="button" class="secondary" disabled=${page === 0} onClick=${() => setPage(page - 1)}>Newer runs</button>
        <span>Page ${page + 1} of ${pages}</span>
        <button type="button" class="secondary" disabled=${page + 1 >= pages} onClick=${() => setPage(page + 1)}>Older runs</button>
      </nav>` : null}
  </section>`;
}
