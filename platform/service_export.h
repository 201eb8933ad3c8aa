// The service table in the forms that the web server's set-up and the
// browser read: the names of the preset front ends, and the JSON text that
// the build writes into the web root as services.json.
#ifndef SFY_PLATFORM_SERVICE_EXPORT_H_
#define SFY_PLATFORM_SERVICE_EXPORT_H_

#include <string>

// The types of the services with a preset front end, one a line, in the
// table's order (each line ends with a line break).
std::string Preset_Type_Lines();

// The services as the browser needs them: {"services": [{"type", "label",
// "preset", "browsable", "access_label", "secret_label",
// "upload_concurrency", "settings" [{"key", "label", "default", and for a
// choice "choices"}], and when the service has them "endpoint" {"key",
// "example", "optional", "default", "choices" [urls]} (only for an endpoint taken from
// the request), "region" {"key",
// "label", "noun", "choices"} and "storage_class" {"key", "label", "noun",
// "choices", "default"}, with choices as [[value, label], ...]}, ...],
// "legacy_log_types": [...]}, spaced, ending with a line break.
std::string Services_Json();

#endif  // SFY_PLATFORM_SERVICE_EXPORT_H_
