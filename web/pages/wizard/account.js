import { html, FieldError } from '../../ui.js';
import { SERVICES } from '../../services.js';
import { Field, Check, EndpointChoice } from './fields.js';
import { t } from '../../i18n.js';

// The first section: the task's name, service, direction and the account it uses, with its connection test.
// w holds the form and the helpers of the wizard page.
export function AccountSection({ w }) {
  const { f, set, setF, err, editing, upload, svc, nameState, testState, setTestState, encryptedBackups, accountTasks, reuse, testConnection, serviceName } = w;
  return html`<fieldset>
    <legend>${t('wizard.account.legend')}</legend>
    <${Field} id="f-task_name" label=${t('wizard.account.taskName')} error=${err('f-task_name')}>
      <input id="f-task_name" value=${f.task_name} aria-describedby="f-task_name-error f-task_name-state"
        onInput=${(e) => set('task_name', e.target.value)} />
      <p class=${`hint ${nameState === 'taken' ? 'warning-text' : ''}`} id="f-task_name-state" aria-live="polite">
        ${nameState === 'free' ? t('wizard.account.nameFree') : nameState === 'taken' ? t('wizard.account.nameTaken') : ''}</p>
    <//>
    <${Field} id="f-service" label=${t('wizard.account.service')} error=${err('f-service')}
      hint=${editing ? t('wizard.account.serviceFixed') : null}>
      <select id="f-service" value=${f.service} disabled=${editing} onChange=${(e) => { setF((old) => ({ ...old, service: e.target.value, account_from: '', other_endpoint: false })); setTestState({ text: '' }); }}>
        ${SERVICES.map((s) => html`<option value=${s.type}>${s.label}</option>`)}
      </select>
    <//>
    <div class="field" role="radiogroup" aria-labelledby="f-direction-label" id="f-direction">
      <span class="label" id="f-direction-label">${t('wizard.account.direction')}</span>
      <div class="check"><input type="radio" name="direction" id="f-dir-up" checked=${upload} disabled=${editing}
        onChange=${() => set('direction', 'NAStoCloud')} /><label for="f-dir-up">${t('wizard.account.up')}</label></div>
      <div class="check"><input type="radio" name="direction" id="f-dir-down" checked=${!upload} disabled=${editing}
        onChange=${() => setF((old) => ({ ...old, direction: 'CloudtoNAS', folder_sync: false }))} /><label for="f-dir-down">${t('wizard.account.down')}</label></div>
      <${FieldError} id="f-direction-error" text=${err('f-direction')} />
    </div>
    ${!editing && !upload && encryptedBackups.length ? html`<${Field} id="f-restore_of" label=${t('wizard.account.restoreOf')} error=${err('f-restore_of')}
        hint=${t('wizard.account.restoreOfHint')}>
      <select id="f-restore_of" value=${f.restore_of} aria-describedby="f-restore_of-error f-restore_of-hint"
        onChange=${(e) => { const v = e.target.value; setF((old) => ({ ...old, restore_of: v, account_from: v })); setTestState({ text: '' }); }}>
        <option value="">${t('wizard.account.restoreOfNone')}</option>
        ${encryptedBackups.map((task) => html`<option value=${task.task_id}>${t('wizard.account.encryptedTask', { name: task.task_name })}</option>`)}
      </select>
    <//>` : null}
    ${!editing && accountTasks.length ? html`<${Field} id="f-account_from" label=${t('wizard.account.accountFrom')} error=${err('f-account_from')}
        hint=${t('wizard.account.accountFromHint')}>
      <select id="f-account_from" value=${reuse ? f.account_from : ''} aria-describedby="f-account_from-hint"
        onChange=${(e) => { set('account_from', e.target.value); setTestState({ text: '' }); }}>
        <option value="">${t('wizard.account.typeKeys')}</option>
        ${accountTasks.map((task) => html`<option value=${task.task_id}>${t('wizard.account.useAccountOf', { name: task.task_name })}</option>`)}
      </select>
    <//>` : null}
    ${svc.fields.filter((x) => (!x.upload || upload) && !(reuse && x.address)).map((x) => x.kind === 'endpoint-choice'
      ? html`<${EndpointChoice} x=${x} f=${f} setF=${setF} err=${err} disabled=${editing && !x.editable} />`
      : html`<${Field} id=${`f-${x.name}`} label=${x.label}
        error=${err(`f-${x.name}`)} hint=${editing && !x.editable ? t('wizard.account.fixed') : null}>
      ${x.kind === 'select'
        ? html`<select id=${`f-${x.name}`} value=${f[x.name]} disabled=${editing && !x.editable} aria-describedby=${`f-${x.name}-error`}
            onChange=${(e) => set(x.name, e.target.value)}>${x.options.map(([v, l]) => html`<option value=${v}>${l}</option>`)}</select>`
        : html`<input id=${`f-${x.name}`} type=${x.kind === 'number' ? 'number' : 'text'} min="1" value=${f[x.name]} placeholder=${x.placeholder || ''}
            disabled=${editing && !x.editable} aria-describedby=${`f-${x.name}-error`} onInput=${(e) => set(x.name, e.target.value)} />`}
    <//>`)}
    ${reuse ? null : html`<${Field} id="f-access_key" label=${svc.access} error=${err('f-access_key')}
      hint=${editing ? t('wizard.account.accessStored') : null}>
      <input id="f-access_key" value=${f.access_key} autocomplete="off" spellcheck="false"
        placeholder=${editing ? t('wizard.account.unchanged') : ''} aria-describedby="f-access_key-error"
        onInput=${(e) => set('access_key', e.target.value)} />
    <//>
    <${Field} id="f-secret_key" label=${svc.secret} error=${err('f-secret_key')}
      hint=${editing ? t('wizard.account.secretStored') : null}>
      <input id="f-secret_key" type="password" value=${f.secret_key} autocomplete="new-password"
        placeholder=${editing ? t('wizard.account.unchanged') : ''} aria-describedby="f-secret_key-error"
        onInput=${(e) => set('secret_key', e.target.value)} />
    <//>`}
    <${Check} id="f-encrypted" label=${t('wizard.account.encrypted')} checked=${f.encrypted}
      disabled=${editing} onChange=${(v) => set('encrypted', v)} />
    <div class="field">
      <button type="button" class="secondary" disabled=${testState.busy || svc.noBrowse} onClick=${testConnection}
        aria-describedby="f-test-result">${t('wizard.account.test')}</button>
      <p id="f-test-result" class=${testState.ok ? 'ok-text' : (testState.text ? 'field-error' : 'hint')} role="status">
        ${svc.noBrowse ? t('wizard.account.noBrowse', { service: serviceName }) : testState.text}</p>
    </div>
  </fieldset>`;
}
