// What a run of a task would do now (the back end's "preview"): the counts
// and the sample of the files it would delete, shown in the wizard, in a
// card's Preview dialog and in the confirmation before a run that deletes.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, Dialog } from '../ui.js';
import { call, apiUrl } from '../api.js';
import { t, formatNumber } from '../i18n.js';

const PLAIN_URL = apiUrl('');

// The start of the transfer-log line of a run that the deletion guard stopped.
export const GUARD_STOP_PREFIX = 'Stopped before deleting ';

export function fetchPreview(taskId) {
  return call(PLAIN_URL, 'preview', { task_id: taskId }, { quiet: true });
}

// A count of files, the number written the language's way.
function files(n) { return t(n === 1 ? 'preview.files.one' : 'preview.files.many', { count: formatNumber(n) }); }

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
    const names = (p.delete_sample || []).slice(0, limit);
  const more = p.to_delete - names.length;
  return html`<div class="preview-summary" data-testid="preview-summary">
    <ul class="preview-counts">
      <li><strong>${files(p.to_copy)}</strong> ${t('preview.toCopy')}</li>
      <li><strong>${files(p.to_update)}</strong> ${t('preview.toReplace')}</li>
      <li class=${p.to_delete > 0 ? 'warning-text' : ''}><strong>${files(p.to_delete)}</strong> ${t(upload ? 'preview.toDelete.cloud' : 'preview.toDelete.share')}</li>
      <li>${t(upload ? 'preview.now.cloud' : 'preview.now.share', { files: files(p.destination_files) })}</li>
    </ul>
    ${names.length ? html`<p>${t('preview.sample')}</p>
      <ul class="delete-sample" aria-label=${t('preview.sample.list')}>
        ${names.map((n) => html`<li class="path">${n}</li>`)}
      </ul>
      ${more > 0 ? html`<p class="hint">${t(more === 1 ? 'preview.more.one' : 'preview.more.many', { count: formatNumber(more) })}</p>` : null}` : null}
  </div>`;
}

// A card's Preview: asks the back end once and shows the answer.
export function PreviewDialog({ task, onClose }) {
  const [preview, setPreview] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    fetchPreview(task.task_id).then(setPreview).catch((err) => setError(err.message));
  }, []);
  return html`<${Dialog} id="preview-dialog" title=${t('preview.title', { name: task.task_name })} onClose=${onClose}>
    <p class="hint">${t('preview.what')}</p>
    ${error ? html`<p class="field-error" role="alert">${t('preview.failed', { error })}</p>` : null}
    ${preview ? html`<${PreviewSummary} preview=${preview} upload=${task.backup_mode !== 'CloudtoNAS'} />`
      : (!error ? html`<p role="status">${t('preview.comparing')}</p>` : null)}
    <div class="dialog-buttons"><button type="button" onClick=${onClose} autofocus>${t('common.close')}</button></div>
  <//>`;
}
