import { html, FieldError } from '../../ui.js';
import { Field, Check } from './fields.js';
import { t } from '../../i18n.js';

// The third section: how many files go at once, the bandwidth, the file filters, the retries, the kept versions, the time limit and the check after a run.
// w holds the form and the helpers of the wizard page.
export function OptionsSection({ w }) {
  const { f, set, err, upload } = w;
  return html`<fieldset>
    <legend>${t('wizard.options.legend')}</legend>
    <div class="grid2">
      <${Field} id="f-transfers" label=${t('wizard.options.transfers')} error=${err('f-transfers')}>
        <input id="f-transfers" type="number" min="1" value=${f.transfers} aria-describedby="f-transfers-error" onInput=${(e) => set('transfers', e.target.value)} />
      <//>
      <div>
        <${Check} id="f-bandwidth_on" label=${t('wizard.options.bandwidthOn')} checked=${f.bandwidth_on} onChange=${(v) => set('bandwidth_on', v)} />
        ${f.bandwidth_on ? html`<${Field} id="f-bandwidth" label=${t('wizard.options.bandwidth')} error=${err('f-bandwidth')}>
          <input id="f-bandwidth" type="number" min="1" value=${f.bandwidth} aria-describedby="f-bandwidth-error" onInput=${(e) => set('bandwidth', e.target.value)} />
        <//>` : html`<${FieldError} id="f-bandwidth-error" text=${err('f-bandwidth')} />`}
      </div>
    </div>
    <${Check} id="f-include_on" label=${t('wizard.options.includeOn')} checked=${f.include_on} onChange=${(v) => set('include_on', v)} />
    ${f.include_on ? html`<div class="field"><label for="f-include">${t('wizard.options.include')}</label>
      <input id="f-include" value=${f.include} placeholder=".jpg, .png" aria-describedby="f-filters-error" onInput=${(e) => set('include', e.target.value)} /></div>` : null}
    <${Check} id="f-exclude_on" label=${t('wizard.options.excludeOn')} checked=${f.exclude_on} onChange=${(v) => set('exclude_on', v)} />
    ${f.exclude_on ? html`<div class="field"><label for="f-exclude">${t('wizard.options.exclude')}</label>
      <input id="f-exclude" value=${f.exclude} placeholder=".tmp, .part" aria-describedby="f-filters-error" onInput=${(e) => set('exclude', e.target.value)} /></div>` : null}
    <div id="f-filters" tabindex="-1"><${FieldError} id="f-filters-error" text=${err('f-filters')} /></div>
    <div class="grid2">
      <div>
        <${Check} id="f-max_on" label=${t('wizard.options.maxOn')} checked=${f.max_on} onChange=${(v) => set('max_on', v)} />
        ${f.max_on ? html`<div class="field inline"><label for="f-max_size">${t('wizard.options.max')}</label>
          <input id="f-max_size" type="number" min="0" value=${f.max_value} aria-describedby="f-max_size-error" onInput=${(e) => set('max_value', e.target.value)} />
          <select aria-label=${t('wizard.options.maxUnit')} value=${f.max_unit} onChange=${(e) => set('max_unit', e.target.value)}>
            <option>KB</option><option>MB</option><option>GB</option></select></div>` : null}
        <${FieldError} id="f-max_size-error" text=${err('f-max_size')} />
      </div>
      <div>
        <${Check} id="f-min_on" label=${t('wizard.options.minOn')} checked=${f.min_on} onChange=${(v) => set('min_on', v)} />
        ${f.min_on ? html`<div class="field inline"><label for="f-min_size">${t('wizard.options.min')}</label>
          <input id="f-min_size" type="number" min="0" value=${f.min_value} aria-describedby="f-min_size-error" onInput=${(e) => set('min_value', e.target.value)} />
          <select aria-label=${t('wizard.options.minUnit')} value=${f.min_unit} onChange=${(e) => set('min_unit', e.target.value)}>
            <option>KB</option><option>MB</option><option>GB</option></select></div>` : null}
        <${FieldError} id="f-min_size-error" text=${err('f-min_size')} />
      </div>
    </div>
    <${Check} id="f-retry_on" label=${t('wizard.options.retryOn')} checked=${f.retry_on} onChange=${(v) => set('retry_on', v)} />
    ${f.retry_on ? html`<div class="grid3">
      <${Field} id="f-timeout" label=${t('wizard.options.timeout')} error=${err('f-timeout')}>
        <input id="f-timeout" type="number" min="1" value=${f.timeout} aria-describedby="f-timeout-error" onInput=${(e) => set('timeout', e.target.value)} /><//>
      <${Field} id="f-interval" label=${t('wizard.options.interval')} error=${err('f-interval')}>
        <input id="f-interval" type="number" min="0" value=${f.interval} aria-describedby="f-interval-error" onInput=${(e) => set('interval', e.target.value)} /><//>
      <div>
        <${Check} id="f-retry_always" label=${t('wizard.options.retryAlways')} checked=${f.retry_always} onChange=${(v) => set('retry_always', v)} />
        ${!f.retry_always ? html`<${Field} id="f-retries" label=${t('wizard.options.retries')} error=${err('f-retries')}>
          <input id="f-retries" type="number" min="1" value=${f.retries} aria-describedby="f-retries-error" onInput=${(e) => set('retries', e.target.value)} /><//>` : null}
      </div>
    </div>` : null}
    <${Check} id="f-versions_on" label=${t('wizard.options.versionsOn')} checked=${f.versions_on}
      hint=${upload ? t('wizard.options.versionsHintUp')
        : t('wizard.options.versionsHintDown')}
      onChange=${(v) => set('versions_on', v)} />
    ${f.versions_on ? html`<${Field} id="f-version_days" label=${t('wizard.options.versionDays')} error=${err('f-version_days')}>
      <input id="f-version_days" type="number" min="1" max="36500" value=${f.version_days} aria-describedby="f-version_days-error" onInput=${(e) => set('version_days', e.target.value)} /><//>` : html`<${FieldError} id="f-version_days-error" text=${err('f-version_days')} />`}
    <${Check} id="f-time_limit_on" label=${t('wizard.options.timeLimitOn')} checked=${f.time_limit_on} onChange=${(v) => set('time_limit_on', v)} />
    ${f.time_limit_on ? html`<${Field} id="f-time_limit" label=${t('wizard.options.timeLimit')} error=${err('f-time_limit')}>
      <input id="f-time_limit" type="number" min="1" value=${f.time_limit} aria-describedby="f-time_limit-error" onInput=${(e) => set('time_limit', e.target.value)} /><//>` : null}
    ${f.direction === 'NAStoCloud' ? html`<${Check} id="f-verify_on" label=${t('wizard.options.verifyOn')} checked=${f.verify_on}
      hint=${t('wizard.options.verifyHint')}
      onChange=${(v) => set('verify_on', v)} />` : null}
  </fieldset>`;
}
