// The Alerts page: the e-mail and webhook channels, their success pings,
// and a test alert per channel.  Saved secrets are never shown: the page
// only learns whether one is set.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, FieldError } from '../ui.js';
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
  mail_url: 'Enter the mail server as smtp://HOST:PORT or smtps://HOST:PORT.',
  webhook_url: 'Enter a URL that starts with http:// or https://.',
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
      const words = REFUSED[err.param] || (err.detail ? `Not accepted: ${err.detail}.` : err.message);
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
    if (await save()) setStatus('The alert settings are saved.');
  };

  // A test uses the settings as they are in the form: they are saved first.
  const test = async (channel) => {
    setTests((t) => ({ ...t, [channel]: { busy: true, text: 'Sending…', ok: false } }));
    if (!(await save())) {
      setTests((t) => ({ ...t, [channel]: { busy: false, text: 'Not sent: correct the settings first.', ok: false } }));
      return;
    }
    try {
      const a = await call(WEB_URL, 'test_alert', { channel }, { quiet: true });
      setTests((t) => ({ ...t, [channel]: { busy: false, text: a.outcome, ok: a.delivered } }));
    } catch (err) {
      setTests((t) => ({ ...t, [channel]: { busy: false, text: err.message, ok: false } }));
    }
  };

  const Outcome = ({ channel }) => {
    const t = tests[channel];
    return html`<p class=${t && !t.busy ? (t.ok ? 'outcome ok' : 'outcome failed') : 'outcome'}
      id=${`a-${channel}-test-outcome`} role="status" aria-live="polite">${t ? t.text : ''}</p>`;
  };

  if (loadError) return html`<section><h1>Alerts</h1><p class="field-error" role="alert">${loadError}</p></section>`;
  if (!f) return html`<section><h1>Alerts</h1><p class="loading">Loading…</p></section>`;

  return html`<section>
    <h1>Alerts</h1>
    <p>skyFerry tells you when a backup or a restore fails, is stopped by its time limit, cannot start, or has not
      succeeded within the alert window set in a task. Alerts that come together arrive as one message.</p>
    <form onSubmit=${onSave} noValidate>
      <fieldset>
        <legend>E-mail</legend>
        <${Text} id="a-mail_url" label="Mail server" value=${f.mail_url} onInput=${(v) => set('mail_url', v)}
          error=${errors['a-mail_url']} placeholder="smtp://mail.example.org:587"
          hint="smtp://HOST:PORT (STARTTLS when offered) or smtps://HOST:PORT (TLS). Empty: no e-mail." />
        <${Text} id="a-mail_from" label="Sender address" value=${f.mail_from} onInput=${(v) => set('mail_from', v)}
          error=${errors['a-mail_from']} type="email" />
        <${Text} id="a-mail_to" label="Recipients" value=${f.mail_to} onInput=${(v) => set('mail_to', v)}
          error=${errors['a-mail_to']} hint="One or more addresses, separated by commas." />
        <${Text} id="a-mail_user" label="Login name" value=${f.mail_user} onInput=${(v) => set('mail_user', v)}
          error=${errors['a-mail_user']} hint="Empty: the server takes mail without a login." />
        <${Text} id="a-mail_password" label="Password" type="password" autocomplete="new-password"
          value=${f.mail_password} onInput=${(v) => set('mail_password', v)} error=${errors['a-mail_password']}
          hint=${saved.mail_password_set ? 'A password is saved. Leave this empty to keep it.' : 'No password is saved.'} />
        ${saved.mail_password_set ? html`<${Check} id="a-mail_password_clear" label="Remove the saved password"
          checked=${f.mail_password_clear} onChange=${(v) => set('mail_password_clear', v)} />` : null}
        <${Check} id="a-mail_success" label="Also send an e-mail when a backup or a restore succeeds" checked=${f.mail_success}
          onChange=${(v) => set('mail_success', v)} error=${errors['a-mail_success']} />
        <div class="actions">
          <button type="button" class="secondary" disabled=${busy || (tests.mail && tests.mail.busy)}
            onClick=${() => test('mail')}>Send test alert by e-mail</button>
        </div>
        <${Outcome} channel="mail" />
      </fieldset>

      <fieldset>
        <legend>Webhook</legend>
        <${Text} id="a-webhook_url" label="Webhook URL" type="url" value=${f.webhook_url}
          onInput=${(v) => set('webhook_url', v)} error=${errors['a-webhook_url']}
          placeholder="https://hc-ping.com/YOUR-CHECK/{exit}"
          hint=${(saved.webhook_url_set ? `A URL is saved (${saved.webhook_host}/…). Enter a new one to replace it, or leave this empty to keep it. `
            : 'No URL is saved. ')
            + 'Each alert is one POST of a JSON body. {exit} in the URL becomes 0 for a success and 1 otherwise.'} />
        ${saved.webhook_url_set ? html`<${Check} id="a-webhook_url_clear" label="Remove the saved webhook URL"
          checked=${f.webhook_url_clear} onChange=${(v) => set('webhook_url_clear', v)} />` : null}
        <${Check} id="a-webhook_success" label="Also call the webhook when a backup or a restore succeeds (a ping for dead man's switch services)"
          checked=${f.webhook_success} onChange=${(v) => set('webhook_success', v)} error=${errors['a-webhook_success']} />
        <div class="actions">
          <button type="button" class="secondary" disabled=${busy || (tests.webhook && tests.webhook.busy)}
            onClick=${() => test('webhook')}>Send test alert to the webhook</button>
        </div>
        <${Outcome} channel="webhook" />
      </fieldset>

      <div class="actions">
        <button type="submit" disabled=${busy}>Save</button>
      </div>
      <p id="a-status" role="status" aria-live="polite">${status}</p>
    </form>
  </section>`;
}
