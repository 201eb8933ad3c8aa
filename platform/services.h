// The cloud services skyFerry reaches: one row each, with every fact about a
// service that more than one part of the system needs (its type name, its
// front end, the record keys of its account, how rclone reaches it, what the
// web interface shows).  Handlers, views, remotes, the event log and the web
// interface take these facts from here; the web server's preset locations
// and the browser's service list are printed from it by sfy-services.
#ifndef SFY_PLATFORM_SERVICES_H_
#define SFY_PLATFORM_SERVICES_H_

#include <cstddef>
#include <string_view>
#include <vector>

// The rclone backend of a service's remote.
enum class RcloneBackend {
  kB2,         // type b2: account, key
  kAzureBlob,  // type azureblob: account, key
  kS3,         // type s3: provider, access_key_id, secret_access_key, endpoint
  kSwift,      // type swift: user, key, auth (the endpoint)
};

// One allowed stored text of a choice key, with its name on screen.
struct ServiceChoice {
  const char* value = nullptr;
  const char* label = nullptr;
  // For a region: the rclone S3 provider of that region.
  const char* s3_provider = nullptr;
};

inline constexpr int kMaxServiceChoices = 4;

// What a setting's text may be.
enum class SettingKind {
  kName,      // letters, digits, '-', '_', '.' (a region name)
  kProvider,  // one of kS3Providers
  kFlag,      // "true" or "false"
};

// A setting of a service's remote beyond its keys and endpoint: stored under
// its own record key, taken by `add` and the browse requests (optional, with
// a fallback), and written into the remote as one pair.
struct ServiceSetting {
  const char* key = nullptr;         // record key and request parameter
  const char* rclone_key = nullptr;  // the key of its pair in the remote
  const char* fallback = nullptr;    // the value when a request leaves it out
  SettingKind kind = SettingKind::kName;
  const char* label = nullptr;  // the field's name in the web interface
};

inline constexpr int kMaxServiceSettings = 3;

// The rclone 1.60 S3 provider names that an S3-compatible task may name.
inline constexpr const char* kS3Providers[] = {
    "Other",    "Minio",      "Ceph",        "Wasabi",       "Cloudflare", "AWS",
    "Alibaba",  "ArvanCloud", "ChinaMobile", "DigitalOcean", "Dreamhost",  "HuaweiOBS",
    "IBMCOS",   "IDrive",     "IONOS",       "LyveCloud",    "Netease",    "RackCorp",
    "Scaleway", "SeaweedFS",  "StackPath",   "Storj",        "TencentCOS", "Qiniu",
};

// The public regional endpoints of IBM Cloud Object Storage that the web
// interface offers.
inline constexpr const char* kIbmPublicEndpoints[] = {
    "https://s3.us.cloud-object-storage.appdomain.cloud",
    "https://s3.eu.cloud-object-storage.appdomain.cloud",
    "https://s3.ap.cloud-object-storage.appdomain.cloud",
    "https://s3.us-south.cloud-object-storage.appdomain.cloud",
    "https://s3.us-east.cloud-object-storage.appdomain.cloud",
    "https://s3.eu-gb.cloud-object-storage.appdomain.cloud",
    "https://s3.eu-de.cloud-object-storage.appdomain.cloud",
    "https://s3.jp-tok.cloud-object-storage.appdomain.cloud",
    "https://s3.au-syd.cloud-object-storage.appdomain.cloud",
};

