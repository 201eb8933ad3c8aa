// Encryption in the web interface: the wizard's password fields with their
// strength hint and warning, and the recovery kit, downloaded after the
// user's password is asked again.
import { useState } from '../lib/hooks.mjs';
import { html, Dialog, FieldError } from '../ui.js';
import { call, saveText, WEB_URL } from '../api.js';
import { t } from '../i18n.js';

// A rough strength of a password: its length and the kinds of characters it
// mixes.  { level: 0..3, text }.
export function passwordStrength(pw) {
  if (!pw) return { level: 0, text: '' };
  const kinds = [/[a-z]/, /[A-Z]/, /[0-9]/, /[^a-zA-Z0-9]/].filter((r) => r.test(pw)).length;
  const score = (pw.length >= 12 ? 2 : pw.length >= 8 ? 1 : 0) + (kinds >= 3 ? 1 : 0) + (pw.length >= 20 ? 1 : 0);
  if (score <= 1) return { level: 1, text: t('wizard.crypt.weak') };
  if (score === 2) return { level: 2, text: t('wizard.crypt.fair') };
  return { level: 3, text: t('wizard.crypt.strong') };
}

// The encryption fields of a new backup, or what an edit shows of them.
export function EncryptionFields({ f, set, err, editing, Check, Field }) {
  if (editing) {
    return f.crypt_on
      ? html`<p class="hint" id="f-crypt-fixed">${t('wizard.crypt.fixed', { names: f.crypt_names })}</p>`
      : null;
  }
  const strength = passwordStrength(f.crypt_password);
  return html`<${Check} id="f-crypt_on" label=${t('wizard.crypt.on')} checked=${f.crypt_on}
      hint=${t('wizard.crypt.onHint')}
      onChange=${(v) => set('crypt_on', v)} />
    ${f.crypt_on ? html`
      <p class="warning" id="f-crypt-warning" role="note">${t('wizard.crypt.warning')}</p>
      <${Field} id="f-crypt_password" label=${t('wizard.crypt.password')} error=${err('f-crypt_password')}>
        <input id="f-crypt_password" type="password" autocomplete="new-password" value=${f.crypt_password}
          aria-describedby="f-crypt_password-error f-crypt-strength" onInput=${(e) => set('crypt_password', e.target.value)} />
        <p class=${`hint strength-${strength.level}`} id="f-crypt-strength" aria-live="polite">${strength.text}</p>
      <//>
      <${Field} id="f-crypt_password2" label=${t('wizard.crypt.password2')} error=${err('f-crypt_password2')}>
        <input id="f-crypt_password2" type="password" autocomplete="new-password" value=${f.crypt_password2}
          aria-describedby="f-crypt_password2-error" onInput=${(e) => set('crypt_password2', e.target.value)} />
      <//>
      <${Field} id="f-crypt_salt" label=${t('wizard.crypt.salt')} error=${err('f-crypt_salt')}
        hint=${t('wizard.crypt.saltHint')}>
        <input id="f-crypt_salt" type="password" autocomplete="new-password" value=${f.crypt_salt}
          aria-describedby="f-crypt_salt-error f-crypt_salt-hint" onInput=${(e) => set('crypt_salt', e.target.value)} />
      <//>
      <${Field} id="f-crypt_names" label=${t('wizard.crypt.names')} error=${err('f-crypt_names')}>
        <select id="f-crypt_names" value=${f.crypt_names} aria-describedby="f-crypt_names-error"
          onChange=${(e) => set('crypt_names', e.target.value)}>
          <option value="standard">${t('wizard.crypt.names.standard')}</option>
          <option value="obfuscate">${t('wizard.crypt.names.obfuscate')}</option>
          <option value="off">${t('wizard.crypt.names.off')}</option>
        </select>
      <//>` : null}`;
}

// Asks the logged-in user's password again, then downloads the task's kit.
export function KitDialog({ task, justSaved, onClose }) {
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const download = async (e) => {
    e.preventDefault();
    setBusy(true); setError('');
    try {
      const a = await call(WEB_URL, 'recovery_kit', { task_id: task.task_id, password }, { quiet: true });
      saveText(a.name, a.kit, 'text/plain');
      setDone(true);
    } catch (err) {
      setError(err.code === 5302 && err.param === 'password' ? t('kit.wrongPassword') : err.message);
    } finally {
      setPassword('');
      setBusy(false);
    }
  };
  return html`<${Dialog} id="kit-dialog" title=${t('kit.title', { name: task.task_name })} onClose=${onClose}>
    ${justSaved ? html`<p>${t('kit.justSaved')}</p>` : null}
    <p>${t('kit.what')}</p>
    <form onSubmit=${download}>
      <div class="field">
        <label for="kit-password">${t('kit.password')}</label>
        <input id="kit-password" type="password" autocomplete="current-password" value=${password}
          aria-describedby="kit-error" onInput=${(e) => setPassword(e.target.value)} autofocus />
        <${FieldError} id="kit-error" text=${error} />
      </div>
      ${done ? html`<p class="ok-text" role="status">${t('kit.done')}</p>` : null}
      <div class="dialog-buttons">
        <button type="submit" disabled=${busy || !password}>${t('kit.download')}</button>
        <button type="button" class="secondary" onClick=${onClose}>${done ? t('common.close') : t('kit.notNow')}</button>
      </div>
    </form>
  <//>`;
}
