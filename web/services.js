// The cloud services and their facts, from the back end's service table:
// services.json is printed into the web root by the build (sfy-services).
import table from './services.json' with { type: 'json' };

// Each service: type, label, preset, browsable, access_label, secret_label,
// upload_concurrency, and when it has them endpoint {key, example},
// region {key, label, noun, choices} and storage_class {key, label, noun,
// choices, default}; choices are [value, label] pairs.
export const SERVICES = table.services;

// The services served by a front end of their own.
export const PRESET_TYPES = SERVICES.filter((s) => s.preset).map((s) => s.type);

export function findService(type) {
  return SERVICES.find((s) => s.type === type);
}

// The value of the endpoint select that stands for an address typed by hand.
export const OTHER_ENDPOINT = 'other';

// The account fields of a service in the wizard's order (region, endpoint,
// settings, storage class, upload concurrency): [name, label, kind,
// options...].  "upload" marks fields that only uploads use, "editable"
// those an edit may change, "address" those of the service's address (which
// a task that takes another task's account takes from it), "required" the
// endpoints the wizard asks for although the back end would store a task
// without them; "fallback" is the value a new task starts with.
export function serviceFields(service) {
  const fields = [];
  if (service.region) {
    fields.push({ name: service.region.key, label: service.region.label, kind: 'select', address: true,
      options: service.region.choices });
  }
  if (service.endpoint) {
    const e = service.endpoint;
    fields.push({ name: e.key, label: 'Endpoint', kind: e.choices ? 'endpoint-choice' : 'text', placeholder: e.example,
      editable: true, address: true, required: Boolean(e.optional), fallback: e.default || (e.choices ? e.choices[0] : ''),
      options: e.choices ? [...e.choices.map((x) => [x, x]), [OTHER_ENDPOINT, 'Other address…']] : undefined });
  }
  for (const setting of service.settings || []) {
    fields.push({ name: setting.key, label: setting.label, kind: setting.choices ? 'select' : 'text', editable: true,
      address: true, fallback: setting.default, options: setting.choices });
  }
  if (service.storage_class) {
    fields.push({ name: service.storage_class.key, label: service.storage_class.label, kind: 'select', upload: true,
      editable: true, options: service.storage_class.choices });
  }
  if (service.upload_concurrency) {
    fields.push({ name: 'upload_concurrency', label: 'Parts uploaded at once per file', kind: 'number', upload: true,
      editable: true });
  }
  return fields;
}
