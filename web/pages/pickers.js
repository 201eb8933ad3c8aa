// Folder pickers of the task wizard: shared folders of the appliance on the
// local side, buckets and folders of the cloud account on the other.
import { useEffect, useState } from '../lib/hooks.mjs';
import { html, FieldError } from '../ui.js';
import { call, WEB_URL, ApiError } from '../api.js';
import { t } from '../i18n.js';

function joinPath(base, name) {
  return (base === '/' ? '' : base) + '/' + name;
}

// Local side.  value: list of chosen paths (one for a single choice).
// files: files may be chosen too.
export function LocalPicker({ id, label, multiple, files, value, onChange, error, hint }) {
  const [open, setOpen] = useState(false);
  const [path, setPath] = useState('/');
  const [listing, setListing] = useState(null);
  const [listError, setListError] = useState('');

  const load = async (p) => {
    setListError('');
    try {
      const a = await call(WEB_URL, 'list_local', { path: p, files: files ? 'true' : 'false' });
      setListing(a); setPath(a.path || p);
    } catch (err) { setListError(err.message); }
  };
  useEffect(() => { if (open) load(path); }, [open, files]);

  const toggle = (p, kind = 'folder') => {
    if (!multiple) { onChange([p], p, kind); setOpen(false); return; }
    onChange(value.includes(p) ? value.filter((x) => x !== p) : [...value, p], p, kind);
  };
  const up = path === '/' ? null : (path.replace(/\/[^/]*$/, '') || '/');
  const errId = `${id}-error`;
  return html`<div class="picker" role=${multiple ? 'group' : undefined} aria-labelledby=${multiple ? `${id}-label` : undefined}>
    <span class="label" id=${`${id}-label`}>${label}</span>
    ${hint ? html`<p class="hint">${hint}</p>` : null}
    ${multiple
      ? html`<ul class="chosen" aria-label=${t('wizard.pickers.chosenFor', { label })}>
          ${value.length === 0 ? html`<li class="muted">${t('wizard.pickers.nothing')}</li>` : null}
          ${value.map((p) => html`<li><span class="path">${p}</span>
            <button type="button" class="link" aria-label=${t('wizard.pickers.removeNamed', { path: p })} onClick=${() => toggle(p)}>${t('wizard.pickers.remove')}</button></li>`)}
        </ul>`
      : html`<input id=${id} aria-labelledby=${`${id}-label`} aria-describedby=${errId} value=${value[0] || ''}
          placeholder="/Share/folder" onInput=${(e) => onChange(e.target.value ? [e.target.value] : [])} />`}
    <button type="button" class="secondary" aria-expanded=${open} aria-controls=${`${id}-panel`}
      onClick=${() => setOpen(!open)}>${open ? t('wizard.pickers.closeLocal') : t('wizard.pickers.browseLocal')}</button>
    <${FieldError} id=${errId} text=${error} />
    ${open ? html`<div class="browser" id=${`${id}-panel`}>
      <p class="where">${t('wizard.pickers.in')} <strong class="path">${path}</strong></p>
      ${listError ? html`<p class="field-error" role="alert">${listError}</p>` : null}
      <ul class="entries">
        ${up !== null ? html`<li><button type="button" class="link" onClick=${() => load(up)}>Up to ${up}</button></li>` : null}
        ${listing && listing.folders.length === 0 && listing.files.length === 0 ? html`<li class="muted">${t('wizard.pickers.empty')}</li>` : null}
        ${listing ? listing.folders.map((n) => {
          const p = joinPath(path, n);
          return html`<li class="entry">
            ${multiple ? html`<input type="checkbox" id=${`${id}-c-${p}`} checked=${value.includes(p)} onChange=${() => toggle(p)}
                aria-label=${t('wizard.pickers.chooseFolder', { path: p })} />` : null}
            <button type="button" class="link folder" aria-label=${t('wizard.pickers.openFolder', { name: n })} onClick=${() => load(p)}>${n}</button>
          </li>`;
        }) : null}
        ${listing && files ? (listing.files || []).map((n) => {
          const p = joinPath(path, n);
          return html`<li class="entry">
            <input type="checkbox" checked=${value.includes(p)} onChange=${() => toggle(p, 'file')} aria-label=${t('wizard.pickers.chooseFile', { path: p })} />
            <span class="file">${n}</span></li>`;
        }) : null}
      </ul>
      ${!multiple && path !== '/' ? html`<button type="button" onClick=${() => toggle(path)}>Use ${path}</button>` : null}
      ${multiple && path !== '/' ? html`<button type="button" class="secondary" onClick=${() => toggle(path)}>${value.includes(path) ? t('wizard.pickers.removeNamed', { path }) : t('wizard.pickers.add', { path })}</button>` : null}
    </div>` : null}
  </div>`;
}

