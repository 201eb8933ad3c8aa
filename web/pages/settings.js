// The Settings page: export of every task to a file (with or without its
// secrets, which a passphrase protects) and import of such a file.
import { useState } from '../lib/hooks.mjs';
import { html, FieldError } from '../ui.js';
import { call, saveText, WEB_URL } from '../api.js';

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
    if (secrets && !passphrase) { setErrors({ passphrase: 'Choose a passphrase that protects the secrets.' }); return; }
    if (secrets && passphrase !== again) { setErrors({ again: 'The two passphrases differ.' }); return; }
    if (secrets && !password) { setErrors({ password: 'Enter your password.' }); return; }
    setState({ busy: true, text: 'Exporting…' });
    try {
      const a = await call(WEB_URL, 'export_tasks', secrets
        ? { with_secrets: 'true', passphrase, password } : { with_secrets: 'false' }, { quiet: true });
      saveText(a.name, a.file);
      const count = JSON.parse(a.file).tasks.length;
      setState({ busy: false, text: `Exported ${count} task${count === 1 ? '' : 's'}${secrets ? ' with their secrets' : ''} to ${a.name}.` });
      setPassword('');
    } catch (err) {
      const field = { passphrase: 'passphrase', password: 'password' }[err.param];
      if (field) setErrors({ [field]: err.message });
      setState({ busy: false, text: field ? '' : err.message });
    }
  };

  return html`<section aria-labelledby="export-heading">
    <h2 id="export-heading">Export tasks</h2>
    <p>Keep this file off the appliance: with it, the tasks can be made again on a new one.
      Without secrets, the keys of each account are typed again after the import.</p>
    <form onSubmit=${run} novalidate>
      <div class="check">
        <input type="checkbox" id="x-secrets" checked=${secrets} onChange=${(e) => setSecrets(e.target.checked)} />
        <label for="x-secrets">Include the secrets (account keys and encryption passwords), protected by a passphrase</label>
      </div>
      ${secrets ? html`
        <div class="field"><label for="x-passphrase">Passphrase</label>
          <input id="x-passphrase" type="password" autocomplete="new-password" value=${passphrase}
            aria-describedby="x-passphrase-error" onInput=${(e) => setPassphrase(e.target.value)} />
          <${FieldError} id="x-passphrase-error" text=${errors.passphrase || ''} /></div>
        <div class="field"><label for="x-again">Passphrase again</label>
          <input id="x-again" type="password" autocomplete="new-password" value=${again}
            aria-describedby="x-again-error" onInput=${(e) => setAgain(e.target.value)} />
          <${FieldError} id="x-again-error" text=${errors.again || ''} /></div>
        <div class="field"><label for="x-password">Your password</label>
          <input id="x-password" type="password" autocomplete="current-password" value=${password}
            aria-describedby="x-password-error" onInput=${(e) => setPassword(e.target.value)} />
          <${FieldError} id="x-password-error" text=${errors.password || ''} /></div>` : null}
      <button type="submit" disabled=${state.busy}>Export tasks</button>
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
    if (!file) { setErrors({ file: 'Choose a tasks file.' }); return; }
    setState({ busy: true, text: 'Importing…', tasks: [] });
    try {
      const a = await call(WEB_URL, 'import_tasks', { file: await file.text(), passphrase }, { quiet: true });
      const made = a.tasks.filter((t) => t.imported).length;
      setState({ busy: false, text: `Imported ${made} of ${a.tasks.length} task${a.tasks.length === 1 ? '' : 's'}.`, tasks: a.tasks });
    } catch (err) {
      const field = { passphrase: 'passphrase', file: 'file' }[err.param];
      if (field) setErrors({ [field]: err.message });
      setState({ busy: false, text: field ? '' : err.message, tasks: [] });
    }
  };

  return html`<section aria-labelledby="import-heading">
    <h2 id="import-heading">Import tasks</h2>
    <p>Every task of the file becomes a new task; none replaces an existing one. A name that is taken gets a number.</p>
    <form onSubmit=${run} novalidate>
      <div class="field"><label for="i-file">Tasks file</label>
        <input id="i-file" type="file" accept=".json,application/json" aria-describedby="i-file-error"
          onChange=${(e) => setFile(e.target.files[0] || null)} />
        <${FieldError} id="i-file-error" text=${errors.file || ''} /></div>
      <div class="field"><label for="i-passphrase">Passphrase (for a file with secrets)</label>
        <input id="i-passphrase" type="password" autocomplete="off" value=${passphrase}
          aria-describedby="i-passphrase-error" onInput=${(e) => setPassphrase(e.target.value)} />
        <${FieldError} id="i-passphrase-error" text=${errors.passphrase || ''} /></div>
      <button type="submit" disabled=${state.busy}>Import tasks</button>
      <p id="import-result" role="status">${state.text}</p>
      ${state.tasks.length ? html`<ul aria-label="Imported tasks">
        ${state.tasks.map((t) => html`<li>${t.imported
          ? (t.name === t.file_name ? `“${t.name}” imported.` : `“${t.file_name}” imported as “${t.name}”.`)
          : `“${t.file_name}” not imported: ${t.problem}.`}</li>`)}
      </ul>` : null}
    </form>
  </section>`;
}

export function SettingsPage() {
  return html`<section>
    <h1>Settings</h1>
    <${ExportSection} />
    <${ImportSection} />
  </section>`;
}
