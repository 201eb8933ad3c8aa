/*
 * Brings task records that lack `configure_version` to a form with list-valued schedule and source
 * settings and explicit folder-sync and filter flags. A pass loads each stored id, builds a view
 * of the record and hands it to Convert_Record_To_V1, which decides from that view and writes
 * through SFY_Edit_Task. A record can take two writes: the schedule first, then one change list
 * with everything else and the version marker. The marker must stay in the last write, since a
 * record that has it is passed over from then on.
 */
#include "store/data_format_migration.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/json.h"
#include "platform/leading_number.h"
#include "platform/weekday.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

// True when text is a whole JSON text whose value is a list.
bool Is_Json_List_Text(const char* text) {
  ScopedJson parsed(Json_Parse_Text(text));
  // Parsing alone is not enough: a bare 5 is JSON too, but only a list such as [5] counts as
  // converted.
  return parsed && Json_Is_Array(parsed.get());
}

// Writes one change at once (no name check).  SFY_Edit_Task's result.
int Edit_One(const std::string& task_id, const char* key, const std::string& value) {
  // The pair borrows the text of value, which outlives the call; the null pair ends the list.
  const T_SFY_TASK_SETTING change[] = {{key, value.c_str()}, {nullptr, nullptr}};
  return SFY_Edit_Task(task_id.c_str(), nullptr, change);
}

// Brings a single day number or weekday name to the list form.  0 when done
// or nothing is to be done; the write's failure otherwise.
int Convert_Schedule(const std::string& task_id, json_object* view) {
  const char* frequency = Json_Find_Text(view, "schedule_frequency");
  if (frequency == nullptr) return 0;
  if (std::strcmp(frequency, "Once") == 0 || std::strcmp(frequency, "Monthly") == 0) {
    const char* day = Json_Find_Text(view, "schedule_day");
    if (day == nullptr || Is_Json_List_Text(day)) return 0;
    int number = Parse_Leading_Int(day);
    // Outside 1 to 31 the stored day stays as it is and 0 lets the rest of the conversion go on. A
    // day of 15 passes and is stored as [15].
    if (number < 1 || number > 31) return 0;
    ScopedJson list(Json_New_Array());
    Json_Array_Append_Int(list.get(), number);
    return Edit_One(task_id, "schedule_day", Json_To_String_Plain(list.get()));
  } else if (std::strcmp(frequency, "Weekly") == 0) {
    const char* week = Json_Find_Text(view, "schedule_week");
    if (week == nullptr || Is_Json_List_Text(week)) return 0;
    // The match is exact, case included; a name that matches none falls through to the final
    // return and stays as stored.
    for (const char* weekday : kWeekdayNames) {
      if (std::strcmp(week, weekday) == 0) {
        ScopedJson list(Json_New_Array());
        Json_Array_Append_String(list.get(), weekday);
        return Edit_One(task_id, "schedule_week", Json_To_String_Plain(list.get()));
      }
    }
  }
  return 0;
}

// The endpoint host for an Alibaba server region, or nullptr.
const char* Alibaba_Endpoint(const char* server) {
  if (server == nullptr) return nullptr;
  if (std::strcmp(server, "Alibaba_Cloud_OSS") == 0) return kAlibabaTokyoEndpoint;
  if (std::strcmp(server, "Alibaba_Cloud_OSS_China") == 0) return kAlibabaHangzhouEndpoint;
  // With no known endpoint the address pair keeps a null value, so the edit skips that key.
  return nullptr;
}

}  // namespace

