// The one-time login link is /adopt.html#token=TOKEN.  The token sits in the
// fragment, which browsers never send to a server; this script takes it out
// of the address bar and the history entry at once, hands it to sfy-web in a
// form body, and opens the web interface when the session cookie is set.
// Its texts come from the catalogue of the language in use (i18n.js).
import { t } from './i18n.js';

const status = document.getElementById('adopt-status');
const login = document.getElementById('adopt-login');
document.title = t('adopt.title');
status.textContent = t('adopt.signingIn');
login.querySelector('a').textContent = t('adopt.login');

// A link that cannot log in leads to the login form instead.
const offerLogin = (text) => {
  status.textContent = text;
  login.hidden = false;
};

const match = /(?:^#|&)token=([0-9a-f]+)/.exec(window.location.hash || '');
window.history.replaceState(null, '', window.location.pathname);
if (!match) {
  offerLogin(t('adopt.noToken'));
} else {
  const body = new URLSearchParams();
  body.set('act', 'adopt');
  body.set('token', match[1]);
  fetch('/cgi-bin/sfy-web.cgi', {
    method: 'POST',
    credentials: 'same-origin',
    // The back end's proof that the request comes from its own page.
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-By': 'skyFerry' },
    body: body.toString(),
  }).then((response) => response.json()).then((answer) => {
    if (answer && answer.success) {
      window.location.replace('/');
    } else {
      offerLogin(t('adopt.used'));
    }
  }).catch(() => {
    status.textContent = t('adopt.unreachable');
  });
}
