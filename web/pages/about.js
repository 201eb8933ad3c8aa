// The About page: versions and the share root.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html } from '../ui.js';
import { call, WEB_URL } from '../api.js';

export function AboutPage() {
  const [about, setAbout] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    call(WEB_URL, 'about').then(setAbout).catch((err) => { if (!err.network) setError(err.message); });
  }, []);
  return html`<section>
    <h1>About skyFerry</h1>
    <p>skyFerry backs up the appliance's shared folders to cloud storage and restores them.</p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${about ? html`<dl class="facts">
      <dt>Version</dt><dd data-testid="version">${about.version}</dd>
      <dt>rclone version</dt><dd data-testid="rclone-version">${about.rclone_version}</dd>
      <dt>Share root</dt><dd data-testid="share-root">${about.share_root}</dd>
    </dl>` : (!error ? html`<p class="loading">Loading…</p>` : null)}
  </section>`;
}
