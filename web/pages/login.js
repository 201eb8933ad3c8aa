// The login page: user name and password, checked by the appliance.
import { useState } from '../lib/hooks.mjs';
import { html, t } from '../ui.js';
import { LanguageSwitch } from './language.js';
import { call, WEB_URL } from '../api.js';

export function LoginPage({ next, onLoggedIn }) {
  const [user, setUser] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async (e) => {
    e.preventDefault();
    setError('');
    if (!user || !password) {
      setError(t('login.missing'));
      return;
    }
    setBusy(true);
    try {
      const answer = await call(WEB_URL, 'login', { user, password }, { quiet: true });
      onLoggedIn(answer.user || user, next && !next.startsWith('/login') ? next : '/tasks');
    } catch (err) {
      setPassword('');
      setError(err.network ? err.message
        : t('login.refused'));
    } finally {
      setBusy(false);
    }
  };

  return html`<main class="login" id="main">
    <form class="card" onSubmit=${submit} aria-describedby="login-error" novalidate>
      <h1>skyFerry</h1>
      <p class="muted">${t('login.intro')}</p>
      <label for="login-user">${t('login.user')}</label>
      <input id="login-user" name="user" autocomplete="username" value=${user}
        autofocus onInput=${(e) => setUser(e.target.value)} />
      <label for="login-password">${t('login.password')}</label>
      <input id="login-password" name="password" type="password" autocomplete="current-password"
        value=${password} onInput=${(e) => setPassword(e.target.value)} />
      <p class="field-error" id="login-error" role="alert">${error}</p>
      <button type="submit" disabled=${busy}>${busy ? t('login.busy') : t('login.submit')}</button>
      <${LanguageSwitch} />
    </form>
  </main>`;
}
