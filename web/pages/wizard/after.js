import { html, FieldError } from '../../ui.js';
import { Field, Check } from './fields.js';
import { t } from '../../i18n.js';

// The fifth section: the task this one starts after.
// w holds the form and the helpers of the wizard page.
export function AfterSection({ w }) {
  const { f, set, err, others } = w;
  return html`<fieldset>
    <legend>${t('wizard.after.legend')}</legend>
    <${Check} id="f-wait_on" label=${t('wizard.after.waitOn')} checked=${f.wait_on}
      onChange=${(v) => { set('wait_on', v); if (v && !f.wait_id && others[0]) set('wait_id', others[0].task_id); }} />
    ${f.wait_on ? html`<${Field} id="f-wait" label=${t('wizard.after.wait')} error=${err('f-wait')}>
      <select id="f-wait" value=${f.wait_id} aria-describedby="f-wait-error" onChange=${(e) => set('wait_id', e.target.value)}>
        ${others.length === 0 ? html`<option value="">${t('wizard.after.noOther')}</option>` : null}
        ${others.map((task) => html`<option value=${task.task_id}>${task.task_name}</option>`)}
      </select><//>` : html`<${FieldError} id="f-wait-error" text=${err('f-wait')} />`}
  </fieldset>`;
}
