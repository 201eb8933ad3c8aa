// The About page: versions and the share root.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, t } from '../ui.js';
import { call, WEB_URL } from '../api.js';

export function AboutPage() {
  const [about, setAbout] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    call(WEB_URL, 'about').then(setAbout).catch((err) => { if (!err.network) setError(err.message); });
  }, []);
  return html`<section>
    <h1>${t('about.title')}</h1>
    <p>${t('about.what')}</p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${about ? html`<dl class="facts">
      <dt>${t('about.version')}</dt><dd data-testid="version">${about.version}</dd>
      <dt>${t('about.rclone')}</dt><dd data-testid="rclone-version">${about.rclone_version}</dd>
      <dt>${t('about.shareRoot')}</dt><dd data-testid="share-root">${about.share_root}</dd>
    </dl>` : (!error ? html`<p class="loading">${t('app.loading')}</p>` : null)}
  </section>`;
}
