// Task schedules as the pages show them, in the language in use.  The
// times a schedule names are never computed here: the back end's
// schedule_preview tells them, with the scheduling agent's own code in the
// appliance's zone.
import { t } from './i18n.js';

export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'];

// The schedule of a task's detail answer, or null when it has none.
export function scheduleOfDetail(detail) {
  if (!detail || !detail.backup_scheduling_enable) return null;
  const list = (t) => { try { const v = JSON.parse(t); return Array.isArray(v) ? v : []; } catch (_) { return []; } };
  return {
    frequency: detail.schedule_frequency,
    year: detail.schedule_year, month: detail.schedule_month,
    days: list(detail.schedule_day), week: list(detail.schedule_week),
    hour: detail.schedule_hour, minute: detail.schedule_minute,
    repeat: Number(detail.schedule_repeat_hours) || 0,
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
    case 'Daily':
      if (s.repeat > 1) return t('schedule.dailyRepeat', { time, hours: s.repeat });
      if (s.repeat === 1) return t('schedule.dailyHourly', { time });
      return t('schedule.daily', { time });
    case 'Weekly': return t('schedule.weekly', {
      days: days((s.week || []).map((d) => (WEEKDAYS.includes(d) ? t(`weekday.${d}`) : d))), time });
    case 'Monthly': return t('schedule.monthly', { days: days(s.days || []), time });
    default: return t('schedule.none');
  }
}
