#include "store/task_views.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/json.h"
#include "platform/parse_value.h"
#include "platform/services.h"

namespace {

// Adds the member parsed from text with Parse, or kConversionFailed when an
// argument is null, the text does not parse or the member cannot be added.
template <typename T, int (*Parse)(const char*, T*), int (*Add)(json_object*, const char*, T)>
int Add_Parsed_Member(json_object* obj, const char* key, const char* text) {
  // Build_View passes a live object and c_str() pointers, so these checks matter to direct callers
  // of the public converters.
  if (obj == nullptr || key == nullptr || text == nullptr) return kConversionFailed;
  T value{};
  // Parsing comes before adding, so a rejected text leaves the object as it was.
  if (Parse(text, &value) != 0) return kConversionFailed;
  // Any failure code of Add is folded into kConversionFailed, so callers have one error value to
  // handle.
  return Add(obj, key, value) == 0 ? 0 : kConversionFailed;
}

// The views, one column each in kViewKeys below.
enum View {
  kListView,
  kListServerView,
  kDetailView,
  kSchedulingView,
  kCreateServerDirView,
  kBackupView,
  kWaitingView,
  kIbmDetailView,
  kRackspaceDetailView,
  kMigrationView,
  kCopyView,
  // Must stay last: its value is the number of views and sizes kStartsWithSuccess. A new view goes
  // before it and needs one more entry there and one more character in every row of kViewKeys.
  kViewCount
};

// Whether a view's object starts with `success` = true.
constexpr bool kStartsWithSuccess[kViewCount] = {false, false, true, true, false, false,
                                                 false, true,  true, true, true};

// For each key, one character per view in the order of enum View:
// 't' text, 'i' integer, 'l' 64-bit integer (times in seconds), 'f' flag,
// '-' not in the view.
struct ViewKey {
  const char* key = nullptr;
  char kinds[kViewCount + 1] = {};  //  LSDGFBWIRMP
};

// The keys before those of the services.
constexpr ViewKey kHeadKeys[] = {
    {"configure_version", "---------t-"}, {"task_name", "t-tt-t-tttt"},
    {"create_time", "l----------"},       {"cloud_server_type", "tttttt-tttt"},
    {"backup_mode", "t-tt-t-tttt"},       {"access_key", "-tt-tt-tt-t"},
    {"secret_key", "-tt-tt-tt-t"},
};

// The services' own keys (platform/services.h) are texts in the views that
// define or copy a remote: the region and the endpoint in the list-server,
// detail, folder-creation, backup and copy views, the storage class in the
// detail, backup and copy views.  The migration view carries the region and
// endpoint of a service whose endpoint follows its region (it fills in a
// missing one), and a service's own detail view carries its endpoint.
constexpr ViewKey kRegionKind = {nullptr, "-tt-tt---tt"};
constexpr ViewKey kEndpointKind = {nullptr, "-tt-tt----t"};
constexpr ViewKey kStorageClassKind = {nullptr, "--t--t----t"};
// A service's settings (provider, region, path style) go where its endpoint goes.
constexpr ViewKey kSettingKind = {nullptr, "-tt-tt----t"};
struct OwnDetailView {
  const char* type;
  View view;
};
constexpr OwnDetailView kOwnDetailViews[] = {{"IBM_Cloud", kIbmDetailView},
                                             {"Rackspace_Cloud_Files", kRackspaceDetailView}};

// The row of `key` with the kinds of `kind`.
constexpr ViewKey Service_Key(const char* key, const ViewKey& kind) {
  ViewKey row = kind;
  row.key = key;
  return row;
}

// The keys after those of the services; older records of Alibaba tasks and
// of the appliance's Amazon S3 backups carry the first three.
constexpr ViewKey kTailKeys[] = {
    {"Alibaba_Storage_Category", "--t--t----t"},
    {"Amazon_s3_server", "-t---------"},
    {"Amazon_s3_server_address", "-t---------"},
    {"upload_concurrency", "--i--t-i--t"},
    // The task whose account a task took (its detail then shows no key).
    {"account_from_task", "----------t"},
    {"folder_sync_enable", "--f--f-fftt"},
    {"encrypted_connection_enable", "--f--f-ff-t"},
    {"source_folder_path", "t-t--t-tttt"},
    {"source_file_path", "--t--t-tt-t"},
    {"destination_path", "t-t--t-tt-t"},
    {"backup_scheduling_enable", "--ff---ffft"},
    {"schedule_frequency", "--tt---tttt"},
    {"schedule_year", "--ii---iiit"},
    {"schedule_month", "--ii---iiit"},
    {"schedule_day", "--tt---tttt"},
    {"schedule_week", "--tt---tttt"},
    {"schedule_hour", "--ii---iiit"},
    {"schedule_minute", "--ii---iiit"},
    {"schedule_repeat_hours", "--ii---ii-t"},
    {"waiting_other_task_enable", "--f---fff-t"},
    {"waiting_other_task_id", "--t---ttt-t"},
    {"schedule_task_list", "-----tt----"},
    {"bandwidth_limite_enable", "--f--f-ff-t"},
    {"bandwidth_qouta", "--i--i-ii-t"},
    {"simultaneous_transfer_quantity", "--i--i-ii-t"},
    {"mission_mode_enable", "--f--f-ff-t"},
    {"connection_timeout", "--i--i-ii-t"},
    {"reconnection_interval", "--i--i-ii-t"},
    {"reconnection_time", "--i--i-ii-t"},
    {"reconnection_always_enable", "--f--f-ff-t"},
    {"mission_time_limite_enable", "--f--f-ff-t"},
    {"max_transfer_time", "--i--i-ii-t"},
    {"file_included_enable", "--f--f-fftt"},
    {"file_included", "--t--t-tt-t"},
    {"custom_included", "--t--t-tt-t"},
    {"file_excluded_enable", "--f--f-fftt"},
    {"file_excluded", "--t--t-tt-t"},
    {"custom_excluded", "--t--t-tt-t"},
    {"maximum_size_filter_enable", "--f--f-fftt"},
    {"maximum_size_value", "--i--i-ii-t"},
    {"maximum_size_unit", "--t--t-tt-t"},
    {"minimum_size_filter_enable", "--f--f-fftt"},
    {"minimum_size_value", "--i--i-ii-t"},
    {"minimum_size_unit", "--t--t-tt-t"},
    {"task_status", "t----t-----"},
    {"task_pid", "i----------"},
    {"task_monitor_pid", "i----------"},
    {"last_action", "l----------"},
    {"next_action", "l--l-----l-"},
    {"last_action_type", "t----------"},
    {"next_action_type", "t----------"},
    {"schedule_task_lock", "---t-----t-"},
    {"alert_window_hours", "i-i----ii--"},
    {"verify_enable", "f-f--f-ff--"},
    {"deletion_guard_percent", "--i--i-ii-t"},
    {"version_keep_enable", "f-f--f-ff-t"},
    {"version_keep_days", "i-i--i-ii-t"},
    {"restore_of_task", "t-t--t-tt--"},
    {"restore_as_of", "l-l--l-ll--"},
    {"restore_paths", "--t--t-tt--"},
    {"restore_conflict", "--t--t-tt--"},
    {"encryption_enable", "f-f--f-ff-t"},
    {"encryption_password", "-----t----t"},
    {"encryption_salt", "-----t----t"},
    {"encryption_filenames", "--t--t-tt-t"},
};

constexpr size_t Service_Key_Count() {
  size_t n = 0;
  for (const ServiceFacts& service : kServices) {
    n += (service.region_key != nullptr) + (service.endpoint_key != nullptr) +
         (service.storage_class_key != nullptr);
    for (const ServiceSetting& setting : service.settings) n += setting.key != nullptr;
  }
  return n;
}

// Every key of the views: the head, each service's region, endpoint,
// settings and storage class, the tail.
constexpr auto kViewKeys = [] {
  std::array<ViewKey, std::size(kHeadKeys) + Service_Key_Count() + std::size(kTailKeys)> rows{};
  size_t n = 0;
  for (const ViewKey& row : kHeadKeys) rows[n++] = row;
  for (const ServiceFacts& service : kServices) {
    if (service.region_key != nullptr) rows[n++] = Service_Key(service.region_key, kRegionKind);
    if (service.endpoint_key != nullptr) {
      ViewKey row = Service_Key(service.endpoint_key, kEndpointKind);
      if (service.region_key != nullptr) row.kinds[kMigrationView] = 't';
      for (const OwnDetailView& own : kOwnDetailViews) {
        if (std::string_view(own.type) == service.type) row.kinds[own.view] = 't';
      }
      rows[n++] = row;
    }
    for (const ServiceSetting& setting : service.settings) {
      if (setting.key != nullptr) rows[n++] = Service_Key(setting.key, kSettingKind);
    }
    if (service.storage_class_key != nullptr) {
      rows[n++] = Service_Key(service.storage_class_key, kStorageClassKind);
    }
  }
  for (const ViewKey& row : kTailKeys) rows[n++] = row;
  return rows;
}();

// The kind of key in the view, '-' for keys the view does not carry.
// The kind of `key` in `view`, '-' for a key the view leaves out.  A record
// keeps its keys in about the table's order, so the search starts at
// *cursor, the row after the previous match, and wraps around; a list of
// many records then costs one comparison a key instead of a walk over the
// table.
char Kind_Of(const std::string& key, View view, size_t* cursor) {
  constexpr size_t kRows = kViewKeys.size();
  for (size_t step = 0; step < kRows; ++step) {
    const size_t i = (*cursor + step) % kRows;
    if (key == kViewKeys[i].key) {
      *cursor = i + 1;
      return kViewKeys[i].kinds[view];
    }
  }
  return '-';
}

// Builds the object in record order, not table order. The first failed pair ends the build, so a
// caller gets a complete view or nullptr, not a partial one.
json_object* Build_View(const ConfSection& section, View view, int* result) {
  // Success is written up front, and only the two failure paths overwrite it.
  if (result != nullptr) *result = 0;
  // Holds the object until release() below, so the early returns free what was built so far.
  ScopedJson obj(Json_New_Object());
  if (!obj) {
    if (result != nullptr) *result = kConversionFailed;
    return nullptr;
  }
  // Added before anything else because members keep their insertion order, which puts success in
  // front of task_id.
  if (kStartsWithSuccess[view]) Json_Add_Bool(obj.get(), "success", true);
  Json_Add_String(obj.get(), "task_id", section.name.c_str());
  // Lives for one build and is shared by all its lookups, so the search position carries over from
  // pair to pair.
  size_t cursor = 0;
  for (const ConfPair& pair : section.pairs) {
    int rc = 0;
    switch (Kind_Of(pair.key, view, &cursor)) {
      case 't':
        // The text is stored unparsed, so a malformed number passes in a view that lists its key
        // as 't'. The adder's own code is mapped to kConversionFailed to match the converters.
        rc = Json_Add_String(obj.get(), pair.key.c_str(), pair.value.c_str()) == 0
                 ? 0
                 : kConversionFailed;
        break;
      case 'i':
        rc = Json_Dict_Add_Integer_String(obj.get(), pair.key.c_str(), pair.value.c_str());
        break;
      case 'l':
        rc = Json_Dict_Add_Long_Long_String(obj.get(), pair.key.c_str(), pair.value.c_str());
        break;
      case 'f':
        rc = Json_Dict_Add_Boolean_String(obj.get(), pair.key.c_str(), pair.value.c_str());
        break;
      // Reached for '-': the value is not even parsed, so a bad create_time does not stop the
      // detail view.
      default: break;
    }
    if (rc != 0) {
      if (result != nullptr) *result = rc;
      return nullptr;
    }
  }
  // Ownership passes to the caller here.
  return obj.release();
}

}  // namespace

