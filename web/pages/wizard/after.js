import { html, FieldError } from '../../ui.js';
import { Field, Check } from './fields.js';

// The fifth section: the task this one starts after.
// w holds the form and the helpers of the wizard page.
export function AfterSection({ w }) {
  const { f, set, err, others } = w;
  return html`<fieldset>
    <legend>5. Run after another task</legend>
    <${Check} id="f-wait_on" label="Start this task each time another task finishes" checked=${f.wait_on}
      onChange=${(v) => { set('wait_on', v); if (v && !f.wait_id && others[0]) set('wait_id', others[0].task_id); }} />
    ${f.wait_on ? html`<${Field} id="f-wait" label="Task to wait for" error=${err('f-wait')}>
      <select id="f-wait" value=${f.wait_id} aria-describedby="f-wait-error" onChange=${(e) => set('wait_id', e.target.value)}>
        ${others.length === 0 ? html`<option value="">No other task exists</option>` : null}
        ${others.map((t) => html`<option value=${t.task_id}>${t.task_name}</option>`)}
      </select><//>` : html`<${FieldError} id="f-wait-error" text=${err('f-wait')} />`}
  </fieldset>`;
}
