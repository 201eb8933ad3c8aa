// The modification request through the real sfy-cgi with a real session.
#include "handlers/task_edit.h"

#include "testsupport/run_state_testing.h"
#include "testsupport/task_request_testing.h"

namespace task_testing {
namespace {

// Each test creates tasks through the creation request, sends edits, then reads the stored record,
// the answer and the event rows back to see what the edit changed and what it left. Records and
// rows pile up within a test, so later checks depend on the steps before them, and counts such as
// two rows after one creation and one edit need a store that starts empty. Cases on idle tasks use
// this fixture. The last two use RunStateTest, where a transfer is alive while the edit arrives.
class TaskEditTest : public TaskRequestTest {
 protected:
  // The smallest complete modification of a BackBlaze task without preset.
  static Params Minimal_Edit(const std::string& id, const std::string& name) {
    // Folder sync is on here, so SFY_Client_Edit does not empty the other source list. Tests about
    // replaced sources must send "false" themselves. The helpers With and Without then vary one
    // parameter at a time from this base.
    return {{"task_id", id},
            {"folder_sync_enable", "true"},
            {"backup_mode", "NAStoCloud"},
            {"task_name", name},
            {"cloud_server_type", "BackBlaze"},
            {"source_folder_path", "/Share/docs"}};
  }

  // A weekly task with filters, made through the creation request.
  std::string Add_Weekly(const std::string& name) {
    // Only the include filter is switched on, which leaves room for a later edit to send the
    // exclude flag. The week text "Monday,Friday" ends up in the record as the JSON list
    // ["Monday","Friday"].
    return Add_Task(With(Valid_Add(name), {{"backup_scheduling_enable", "true"},
                                           {"schedule_frequency", "Weekly"},
                                           {"schedule_week", "Monday,Friday"},
                                           {"schedule_hour", "2"},
                                           {"schedule_minute", "30"},
                                           {"file_included_enable", "true"},
                                           {"file_included", "*.doc"}}));
  }

