// The Settings page: export of every task to a file (with or without its
// secrets, which a passphrase protects) and import of such a file.
import { useState } from '../lib/hooks.mjs';
import { html, FieldError } from '../ui.js';
import { call, saveText, WEB_URL } from '../api.js';
import { t, formatNumber } from '../i18n.js';

function ExportSection() {
  const [secrets, setSecrets] = useState(false);
  const [passphrase, setPassphrase] = useState('');
  const [again, setAgain] = useState('');
  const [password, setPassword] = useState('');
  const [errors, setErrors] = useState({});
  const [state, setState] = useState({ busy: false, text: '' });

  const run = async (e) => {
    e.preventDefault();
    setErrors({});
    if (secrets && !passphrase) { setErrors({ passphrase: t('settings.error.passphrase') }); return; }
    if (secrets && passphrase !== again) { setErrors({ again: t('settings.error.again') }); return; }
    if (secrets && !password) { setErrors({ password: t('settings.error.password') }); return; }
    setState({ busy: true, text: t('settings.export.busy') });
    try {
      const a = await call(WEB_URL, 'export_tasks', secrets
        ? { with_secrets: 'true', passphrase, password } : { with_secrets: 'false' }, { quiet: true });
      saveText(a.name, a.file);
      const count = JSON.parse(a.file).tasks.length;
      const key = secrets ? (count === 1 ? 'settings.exportedSecrets.one' : 'settings.exportedSecrets.many')
        : (count === 1 ? 'settings.exported.one' : 'settings.exported.many');
      setState({ busy: false, text: t(key, { count: formatNumber(count), file: a.name }) });
      setPassword('');
    } catch (err) {
      const field = { passphrase: 'passphrase', password: 'password' }[err.param];
      if (field) setErrors({ [field]: err.message });
      setState({ busy: false, text: field ? '' : err.message });
    }
  };

  return html`<section aria-labelledby="export-heading">
    <h2 id="export-heading">${t('settings.export')}</h2>
    <p>${t('settings.export.intro')}</p>
    <form onSubmit=${run} novalidate>
      <div class="check">
        <input type="checkbox" id="x-secrets" checked=${secrets} onChange=${(e) => setSecrets(e.target.checked)} />
        <label for="x-secrets">${t('settings.export.secrets')}</label>
      </div>
      ${secrets ? html`
        <div class="field"><label for="x-passphrase">${t('settings.passphrase')}</label>
          <input id="x-passphrase" type="password" autocomplete="new-password" value=${passphrase}
            aria-describedby="x-passphrase-error" onInput=${(e) => setPassphrase(e.target.value)} />
          <${FieldError} id="x-passphrase-error" text=${errors.passphrase || ''} /></div>
        <div class="field"><label for="x-again">${t('settings.passphraseAgain')}</label>
          <input id="x-again" type="password" autocomplete="new-password" value=${again}
            aria-describedby="x-again-error" onInput=${(e) => setAgain(e.target.value)} />
          <${FieldError} id="x-again-error" text=${errors.again || ''} /></div>
        <div class="field"><label for="x-password">${t('settings.password')}</label>
          <input id="x-password" type="password" autocomplete="current-password" value=${password}
            aria-describedby="x-password-error" onInput=${(e) => setPassword(e.target.value)} />
          <${FieldError} id="x-password-error" text=${errors.password || ''} /></div>` : null}
      <button type="submit" disabled=${state.busy}>${t('settings.export')}</button>
      <p id="export-result" role="status">${state.text}</p>
    </form>
  </section>`;
}

function ImportSection() {
  const [file, setFile] = useState(null);
  const [passphrase, setPassphrase] = useState('');
  const [errors, setErrors] = useState({});
  const [state, setState] = useState({ busy: false, text: '', tasks: [] });

  const run = async (e) => {
    e.preventDefault();
    setErrors({});
    if (!file) { setErrors({ file: t('settings.import.noFile') }); return; }
    setState({ busy: true, text: t('settings.import.busy'), tasks: [] });
    try {
      const a = await call(WEB_URL, 'import_tasks', { file: await file.text(), passphrase }, { quiet: true });
      const made = a.tasks.filter((x) => x.imported).length;
      setState({ busy: false, text: t(a.tasks.length === 1 ? 'settings.imported.one' : 'settings.imported.many', { made: formatNumber(made), total: formatNumber(a.tasks.length) }), tasks: a.tasks });
    } catch (err) {
      const field = { passphrase: 'passphrase', file: 'file' }[err.param];
      if (field) setErrors({ [field]: err.message });
      setState({ busy: false, text: field ? '' : err.message, tasks: [] });
    }
  };

  return html`<section aria-labelledby="import-heading">
    <h2 id="import-heading">${t('settings.import')}</h2>
    <p>${t('settings.import.intro')}</p>
    <form onSubmit=${run} novalidate>
      <div class="field"><label for="i-file">${t('settings.import.file')}</label>
        <input id="i-file" type="file" accept=".json,application/json" aria-describedby="i-file-error"
          onChange=${(e) => setFile(e.target.files[0] || null)} />
        <${FieldError} id="i-file-error" text=${errors.file || ''} /></div>
      <div class="field"><label for="i-passphrase">${t('settings.import.passphrase')}</label>
        <input id="i-passphrase" type="password" autocomplete="off" value=${passphrase}
          aria-describedby="i-passphrase-error" onInput=${(e) => setPassphrase(e.target.value)} />
        <${FieldError} id="i-passphrase-error" text=${errors.passphrase || ''} /></div>
      <button type="submit" disabled=${state.busy}>${t('settings.import')}</button>
      <p id="import-result" role="status">${state.text}</p>
      ${state.tasks.length ? html`<ul aria-label=${t('settings.imported.list')}>
        ${state.tasks.map((x) => html`<li>${x.imported
          ? (x.name === x.file_name ? t('settings.imported.same', { name: x.name }) : t('settings.imported.renamed', { file: x.file_name, name: x.name }))
          : t('settings.imported.not', { file: x.file_name, problem: x.problem })}</li>`)}
      </ul>` : null}
    </form>
  </section>`;
}

export function SettingsPage() {
  return html`<section>
    <h1>${t('settings.title')}</h1>
    <${ExportSection} />
    <${ImportSection} />
  </section>`;
}
