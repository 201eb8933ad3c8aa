// The Alerts page: the e-mail and webhook channels, their success pings,
// and a test alert per channel.  Saved secrets are never shown: the page
// only learns whether one is set.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, FieldError, t } from '../ui.js';
import { call, WEB_URL } from '../api.js';

const TEXT_KEYS = ['mail_url', 'mail_from', 'mail_to', 'mail_user'];

// Which field shows the error about a settings key.
const FIELD_OF = {
  mail_url: 'a-mail_url', mail_from: 'a-mail_from', mail_to: 'a-mail_to', mail_user: 'a-mail_user',
  mail_password: 'a-mail_password', webhook_url: 'a-webhook_url',
  mail_notify_success: 'a-mail_success', webhook_notify_success: 'a-webhook_success',
};

// The sentence next to a field whose value the back end refused.
const REFUSED = {
  mail_url: 'alerts.refused.mail_url',
  webhook_url: 'alerts.refused.webhook_url',
};

// The success ping of a channel: its own key when set, else the common one.
function successOn(s, key) {
  return (s[key] || s.notify_success) === 'true';
}

function formOf(s) {
  return {
    mail_url: s.mail_url || '', mail_from: s.mail_from || '', mail_to: s.mail_to || '', mail_user: s.mail_user || '',
    mail_password: '', mail_password_clear: false,
    webhook_url: '', webhook_url_clear: false,
    mail_success: successOn(s, 'mail_notify_success'),
    webhook_success: successOn(s, 'webhook_notify_success'),
  };
}

function Text({ id, label, value, onInput, error, hint, type = 'text', autocomplete = 'off', placeholder }) {
  const described = [hint ? `${id}-hint` : '', `${id}-error`].filter(Boolean).join(' ');
  return html`<div class="field">
    <label for=${id}>${label}</label>
    <input id=${id} type=${type} value=${value} autocomplete=${autocomplete} placeholder=${placeholder}
      aria-describedby=${described} aria-invalid=${error ? 'true' : undefined}
      onInput=${(e) => onInput(e.target.value)} />
    ${hint ? html`<p class="hint" id=${`${id}-hint`}>${hint}</p>` : null}
    <${FieldError} id=${`${id}-error`} text=${error} />
  </div>`;
}

function Check({ id, label, checked, onChange, error }) {
  return html`<div class="check">
    <input type="checkbox" id=${id} checked=${checked} aria-describedby=${`${id}-error`}
      onChange=${(e) => onChange(e.target.checked)} />
    <label for=${id}>${label}</label>
    <${FieldError} id=${`${id}-error`} text=${error} />
  </div>`;
}

