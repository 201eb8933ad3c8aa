import { html } from '../../ui.js';
import { LocalPicker, CloudPicker } from '../pickers.js';
import { EncryptionFields } from '../crypt.js';
import { Field, Check } from './fields.js';
import { t } from '../../i18n.js';

// The second section: what is copied where, and whether one folder is kept in sync.
// w holds the form and the helpers of the wizard page.
export function FoldersSection({ w }) {
  const { f, set, err, editing, upload, localLabel, cloudLabel, localChange, listFn, createBucketFn } = w;
  return html`<fieldset>
    <legend>${t('wizard.folders.legend')}</legend>
    <${Check} id="f-folder_sync" label=${t('wizard.folders.syncOn')} checked=${f.folder_sync} disabled=${editing}
      onChange=${(v) => { set('folder_sync', v); if (v) set('local', f.local.slice(0, 1)); }}
      hint=${upload
        ? t('wizard.folders.syncHintUp')
        : t('wizard.folders.syncHintDown')} />
    ${f.folder_sync ? html`<${Check} id="f-guard_on" label=${t('wizard.folders.guardOn', { percent: f.guard || '…' })}
      checked=${f.guard_on} onChange=${(v) => set('guard_on', v)}
      hint=${t('wizard.folders.guardHint')} />
      ${f.guard_on ? html`<${Field} id="f-guard" label=${t('wizard.folders.guard')} error=${err('f-guard')}>
        <input id="f-guard" type="number" min="1" max="100" value=${f.guard} aria-describedby="f-guard-error"
          onInput=${(e) => set('guard', e.target.value)} /><//>` : null}` : null}
    ${upload ? html`
      <${LocalPicker} id="f-source" label=${localLabel} multiple=${!f.folder_sync} files=${!f.folder_sync}
        value=${f.local} onChange=${localChange} error=${err('f-source')}
        hint=${f.folder_sync ? 'One shared folder.' : 'Several folders, or several files.'} />
      <${CloudPicker} id="f-destination" label=${cloudLabel} value=${f.cloud} onChange=${(v) => set('cloud', v)}
        error=${err('f-destination')} listFn=${listFn} createBucketFn=${createBucketFn} />`
    : html`
      <${CloudPicker} id="f-source" label=${cloudLabel} value=${f.cloud} onChange=${(v) => set('cloud', v)}
        error=${err('f-source')} listFn=${listFn} createBucketFn=${createBucketFn} />
      <${LocalPicker} id="f-destination" label=${localLabel} multiple=${false} files=${false}
        value=${f.local} onChange=${(v) => set('local', v)} error=${err('f-destination')} />`}
    ${upload ? html`<${EncryptionFields} f=${f} set=${set} err=${err} editing=${editing} Check=${Check} Field=${Field} />` : null}
  </fieldset>`;
}
