// The single-page web interface: routing, session, page frame and the error
// banner.  Pages live in pages/; requests go through api.js.
import { render } from './lib/preact.mjs';
import { useEffect, useState } from './lib/hooks.mjs';
import { html, navigate, t } from './ui.js';
import { LanguageSwitch } from './pages/language.js';
import { call, on, unreachableText, WEB_URL } from './api.js';
import { usePoll } from './poll.js';
import { setApplianceZone } from './clock.js';
import { LoginPage } from './pages/login.js';
import { TasksPage } from './pages/tasks.js';
import { LogPage } from './pages/log.js';
import { AboutPage } from './pages/about.js';
import { AlertsPage } from './pages/alerts.js';
import { HistoryPage } from './pages/history.js';
import { SettingsPage } from './pages/settings.js';

// The route is the address's fragment: #/tasks, #/new, #/edit/ID, #/log,
// #/history/ID, #/log?task=ID, #/alerts, #/settings, #/about, #/login?next=ROUTE;
// #/tasks?preview=ID opens the preview of a task; #/tasks?kit=ID offers the
// recovery kit of a task just made with encryption.
function currentRoute() {
  const hash = location.hash.replace(/^#/, '') || '/tasks';
  const [path, query = ''] = hash.split('?');
  return { path, query: new URLSearchParams(query), full: hash };
}


// The wizard is the largest page: its code (with the pickers) is loaded
// only when a task is made or edited, not with the tasks page.
let wizardModule = null;
function WizardPage(props) {
  const [Page, setPage] = useState(() => (wizardModule ? wizardModule.WizardPage : null));
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (Page) return;
    import('./pages/wizard.js')
      .then((m) => { wizardModule = m; setPage(() => m.WizardPage); })
      .catch(() => setFailed(true));
  }, []);
  if (failed) return html`<p class="field-error" role="alert">${t('app.pageFailed')}</p>`;
  if (!Page) return html`<p class="loading">${t('app.loading')}</p>`;
  return html`<${Page} ...${props} />`;
}

function goToLogin() {
  const r = currentRoute();
  if (r.path === '/login') return;
  navigate('/login?next=' + encodeURIComponent(r.full));
}

function Banner({ error, onDismiss }) {
  if (!error) return null;
  return html`<div class="banner" role="alert">
    <p>${error}</p>
    <button type="button" class="secondary" onClick=${onDismiss}>${t('app.dismiss')}</button>
  </div>`;
}

function Frame({ user, route, children, onLogout }) {
  const link = (path, label) => html`<a href=${'#' + path}
      aria-current=${route.path === path || (path === '/tasks' && (route.path === '/new' || route.path.startsWith('/edit/') || route.path.startsWith('/history/'))) ? 'page' : undefined}>${label}</a>`;
  // On a phone the links and Log out sit behind one Menu button, so that
  // the header stays one line; the menu closes when a page opens.
  const [menu, setMenu] = useState(false);
  useEffect(() => setMenu(false), [route.full]);
  return html`
    <a class="skip" href="#main" onClick=${(e) => { e.preventDefault(); document.getElementById('main').focus(); }}>${t('app.skip')}</a>
    <header class="top">
      <span class="brand">skyFerry</span>
      <button type="button" class="secondary menu-button" aria-expanded=${menu ? 'true' : 'false'}
        aria-controls="top-menu" onClick=${() => setMenu(!menu)}>${t('app.menu')}</button>
      <div id="top-menu" class=${menu ? 'menu open' : 'menu'}>
        <nav aria-label=${t('app.nav')}>
          ${link('/tasks', t('app.nav.tasks'))}
          ${link('/log', t('app.nav.log'))}
          ${link('/alerts', t('app.nav.alerts'))}
          ${link('/settings', t('app.nav.settings'))}
          ${link('/about', t('app.nav.about'))}
        </nav>
        <span class="user">
          <${LanguageSwitch} />
          ${user ? html`<span class="who">${user}</span>` : null}
          <button type="button" class="secondary" onClick=${onLogout}>${t('app.logout')}</button></span>
      </div>
    </header>
    <main id="main" tabindex="-1">${children}</main>`;
}

// The service worker keeps the static files, so that a reload during an
// outage still opens the interface.
function keepShell() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('/sw.js').catch(() => { /* the interface works without it */ });
}