// Cloud side.  account(): the parameters that name the account for a
// listing, or null when the wizard cannot list yet (the reason in
// accountHint).  value: "bucket/folder".
export function CloudPicker({ id, label, value, onChange, error, listFn, createBucketFn, hint }) {
  const [open, setOpen] = useState(false);
  const [path, setPath] = useState('');
  const [entries, setEntries] = useState(null);
  const [pending, setPending] = useState([]);
  const [listError, setListError] = useState('');
  const [newName, setNewName] = useState('');
  const [newError, setNewError] = useState('');
  const [showNew, setShowNew] = useState(false);

  const load = async (p) => {
    setListError(''); setEntries(null); setShowNew(false); setNewError('');
    try {
      const a = await listFn(p);
      setEntries(a.path || []); setPath(p);
    } catch (err) { setListError(err instanceof ApiError ? err.message : String(err)); setPath(p); }
  };
  useEffect(() => { if (open) load(path); }, [open]);

  const folders = (entries || []).filter((e) => e.endsWith('/')).map((e) => e.slice(0, -1));
  const here = pending.filter((p) => p.parent === path).map((p) => p.name).filter((n) => !folders.includes(n));
  const up = path === '' ? null : path.replace(/\/?[^/]*$/, '');
  const atRoot = path === '';

  const create = async (e) => {
    e.preventDefault();
    setNewError('');
    const name = newName.trim();
    if (!name || name.includes('/')) { setNewError(t('wizard.pickers.noSlash')); return; }
    if (atRoot) {
      try { await createBucketFn(name); setNewName(''); await load(''); } catch (err) { setNewError(err.message); }
    } else {
      // Object storage has no empty folders: the folder is made by the
      // first run that puts a file into it.
      setPending([...pending, { parent: path, name }]);
      setNewName(''); setShowNew(false);
      onChange(`${path}/${name}`);
    }
  };
  const errId = `${id}-error`;
  return html`<div class="picker">
    <label class="label" id=${`${id}-label`} for=${id}>${label}</label>
    ${hint ? html`<p class="hint">${hint}</p>` : null}
    <input id=${id} aria-describedby=${errId} value=${value} placeholder="bucket/folder"
      onInput=${(e) => onChange(e.target.value)} />
    <button type="button" class="secondary" aria-expanded=${open} aria-controls=${`${id}-panel`}
      onClick=${() => setOpen(!open)}>${open ? t('wizard.pickers.closeCloud') : t('wizard.pickers.browseCloud')}</button>
    <${FieldError} id=${errId} text=${error} />
    ${open ? html`<div class="browser" id=${`${id}-panel`}>
      <p class="where">${t('wizard.pickers.in')} <strong class="path">${atRoot ? t('wizard.pickers.account') : path}</strong></p>
      ${listError ? html`<p class="field-error" role="alert">${listError}</p>` : null}
      ${entries === null && !listError ? html`<p class="loading">${t('wizard.pickers.listing')}</p>` : null}
      <ul class="entries">
        ${up !== null ? html`<li><button type="button" class="link" onClick=${() => load(up)}>Up to ${up || 'the buckets'}</button></li>` : null}
        ${entries && folders.length === 0 && here.length === 0 ? html`<li class="muted">${atRoot ? t('wizard.pickers.noBuckets') : t('wizard.pickers.noFolders')}</li>` : null}
        ${folders.map((n) => html`<li class="entry"><button type="button" class="link folder"
            aria-label=${atRoot ? t('wizard.pickers.openBucket', { name: n }) : t('wizard.pickers.openFolder', { name: n })} onClick=${() => load(atRoot ? n : `${path}/${n}`)}>${n}</button></li>`)}
        ${here.map((n) => html`<li class="entry"><span class="folder">${n} <em class="muted">(new: made by the first backup)</em></span></li>`)}
      </ul>
      <div class="browser-buttons">
        ${!atRoot ? html`<button type="button" onClick=${() => { onChange(path); setOpen(false); }}>Use ${path}</button>` : null}
        <button type="button" class="secondary" onClick=${() => setShowNew(!showNew)}>${atRoot ? t('wizard.pickers.newBucket') : t('wizard.pickers.newFolder')}</button>
      </div>
      ${showNew ? html`<div class="inline-form">
        <label for=${`${id}-new`}>${atRoot ? t('wizard.pickers.newBucketName') : t('wizard.pickers.newFolderName')}</label>
        <input id=${`${id}-new`} value=${newName} aria-describedby=${`${id}-new-error`} onInput=${(e) => setNewName(e.target.value)}
          onKeyDown=${(e) => { if (e.key === 'Enter') create(e); }} />
        <button type="button" onClick=${create}>${t('wizard.pickers.create')}</button>
        <${FieldError} id=${`${id}-new-error`} text=${newError} />
      </div>` : null}
    </div>` : null}
  </div>`;
}