int Json_Dict_Add_Boolean_String(json_object* obj, const char* key, const char* text) {
  return Add_Parsed_Member<bool, Parse_Bool, Json_Add_Bool>(obj, key, text);
}

// Values outside the range of int are refused, such as "4294967296"; keys that may hold those need
// kind 'l'.
int Json_Dict_Add_Integer_String(json_object* obj, const char* key, const char* text) {
  return Add_Parsed_Member<int, Parse_Int, Json_Add_Int>(obj, key, text);
}

int Json_Dict_Add_Long_Long_String(json_object* obj, const char* key, const char* text) {
  return Add_Parsed_Member<int64_t, Parse_Int64, Json_Add_Int64>(obj, key, text);
}

// This builder and those below differ only in the table column they select. To change what a view
// contains, edit kViewKeys rather than these functions.
json_object* SFY_Json_From_Task_For_List_Task(const ConfSection& section, int* result) {
  return Build_View(section, kListView, result);
}

json_object* SFY_Json_From_Task_For_List_Server(const ConfSection& section, int* result) {
  return Build_View(section, kListServerView, result);
}

json_object* SFY_Json_From_Task_For_Detail(const ConfSection& section, int* result) {
  return Build_View(section, kDetailView, result);
}

json_object* SFY_Json_From_Task_For_Scheduling_Backup(const ConfSection& section, int* result) {
  return Build_View(section, kSchedulingView, result);
}

json_object* SFY_Json_From_Task_For_Create_Server_Dir(const ConfSection& section, int* result) {
  return Build_View(section, kCreateServerDirView, result);
}

json_object* SFY_Json_From_Task_For_Backup(const ConfSection& section, int* result) {
  return Build_View(section, kBackupView, result);
}

json_object* SFY_Json_From_Task_For_Schedule_Task_List(const ConfSection& section, int* result) {
  return Build_View(section, kWaitingView, result);
}

json_object* SFY_IBM_Cloud_Json_From_Task_For_Detail(const ConfSection& section, int* result) {
  return Build_View(section, kIbmDetailView, result);
}

json_object* SFY_Rackspace_Cloud_Files_Json_From_Task_For_Detail(const ConfSection& section,
                                                                 int* result) {
  return Build_View(section, kRackspaceDetailView, result);
}

json_object* SFY_Json_From_Task_For_Update_Data_From(const ConfSection& section, int* result) {
  return Build_View(section, kMigrationView, result);
}

json_object* SFY_Json_From_Task_For_Copy(const ConfSection& section, int* result) {
  return Build_View(section, kCopyView, result);
}