struct ServiceFacts {
  // The cloud_server_type of its tasks, the task_type of its event rows and
  // the name of its preset front end.
  const char* type = nullptr;
  // Its name in the web interface.
  const char* label = nullptr;
  // Served by its own front end, /cgi-bin/skyferry-TYPE.cgi, which runs
  // sfy-cgi with SFY_PRESET_CLOUD_TYPE=TYPE; the plain front end names the
  // others with the cloud_server_type parameter.
  bool preset = false;
  RcloneBackend backend = RcloneBackend::kS3;
  // The S3 provider of a kS3 service without a region key.
  const char* s3_provider = nullptr;
  // The record key of the endpoint (nullptr: none), and whether `add` and
  // the browse requests take it from the request (then it is required).
  const char* endpoint_key = nullptr;
  bool endpoint_from_request = false;
  // With endpoint_from_request: `add` and `edit` take it when sent, and the
  // stored task keeps it otherwise (the web interface asks for it).
  bool endpoint_optional = false;
  // The endpoint is an http:// or https:// URL (checked when sent).
  bool endpoint_url = false;
  // A text example of the endpoint, shown in the empty field, and the value
  // the web interface fills in (nullptr: none).
  const char* endpoint_example = nullptr;
  const char* endpoint_default = nullptr;
  // The web interface offers kIbmPublicEndpoints (and "other").
  bool endpoint_ibm_list = false;
  // The settings of the remote beyond keys and endpoint (unused slots null).
  ServiceSetting settings[kMaxServiceSettings] = {};
  // The record key of a region choice that decides the S3 provider
  // (nullptr: none; then required and one of `regions`).
  const char* region_key = nullptr;
  const char* region_label = nullptr;  // the field's name
  const char* region_noun = nullptr;   // in an error sentence
  ServiceChoice regions[kMaxServiceChoices] = {};
  // The record key of the storage class that uploads write (nullptr: none),
  // its field's name and noun, its choices and the wizard's default.
  const char* storage_class_key = nullptr;
  const char* storage_class_label = nullptr;
  const char* storage_class_noun = nullptr;
  ServiceChoice storage_classes[kMaxServiceChoices] = {};
  const char* storage_class_default = nullptr;
  // Uploads take upload_concurrency (the parts of a file sent at once).
  bool upload_concurrency = false;
  // Buckets and folders can be listed and made from the web interface.
  bool browsable = false;
  // The stem of get_default_name's proposal (nullptr: none proposed).
  const char* default_name = nullptr;
  // The names of the two keys of its account in the web interface.
  const char* access_label = nullptr;
  const char* secret_label = nullptr;
};

