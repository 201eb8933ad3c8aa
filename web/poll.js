// The one polling hook of the pages: asks again after each answer, backs off
// while requests fail, pauses while the tab is hidden and drops answers that
// a newer request or a change of the page's inputs has made stale.
import { useEffect, useRef } from './lib/hooks.mjs';
import { on, off } from './api.js';

// How long to wait after `failures` failures in a row: the normal delay,
// doubled for each failure, at most maxMs.
export function backoffDelay(delayMs, failures, maxMs) {
  if (failures <= 0) return delayMs;
  return Math.min(maxMs, delayMs * 2 ** Math.min(failures, 16));
}

// usePoll(load, apply, options): calls load() at once and then again `delay`
// ms after each answer (delay may be a function, asked before each wait);
// apply(result) gets each answer that is still current, fail(error) each
// failure that is.  Options: delay (ms), maxDelay (ms, the back-off's
// ceiling; default 60000), enabled (false: no polling), keys (a change
// restarts the polling and makes answers in flight stale), immediate (false:
// the first call waits one delay).  While document.hidden no request is made;
// when the tab shows again one is made at once, and so it is when the
// appliance answers another request while this poll backs off after a
// failure (the outage is over).  Returns a function that
// polls now (after an action), making the answer in flight stale.
export function usePoll(load, apply, {
  delay = 5000, maxDelay = 60000, enabled = true, keys = [], immediate = true, fail = null,
} = {}) {
  // The latest callbacks, so that a poll uses the page's current state.
  const fns = useRef({});
  fns.current = { load, apply, fail, delay };
  const now = useRef(() => {});

  useEffect(() => {
    if (!enabled) { now.current = () => {}; return undefined; }
    let stopped = false;
    let timer = 0;
    let generation = 0;
    let failures = 0;
    let waiting = false; // a wait was left out because the tab is hidden
    let inFlight = false;

    const wait = () => {
      clearTimeout(timer);
      if (stopped) return;
      if (document.hidden) { waiting = true; return; }
      const d = typeof fns.current.delay === 'function' ? fns.current.delay() : fns.current.delay;
      timer = setTimeout(poll, backoffDelay(d, failures, maxDelay));
    };

    async function poll() {
      clearTimeout(timer);
      if (stopped) return;
      if (document.hidden) { waiting = true; return; }
      const mine = ++generation;
      inFlight = true;
      try {
        const result = await fns.current.load();
        if (stopped || mine !== generation) return; // a newer request was made
        failures = 0;
        fns.current.apply(result);
      } catch (err) {
        if (stopped || mine !== generation) return;
        failures++;
        if (fns.current.fail) fns.current.fail(err);
      } finally {
        if (mine === generation) inFlight = false;
      }
      if (stopped || mine !== generation) return;
      wait();
    }

    const onVisibility = () => {
      if (!document.hidden && waiting) { waiting = false; poll(); }
    };
    const onAnswer = () => { if (failures > 0 && !inFlight) { failures = 0; poll(); } };
    document.addEventListener('visibilitychange', onVisibility);
    on('success', onAnswer);
    now.current = () => { failures = 0; poll(); };
    if (immediate) poll(); else wait();
    return () => {
      stopped = true;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisibility);
      off('success', onAnswer);
    };
  }, [enabled, ...keys]);

  return () => now.current();
}
