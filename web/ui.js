// Shared pieces of the pages: the template tag, formatting, dialogs.
import { h } from './lib/preact.mjs';
import { useEffect, useRef } from './lib/hooks.mjs';
import htm from './lib/htm.mjs';
import { findService } from './services.js';
import { t, language, formatNumber } from './i18n.js';

export const html = htm.bind(h);

export { SERVICES } from './services.js';

export { t };

// A service's name in the language in use (the catalogue's service.TYPE).
export function serviceLabel(type) {
  const s = findService(type);
  return s ? t(`service.${s.type}`) : (type || t('service.unknown'));
}

// The task states the interface names (the catalogue's status.STATE).
export const STATUS_STATES = ['Stand_by', 'Executing', 'Finish', 'Error', 'Abort'];

export function statusText(s) { return STATUS_STATES.includes(s) ? t(`status.${s}`) : (s || t('status.unknown')); }

// Epoch seconds in the one date format of the pages, in the appliance's
// zone and written the language's way (clock.js); 0 or absent is "never".
export { formatTime } from './clock.js';

// A size given in kilobytes (1024 bytes), in the largest fitting unit.
export function formatKiB(kib) {
  if (!(kib >= 0)) return '–';
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = kib, i = 0;
  while (v >= 1024 && i < units.length - 1) { v /= 1024; i++; }
  const digits = v < 10 && i > 0 ? 1 : 0;
  return `${formatNumber(v, { minimumFractionDigits: digits, maximumFractionDigits: digits })} ${units[i]}`;
}

// A number of bytes in the largest fitting binary unit.
export function formatBytes(bytes) {
  if (!(bytes >= 0)) return '–';
  if (bytes < 1024) return `${formatNumber(bytes)} B`;
  return formatKiB(bytes / 1024);
}

export function formatDuration(seconds) {
  if (!(seconds >= 0)) return '–';
  const s = Math.round(seconds);
  const hh = Math.floor(s / 3600), mm = Math.floor((s % 3600) / 60), ss = s % 60;
  if (hh > 0) return t('duration.hours', { h: hh, m: mm });
  if (mm > 0) return t('duration.minutes', { m: mm, s: ss });
  return t('duration.seconds', { s: ss });
}

// A stored list such as ["/Documents","/Photos"], given as JSON text.
export function parseList(text) {
  if (Array.isArray(text)) return text;
  if (typeof text !== 'string' || text === '') return [];
  try {
    const v = JSON.parse(text);
    return Array.isArray(v) ? v.map(String) : [String(v)];
  } catch (_) { return [text]; }
}

// A modal dialog (the platform's <dialog>): focus is kept inside, Escape
// closes it, and closing gives focus back to the control that opened it (or
// to the page's main area when that control is gone), since a removed
// dialog leaves focus on the page body.
export function Dialog({ title, onClose, children, id }) {
  const ref = useRef(null);
  const opener = useRef(null);
  if (opener.current === null) opener.current = document.activeElement || document.body;
  useEffect(() => {
    const d = ref.current;
    if (d && !d.open) d.showModal();
    const cancel = (e) => { e.preventDefault(); onClose(); };
    d.addEventListener('cancel', cancel);
    return () => {
      d.removeEventListener('cancel', cancel);
      const back = opener.current;
      // After the dialog is gone from the page.
      setTimeout(() => {
        if (back && back !== document.body && back.isConnected) back.focus();
        else { const main = document.getElementById('main'); if (main) main.focus(); }
      }, 0);
    };
  }, []);
  const titleId = (id || 'dlg') + '-title';
  return html`<dialog ref=${ref} aria-labelledby=${titleId} id=${id}>
    <h2 id=${titleId}>${title}</h2>
    ${children}
  </dialog>`;
}

// The error sentence shown next to a field; its id is used by
// aria-describedby of the field.
// While it holds a sentence, the fields it describes carry
// aria-invalid="true", so that a screen reader names them as invalid.
export function FieldError({ id, text }) {
  useEffect(() => {
    for (const field of document.querySelectorAll(`[aria-describedby~="${CSS.escape(id)}"]`)) {
      if (text) field.setAttribute('aria-invalid', 'true');
      else field.removeAttribute('aria-invalid');
    }
  });
  return html`<p class="field-error" id=${id} role=${text ? 'alert' : undefined}>${text || ''}</p>`;
}

// A toolbar (role toolbar): one Tab stop, the arrow keys (and Home, End)
// move among its buttons and links, and Tab comes back to the one used last
// (a roving tabindex, kept on the elements themselves as they come and go).
export function Toolbar({ label, className, children }) {
  const ref = useRef(null);
  const active = useRef(0);
  const items = () => (ref.current
    ? Array.from(ref.current.querySelectorAll('button:not([disabled]), a[href]')) : []);
  const mark = (list) => list.forEach((el, i) => { el.tabIndex = i === active.current ? 0 : -1; });
  useEffect(() => {
    const list = items();
    if (active.current >= list.length) active.current = 0;
    mark(list);
  });
  const onFocusIn = (e) => {
    const list = items();
    const i = list.indexOf(e.target);
    if (i >= 0 && i !== active.current) { active.current = i; mark(list); }
  };
  const onKeyDown = (e) => {
    const list = items();
    if (list.length === 0) return;
    const at = Math.max(0, list.indexOf(document.activeElement));
    const moves = {
      ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0, End: list.length - 1,
    };
    if (!(e.key in moves)) return;
    e.preventDefault();
    active.current = (moves[e.key] + list.length) % list.length;
    mark(list);
    list[active.current].focus();
  };
  return html`<div class=${className} role="toolbar" aria-label=${label} ref=${ref}
    onKeyDown=${onKeyDown} onFocusIn=${onFocusIn}>${children}</div>`;
}

export function navigate(route) { location.hash = '#' + route; }
