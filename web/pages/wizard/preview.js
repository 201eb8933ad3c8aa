import { html } from '../../ui.js';
import { PreviewSummary } from '../preview.js';
import { t } from '../../i18n.js';

// The sixth section: what a run would copy, replace and delete.
// w holds the form and the helpers of the wizard page.
export function PreviewSection({ w }) {
  const { editing, upload, preview, runPreview, busy, previewAfter, submit } = w;
  return html`<fieldset>
    <legend>${t('wizard.preview.legend')}</legend>
    ${editing ? html`<p class="hint">${t('wizard.preview.editHint')}</p>
      <button type="button" class="secondary" disabled=${preview.busy} onClick=${runPreview}>${t('wizard.preview.button')}</button>
      <div aria-live="polite">
        ${preview.busy ? html`<p role="status">${t('wizard.preview.busy')}</p>` : null}
        ${preview.error ? html`<p class="field-error" role="alert">${t('wizard.preview.failed', { error: preview.error })}</p>` : null}
        ${preview.data ? html`<${PreviewSummary} preview=${preview.data} upload=${upload} />` : null}
      </div>`
      : html`<p class="hint" id="f-create-preview-hint">${t('wizard.preview.createHint')}</p>
        <button type="button" class="secondary" disabled=${busy} aria-describedby="f-create-preview-hint"
          onClick=${(e) => { previewAfter.current = true; submit(e); }}>${t('wizard.preview.create')}</button>`}
  </fieldset>`;
}
