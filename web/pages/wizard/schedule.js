import { html, FieldError } from '../../ui.js';
import { formatTime } from '../../clock.js';
import { WEEKDAYS } from '../../schedule.js';
import { Field, Check } from './fields.js';
import { t } from '../../i18n.js';

// The fourth section: when the task runs, with the next runs the back end tells, and the alert when no backup succeeds for too long.
// w holds the form and the helpers of the wizard page.
export function ScheduleSection({ w }) {
  const { f, set, err, runs } = w;
  return html`<fieldset>
    <legend>${t('wizard.schedule.legend')}</legend>
    <${Check} id="f-schedule_on" label=${t('wizard.schedule.on')} checked=${f.schedule_on} onChange=${(v) => set('schedule_on', v)} />
    ${f.schedule_on ? html`
      <${Field} id="f-frequency" label=${t('wizard.schedule.frequency')} error=${err('f-frequency')}>
        <select id="f-frequency" value=${f.frequency} onChange=${(e) => set('frequency', e.target.value)}>
          <option value="Once">${t('wizard.schedule.Once')}</option><option value="Daily">${t('wizard.schedule.Daily')}</option>
          <option value="Weekly">${t('wizard.schedule.Weekly')}</option><option value="Monthly">${t('wizard.schedule.Monthly')}</option>
        </select><//>
      ${f.frequency === 'Once' ? html`<${Field} id="f-date" label=${t('wizard.schedule.date')} error=${err('f-date')}>
        <input id="f-date" type="date" value=${f.date} aria-describedby="f-date-error" onInput=${(e) => set('date', e.target.value)} /><//>` : null}
      ${f.frequency === 'Weekly' ? html`<div class="field" role="group" aria-labelledby="f-week-label" id="f-week" tabindex="-1">
        <span class="label" id="f-week-label">${t('wizard.schedule.weekdays')}</span>
        <div class="weekdays">${WEEKDAYS.map((d) => html`<span class="check"><input type="checkbox" id=${`f-wd-${d}`}
          checked=${f.week.includes(d)} onChange=${(e) => set('week', e.target.checked ? WEEKDAYS.filter((w) => w === d || f.week.includes(w)) : f.week.filter((w) => w !== d))} />
          <label for=${`f-wd-${d}`}>${t(`weekday.${d}`)}</label></span>`)}</div>
        <${FieldError} id="f-week-error" text=${err('f-week')} /></div>` : null}
      ${f.frequency === 'Monthly' ? html`<${Field} id="f-days" label=${t('wizard.schedule.days')} error=${err('f-days')}>
        <input id="f-days" value=${f.days} placeholder="1, 15" aria-describedby="f-days-error" onInput=${(e) => set('days', e.target.value)} /><//>` : null}
      ${f.frequency === 'Once' ? html`<${FieldError} id="f-days-error" text=${err('f-days')} />` : null}
      <${Field} id="f-time" label=${t('wizard.schedule.time')} error=${err('f-time')}>
        <input id="f-time" type="time" value=${f.time} aria-describedby="f-time-error" onInput=${(e) => set('time', e.target.value)} /><//>
      ${f.frequency === 'Daily' ? html`<${Check} id="f-repeat_on" label=${t('wizard.schedule.repeatOn')} checked=${f.repeat_on}
        onChange=${(v) => set('repeat_on', v)} />` : null}
      ${f.frequency === 'Daily' && f.repeat_on ? html`<${Field} id="f-repeat" label=${t('wizard.schedule.repeat')} error=${err('f-repeat')}>
        <select id="f-repeat" value=${f.repeat} aria-describedby="f-repeat-error" onChange=${(e) => set('repeat', e.target.value)}>
          ${Array.from({ length: 12 }, (_, i) => String(i + 1)).map((n) => html`<option value=${n}>${n === '1' ? t('wizard.schedule.everyHour') : t('wizard.schedule.everyHours', { n })}</option>`)}
        </select><//>` : null}
      <div class="preview" aria-live="polite">
        <p class="label">${t('wizard.schedule.next')}</p>
        ${runs === null ? html`<p class="hint">${t('wizard.schedule.working')}</p>`
          : runs.list.length ? html`<ol id="f-next-runs">${runs.list.map((r) => html`<li data-time=${r.time}>${formatTime(r.time)}</li>`)}</ol>`
            : html`<p class="hint">${runs.error || t('wizard.schedule.noRun')}</p>`}
      </div>` : html`<p class="hint">${t(f.wait_on ? 'wizard.schedule.byHandOrWait' : 'wizard.schedule.byHand')}</p>`}
    <${Check} id="f-alert_on" label=${t('wizard.schedule.alertOn')} checked=${f.alert_on}
      hint=${t('wizard.schedule.alertHint')} onChange=${(v) => set('alert_on', v)} />
    ${f.alert_on ? html`<${Field} id="f-alert_hours" label=${t('wizard.schedule.alertHours')} error=${err('f-alert_hours')}>
      <input id="f-alert_hours" type="number" min="1" max="87600" value=${f.alert_hours} aria-describedby="f-alert_hours-error" onInput=${(e) => set('alert_hours', e.target.value)} /><//>` : null}
  </fieldset>`;
}