export function AlertsPage() {
  const [saved, setSaved] = useState(null);
  const [f, setF] = useState(null);
  const [errors, setErrors] = useState({});
  const [status, setStatus] = useState('');
  const [loadError, setLoadError] = useState('');
  const [busy, setBusy] = useState(false);
  const [tests, setTests] = useState({ mail: null, webhook: null });
  const set = (k, v) => setF((old) => ({ ...old, [k]: v }));

  const take = (answer) => { setSaved(answer.alerts); setF(formOf(answer.alerts)); };
  useEffect(() => {
    call(WEB_URL, 'get_alerts').then(take).catch((err) => setLoadError(err.message));
  }, []);

  // Saves the form; true when saved.  Errors go next to their fields.
  const save = async () => {
    const p = {};
    const clear = [];
    for (const k of TEXT_KEYS) {
      if (f[k].trim() !== '') p[k] = f[k].trim();
      else if (saved[k]) clear.push(k);
    }
    if (f.mail_password_clear) clear.push('mail_password');
    else if (f.mail_password !== '') p.mail_password = f.mail_password;
    if (f.webhook_url_clear) clear.push('webhook_url');
    else if (f.webhook_url.trim() !== '') p.webhook_url = f.webhook_url.trim();
    p.mail_notify_success = String(f.mail_success);
    p.webhook_notify_success = String(f.webhook_success);
    if (clear.length) p.clear = clear.join(',');
    setErrors({});
    setStatus('');
    setBusy(true);
    try {
      take(await call(WEB_URL, 'set_alerts', p, { quiet: true }));
      return true;
    } catch (err) {
      const field = FIELD_OF[err.param];
      const words = REFUSED[err.param] ? t(REFUSED[err.param])
        : (err.detail ? t('alerts.notAccepted', { detail: err.detail }) : err.message);
      if (field) {
        setErrors({ [field]: words });
        const el = document.getElementById(field);
        if (el) el.focus();
      } else {
        setStatus(words);
      }
      return false;
    } finally {
      setBusy(false);
    }
  };

  const onSave = async (e) => {
    e.preventDefault();
    if (await save()) setStatus(t('alerts.saved'));
  };

  // A test uses the settings as they are in the form: they are saved first.
  const test = async (channel) => {
    setTests((all) => ({ ...all, [channel]: { busy: true, text: t('alerts.sending'), ok: false } }));
    if (!(await save())) {
      setTests((all) => ({ ...all, [channel]: { busy: false, text: t('alerts.notSent'), ok: false } }));
      return;
    }
    try {
      const a = await call(WEB_URL, 'test_alert', { channel }, { quiet: true });
      setTests((all) => ({ ...all, [channel]: { busy: false, text: a.outcome, ok: a.delivered } }));
    } catch (err) {
      setTests((all) => ({ ...all, [channel]: { busy: false, text: err.message, ok: false } }));
    }
  };

  const Outcome = ({ channel }) => {
    const o = tests[channel];
    return html`<p class=${o && !o.busy ? (o.ok ? 'outcome ok' : 'outcome failed') : 'outcome'}
      id=${`a-${channel}-test-outcome`} role="status" aria-live="polite">${o ? o.text : ''}</p>`;
  };

  if (loadError) return html`<section><h1>${t('alerts.title')}</h1><p class="field-error" role="alert">${loadError}</p></section>`;
  if (!f) return html`<section><h1>${t('alerts.title')}</h1><p class="loading">${t('app.loading')}</p></section>`;

  return html`<section>
    <h1>${t('alerts.title')}</h1>
    <p>${t('alerts.intro')}</p>
    <form onSubmit=${onSave} noValidate>
      <fieldset>
        <legend>${t('alerts.mail')}</legend>
        <${Text} id="a-mail_url" label=${t('alerts.mail_url')} value=${f.mail_url} onInput=${(v) => set('mail_url', v)}
          error=${errors['a-mail_url']} placeholder="smtp://mail.example.org:587"
          hint=${t('alerts.mail_url.hint')} />
        <${Text} id="a-mail_from" label=${t('alerts.mail_from')} value=${f.mail_from} onInput=${(v) => set('mail_from', v)}
          error=${errors['a-mail_from']} type="email" />
        <${Text} id="a-mail_to" label=${t('alerts.mail_to')} value=${f.mail_to} onInput=${(v) => set('mail_to', v)}
          error=${errors['a-mail_to']} hint=${t('alerts.mail_to.hint')} />
        <${Text} id="a-mail_user" label=${t('alerts.mail_user')} value=${f.mail_user} onInput=${(v) => set('mail_user', v)}
          error=${errors['a-mail_user']} hint=${t('alerts.mail_user.hint')} />
        <${Text} id="a-mail_password" label=${t('alerts.mail_password')} type="password" autocomplete="new-password"
          value=${f.mail_password} onInput=${(v) => set('mail_password', v)} error=${errors['a-mail_password']}
          hint=${saved.mail_password_set ? t('alerts.mail_password.saved') : t('alerts.mail_password.none')} />
        ${saved.mail_password_set ? html`<${Check} id="a-mail_password_clear" label=${t('alerts.mail_password.clear')}
          checked=${f.mail_password_clear} onChange=${(v) => set('mail_password_clear', v)} />` : null}
        <${Check} id="a-mail_success" label=${t('alerts.mail_success')} checked=${f.mail_success}
          onChange=${(v) => set('mail_success', v)} error=${errors['a-mail_success']} />
        <div class="actions">
          <button type="button" class="secondary" disabled=${busy || (tests.mail && tests.mail.busy)}
            onClick=${() => test('mail')}>${t('alerts.mail.test')}</button>
        </div>
        <${Outcome} channel="mail" />
      </fieldset>

      <fieldset>
        <legend>${t('alerts.webhook')}</legend>
        <${Text} id="a-webhook_url" label=${t('alerts.webhook_url')} type="url" value=${f.webhook_url}
          onInput=${(v) => set('webhook_url', v)} error=${errors['a-webhook_url']}
          placeholder="https://hc-ping.com/YOUR-CHECK/{exit}"
          hint=${`${saved.webhook_url_set ? t('alerts.webhook_url.saved', { host: saved.webhook_host }) : t('alerts.webhook_url.none')} ${t('alerts.webhook_url.hint')}`} />
        ${saved.webhook_url_set ? html`<${Check} id="a-webhook_url_clear" label=${t('alerts.webhook_url.clear')}
          checked=${f.webhook_url_clear} onChange=${(v) => set('webhook_url_clear', v)} />` : null}
        <${Check} id="a-webhook_success" label=${t('alerts.webhook_success')}
          checked=${f.webhook_success} onChange=${(v) => set('webhook_success', v)} error=${errors['a-webhook_success']} />
        <div class="actions">
          <button type="button" class="secondary" disabled=${busy || (tests.webhook && tests.webhook.busy)}
            onClick=${() => test('webhook')}>${t('alerts.webhook.test')}</button>
        </div>
        <${Outcome} channel="webhook" />
      </fieldset>

      <div class="actions">
        <button type="submit" disabled=${busy}>${t('alerts.save')}</button>
      </div>
      <p id="a-status" role="status" aria-live="polite">${status}</p>
    </form>
  </section>`;
}
