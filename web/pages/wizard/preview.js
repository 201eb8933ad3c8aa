import { html } from '../../ui.js';
import { PreviewSummary } from '../preview.js';

// The sixth section: what a run would copy, replace and delete.
// w holds the form and the helpers of the wizard page.
export function PreviewSection({ w }) {
  const { editing, upload, preview, runPreview, busy, previewAfter, submit } = w;
  return html`<fieldset>
    <legend>6. Preview</legend>
    ${editing ? html`<p class="hint">What a run of the saved settings would copy, replace and delete now. Nothing is changed.</p>
      <button type="button" class="secondary" disabled=${preview.busy} onClick=${runPreview}>Preview</button>
      <div aria-live="polite">
        ${preview.busy ? html`<p role="status">Comparing the source and the destination…</p>` : null}
        ${preview.error ? html`<p class="field-error" role="alert">The preview failed: ${preview.error}</p>` : null}
        ${preview.data ? html`<${PreviewSummary} preview=${preview.data} upload=${upload} />` : null}
      </div>`
      : html`<p class="hint" id="f-create-preview-hint">Makes the task without running it, then shows what its first run would copy, replace and delete.</p>
        <button type="button" class="secondary" disabled=${busy} aria-describedby="f-create-preview-hint"
          onClick=${(e) => { previewAfter.current = true; submit(e); }}>Create and preview</button>`}
  </fieldset>`;
}
