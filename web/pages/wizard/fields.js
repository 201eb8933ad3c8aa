import { html, FieldError } from '../../ui.js';
import { OTHER_ENDPOINT } from '../../services.js';
import { t } from '../../i18n.js';

// The endpoint of a service that offers a list: a select of the listed
// addresses and "other", which opens a field for an address typed by hand.
export function EndpointChoice({ x, f, setF, err, disabled }) {
  const listed = !f.other_endpoint && x.options.some(([v]) => v === f[x.name] && v !== OTHER_ENDPOINT);
  const choose = (v) => setF((old) => (v === OTHER_ENDPOINT
    ? { ...old, other_endpoint: true, [x.name]: '' } : { ...old, other_endpoint: false, [x.name]: v }));
  const select = (id) => html`<select id=${id} value=${listed ? f[x.name] : OTHER_ENDPOINT} disabled=${disabled}
      aria-describedby=${`f-${x.name}-error`} onChange=${(e) => choose(e.target.value)}>
    ${x.options.map(([v, l]) => html`<option value=${v}>${l}</option>`)}</select>`;
  if (listed) {
    return html`<${Field} id=${`f-${x.name}`} label=${x.label} error=${err(`f-${x.name}`)}>${select(`f-${x.name}`)}<//>`;
  }
  return html`<${Field} id=${`f-${x.name}-choice`} label=${x.label}>${select(`f-${x.name}-choice`)}<//>
    <${Field} id=${`f-${x.name}`} label=${t('wizard.account.endpoint')} error=${err(`f-${x.name}`)}>
      <input id=${`f-${x.name}`} value=${f[x.name]} placeholder=${x.placeholder || ''} disabled=${disabled}
        aria-describedby=${`f-${x.name}-error`} onInput=${(e) => setF((old) => ({ ...old, [x.name]: e.target.value }))} />
    <//>`;
}

export function Field({ id, label, error, hint, children }) {
  return html`<div class="field">
    <label for=${id}>${label}</label>
    ${children}
    ${hint ? html`<p class="hint" id=${`${id}-hint`}>${hint}</p>` : null}
    <${FieldError} id=${`${id}-error`} text=${error} />
  </div>`;
}

export function Check({ id, label, checked, onChange, disabled, hint }) {
  return html`<div class="check">
    <input type="checkbox" id=${id} checked=${checked} disabled=${disabled}
      aria-describedby=${hint ? `${id}-hint` : undefined} onChange=${(e) => onChange(e.target.checked)} />
    <label for=${id}>${label}</label>
    ${hint ? html`<p class="hint" id=${`${id}-hint`}>${hint}</p>` : null}
  </div>`;
}