int Convert_Record_To_V1(const std::string& task_id, json_object* view) {
  if (view == nullptr) return kStoreGeneralError;
  // A schedule left in the old form must not be marked as converted.
  const int schedule = Convert_Schedule(task_id, view);
  if (schedule != 0) return schedule;

  // Here and below, a null value means "leave as stored". A missing flag gets its default, while a
  // stored "false" gives nullptr and is kept.
  const char* folder_sync =
      Json_Find_Text(view, "folder_sync_enable") == nullptr ? "true" : nullptr;

  // Declared outside the block because the change list points into it after the JSON list is gone.
  // A source of photos becomes ["photos"]; an empty string here means there is nothing to change.
  std::string source_list;
  const char* source = Json_Find_Text(view, "source_folder_path");
  if (source != nullptr && !Is_Json_List_Text(source)) {
    ScopedJson list(Json_New_Array());
    Json_Array_Append_String(list.get(), source);
    source_list = Json_To_String_Plain(list.get());
  }

  // Each missing flag resets three keys together: the flag to "false" and its two lists to "[]".
  // When the flag is present, none of the three is touched.
  const bool no_include = Json_Find_Text(view, "file_included_enable") == nullptr;
  const bool no_exclude = Json_Find_Text(view, "file_excluded_enable") == nullptr;
  const char* max_size =
      Json_Find_Text(view, "maximum_size_filter_enable") == nullptr ? "false" : nullptr;
  const char* min_size =
      Json_Find_Text(view, "minimum_size_filter_enable") == nullptr ? "false" : nullptr;

  const char* alibaba_address = nullptr;
  const char* type = Json_Find_Text(view, "cloud_server_type");
  // An address already in the record wins; one is derived from the region only when it is absent.
  if (type != nullptr && std::strcmp(type, "Alibaba") == 0 &&
      Json_Find_Text(view, "Alibaba_server_address") == nullptr) {
    alibaba_address = Alibaba_Endpoint(Json_Find_Text(view, "Alibaba_server"));
  }

  const T_SFY_TASK_SETTING changes[] = {
      {"configure_version", "1"},
      {"folder_sync_enable", folder_sync},
      {"source_folder_path", source_list.empty() ? nullptr : source_list.c_str()},
      {"file_included_enable", no_include ? "false" : nullptr},
      {"file_excluded_enable", no_exclude ? "false" : nullptr},
      {"file_included", no_include ? "[]" : nullptr},
      {"custom_included", no_include ? "[]" : nullptr},
      {"file_excluded", no_exclude ? "[]" : nullptr},
      {"custom_excluded", no_exclude ? "[]" : nullptr},
      {"maximum_size_filter_enable", max_size},
      {"minimum_size_filter_enable", min_size},
      {"Alibaba_server_address", alibaba_address},
      {nullptr, nullptr},
  };
  // The edit loads the stored record again before applying the list, so a schedule written above
  // is kept although view still shows its old form.
  return SFY_Edit_Task(task_id.c_str(), nullptr, changes);
}

int SFY_Update_Data_Format_Original_To_V1(const std::string& strTask_ID,
                                          json_object* oInfo_Result) {
  Convert_Record_To_V1(strTask_ID, oInfo_Result);
  return 0;
}

void Update_Data_Format_With_Summary(Migration_Summary* summary) {
  Migration_Summary counts;
  // The ids are gathered in full before the first write, so replacing records does not disturb the
  // folder listing.
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    ScopedJson view;
    if (SFY_Get_Task_Info(id.c_str(), &section) == 0)
      view.reset(SFY_Json_From_Task_For_Update_Data_From(section));
    // A failed read and a view that could not be built both leave the holder empty and count as
    // skipped.
    if (!view) {
      ++counts.skipped;
      continue;
    }
    // Records already marked appear in none of the three counts.
    if (Json_Get_Member(view.get(), "configure_version") != nullptr) continue;
    if (Convert_Record_To_V1(id, view.get()) == 0) {
      ++counts.converted;
    } else {
      ++counts.failed;
    }
  }
  if (summary != nullptr) *summary = counts;
}

void Update_Data_Format() { Update_Data_Format_With_Summary(nullptr); }

int SFY_Admin_Migrate(int argc, char** /*argv*/) {
  // Even one argument is bad usage, so argc must not count the command name.
  if (argc != 0) {
    std::fprintf(stderr, "sfy-admin: usage: migrate\n");
    return 1;
  }
  Migration_Summary summary;
  Update_Data_Format_With_Summary(&summary);
  // Only failed writes decide the exit result; skipped records alone still give 0.
  if (summary.failed > 0) {
    std::fprintf(stderr, "sfy-admin: migrate: %d task record(s) could not be written\n",
                 summary.failed);
    return 1;
  }
  return 0;
}
