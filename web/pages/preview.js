// What a run of a task would do now (the back end's "preview"): the counts
// and the sample of the files it would delete, shown in the wizard, in a
// card's Preview dialog and in the confirmation before a run that deletes.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, Dialog } from '../ui.js';
import { call, apiUrl } from '../api.js';

const PLAIN_URL = apiUrl('');

// The start of the transfer-log line of a run that the deletion guard stopped.
export const GUARD_STOP_PREFIX = 'Stopped before deleting ';

export function fetchPreview(taskId) {
  return call(PLAIN_URL, 'preview', { task_id: taskId }, { quiet: true });
}

function plural(n, one, many) { return `${n} ${n === 1 ? one : many}`; }

// True when the task's guard of `percent` would stop a run with this preview
// (the back end's rule: more than the share, or an empty source).
export function guardWouldStop(percent, p) {
  if (!(percent > 0) || !p || p.destination_files <= 0) return false;
  const sourceFiles = p.destination_files - p.to_delete + p.to_copy;
  return p.to_delete * 100 > percent * p.destination_files || sourceFiles <= 0;
}

// The counts and, when the run deletes, the first names of the sample.
export function PreviewSummary({ preview, limit = 100, upload = true }) {
  const p = preview;
  const where = upload ? 'in the cloud' : 'in the shared folder';
  const names = (p.delete_sample || []).slice(0, limit);
  const more = p.to_delete - names.length;
  return html`<div class="preview-summary" data-testid="preview-summary">
    <ul class="preview-counts">
      <li><strong>${plural(p.to_copy, 'file', 'files')}</strong> to copy</li>
      <li><strong>${plural(p.to_update, 'file', 'files')}</strong> to replace</li>
      <li class=${p.to_delete > 0 ? 'warning-text' : ''}><strong>${plural(p.to_delete, 'file', 'files')}</strong> to delete ${where}</li>
      <li>${plural(p.destination_files, 'file', 'files')} ${where} now</li>
    </ul>
    ${names.length ? html`<p>Files that would be deleted:</p>
      <ul class="delete-sample" aria-label="Files that would be deleted">
        ${names.map((n) => html`<li class="path">${n}</li>`)}
      </ul>
      ${more > 0 ? html`<p class="hint">and ${plural(more, 'other file', 'other files')}.</p>` : null}` : null}
  </div>`;
}

// A card's Preview: asks the back end once and shows the answer.
export function PreviewDialog({ task, onClose }) {
  const [preview, setPreview] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    fetchPreview(task.task_id).then(setPreview).catch((err) => setError(err.message));
  }, []);
  return html`<${Dialog} id="preview-dialog" title=${`Preview of “${task.task_name}”`} onClose=${onClose}>
    <p class="hint">What a run would do now. Nothing is changed.</p>
    ${error ? html`<p class="field-error" role="alert">The preview failed: ${error}</p>` : null}
    ${preview ? html`<${PreviewSummary} preview=${preview} upload=${task.backup_mode !== 'CloudtoNAS'} />`
      : (!error ? html`<p role="status">Comparing the source and the destination…</p>` : null)}
    <div class="dialog-buttons"><button type="button" onClick=${onClose} autofocus>Close</button></div>
  <//>`;
}