  // The fixture is passed in because a static method has no object to send the request through.
  // The ASSERT inside ends only this helper, not the calling test, so callers still check the
  // links afterwards.
  static void Wait_For(const std::string& waiting, const std::string& awaited, TaskEditTest* test) {
    // The name is read back from the record and sent again, since task_name is required and a
    // different one would rename the task.
    CgiAnswer answer = test->Request(
        "edit", With(Minimal_Edit(waiting, Value(Record(waiting), "task_name")),
                     {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", awaited}}));
    ASSERT_TRUE(answer.success()) << answer.body;
  }
};

TEST_F(TaskEditTest, MinimalEditKeepsStoredValuesAndResetsTheRunState) {
  const std::string id = Add_Weekly("Docs");
  // A run that has ended, with a stale process id (a live run keeps its
  // state: see the run tests).
  Set_Stored(id, "task_status", "Error");
  // The status is not Executing, so keep_run_state_while_executing does not hold the run state
  // back and the edit resets it. Each planted value differs from its reset value, for example 4242
  // against -1, so a missed reset shows.
  Set_Stored(id, "task_pid", "4242");
  Set_Stored(id, "last_action", "1700000000");
  Set_Stored(id, "next_action", "1700009999");
  Set_Stored(id, "schedule_task_lock", "locked");
  // The snapshot has to follow the Set_Stored calls, or the planted values would look like changes
  // made by the edit.
  const ConfSection before = Record(id);

  // The mode sent is deliberately not the stored one. That separates what follows the record (the
  // kept backup_mode) from what follows the request (the event name).
  CgiAnswer answer =
      Request("edit", With(Minimal_Edit(id, "Docs renamed"), "backup_mode", "CloudtoNAS"));
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(answer.str("task_id"), id);
  // A closing brace as the last byte shows that nothing was printed after the one JSON answer.
  EXPECT_EQ(answer.body.back(), '}');

  const ConfSection after = Record(id);
  // The loop below reads both records with the same index, so differing keys must stop the test
  // here before values are paired wrongly.
  ASSERT_EQ(Keys(after), Keys(before)) << "an edit neither adds nor drops keys here";
  // These are the only keys allowed to differ. Slashes are escaped in stored lists, so /Share/docs
  // is read back as ["\/Share\/docs"].
  const std::map<std::string, std::string> changed = {
      {"task_name", "Docs renamed"},
      {"source_folder_path", R"(["\/Share\/docs"])"},
      {"task_pid", "-1"},
      {"task_status", "Stand_by"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"schedule_task_lock", "uninitial_next_action_time"},
  };
  for (size_t i = 0; i < after.pairs.size(); ++i) {
    const std::string& key = after.pairs[i].key;
    SCOPED_TRACE(key);
    auto it = changed.find(key);
    // A key outside the map must equal its old value, which also covers the schedule and filter
    // keys that Add_Weekly stored and this edit left out.
    EXPECT_EQ(after.pairs[i].value, it != changed.end() ? it->second : before.pairs[i].value);
  }
  EXPECT_EQ(Value(after, "backup_mode"), "NAStoCloud") << "the mode is fixed at creation";

  const std::vector<EventRow> rows = Event_Rows();
  // Row 0 comes from the creation and row 1 from the edit. The ASSERT guards the rows[1] reads
  // that follow.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].task_type, "BackBlaze");
  EXPECT_EQ(rows[1].task_id, id);
  EXPECT_EQ(rows[1].status, "SUCCESS");
  EXPECT_EQ(rows[1].event, "DOWNLOAD") << "the event follows the request's mode";
  EXPECT_EQ(rows[1].name, "[BackBlaze] Docs renamed was modified.");
  EXPECT_EQ(System_Events().size(), 1u) << "a modification posts no system event line";
}

TEST_F(TaskEditTest, RefusesTheFirstBadParameterAndChangesNothing) {
  const std::string id = Add_Weekly("Docs");
  const ConfSection before = Record(id);
  const Params base = Minimal_Edit(id, "Docs");
  // Changing only the type leaves Alibaba_server out, so this base is already refused with 5303.
  // The case after it adds a bad value to get 5302 instead.
  const Params ali = With(base, "cloud_server_type", "Alibaba");
  const Params mission = With(base, "mission_mode_enable", "true");
  // A missing required parameter gives 5303 and a bad value gives 5302, with the parameter's name
  // as the usual message. Cases with two faults pin the order: "mode before name" has a bad
  // backup_mode and no task_name, and must report backup_mode because kHeadRules lists it first.
  const Refusal cases[] = {
      {"no task id while everything else is missing", {{"backup_mode", "x"}}, 5303, "task_id"},
      {"sync flag", With(base, "folder_sync_enable", "FALSE"), 5302, "folder_sync_enable"},
      {"mode before name", Without(With(base, "backup_mode", "Both"), "task_name"), 5302,
       "backup_mode"},
      {"name", Without(base, "task_name"), 5303, "task_name"},
      {"type missing", Without(base, "cloud_server_type"), 5303, "cloud_server_type"},
      {"type not served", With(base, "cloud_server_type", "JDcloud"), 5302, "cloud_server_type"},
      {"Azure category on upload", With(base, "cloud_server_type", "MicrosoftAzure"), 5303,
       "Azure_Storage_Category"},
      {"Alibaba server missing, address never asked", ali, 5303, "Alibaba_server"},
      {"Alibaba server value", With(ali, "Alibaba_server", "x"), 5302, "Alibaba_server"},
      {"connection flag", With(base, "encrypted_connection_enable", "1"), 5302,
       "encrypted_connection_enable"},
      {"sources", Without(base, "source_folder_path"), 5303, "source_folder_path"},
      {"scheduling flag", With(base, "backup_scheduling_enable", "no"), 5302,
       "backup_scheduling_enable"},
      {"scheduling on without frequency", With(base, "backup_scheduling_enable", "true"), 5303,
       "schedule_frequency"},
      {"waiting flag", With(base, "waiting_other_task_enable", "y"), 5302,
       "waiting_other_task_enable"},
      {"waiting without id", With(base, "waiting_other_task_enable", "true"), 5303,
       "waiting_other_task_id"},
      {"waiting for itself",
       With(base, {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", id}}), 5302,
       "waiting_other_task_id"},
      {"bandwidth flag must be boolean here", With(base, "bandwidth_limite_enable", "yes"), 5302,
       "bandwidth_limite_enable"},
      {"mission without timeout", mission, 5303, "connection_timeout"},
      {"mission without reconnection time",
       With(mission, {{"connection_timeout", "1"},
                      {"reconnection_interval", "2"},
                      {"reconnection_always_enable", "false"}}),
       5303, "reconnection_time"},
      {"time limit without value", With(base, "mission_time_limite_enable", "true"), 5303,
       "max_transfer_time"},
      {"include list", With(base, "custom_included", "a,"), 5302, "file_included"},
      {"both filters on",
       With(base, {{"file_included_enable", "true"}, {"file_excluded_enable", "true"}}), 5302,
       "File included and excluded enabled at the same time."},
      {"minimum size without unit",
       With(base, {{"minimum_size_filter_enable", "true"}, {"minimum_size_value", "1"}}), 5303,
       "minimum_size_unit"},
      {"alert window", With(base, "alert_window_hours", "-3"), 5302, "alert_window_hours"},
  };
  // All cases can share one task because a refusal must leave the record as it was. The comparison
  // after the call covers the whole batch.
  Expect_Refusals("edit", cases);
  const ConfSection after = Record(id);
  EXPECT_EQ(Format_Conf_Section(after), Format_Conf_Section(before));
  // Check_Task_Params fails before the handler reaches its event insert, so a refused parameter
  // leaves no FAIL row, unlike a failure found later under the lock.
  EXPECT_EQ(Event_Rows().size(), 1u) << "only the creation row";
}

TEST_F(TaskEditTest, LeftOutParametersKeepTheirStoredValues) {
  const std::string id = Add_Weekly("Docs");
  // Kept for the whole test: the last check still compares secret_key with this first record,
  // after several edits.
  const ConfSection created = Record(id);
  // Scheduling "false" stores the flag and clears nothing; a left-out key
  // and a left-out include list stay; the include flag left out lets the
  // exclude flag on even though the stored include flag is on.
  CgiAnswer answer =
      Request("edit", With(Minimal_Edit(id, "Docs"), {{"backup_scheduling_enable", "false"},
                                                      {"file_excluded_enable", "true"},
                                                      {"file_excluded", "*.tmp"}}));
  ASSERT_TRUE(answer.success()) << answer.body;
  ConfSection record = Record(id);
  EXPECT_EQ(Value(record, "backup_scheduling_enable"), "false");
  // The request sent none of these keys, so each must match the creation record, even though the
  // scheduling flag was just turned off and the exclude filter turned on.
  for (const char* key : {"schedule_frequency", "schedule_week", "schedule_hour", "schedule_minute",
                          "access_key", "secret_key", "file_included", "file_included_enable"}) {
    EXPECT_EQ(Value(record, key), Value(created, key)) << key;
  }
  EXPECT_EQ(Value(record, "file_excluded"), R"(["*.tmp"])");

  // Weekly to Daily keeps the week list; files to folders keeps the files;
  // a new access key replaces the sealed one.
  answer = Request("edit", With(Minimal_Edit(id, "Docs"), {{"folder_sync_enable", "false"},
                                                           {"source_folder_path", ""},
                                                           {"source_file_path", "/Share/f.txt"},
                                                           {"access_key", "NEW-AK"}}));
  // The refusal comes before any write, so NEW-AK is not stored by this request. The next one
  // sends the same change without the empty folder text.
  EXPECT_EQ(answer.error_code(), 5302) << "an empty folder text cannot be split";
  EXPECT_EQ(answer.error_msg(), "source_folder_path");
  answer = Request("edit", With(Without(Minimal_Edit(id, "Docs"), "source_folder_path"),
                                {{"folder_sync_enable", "false"},
                                 {"source_file_path", "/Share/f.txt"},
                                 {"access_key", "NEW-AK"}}));
  ASSERT_TRUE(answer.success()) << answer.body;
  // Minimal_Edit turns folder sync back on and sends folders only. The file list from the edit
  // before is therefore not emptied, and both source lists are filled at the end.
  answer = Request("edit", With(Minimal_Edit(id, "Docs"), {{"backup_scheduling_enable", "true"},
                                                           {"schedule_frequency", "Daily"},
                                                           {"schedule_hour", "7"},
                                                           {"schedule_minute", "0"}}));
  ASSERT_TRUE(answer.success()) << answer.body;
  record = Record(id);
  EXPECT_EQ(Value(record, "schedule_frequency"), "Daily");
  // Daily needs no week list, but the key was not sent and so stays from the Weekly schedule.
  EXPECT_EQ(Value(record, "schedule_week"), R"(["Monday","Friday"])");
  EXPECT_EQ(Value(record, "source_file_path"), R"(["\/Share\/f.txt"])");
  EXPECT_EQ(Value(record, "source_folder_path"), R"(["\/Share\/docs"])");
  // The record holds the key sealed, so it is unsealed before the comparison. The secret key was
  // never sent, and its stored text can be compared as it is.
  EXPECT_EQ(Unsealed(Value(record, "access_key")), "NEW-AK");
  EXPECT_EQ(Value(record, "secret_key"), Value(created, "secret_key"));
}

// The keys written only when sent: the alert window and the deletion guard.
TEST_F(TaskEditTest, TheAlertWindowAndTheDeletionGuardChangeOnlyWhenSent) {
  struct Row {
    const char* key;
    const char* value;
  };
  // Both keys go through the same cycle: absent, still absent after a plain edit, set, kept when
  // left out, then set to 0.
  for (const Row& row : {Row{"alert_window_hours", "36"}, Row{"deletion_guard_percent", "50"}}) {
    SCOPED_TRACE(row.key);
    // Each key gets a task with its own name, because the store refuses a name that another task
    // already has.
    const std::string name = std::string("Docs ") + row.key;
    const std::string id = Add_Weekly(name);
    ASSERT_EQ(Value(Record(id), row.key), "<absent>");
    ASSERT_TRUE(Request("edit", Minimal_Edit(id, name)).success());
    EXPECT_EQ(Value(Record(id), row.key), "<absent>") << "a record made without it stays so";
    ASSERT_TRUE(Request("edit", With(Minimal_Edit(id, name), row.key, row.value)).success());
    EXPECT_EQ(Value(Record(id), row.key), row.value);
    CgiAnswer detail = Request("detail", {{"task_id", id}});
    ASSERT_TRUE(detail.success()) << detail.body;
    // The record stores the number as text while the detail answer must carry it as a JSON
    // integer. Json_Get_Int returns 0 when it could read one.
    int number = 0;
    EXPECT_EQ(Json_Get_Int(detail.json.get(), row.key, &number), 0) << detail.body;
    EXPECT_EQ(std::to_string(number), row.value);
    ASSERT_TRUE(Request("edit", Minimal_Edit(id, name)).success());
    EXPECT_EQ(Value(Record(id), row.key), row.value);
    // Zero is written as a value like any other. It does not take the key out of the record.
    ASSERT_TRUE(Request("edit", With(Minimal_Edit(id, name), row.key, "0")).success());
    EXPECT_EQ(Value(Record(id), row.key), "0");
  }
}

// The repeat interval belongs to the Daily schedule sent with it: an edit
// that leaves the schedule out keeps it, one that sends a schedule without it
// runs once a day, and the detail view shows it for the wizard.
TEST_F(TaskEditTest, TheRepeatIntervalGoesWithTheScheduleItWasSentWith) {
  const std::string id = Add_Weekly("Every few hours");
  // This base sends a full Daily schedule without an interval, so each step decides for itself
  // whether to add schedule_repeat_hours.
  const Params daily =
      With(Minimal_Edit(id, "Every few hours"), {{"backup_scheduling_enable", "true"},
                                                 {"schedule_frequency", "Daily"},
                                                 {"schedule_hour", "2"},
                                                 {"schedule_minute", "30"}});
  // The steps run in order on one task, each starting from what the last one stored: 6, still 6,
  // then 12, then absent. In the last step schedule_frequency is sent without an interval, so
  // SFY_Client_Edit puts the interval key in remove_keys.
  struct Step {
    const char* label;
    Params edit;
    const char* stored;
  } steps[] = {
      {"daily every 6 hours", With(daily, "schedule_repeat_hours", "6"), "6"},
      {"an edit without a schedule keeps it", Minimal_Edit(id, "Every few hours"), "6"},
      {"daily every 12 hours", With(daily, "schedule_repeat_hours", "12"), "12"},
      {"daily without an interval: once a day", daily, "<absent>"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    CgiAnswer answer = Request("edit", step.edit);
    ASSERT_TRUE(answer.success()) << answer.body;
    EXPECT_EQ(Value(Record(id), "schedule_repeat_hours"), step.stored);
  }
  // Stores an interval again, since the last step removed it. The detail view and the refused edit
  // below both need a known value, here 3.
  ASSERT_TRUE(Request("edit", With(daily, "schedule_repeat_hours", "3")).success());
  CgiAnswer detail = Request("detail", {{"task_id", id}});
  int hours = 0;
  EXPECT_EQ(Json_Get_Int(detail.json.get(), "schedule_repeat_hours", &hours), 0) << detail.body;
  EXPECT_EQ(hours, 3);
  CgiAnswer refused = Request("edit", With(daily, "schedule_repeat_hours", "24"));
  EXPECT_EQ(refused.error_code(), 5302);
  EXPECT_EQ(refused.error_msg(), "schedule_repeat_hours");
  EXPECT_EQ(Value(Record(id), "schedule_repeat_hours"), "3") << "a refused edit changes nothing";
}

TEST_F(TaskEditTest, ServiceParametersFollowThePreset) {
  // The preset goes in beside the parameters, not among them. For the same reason the edits below
  // drop cloud_server_type: the preset supplies the type.
  const std::string jd = Add_Task(With(Valid_Add("JD"), {{"JDcloud_server", "jd.host"},
                                                         {"JDcloud_storage_category", "STANDARD"},
                                                         {"upload_concurrency", "4"}}),
                                  "JDcloud");
  CgiAnswer answer = Request("edit",
                             With(Without(Minimal_Edit(jd, "JD"), "cloud_server_type"),
                                  {{"JDcloud_storage_category", "COLD"},
                                   {"JDcloud_server", "other.host"},
                                   {"upload_concurrency", "9"}}),
                             "JDcloud");
  ASSERT_TRUE(answer.success()) << answer.body;
  ConfSection record = Record(jd);
  EXPECT_EQ(Value(record, "JDcloud_storage_category"), "COLD");
  EXPECT_EQ(Value(record, "JDcloud_server"), "other.host") << "an edit corrects the endpoint";
  EXPECT_EQ(Value(record, "upload_concurrency"), "9");
  EXPECT_EQ(Event_Rows().back().name, "[JDcloud] JD was modified.");

  // Another preset reads no service parameter and leaves the stored type.
  const std::string b2 = Add_Task("B2");
  // The preset deliberately differs from the stored type BackBlaze, to show which parts of an edit
  // follow the request and which follow the record.
  answer = Request("edit",
                   With(Without(Minimal_Edit(b2, "B2"), "cloud_server_type"),
                        "JDcloud_storage_category", "COLD"),
                   "IBM_Cloud");
  ASSERT_TRUE(answer.success()) << answer.body;
  record = Record(b2);
  EXPECT_EQ(Value(record, "cloud_server_type"), "BackBlaze");
  EXPECT_EQ(Value(record, "JDcloud_storage_category"), "<absent>");
  // The event text takes its type from the preset of the request, not from the record, which still
  // says BackBlaze.
  EXPECT_EQ(Event_Rows().back().name, "[IBM_Cloud] B2 was modified.");
}

TEST_F(TaskEditTest, StoreFailuresWriteAFailRow) {
  const std::string a = Add_Task("A");
  const std::string b = Add_Task("B");
  EXPECT_TRUE(Request("edit", Minimal_Edit(a, "A")).success()) << "its own name is allowed";

  // The name B belongs to the other task. The parameter checks let it through, and SFY_Change_Task
  // refuses it, which gives 5052 instead of 5302.
  CgiAnswer answer = Request("edit", Minimal_Edit(a, "B"));
  EXPECT_EQ(answer.error_code(), 5052);
  EXPECT_EQ(answer.error_msg(), "Edit task error.");
  EXPECT_EQ(Value(Record(a), "task_name"), "A");
  EXPECT_EQ(Event_Rows().back().status, "FAIL");
  // The row is built from the name that was asked for, so it says B although the record still says
  // A.
  EXPECT_EQ(Event_Rows().back().name, "[BackBlaze] B was modified.");

  // The first text has the form of an id but matches no task. The second is no id at all, and the
  // handler fails it without asking the store. Both must end in the same answer.
  for (const char* unknown : {"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "../SFY_task_configure"}) {
    SCOPED_TRACE(unknown);
    answer = Request("edit", Minimal_Edit(unknown, "C"));
    EXPECT_EQ(answer.error_code(), 5052);
    EXPECT_EQ(answer.error_msg(), "SFY_Get_Task_Info error.");
    // The row keeps the id exactly as it was sent, even when it names no task.
    EXPECT_EQ(Event_Rows().back().task_id, unknown);
    EXPECT_EQ(Event_Rows().back().status, "FAIL");
  }
  EXPECT_EQ(Task_Count(), 2u);
}

TEST_F(TaskEditTest, WaitingLinksFollowTheWaitingSettings) {
  const std::string a = Add_Task("A");
  const std::string b = Add_Task("B");
  const std::string w = Add_Task(
      With(Valid_Add("W"), {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", a}}));
  // The awaited task keeps the ids of the tasks waiting for it in schedule_task_list, so a link is
  // visible on both sides: this list in A and waiting_other_task_id in W.
  const std::string listed = "[\"" + w + "\"]";
  ASSERT_EQ(Value(Record(a), "schedule_task_list"), listed);

  // Left out, the flag leaves the links and the stored waiting keys alone.
  ASSERT_TRUE(Request("edit", Minimal_Edit(w, "W")).success());
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), listed);
  EXPECT_EQ(Value(Record(w), "waiting_other_task_enable"), "true");

  // The stored id is A and the new one is B, so Update_Waiting_Links first adds W to B's list and
  // then takes it out of A's.
  Wait_For(w, b, this);
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), "[]");
  EXPECT_EQ(Value(Record(b), "schedule_task_list"), listed);
  EXPECT_EQ(Value(Record(w), "waiting_other_task_id"), b);

  // The same id again changes no list.
  Wait_For(w, b, this);
  // With waiting already on and the ids equal, neither branch of Update_Waiting_Links runs, so W
  // is listed once and not twice.
  EXPECT_EQ(Value(Record(b), "schedule_task_list"), listed);

  // No id is sent with the flag off. The unlink works from the stored id, which is why B's list
  // can still be cleared.
  CgiAnswer answer =
      Request("edit", With(Minimal_Edit(w, "W"), "waiting_other_task_enable", "false"));
  ASSERT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(Value(Record(b), "schedule_task_list"), "[]");
  EXPECT_EQ(Value(Record(w), "waiting_other_task_enable"), "false");
  EXPECT_EQ(Value(Record(w), "waiting_other_task_id"), b) << "an edit removes no key";

  // The record still names B, but its flag is off. Only the link to A is added and there is
  // nothing to unlink.
  Wait_For(w, a, this);
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), listed);

  // Linking to a task that does not exist fails before the record changes.
  answer =
      Request("edit", With(Minimal_Edit(w, "W"),
                           {{"waiting_other_task_enable", "true"},
                            {"waiting_other_task_id", "99999999-9999-4999-8999-999999999999"}}));
  // The ring check passes because a task that cannot be read ends the chain. The failure then
  // comes from the linking call, with 5052 rather than 5302.
  EXPECT_EQ(answer.error_code(), 5052);
  EXPECT_EQ(answer.error_msg(), "Trun_On_Waiting_Other_Task_Function error.");
  // Linking to the new task comes before unlinking the old one and before the record is written,
  // so a failed link leaves W waiting for A.
  EXPECT_EQ(Value(Record(w), "waiting_other_task_id"), a);
  EXPECT_EQ(Event_Rows().back().status, "FAIL");

  // The awaited task removed: turning waiting off still succeeds.
  ASSERT_EQ(SFY_Delete_Task(a.c_str()), 0);
  // Update_Waiting_Links accepts kTaskFileMissing from the unlink call. Otherwise a task whose
  // awaited task is gone could not stop waiting.
  answer = Request("edit", With(Minimal_Edit(w, "W"), "waiting_other_task_enable", "false"));
  EXPECT_TRUE(answer.success()) << answer.body;
}

TEST_F(TaskEditTest, RefusesRingsOfWaitingTasks) {
  const std::string a = Add_Task("A");
  const std::string b = Add_Task("B");
  const std::string c = Add_Task("C");
  Wait_For(a, b, this);  // A waits for B
  Wait_For(b, c, this);  // B waits for C
  // Both ends of the refused link are saved: C would have stored the waiting id, and A would have
  // listed C.
  const ConfSection c_before = Record(c);
  const ConfSection a_before = Record(a);

  // The walk starts at A, the task C wants to wait for, goes on to B and then to C. That is the
  // task being edited, so the link would close a ring.
  CgiAnswer answer =
      Request("edit", With(Minimal_Edit(c, "C"),
                           {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", a}}));
  EXPECT_EQ(answer.error_code(), 5302) << answer.body;
  EXPECT_EQ(answer.error_msg(), "waiting_other_task_id");
  EXPECT_EQ(Format_Conf_Section(Record(c)), Format_Conf_Section(c_before));
  EXPECT_EQ(Format_Conf_Section(Record(a)), Format_Conf_Section(a_before));
  // The code is 5302 as for a bad parameter, but the ring is found after the parameter checks,
  // under the lock, so this refusal does write an event row.
  EXPECT_EQ(Event_Rows().back().status, "FAIL");

  // A chain that does not lead back is fine.
  const std::string d = Add_Task("D");
  // From A the walk reaches B and C, and C waits for nothing. It ends without meeting D, so the
  // link is allowed.
  Wait_For(d, a, this);
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), "[\"" + d + "\"]");
  // The direction matters: A leads to C through B, while C leads nowhere, so swapping the
  // arguments swaps the answer.
  EXPECT_TRUE(Waiting_Chain_Reaches(a.c_str(), c.c_str()));
  EXPECT_FALSE(Waiting_Chain_Reaches(c.c_str(), a.c_str()));
}

// Keys with a line break are refused when the task is changed (5302 with the
// parameter's name), and a NUL byte is refused as a line break, never cut off.
TEST_F(TaskEditTest, KeysWithLineBreaksAndTextsWithNulBytesAreRefused) {
  const std::string id = Add_Task("Docs");
  const ConfSection before = Record(id);
  // The value is a std::string so that it can hold a NUL byte. The cases with one give the length
  // as well, such as 7 for s3, NUL and cret, because a plain literal would end at the NUL.
  struct Case {
    const char* label;
    const char* name;
    std::string value;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"line break in the access key", "access_key", "AK\nID", 5302, "access_key"},
      {"carriage return in the secret key", "secret_key", "\rs3cret", 5302, "secret_key"},
      {"NUL in the secret key", "secret_key", std::string("s3\0cret", 7), 5302, "secret_key"},
      {"NUL in the name", "task_name", std::string("Docs\0x", 6), 5302, "task_name"},
      {"line break in the name", "task_name", "Docs\nx", 5302, "task_name"},
      {"NUL in an include pattern", "file_included", std::string("*.a\0*.b", 7), 5302,
       "file_included"},
      {"line break in an exclude pattern", "file_excluded", "*.a\n", 5302, "file_excluded"},
  };
  for (const Case& c : cases) {
    CgiAnswer answer = Request("edit", With(Minimal_Edit(id, "Docs"), c.name, c.value));
    EXPECT_FALSE(answer.success()) << c.label << ": " << answer.body;
    EXPECT_EQ(answer.error_code(), c.code) << c.label << ": " << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(answer.error_msg(), c.message) << c.label;
    }
    const ConfSection after = Record(id);
    EXPECT_EQ(Keys(after), Keys(before)) << c.label;
    // Comparing pair by pair names the key that changed, which a comparison of the whole record
    // would not do.
    for (const ConfPair& pair : before.pairs) {
      EXPECT_EQ(Value(after, pair.key), pair.value) << c.label << ": " << pair.key << " changed";
    }
  }
  // A task id followed by a NUL names no task: nothing is changed or removed.
  const std::string nul_id = id + std::string("\0x", 2);
  EXPECT_FALSE(Request("edit", Minimal_Edit(nul_id, "Renamed")).success());
  EXPECT_EQ(Value(Record(id), "task_name"), "Docs");
  EXPECT_FALSE(Request("delete", {{"task_id", nul_id}}).success());
  EXPECT_EQ(Task_Count(), 1u) << "the task named by the id before the NUL was deleted";
}

// Outside folder-sync mode the list an edit sends replaces the task's
// sources: the other list is emptied, so removed folders are no longer sent.
TEST_F(TaskEditTest, AnEditsSourceListReplacesTheOtherList) {
  // Two sets of source settings, one for the creation and one for the edit, followed by both lists
  // as the record must hold them afterwards.
  struct Case {
    const char* label;
    Params made;    // the creation's source settings
    Params edited;  // the edit's source settings
    const char* folders;
    const char* files;
  };
  // The first two cases switch from one kind of source to the other, so the list that was filled
  // must end as []. The third stays with folders and shows that a list is replaced and not added
  // to: a and b become b alone.
  const Case cases[] = {
      {"folders to one file",
       {{"folder_sync_enable", "false"}, {"source_folder_path", "/Share/a///Share/b"}},
       {{"folder_sync_enable", "false"}, {"source_file_path", "/Share/c.txt"}},
       "[]",
       R"(["\/Share\/c.txt"])"},
      {"files to one folder",
       {{"folder_sync_enable", "false"}, {"source_file_path", "/Share/c.txt///Share/d.txt"}},
       {{"folder_sync_enable", "false"}, {"source_folder_path", "/Share/a"}},
       R"(["\/Share\/a"])",
       "[]"},
      {"folders to fewer folders",
       {{"folder_sync_enable", "false"}, {"source_folder_path", "/Share/a///Share/b"}},
       {{"folder_sync_enable", "false"}, {"source_folder_path", "/Share/b"}},
       R"(["\/Share\/b"])",
       "[]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Sources" + std::to_string(++n);
    // The default folder list is removed here, and again from the edit below, so that only the
    // sources of the case are sent.
    Params made = Without(Valid_Add(name), "source_folder_path");
    const std::string id = Add_Task(With(made, c.made));
    ASSERT_FALSE(id.empty()) << c.label;
    Params edit = Without(Minimal_Edit(id, name), "source_folder_path");
    CgiAnswer answer = Request("edit", With(edit, c.edited));
    ASSERT_TRUE(answer.success()) << c.label << ": " << answer.body;
    const ConfSection record = Record(id);
    EXPECT_EQ(Value(record, "source_folder_path"), c.folders) << c.label;
    EXPECT_EQ(Value(record, "source_file_path"), c.files) << c.label;
  }
}

}  // namespace
}  // namespace task_testing

// Edits that race a run or come during one: the edit stays, and the run is
// neither stuck nor doubled.
namespace task_testing {
namespace {

TEST_F(RunStateTest, RunEndingRacingEditKeepsTheEditAndEndsTheRun) {
  // The round number sets how long the transfer lasts, from sleep 0.00 to sleep 0.07, so the edit
  // meets the run at different moments.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
    run_fixture::Set_Scenario(sandbox_, id, "block b; sleep 0.0" + std::to_string(round) + "\n");
    const std::string name = "Edited " + std::to_string(round);
    Params edit = Edit_Of(id, name);
    // Race is given whole requests, so the action has to be among the parameters, as it is for
    // backup_now beside it.
    edit.insert(edit.begin(), {"act", "edit"});
    auto [started, edited] = Race({{"act", "backup_now"}, {"task_id", id}}, edit);
    EXPECT_TRUE(started);
    EXPECT_TRUE(edited);
    // The status is final only once the runs are over. Reading the record earlier could catch a
    // run that is still going.
    ASSERT_TRUE(run_fixture::Wait_For_All_Runs(20));
    EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), name);
    const std::string status = run_fixture::Task_Key(id, "task_status");
    // The edit came before the run, during it (which keeps its state) or after it.
    EXPECT_TRUE(status == "Finish" || status == "Stand_by") << status;
    // Whichever of the two wrote last, no process id may remain, or the task would still look as
    // if it had a transfer.
    EXPECT_EQ(run_fixture::Task_Key(id, "task_pid"), "-1");
  }
}

TEST_F(RunStateTest, EditDuringARunKeepsItThenASecondStartDoesNothingAndAbortEndsIt) {
  const std::string id = run_fixture::Add_Run_Task({{"cloud_server_type", "BackBlaze"}});
  // With exec the sleep takes over the script's own process, so the process id stays the same and
  // the abort has to end the sleep itself.
  run_fixture::Set_Scenario(sandbox_, id, "block b; exec sleep 30\n");
  const pid_t transfer = Start_Running(id);
  ASSERT_GT(transfer, 0);
  // Read before the edit so that it can be compared afterwards. Losing either process id would cut
  // the record off from the live run.
  const std::string monitor = run_fixture::Task_Key(id, "task_monitor_pid");

  CgiAnswer edit = Request("edit", Edit_Of(id, "Edited while running"));
  ASSERT_TRUE(edit.success()) << edit.body;
  // The status is Executing when the edit comes, so the change rule leaves the run state alone
  // while the new name is still written.
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Executing");
  EXPECT_EQ(run_fixture::Task_Key(id, "task_pid"), std::to_string(transfer));
  EXPECT_EQ(run_fixture::Task_Key(id, "task_monitor_pid"), monitor);
  EXPECT_EQ(run_fixture::Task_Key(id, "task_name"), "Edited while running");

  CgiAnswer again = Request("backup_now", {{"task_id", id}});
  EXPECT_EQ(again.str("msg"), id);
  // Waits 200 milliseconds so that a second transfer, if one was wrongly started, has time to
  // record its arguments before they are counted.
  usleep(200 * 1000);
  EXPECT_EQ(run_fixture::Recorded_Arguments(sandbox_, id).size(), 1u) << "no second transfer";

  CgiAnswer abort = Request("abort", {{"task_id", id}});
  EXPECT_TRUE(abort.success()) << abort.body;
  // The process may outlive the answer to the abort for a moment, so its end is polled for rather
  // than checked once.
  EXPECT_TRUE(run_fixture::Eventually([&] { return Gone(transfer); }, 5000))
      << "the transfer really ended";
  ASSERT_TRUE(run_fixture::Wait_For_All_Runs(10));
  EXPECT_EQ(run_fixture::Task_Key(id, "task_status"), "Abort");
  Strings statuses;
  // The status is the first word of a row, so everything from the first space on is cut away.
  for (const std::string& row : run_fixture::Rows(id))
    statuses.push_back(row.substr(0, row.find(' ')));
  // The SUCCESS in the middle belongs to the edit and not to the transfer. An aborted run must add
  // no result row of its own after ABORT.
  EXPECT_EQ(statuses, (Strings{"BACKUPING", "SUCCESS", "ABORT"}))
      << "started, modified, suspended; no result";
  EXPECT_FALSE(run_fixture::Remote_Defined(id));
}

}  // namespace
}  // namespace task_testing
