// Run times of a task schedule, in the browser's local time.
import { t } from './i18n.js';

export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

// schedule: { frequency: 'Once'|'Daily'|'Weekly'|'Monthly', year, month,
// days: [1..31], week: [weekday names], hour, minute }.  Gives up to count
// Date objects after `from`, earliest first; none for an incomplete schedule.
export function nextRuns(schedule, from = new Date(), count = 3) {
  const hour = Number(schedule.hour), minute = Number(schedule.minute);
  if (!Number.isInteger(hour) || !Number.isInteger(minute) || hour < 0 || hour > 23 || minute < 0 || minute > 59) return [];
  const out = [];
  if (schedule.frequency === 'Once') {
    const day = (schedule.days || [])[0];
    const t = new Date(Number(schedule.year), Number(schedule.month) - 1, Number(day), hour, minute);
    if (!isNaN(t) && t.getDate() === Number(day) && t > from) out.push(t);
    return out;
  }
  const d = new Date(from.getFullYear(), from.getMonth(), from.getDate());
  for (let i = 0; i < 800 && out.length < count; i++, d.setDate(d.getDate() + 1)) {
    let match = false;
    if (schedule.frequency === 'Daily') match = true;
    else if (schedule.frequency === 'Weekly') match = (schedule.week || []).includes(WEEKDAYS[(d.getDay() + 6) % 7]);
    else if (schedule.frequency === 'Monthly') match = (schedule.days || []).map(Number).includes(d.getDate());
    if (!match) continue;
    const t = new Date(d.getFullYear(), d.getMonth(), d.getDate(), hour, minute);
    if (t > from) out.push(t);
  }
  return out;
}

// The schedule of a task's detail answer, or null when it has none.
export function scheduleOfDetail(detail) {
  if (!detail || !detail.backup_scheduling_enable) return null;
  const list = (t) => { try { const v = JSON.parse(t); return Array.isArray(v) ? v : []; } catch (_) { return []; } };
  return {
    frequency: detail.schedule_frequency,
    year: detail.schedule_year, month: detail.schedule_month,
    days: list(detail.schedule_day), week: list(detail.schedule_week),
    hour: detail.schedule_hour, minute: detail.schedule_minute,
  };
}

const pad = (n) => String(n).padStart(2, '0');

// One line such as "Weekly on Monday, Friday at 02:30".
// In the language in use; weekday names are the catalogue's weekday.NAME.
export function describeSchedule(s) {
  if (!s) return t('schedule.none');
  const time = `${pad(s.hour)}:${pad(s.minute)}`;
  const days = (list) => list.join(t('schedule.listJoin'));
  switch (s.frequency) {
    case 'Once': return t('schedule.once', { date: `${s.year}-${pad(s.month)}-${pad((s.days || [])[0])}`, time });
    case 'Daily': return t('schedule.daily', { time });
    case 'Weekly': return t('schedule.weekly', {
      days: days((s.week || []).map((d) => (WEEKDAYS.includes(d) ? t(`weekday.${d}`) : d))), time });
    case 'Monthly': return t('schedule.monthly', { days: days(s.days || []), time });
    default: return t('schedule.none');
  }
}