function App() {
  const [route, setRoute] = useState(currentRoute());
  const [user, setUser] = useState(null);
  // 'checking' until the first answer; 'unreachable' while the appliance
  // cannot be reached (the session is checked again once it answers);
  // 'known' once the appliance has said whether the session is valid.
  const [session, setSession] = useState('checking');
  const [, setZone] = useState('');
  const [banner, setBanner] = useState('');

  useEffect(() => {
    const onHash = () => { setRoute(currentRoute()); setBanner(''); };
    window.addEventListener('hashchange', onHash);
    // The address may have changed before the listener was there.
    setRoute(currentRoute());
    on('session', () => { setUser(null); goToLogin(); });
    on('failure', (err) => setBanner(err.message));
    on('success', () => setBanner((b) => (b === unreachableText() ? '' : b)));
    keepShell();
    return () => window.removeEventListener('hashchange', onHash);
  }, []);

  // Only a real answer of the appliance decides about the session: 5000 or
  // 5053 leads to the login; while it cannot be reached the page stays and
  // asks again.
  usePoll(() => call(WEB_URL, 'whoami', {}, { quiet: true }), (who) => {
    setUser(who.user);
    setSession('known');
  }, {
    delay: 3000, maxDelay: 30000, enabled: session !== 'known',
    fail: (err) => {
      if (err.sessionEnded) { setSession('known'); goToLogin(); return; }
      setSession('unreachable');
      setBanner(err.message);
    },
  });

  // The appliance's time zone, in which every time is shown.
  useEffect(() => {
    if (!user) return;
    call(WEB_URL, 'about', {}, { quiet: true })
      .then((a) => { if (setApplianceZone(a.time_zone)) setZone(a.time_zone); })
      .catch(() => { /* times stay in the browser's zone until it is known */ });
  }, [user]);

  useEffect(() => {
    const titles = {
      '/tasks': t('app.nav.tasks'), '/new': t('app.title.new'), '/log': t('app.nav.log'),
      '/alerts': t('app.nav.alerts'), '/settings': t('app.nav.settings'), '/about': t('app.nav.about'),
      '/login': t('app.title.login'),
    };
    const title = route.path.startsWith('/edit/') ? t('app.title.edit')
      : route.path.startsWith('/history/') ? t('app.title.history') : (titles[route.path] || 'skyFerry');
    document.title = `${title} · skyFerry`;
  }, [route.path]);

  if (session === 'checking') return html`<p class="loading">${t('app.loading')}</p>`;

  const logout = async () => {
    try { await call(WEB_URL, 'logout', {}, { quiet: true }); } catch (_) { /* ended either way */ }
    setUser(null);
    navigate('/login');
  };

  if (route.path === '/login') {
    return html`<${LoginPage}
      next=${route.query.get('next') || '/tasks'}
      onLoggedIn=${(u, next) => { setUser(u); navigate(next); }} />`;
  }

  let page;
  if (route.path === '/tasks') page = html`<${TasksPage} previewId=${route.query.get('preview') || ''} kitId=${route.query.get('kit') || ''} />`;
  else if (route.path === '/new') page = html`<${WizardPage} key="new" />`;
  else if (route.path.startsWith('/edit/')) page = html`<${WizardPage} key=${route.path} taskId=${decodeURIComponent(route.path.slice(6))} />`;
  else if (route.path.startsWith('/history/')) page = html`<${HistoryPage} key=${route.path} taskId=${decodeURIComponent(route.path.slice(9))} />`;
  else if (route.path === '/log') page = html`<${LogPage} key=${route.full} taskId=${route.query.get('task') || ''} />`;
  else if (route.path === '/alerts') page = html`<${AlertsPage} />`;
  else if (route.path === '/settings') page = html`<${SettingsPage} />`;
  else if (route.path === '/about') page = html`<${AboutPage} />`;
  else page = html`<h1>${t('app.notFound')}</h1><p><a href="#/tasks">${t('app.notFound.back')}</a></p>`;

  return html`<${Frame} user=${user} route=${route} onLogout=${logout}>
    <${Banner} error=${banner} onDismiss=${() => setBanner('')} />
    ${page}
  <//>`;
}

render(html`<${App} />`, document.getElementById('app'));
