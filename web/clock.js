// Times as the appliance keeps them: every date of the pages is shown in one
// format, in the appliance's time zone, with the zone named when it is not
// the browser's, written the way of the language in use.  The zone comes
// from the back end (about, schedule_preview).
import { language, t } from './i18n.js';

// The browser's own zone, such as "Europe/Berlin".
export const BROWSER_ZONE = (() => {
  try { return Intl.DateTimeFormat().resolvedOptions().timeZone || ''; } catch (_) { return ''; }
})();

let applianceZone = '';

// The browser's own name of the zone (its canonical name: "Etc/UTC" is
// "UTC"), or '' when the browser cannot show times in it.
function canonicalZone(name) {
  if (!name) return '';
  try { return new Intl.DateTimeFormat('en', { timeZone: name }).resolvedOptions().timeZone || ''; } catch (_) { return ''; }
}

// Records the appliance's zone (a name the browser does not know is left
// out: times are then shown in the browser's zone, and named as such).
// True when it changed.
export function setApplianceZone(name) {
  const zone = canonicalZone(name);
  if (zone === applianceZone) return false;
  applianceZone = zone;
  return true;
}

export function getApplianceZone() { return applianceZone; }

// The zone named beside times: the appliance's when it differs from the
// browser's, else none.
export function zoneNote() {
  return applianceZone && applianceZone !== BROWSER_ZONE ? applianceZone : '';
}

const formats = new Map();
function formatter(zone) {
  const key = `${language()} ${zone}`;
  if (!formats.has(key)) {
    formats.set(key, new Intl.DateTimeFormat(language(), {
      weekday: 'short', year: 'numeric', month: 'short', day: 'numeric',
      hour: '2-digit', minute: '2-digit', hourCycle: 'h23', ...(zone ? { timeZone: zone } : {}),
    }));
  }
  return formats.get(key);
}

// Epoch seconds as "Sun, Mar 29, 2026, 03:00" (in the language's order), with
// " (Europe/Berlin)" when the appliance's zone is not the browser's; 0 or
// absent is `never`.
export function formatTime(seconds, never = t('time.never')) {
  if (!seconds || seconds <= 0) return never;
  const text = formatter(applianceZone).format(new Date(seconds * 1000));
  const note = zoneNote();
  return note ? `${text} (${note})` : text;
}
