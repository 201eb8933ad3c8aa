// The interface's languages: one message catalogue per language
// (i18n/LANG.json, the same keys in each), the choice of language, and
// dates and numbers written the language's way.  The language follows the
// browser until the owner picks one in the header; that choice is kept in
// this browser's localStorage.
import en from './i18n/en.json' with { type: 'json' };
import zh from './i18n/zh-CN.json' with { type: 'json' };

// The languages offered, each named in its own words.
export const LANGUAGES = [['en', 'English'], ['zh-CN', '简体中文']];
const CATALOGUES = { en, 'zh-CN': zh };
const STORE_KEY = 'skyferry.language';

// The language for a stored choice and the browser's list of languages
// (navigator.languages): a valid stored choice wins, then the first browser
// language we have (any Chinese but Traditional is zh-CN), then English.
export function pickLanguage(stored, browser) {
  if (stored && CATALOGUES[stored]) return stored;
  for (const tag of browser || []) {
    const lower = String(tag).toLowerCase();
    if (lower === 'en' || lower.startsWith('en-')) return 'en';
    if (lower === 'zh' || lower.startsWith('zh-cn') || lower.startsWith('zh-sg') || lower.startsWith('zh-hans')) return 'zh-CN';
  }
  return 'en';
}

function stored() {
  try { return window.localStorage.getItem(STORE_KEY); } catch (_) { return null; }
}

let current = pickLanguage(stored(), typeof navigator !== 'undefined' ? navigator.languages : []);
if (typeof document !== 'undefined') document.documentElement.lang = current;

// The language in use (a BCP 47 tag, also given to Intl).
export function language() { return current; }

// Keeps the owner's choice and shows the page again in that language.
export function setLanguage(lang) {
  if (!CATALOGUES[lang] || lang === current) return;
  try { window.localStorage.setItem(STORE_KEY, lang); } catch (_) { /* kept for this page only */ }
  current = lang;
  window.location.reload();
}

// The text of key in the language in use, with {name} replaced by
// params.name.  A key that no catalogue holds shows as itself, which the
// tests look for.
export function t(key, params) {
  const text = CATALOGUES[current][key] ?? key;
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (m, name) => (params[name] !== undefined ? String(params[name]) : m));
}

// A number the language's way (digits, separators).
export function formatNumber(value, options) {
  return new Intl.NumberFormat(current, options).format(value);
}
