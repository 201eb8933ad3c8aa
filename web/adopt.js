// The one-time login link is /adopt.html#token=TOKEN.  The token sits in the
// fragment, which browsers never send to a server; this script takes it out
// of the address bar and the history entry at once, hands it to sfy-web in a
// form body, and opens the web interface when the session cookie is set.
(function () {
  'use strict';
  var status = document.getElementById('adopt-status');
  // A link that cannot log in leads to the login form instead.
  var offerLogin = function (text) {
    status.textContent = text;
    document.getElementById('adopt-login').hidden = false;
  };
  var match = /(?:^#|&)token=([0-9a-f]+)/.exec(window.location.hash || '');
  window.history.replaceState(null, '', window.location.pathname);
  if (!match) {
    offerLogin('This login link holds no token. Ask for a new link, or log in.');
    return;
  }
  var body = new URLSearchParams();
  body.set('act', 'adopt');
  body.set('token', match[1]);
  fetch('/cgi-bin/sfy-web.cgi', {
    method: 'POST',
    credentials: 'same-origin',
    // The back end's proof that the request comes from its own page.
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', 'X-Requested-By': 'skyFerry' },
    body: body.toString()
  }).then(function (response) {
    return response.json();
  }).then(function (answer) {
    if (answer && answer.success) {
      window.location.replace('/');
    } else {
      offerLogin('This login link has been used or has expired. Log in with your user name and password.');
    }
  }).catch(function () {
    status.textContent = 'The server could not be reached.';
  });
}());
