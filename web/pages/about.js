// The About page: versions, the share root, the appliance's time zone and
// whether the scheduling agent is being run.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, t } from '../ui.js';
import { call, WEB_URL } from '../api.js';
import { BROWSER_ZONE, formatTime, setApplianceZone, zoneNote } from '../clock.js';

export function AboutPage() {
  const [about, setAbout] = useState(null);
  const [error, setError] = useState('');
  useEffect(() => {
    call(WEB_URL, 'about').then((a) => { setApplianceZone(a.time_zone); setAbout(a); }).catch((err) => { if (!err.network) setError(err.message); });
  }, []);
  return html`<section>
    <h1>${t('about.title')}</h1>
    <p>${t('about.what')}</p>
    ${error ? html`<p class="field-error" role="alert">${error}</p>` : null}
    ${about ? html`<dl class="facts">
      <dt>${t('about.version')}</dt><dd data-testid="version">${about.version}</dd>
      <dt>${t('about.rclone')}</dt><dd data-testid="rclone-version">${about.rclone_version}</dd>
      <dt>${t('about.shareRoot')}</dt><dd data-testid="share-root">${about.share_root}</dd>
      <dt>${t('about.timeZone')}</dt><dd data-testid="time-zone">${about.time_zone}${zoneNote()
        ? t('about.timeZone.other', { zone: BROWSER_ZONE || '?' }) : ''}</dd>
      <dt>${t('about.agent')}</dt><dd data-testid="agent">${about.agent_running
        ? t('about.agent.running', { time: formatTime(about.agent_last_run) })
        : about.agent_last_run > 0
          ? t('about.agent.stopped', { time: formatTime(about.agent_last_run) })
          : t('about.agent.never')}</dd>
    </dl>` : (!error ? html`<p class="loading">${t('app.loading')}</p>` : null)}
  </section>`;
}
