// The switch of the interface's language, in the header and on the login
// page: the browser's language until one is chosen here (then remembered).
import { html, t } from '../ui.js';
import { LANGUAGES, language, setLanguage } from '../i18n.js';

export function LanguageSwitch() {
  return html`<select class="language" aria-label=${t('app.language')} value=${language()}
    onChange=${(e) => setLanguage(e.target.value)}>
    ${LANGUAGES.map(([tag, name]) => html`<option value=${tag} lang=${tag}>${name}</option>`)}
  </select>`;
}