// The services, in the order the web interface lists them.
inline constexpr ServiceFacts kServices[] = {
    {.type = "BackBlaze",
     .label = "Backblaze B2",
     .backend = RcloneBackend::kB2,
     .browsable = true,
     .default_name = "B2Backup",
     .access_label = "Account ID or application key ID",
     .secret_label = "Application key"},
    {.type = "MicrosoftAzure",
     .label = "Microsoft Azure Blob",
     .backend = RcloneBackend::kAzureBlob,
     .storage_class_key = "Azure_Storage_Category",
     .storage_class_label = "Access tier",
     .storage_class_noun = "the access tier",
     .storage_classes = {{"Regular", "Hot"}, {"Cool", "Cool"}, {"Archive", "Archive"}},
     .storage_class_default = "Cool",
     .browsable = true,
     .default_name = "AzureBackup",
     .access_label = "Storage account name",
     .secret_label = "Storage account key"},
    {.type = "Alibaba",
     .label = "Alibaba Cloud OSS",
     .backend = RcloneBackend::kS3,
     .endpoint_key = "Alibaba_server_address",
     .endpoint_from_request = true,
     .endpoint_example = "oss-eu-central-1.aliyuncs.com",
     .region_key = "Alibaba_server",
     .region_label = "Region type",
     .region_noun = "the OSS region type",
     .regions = {{"Alibaba_Cloud_OSS", "International regions", "Other"},
                 {"Alibaba_Cloud_OSS_China", "Mainland China regions", "Alibaba"}},
     .browsable = true,
     .default_name = "AlibabaBackup",
     .access_label = "AccessKey ID",
     .secret_label = "AccessKey secret"},
    {.type = "JDcloud",
     .label = "JD Cloud",
     .preset = true,
     .backend = RcloneBackend::kS3,
     .s3_provider = "Other",
     .endpoint_key = "JDcloud_server",
     .endpoint_from_request = true,
     .endpoint_example = "https://s3.cn-north-1.jdcloud-oss.com",
     .storage_class_key = "JDcloud_storage_category",
     .storage_class_label = "Storage class",
     .storage_class_noun = "the storage class",
     .storage_classes = {{"STANDARD", "Standard"},
                         {"STANDARD_IA", "Infrequent access"},
                         {"GLACIER", "Archive"},
                         {"REDUCED_REDUNDANCY", "Reduced redundancy"}},
     .storage_class_default = "STANDARD",
     .upload_concurrency = true,
     .browsable = true,
     .default_name = "JDBackup",
     .access_label = "Access key",
     .secret_label = "Secret key"},
    {.type = "Baidu_Cloud",
     .label = "Baidu Cloud",
     .preset = true,
     .backend = RcloneBackend::kS3,
     .s3_provider = "Other",
     .endpoint_key = "Baidu_cloud_server",
     .endpoint_from_request = true,
     .endpoint_example = "https://s3.bj.bcebos.com",
     .storage_class_key = "Baidu_cloud_storage_category",
     .storage_class_label = "Storage class",
     .storage_class_noun = "the storage class",
     .storage_classes = {{"STANDARD", "Standard"},
                         {"STANDARD_IA", "Infrequent access"},
                         {"COLD", "Cold"},
                         {"ARCHIVE", "Archive"}},
     .storage_class_default = "STANDARD",
     .upload_concurrency = true,
     .browsable = true,
     .default_name = "BaiduBackup",
     .access_label = "Access key",
     .secret_label = "Secret key"},
    {.type = "IBM_Cloud",
     .label = "IBM Cloud Object Storage",
     .preset = true,
     .backend = RcloneBackend::kS3,
     .s3_provider = "IBMCOS",
     .endpoint_key = "IBM_cloud_server",
     .endpoint_from_request = true,
     .endpoint_optional = true,
     .endpoint_url = true,
     .endpoint_example = "https://s3.us.cloud-object-storage.appdomain.cloud",
     .endpoint_ibm_list = true,
     .access_label = "Access key ID",
     .secret_label = "Secret access key"},
    {.type = "Rackspace_Cloud_Files",
     .label = "Rackspace Cloud Files",
     .preset = true,
     .backend = RcloneBackend::kSwift,
     .endpoint_key = "Rackspace_cloud_files_server",
     .endpoint_from_request = true,
     .endpoint_optional = true,
     .endpoint_url = true,
     .endpoint_example = "https://identity.api.rackspacecloud.com/v2.0",
     .endpoint_default = "https://identity.api.rackspacecloud.com/v2.0",
     .access_label = "User name",
     .secret_label = "API key"},
    {.type = "S3_Compatible",
     .label = "S3-compatible storage",
     .preset = true,
     .backend = RcloneBackend::kS3,
     .s3_provider = "Other",  // the s3_provider setting names the provider
     .endpoint_key = "s3_endpoint",
     .endpoint_from_request = true,
     .endpoint_url = true,
     .endpoint_example = "https://s3.example.com",
     .settings = {{"s3_provider", "provider", "Other", SettingKind::kProvider, "Provider"},
                  {"s3_region", "region", "us-east-1", SettingKind::kName, "Region"},
                  {"s3_force_path_style", "force_path_style", "true", SettingKind::kFlag,
                   "Path-style addresses (bucket in the path)"}},
     .browsable = true,
     .default_name = "S3Backup",
     .access_label = "Access key",
     .secret_label = "Secret key"},
};

inline constexpr size_t kServiceCount = std::size(kServices);

// The types of event rows that no service writes today: those of the
// appliance's built-in backups, which the event log still lists and clears.
inline constexpr const char* kLegacyLogTypes[] = {"Amazon_S3", "Google_Cloud_Storage"};

// The row of the service whose type is exactly `type`; nullptr for none (and
// for a null type).
constexpr const ServiceFacts* Find_Service(const char* type) {
  if (type == nullptr) return nullptr;
  for (const ServiceFacts& service : kServices) {
    if (std::string_view(type) == service.type) return &service;
  }
  return nullptr;
}

// The record keys of the service, in the order its records hold them: the
// region, the endpoint, the settings, the storage class (those it has).
std::vector<const char*> Service_Record_Keys(const ServiceFacts& service);

// The setting of `service` whose rclone key is `rclone_key`; nullptr for none.
const ServiceSetting* Find_Service_Setting(const ServiceFacts& service, const char* rclone_key);

// True when `text` is a value that a setting of `kind` takes.
bool Is_Setting_Value(SettingKind kind, const char* text);

// True when `text` is an http:// or https:// URL with a host, on one line
// and without blanks.
bool Is_Endpoint_Url(const char* text);

// The choice of `choices` whose value is exactly `value`; nullptr for none.
const ServiceChoice* Find_Service_Choice(const ServiceChoice (&choices)[kMaxServiceChoices],
                                         const char* value);

#endif  // SFY_PLATFORM_SERVICES_H_
