// The creation request through the real sfy-cgi with a real session.
#include "handlers/task_add.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/timing.h"
#include "testsupport/task_request_testing.h"
#include "testsupport/test_environment.h"

namespace task_testing {
namespace {

// Sends creation requests to the CGI program and checks everything a request can leave behind: the
// JSON answer, the stored record, the event rows and the system event lines. Most tests start from
// the parameters of Valid_Add, change a few with With or Without, and pass them to Request, which
// runs one request and returns its parsed answer. The two tests about the global lock instead
// start several processes with Spawn_Cgi, collect each output in its own file and parse it after
// every process has ended. Counts are absolute in most tests, so they rely on each test beginning
// with an empty store and empty logs. Inside a test the store is shared, so the order of the
// requests matters there.
class TaskAddTest : public TaskRequestTest {};

// A request that must be refused, with the exact code and message of its answer. The label goes
// into the test trace, because many cases share the same expectations and a failure could not be
// told apart without it.
struct RefusedCase {
  const char* label;
  // An empty preset means that the service comes from the request's cloud_server_type; the case
  // "no type without preset" depends on this. With a preset such as "JDcloud" the request's own
  // type is not consulted.
  std::string preset;
  Params params;
  // 5303 answers a missing parameter and 5302 a value that is refused. The schedule lists differ:
  // a schedule_day of "32" or a schedule_week of "Monday,friday" is present but still answers
  // 5303.
  int code;
  // Usually the name of the refused parameter. The rule against both filters being on has no
  // single parameter to name, so its message is a whole sentence.
  const char* message;
};

// Each case takes a valid request and spoils it, so the parameter named in the answer shows which
// check stopped it. The first case has no name, a sync flag of "True" and a mode of "up" at once;
// the answer must still name task_name alone, since checking ends at the first failure.
TEST_F(TaskAddTest, RefusesTheFirstBadParameterAndLeavesNoTrace) {
  const Params base = Valid_Add("T1");
  // Valid except that both Alibaba parameters are missing. The cases add them one at a time, which
  // shows the order: with Alibaba_server set to "nope" and no address, the answer names
  // Alibaba_server_address, so the bad server value has not been reached yet.
  const Params ali = With(base, "cloud_server_type", "Alibaba");
  // Not a valid request by itself: scheduling is on but no frequency is given. The case "frequency
  // missing" uses it unchanged, and the other schedule cases add a frequency and its fields.
  const Params sched = With(base, "backup_scheduling_enable", "true");
  // A complete one-time schedule. Cases remove or spoil one field of it, so a refusal can come
  // from that field alone.
  const Params once = With(sched, {{"schedule_frequency", "Once"},
                                   {"schedule_year", "2030"},
                                   {"schedule_month", "5"},
                                   {"schedule_day", "15"},
                                   {"schedule_hour", "3"},
                                   {"schedule_minute", "30"}});
  // A complete daily schedule, so that schedule_repeat_hours is the one thing wrong in the cases
  // built on it. It is an optional parameter, but once sent it must be valid: even an empty text
  // is refused.
  const Params daily = With(
      sched, {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}});
  // Leaves out reconnection_time on purpose. Since reconnection_always_enable is "false" that time
  // is required, so the unchanged set is refused for it. The cases that also drop the timeout or
  // the interval are refused for those instead, which shows that they are checked earlier.
  const Params mission = With(base, {{"mission_mode_enable", "true"},
                                     {"connection_timeout", "30"},
                                     {"reconnection_interval", "5"},
                                     {"reconnection_always_enable", "false"}});
  // With folder sync off, a source text is split at "///". The text "/a//////b" then gives "/a",
  // an empty piece and "b", and the empty piece is refused. With sync on the text would be one
  // folder and no such case could arise. Turning sync off also lets source_file_path stand in for
  // the folders.
  const Params sync_off = With(base, "folder_sync_enable", "false");
  // When a case breaks two things, the expected message fixes the order of the checks. A mode of
  // "nastocloud" without an access key names backup_mode. An include flag of "true" with an
  // exclude flag of "True" names file_excluded_enable, because the rule against using both filters
  // is applied after each flag has been read.
  const RefusedCase cases[] = {
      {"no name while everything else is wrong",
       "",
       {{"folder_sync_enable", "True"}, {"backup_mode", "up"}},
       5303,
       "task_name"},
      {"name missing", "", Without(base, "task_name"), 5303, "task_name"},
      {"capitalised sync flag", "", With(base, "folder_sync_enable", "True"), 5302,
       "folder_sync_enable"},
      {"sync flag missing", "", Without(base, "folder_sync_enable"), 5303, "folder_sync_enable"},
      {"unknown mode before missing key", "",
       Without(With(base, "backup_mode", "nastocloud"), "access_key"), 5302, "backup_mode"},
      {"no type without preset", "", Without(base, "cloud_server_type"), 5303, "cloud_server_type"},
      {"type not served without preset", "", With(base, "cloud_server_type", "Amazon_S3"), 5302,
       "cloud_server_type"},
      {"JDcloud server", "JDcloud", base, 5303, "JDcloud_server"},
      {"JDcloud category on upload", "JDcloud", With(base, "JDcloud_server", "h"), 5303,
       "JDcloud_storage_category"},
      {"JDcloud concurrency on upload", "JDcloud",
       With(base, {{"JDcloud_server", "h"}, {"JDcloud_storage_category", "c"}}), 5303,
       "upload_concurrency"},
      {"Baidu server", "Baidu_Cloud", base, 5303, "Baidu_cloud_server"},
      {"Baidu category on upload", "Baidu_Cloud", With(base, "Baidu_cloud_server", "h"), 5303,
       "Baidu_cloud_storage_category"},
      {"Azure category on upload", "", With(base, "cloud_server_type", "MicrosoftAzure"), 5303,
       "Azure_Storage_Category"},
      {"Alibaba address before server", "", With(ali, "Alibaba_server", "nope"), 5303,
       "Alibaba_server_address"},
      {"Alibaba server value", "",
       With(ali, {{"Alibaba_server_address", "a"}, {"Alibaba_server", "OSS"}}), 5302,
       "Alibaba_server"},
      {"Alibaba server missing", "", With(ali, "Alibaba_server_address", "a"), 5303,
       "Alibaba_server"},
      {"access key", "", Without(base, "access_key"), 5303, "access_key"},
      {"secret key", "", Without(base, "secret_key"), 5303, "secret_key"},
      {"connection flag", "", With(base, "encrypted_connection_enable", "yes"), 5302,
       "encrypted_connection_enable"},
      {"no source at all", "", Without(base, "source_folder_path"), 5303, "source_folder_path"},
      {"folder sync with only file paths", "",
       With(Without(base, "source_folder_path"), "source_file_path", "/Share/a.txt"), 5303,
       "source_folder_path"},
      {"folder list with an empty piece", "", With(sync_off, "source_folder_path", "/a//////b"),
       5302, "source_folder_path"},
      {"file list with an empty piece", "",
       With(Without(sync_off, "source_folder_path"), "source_file_path", "/a.txt///"), 5302,
       "source_file_path"},
      {"destination", "", Without(base, "destination_path"), 5303, "destination_path"},
      {"scheduling flag", "", With(base, "backup_scheduling_enable", "1"), 5302,
       "backup_scheduling_enable"},
      {"frequency missing", "", sched, 5303, "schedule_frequency"},
      {"frequency in lower case", "", With(sched, "schedule_frequency", "daily"), 5302,
       "schedule_frequency"},
      {"once without year", "", Without(once, "schedule_year"), 5303, "schedule_year"},
      {"once day 32", "", With(once, "schedule_day", "32"), 5303, "schedule_day"},
      {"once day 0", "", With(once, "schedule_day", "0"), 5303, "schedule_day"},
      {"once without hour", "", Without(once, "schedule_hour"), 5303, "schedule_hour"},
      {"weekly lower-case name", "",
       With(sched, {{"schedule_frequency", "Weekly"}, {"schedule_week", "Monday,friday"}}), 5303,
       "schedule_week"},
      {"weekly name with blank", "",
       With(sched, {{"schedule_frequency", "Weekly"}, {"schedule_week", "Monday, Friday"}}), 5303,
       "schedule_week"},
      {"weekly without hour", "",
       With(sched, {{"schedule_frequency", "Weekly"}, {"schedule_week", "Monday"}}), 5303,
       "schedule_hour"},
      {"monthly day 32", "",
       With(sched, {{"schedule_frequency", "Monthly"}, {"schedule_day", "1,32"}}), 5303,
       "schedule_day"},
      {"monthly piece without digits", "",
       With(sched, {{"schedule_frequency", "Monthly"}, {"schedule_day", "1,x"}}), 5303,
       "schedule_day"},
      {"monthly empty piece", "",
       With(sched, {{"schedule_frequency", "Monthly"}, {"schedule_day", "1,,2"}}), 5303,
       "schedule_day"},
      {"daily without minute", "",
       With(sched, {{"schedule_frequency", "Daily"}, {"schedule_hour", "1"}}), 5303,
       "schedule_minute"},
      {"waiting flag", "", With(base, "waiting_other_task_enable", "TRUE"), 5302,
       "waiting_other_task_enable"},
      {"waiting without id", "", With(base, "waiting_other_task_enable", "true"), 5303,
       "waiting_other_task_id"},
      {"bandwidth flag missing", "", Without(base, "bandwidth_limite_enable"), 5303,
       "bandwidth_limite_enable"},
      {"quota missing with the limit off", "", Without(base, "bandwidth_qouta"), 5303,
       "bandwidth_qouta"},
      {"transfers", "", Without(base, "simultaneous_transfer_quantity"), 5303,
       "simultaneous_transfer_quantity"},
      {"mission flag", "", With(base, "mission_mode_enable", "on"), 5302, "mission_mode_enable"},
      {"mission without timeout", "", Without(mission, "connection_timeout"), 5303,
       "connection_timeout"},
      {"mission without interval", "", Without(mission, "reconnection_interval"), 5303,
       "reconnection_interval"},
      {"mission reconnection flag", "", With(mission, "reconnection_always_enable", "x"), 5302,
       "reconnection_always_enable"},
      {"mission without reconnection time", "", mission, 5303, "reconnection_time"},
      {"time limit without value", "", With(base, "mission_time_limite_enable", "true"), 5303,
       "max_transfer_time"},
      {"include flag missing", "", Without(base, "file_included_enable"), 5303,
       "file_included_enable"},
      {"include list with empty piece", "", With(base, "file_included", "*.txt,,*.doc"), 5302,
       "file_included"},
      {"custom exclude list unsplittable", "", With(base, "custom_excluded", ","), 5302,
       "file_included"},
      {"both filters on", "",
       With(base, {{"file_included_enable", "true"}, {"file_excluded_enable", "true"}}), 5302,
       "File included and excluded enabled at the same time."},
      {"exclude flag checked before the pair rule", "",
       With(base, {{"file_included_enable", "true"}, {"file_excluded_enable", "True"}}), 5302,
       "file_excluded_enable"},
      {"maximum size value", "", With(base, "maximum_size_filter_enable", "true"), 5303,
       "maximum_size_value"},
      {"maximum size unit", "",
       With(base, {{"maximum_size_filter_enable", "true"}, {"maximum_size_value", "5"}}), 5303,
       "maximum_size_unit"},
      {"minimum size flag missing", "", Without(base, "minimum_size_filter_enable"), 5303,
       "minimum_size_filter_enable"},
      {"minimum size unit", "",
       With(base, {{"minimum_size_filter_enable", "true"}, {"minimum_size_value", "5"}}), 5303,
       "minimum_size_unit"},
      {"repeat hours 0", "", With(daily, "schedule_repeat_hours", "0"), 5302,
       "schedule_repeat_hours"},
      {"repeat hours 13", "", With(daily, "schedule_repeat_hours", "13"), 5302,
       "schedule_repeat_hours"},
      {"repeat hours not a number", "", With(daily, "schedule_repeat_hours", "6h"), 5302,
       "schedule_repeat_hours"},
      {"repeat hours empty", "", With(daily, "schedule_repeat_hours", ""), 5302,
       "schedule_repeat_hours"},
      {"alert window negative", "", With(base, "alert_window_hours", "-1"), 5302,
       "alert_window_hours"},
      {"alert window not a number", "", With(base, "alert_window_hours", "two days"), 5302,
       "alert_window_hours"},
      {"alert window fraction", "", With(base, "alert_window_hours", "1.5"), 5302,
       "alert_window_hours"},
      {"alert window over ten years", "", With(base, "alert_window_hours", "87601"), 5302,
       "alert_window_hours"},
      {"alert window empty", "", With(base, "alert_window_hours", ""), 5302, "alert_window_hours"},
      {"deletion guard over 100", "", With(base, "deletion_guard_percent", "101"), 5302,
       "deletion_guard_percent"},
      {"deletion guard negative", "", With(base, "deletion_guard_percent", "-5"), 5302,
       "deletion_guard_percent"},
      {"deletion guard with a percent sign", "", With(base, "deletion_guard_percent", "50%"), 5302,
       "deletion_guard_percent"},
      {"versions flag not a flag", "", With(base, "version_keep_enable", "yes"), 5302,
       "version_keep_enable"},
      {"versions kept 0 days", "", With(base, "version_keep_days", "0"), 5302, "version_keep_days"},
      {"versions kept over a hundred years", "", With(base, "version_keep_days", "36501"), 5302,
       "version_keep_days"},
      {"versions kept a padded number of days", "", With(base, "version_keep_days", "030"), 5302,
       "version_keep_days"},
      {"versions kept a fraction of days", "", With(base, "version_keep_days", "1.5"), 5302,
       "version_keep_days"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.label);
    CgiAnswer answer = Request("add", c.params, c.preset);
    EXPECT_FALSE(answer.success()) << answer.body;
    EXPECT_EQ(answer.error_code(), c.code) << answer.body;
    EXPECT_EQ(answer.error_msg(), c.message) << answer.body;
  }
  // These totals cover the whole table. A refused parameter makes SFY_Client_Add return before it
  // draws a task id or calls Commit_New_Task, so not even a FAIL row may appear. Refusals by the
  // store are different: they do leave a row and a line, as StoreRefusalsWriteAFailRowAndLine
  // shows.
  EXPECT_EQ(Task_Count(), 0u);
  EXPECT_TRUE(Event_Rows().empty());
  EXPECT_TRUE(System_Events().empty());
}

// A request that must succeed, with the record keys that the case is about. Keys that are not
// listed are not compared, so a case that must prove a key is left out has to list it as
// "<absent>". The complete record is compared in FullCreationStoresEveryKeyInOrder.
struct StoredCase {
  const char* label;
  std::string preset;
  Params params;
  std::vector<std::pair<std::string, std::string>> expected;  // value or "<absent>"
};

// Checks how accepted values are turned into stored ones and which sent values are dropped. Lists
// become JSON arrays with escaped slashes, and several numbers lose their leading zeros: "06" is
// stored as 6, "0072" as 72 and "050" as 50. This does not hold for version_keep_days, where "030"
// is refused.
TEST_F(TaskAddTest, StoresWhatTheRulesRead) {
  const Params base = Valid_Add("T");
  const Params sched = With(base, "backup_scheduling_enable", "true");
  // Lets a source text hold several folders. "/Share/a////Share/b" has four slashes in the middle:
  // three separate the pieces and the fourth begins "/Share/b". With sync on, "/Share/a///Share/b"
  // stays one entry, slashes included.
  const Params sync_off = With(base, "folder_sync_enable", "false");
  // Values that depend on a flag are dropped while the flag is off, such as connection_timeout
  // without mission mode. The filter lists are an exception: they are stored whatever their flags
  // say, and SFY_Client_Add fills a missing one with "[]". The first case also shows that a preset
  // wins over the request's type, and that "Amazon_S3" is accepted as a preset although the
  // request may not name it.
  const StoredCase cases[] = {
      {"preset outside the served types reads no service parameter",
       "Amazon_S3",
       With(base, {{"cloud_server_type", "Alibaba"}, {"JDcloud_server", "h"}}),
       {{"cloud_server_type", "Amazon_S3"},
        {"JDcloud_server", "<absent>"},
        {"upload_concurrency", "<absent>"}}},
      {"JDcloud download needs no category or concurrency",
       "JDcloud",
       With(base, {{"backup_mode", "CloudtoNAS"}, {"JDcloud_server", "jd.example"}}),
       {{"cloud_server_type", "JDcloud"},
        {"JDcloud_server", "jd.example"},
        {"JDcloud_storage_category", "<absent>"},
        {"upload_concurrency", "<absent>"}}},
      {"optional service parameter present is stored",
       "Baidu_Cloud",
       With(base, {{"backup_mode", "CloudtoNAS"},
                   {"Baidu_cloud_server", "b"},
                   {"upload_concurrency", "8"}}),
       {{"Baidu_cloud_server", "b"},
        {"Baidu_cloud_storage_category", "<absent>"},
        {"upload_concurrency", "8"}}},
      {"Azure download needs no category",
       "",
       With(base, {{"cloud_server_type", "MicrosoftAzure"},
                   {"backup_mode", "CloudtoNAS"},
                   {"upload_concurrency", "3"}}),
       {{"cloud_server_type", "MicrosoftAzure"},
        {"Azure_Storage_Category", "<absent>"},
        {"upload_concurrency", "<absent>"}}},
      {"folder sync keeps the whole text as one folder",
       "",
       With(base, "source_folder_path", "/Share/a///Share/b"),
       {{"source_folder_path", R"(["\/Share\/a\/\/\/Share\/b"])"}}},
      {"folders split without sync; file paths ignored",
       "",
       With(sync_off, {{"source_folder_path", "/Share/a////Share/b"}, {"source_file_path", "/x"}}),
       {{"source_folder_path", R"(["\/Share\/a","\/Share\/b"])"},
        {"source_file_path", "<absent>"}}},
      {"file paths only",
       "",
       With(Without(sync_off, "source_folder_path"), "source_file_path", "/S/a.txt////S/b.txt"),
       {{"source_file_path", R"(["\/S\/a.txt","\/S\/b.txt"])"},
        {"source_folder_path", "<absent>"}}},
      {"weekly names in order with repeats",
       "",
       With(sched, {{"schedule_frequency", "Weekly"},
                    {"schedule_week", "Monday,Friday,Monday"},
                    {"schedule_day", "3"},
                    {"schedule_hour", "1"},
                    {"schedule_minute", "2"}}),
       {{"schedule_week", R"(["Monday","Friday","Monday"])"},
        {"schedule_day", "<absent>"},
        {"schedule_hour", "1"},
        {"schedule_minute", "2"}}},
      {"monthly days, leading blank and trailing letters read as numbers",
       "",
       With(sched, {{"schedule_frequency", "Monthly"},
                    {"schedule_day", "1,15,31, 7,7th"},
                    {"schedule_hour", "0"},
                    {"schedule_minute", "0"}}),
       {{"schedule_day", "[1,15,31,7,7]"}, {"schedule_week", "<absent>"}}},
      {"once keeps a year that is no number",
       "",
       With(sched, {{"schedule_frequency", "Once"},
                    {"schedule_year", "next"},
                    {"schedule_month", "May"},
                    {"schedule_day", "09"},
                    {"schedule_hour", "3"},
                    {"schedule_minute", "30"}}),
       {{"schedule_year", "next"}, {"schedule_month", "May"}, {"schedule_day", "[9]"}}},
      {"daily repeat hours written plainly",
       "",
       With(sched, {{"schedule_frequency", "Daily"},
                    {"schedule_hour", "2"},
                    {"schedule_minute", "30"},
                    {"schedule_repeat_hours", "06"}}),
       {{"schedule_repeat_hours", "6"}, {"schedule_frequency", "Daily"}}},
      {"daily repeat hours not sent are not written",
       "",
       With(sched,
            {{"schedule_frequency", "Daily"}, {"schedule_hour", "2"}, {"schedule_minute", "30"}}),
       {{"schedule_repeat_hours", "<absent>"}}},
      {"repeat hours of a weekly schedule are not read",
       "",
       With(sched, {{"schedule_frequency", "Weekly"},
                    {"schedule_week", "Monday"},
                    {"schedule_hour", "2"},
                    {"schedule_minute", "30"},
                    {"schedule_repeat_hours", "99"}}),
       {{"schedule_repeat_hours", "<absent>"}}},
      {"daily stores hour and minute only",
       "",
       With(sched, {{"schedule_frequency", "Daily"},
                    {"schedule_hour", "4"},
                    {"schedule_minute", "5"},
                    {"schedule_year", "2030"}}),
       {{"schedule_frequency", "Daily"}, {"schedule_year", "<absent>"}, {"schedule_hour", "4"}}},
      {"scheduling off stores no schedule key",
       "",
       With(base,
            {{"schedule_frequency", "Daily"}, {"schedule_hour", "4"}, {"schedule_minute", "5"}}),
       {{"backup_scheduling_enable", "false"},
        {"schedule_frequency", "<absent>"},
        {"schedule_hour", "<absent>"},
        {"schedule_minute", "<absent>"}}},
      {"bandwidth flag takes any text",
       "",
       With(base, "bandwidth_limite_enable", "yes"),
       {{"bandwidth_limite_enable", "yes"}}},
      {"reconnecting always needs no reconnection time",
       "",
       With(base, {{"mission_mode_enable", "true"},
                   {"connection_timeout", "30"},
                   {"reconnection_interval", "5"},
                   {"reconnection_always_enable", "true"},
                   {"reconnection_time", "9"}}),
       {{"connection_timeout", "30"},
        {"reconnection_always_enable", "true"},
        {"reconnection_time", "<absent>"}}},
      {"mission off ignores its values",
       "",
       With(base, "connection_timeout", "30"),
       {{"connection_timeout", "<absent>"}, {"reconnection_interval", "<absent>"}}},
      {"include on, exclude off: lists stored whatever the flags",
       "",
       With(base, {{"file_included_enable", "true"},
                   {"file_included", "*.txt,*.doc"},
                   {"file_excluded", "tmp"}}),
       {{"file_included", R"(["*.txt","*.doc"])"},
        {"custom_included", "[]"},
        {"file_excluded", R"(["tmp"])"},
        {"custom_excluded", "[]"}}},
      {"empty filter fields are empty lists",
       "",
       With(base, {{"file_included", ""}, {"custom_excluded", ""}}),
       {{"file_included", "[]"}, {"custom_excluded", "[]"}}},
      {"size filter off ignores its values",
       "",
       With(base, "maximum_size_value", "5"),
       {{"maximum_size_value", "<absent>"}, {"maximum_size_unit", "<absent>"}}},
      {"alert window not sent is not written", "", base, {{"alert_window_hours", "<absent>"}}},
      {"alert window in hours",
       "",
       With(base, "alert_window_hours", "48"),
       {{"alert_window_hours", "48"}}},
      {"alert window written plainly",
       "",
       With(base, "alert_window_hours", "0072"),
       {{"alert_window_hours", "72"}}},
      {"alert window 0 is no window",
       "",
       With(base, "alert_window_hours", "0"),
       {{"alert_window_hours", "0"}}},
      {"deletion guard not sent is not written",
       "",
       base,
       {{"deletion_guard_percent", "<absent>"}}},
      {"deletion guard written plainly",
       "",
       With(base, "deletion_guard_percent", "050"),
       {{"deletion_guard_percent", "50"}}},
      {"versions not sent are not written",
       "",
       base,
       {{"version_keep_enable", "<absent>"}, {"version_keep_days", "<absent>"}}},
      {"versions kept 30 days",
       "",
       With(base, {{"version_keep_enable", "true"}, {"version_keep_days", "30"}}),
       {{"version_keep_enable", "true"}, {"version_keep_days", "30"}}},
      {"versions kept the longest",
       "",
       With(base, "version_keep_days", "36500"),
       {{"version_keep_days", "36500"}}},
  };
  // Gives each case its own task name, T1, T2 and so on. The tasks stay in the store until the
  // test ends and the store refuses a name that is taken, so a fixed name would let the first case
  // alone succeed. For the same reason the table cannot grow beyond the limit of 50 tasks.
  int n = 0;
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.label);
    CgiAnswer answer =
        Request("add", With(c.params, "task_name", "T" + std::to_string(++n)), c.preset);
    // A refused request has no task_id to look up, so the test stops here instead of comparing an
    // unrelated record. This ends the whole loop, and the cases after a failing one are not run.
    ASSERT_TRUE(answer.success()) << answer.body;
    ConfSection record = Record(answer.str("task_id"));
    for (const auto& [key, value] : c.expected) EXPECT_EQ(Value(record, key), value) << key;
  }
}

// Compares one record key by key, including the position of each key. The order is that of the
// record and not of the request: upload_concurrency is sent sixth but stored last, and
// reconnection_time is stored before reconnection_always_enable although it is sent after it. A
// new, moved or dropped record field must be followed here.
TEST_F(TaskAddTest, FullCreationStoresEveryKeyInOrder) {
  // There is no cloud_server_type, because the preset supplies it. The two exclude lists are
  // missing too and must still be stored as "[]". The secret holds blanks, "=", ";" and "#", which
  // have a meaning in many configuration file formats, so it shows that sealing and storing keep
  // every character.
  const Params request = {
      {"task_name", "Nightly docs"},
      {"folder_sync_enable", "false"},
      {"backup_mode", "NAStoCloud"},
      {"JDcloud_server", "s3.cn-north-1.jdcloud-oss.com"},
      {"JDcloud_storage_category", "STANDARD"},
      {"upload_concurrency", "4"},
      {"access_key", "JDAK"},
      {"secret_key", "JD secret = ; #"},
      {"encrypted_connection_enable", "false"},
      {"source_folder_path", "/Share/a////Share/b"},
      {"destination_path", "bucket/dir"},
      {"backup_scheduling_enable", "true"},
      {"schedule_frequency", "Once"},
      {"schedule_year", "2030"},
      {"schedule_month", "12"},
      {"schedule_day", "24"},
      {"schedule_hour", "23"},
      {"schedule_minute", "59"},
      {"waiting_other_task_enable", "false"},
      {"bandwidth_limite_enable", "true"},
      {"bandwidth_qouta", "1024"},
      {"simultaneous_transfer_quantity", "2"},
      {"mission_mode_enable", "true"},
      {"connection_timeout", "60"},
      {"reconnection_interval", "10"},
      {"reconnection_always_enable", "false"},
      {"reconnection_time", "3"},
      {"mission_time_limite_enable", "true"},
      {"max_transfer_time", "120"},
      {"file_included_enable", "true"},
      {"file_included", "*.doc,*.pdf"},
      {"custom_included", "report*"},
      {"file_excluded_enable", "false"},
      {"maximum_size_filter_enable", "true"},
      {"maximum_size_value", "10"},
      {"maximum_size_unit", "MB"},
      {"minimum_size_filter_enable", "true"},
      {"minimum_size_value", "1"},
      {"minimum_size_unit", "KB"},
  };
  // Taken before the request so that create_time can be bracketed between two clock readings. Both
  // ends allow equality, since the times are whole seconds and the request may finish within one.
  const std::time_t before = std::time(nullptr);
  CgiAnswer answer = Request("add", request, "JDcloud");
  ASSERT_TRUE(answer.success()) << answer.body;
  // The answers of a refused request and of "delete" do end with a line break, so the form of this
  // one is fixed separately.
  EXPECT_EQ(answer.body.back(), '}') << "a success object has no trailing newline";
  const std::string id = answer.str("task_id");
  EXPECT_TRUE(Is_Valid_Task_Id(id.c_str())) << id;

  ConfSection record = Record(id);
  // The section is named by the task id, which is how the record is found again from the id in the
  // answer.
  EXPECT_EQ(record.name, id);
  // A "*" stands for a value that differs from run to run or is sealed; the key and its position
  // are still compared, and the value is checked after the loop. Keys such as task_pid,
  // task_status and schedule_task_list are not in the request: they are the starting state that
  // every new task receives.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"configure_version", "1"},
      {"task_name", "Nightly docs"},
      {"create_time", "*"},
      {"folder_sync_enable", "false"},
      {"cloud_server_type", "JDcloud"},
      {"JDcloud_server", "s3.cn-north-1.jdcloud-oss.com"},
      {"JDcloud_storage_category", "STANDARD"},
      {"access_key", "*"},
      {"secret_key", "*"},
      {"backup_mode", "NAStoCloud"},
      {"encrypted_connection_enable", "false"},
      {"source_folder_path", R"(["\/Share\/a","\/Share\/b"])"},
      {"destination_path", "bucket/dir"},
      {"backup_scheduling_enable", "true"},
      {"schedule_frequency", "Once"},
      {"schedule_year", "2030"},
      {"schedule_month", "12"},
      {"schedule_day", "[24]"},
      {"schedule_hour", "23"},
      {"schedule_minute", "59"},
      {"waiting_other_task_enable", "false"},
      {"bandwidth_limite_enable", "true"},
      {"bandwidth_qouta", "1024"},
      {"simultaneous_transfer_quantity", "2"},
      {"mission_mode_enable", "true"},
      {"connection_timeout", "60"},
      {"reconnection_interval", "10"},
      {"reconnection_time", "3"},
      {"reconnection_always_enable", "false"},
      {"mission_time_limite_enable", "true"},
      {"max_transfer_time", "120"},
      {"task_pid", "-1"},
      {"task_status", "Stand_by"},
      {"last_action", "0"},
      {"next_action", "0"},
      {"last_action_type", "BACKUP"},
      {"next_action_type", "BACKUP"},
      {"schedule_task_lock", "uninitial_next_action_time"},
      {"schedule_task_list", "[]"},
      {"file_included_enable", "true"},
      {"file_included", R"(["*.doc","*.pdf"])"},
      {"custom_included", R"(["report*"])"},
      {"file_excluded_enable", "false"},
      {"file_excluded", "[]"},
      {"custom_excluded", "[]"},
      {"maximum_size_filter_enable", "true"},
      {"maximum_size_value", "10"},
      {"maximum_size_unit", "MB"},
      {"minimum_size_filter_enable", "true"},
      {"minimum_size_value", "1"},
      {"minimum_size_unit", "KB"},
      {"upload_concurrency", "4"},
  };
  // Must stop the test on a difference, because the loop below indexes record.pairs up to
  // expected.size() and would read past the end of a shorter record. It also catches optional
  // keys, such as alert_window_hours, that were not sent and must not be written.
  ASSERT_EQ(record.pairs.size(), expected.size()) << testing::PrintToString(Keys(record));
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(record.pairs[i].key, expected[i].first);
    if (expected[i].second != "*") {
      EXPECT_EQ(record.pairs[i].value, expected[i].second);
    }
  }
  // strtol gives 0 for a text that does not start with a number, so an empty or broken create_time
  // fails the lower bound below.
  const long created = std::strtol(Value(record, "create_time").c_str(), nullptr, 10);
  EXPECT_GE(created, before);
  EXPECT_LE(created, std::time(nullptr));
  EXPECT_NE(Value(record, "access_key"), "JDAK") << "keys are stored sealed";
  // Being different from the plain key is not enough, as a damaged value would be different too.
  // Unsealing has to give back the exact text of the request.
  EXPECT_EQ(Unsealed(Value(record, "access_key")), "JDAK");
  EXPECT_EQ(Unsealed(Value(record, "secret_key")), "JD secret = ; #");

  const std::vector<EventRow> rows = Event_Rows();
  ASSERT_EQ(rows.size(), 1u);
  // UPLOAD is derived from the mode NAStoCloud by Event_Name_For_Mode; a CloudtoNAS task is logged
  // as DOWNLOAD. The row carries the same id as the answer, which ties the log to the record.
  EXPECT_EQ(rows[0], (EventRow{"JDcloud", id, "SUCCESS", "UPLOAD", "BACKUP",
                               "[JDcloud] Nightly docs was created."}));
  EXPECT_EQ(System_Events(),
            std::vector<std::string>{"1 alice [Sky Ferry] Add a \"Nightly docs\" job."});
}

// Covers refusals that come from the store after every parameter has passed. Their answer carries
// a general message instead of a parameter name, and the attempt is logged as a FAIL row and a
// line, unlike a refused parameter, which leaves neither.
TEST_F(TaskAddTest, StoreRefusalsWriteAFailRowAndLine) {
  ASSERT_FALSE(Add_Task("Taken").empty());
  // The same name in other capitals is another name.
  ASSERT_FALSE(Add_Task(With(Valid_Add("taken"), "backup_mode", "CloudtoNAS")).empty());

  // The mode differs from that of the stored "Taken", yet the request is refused, so the name
  // alone decides what counts as a duplicate. The other mode also makes the FAIL row recognisable
  // by its DOWNLOAD event.
  CgiAnswer duplicate = Request("add", With(Valid_Add("Taken"), "backup_mode", "CloudtoNAS"));
  EXPECT_EQ(duplicate.error_code(), 5052);
  EXPECT_EQ(duplicate.error_msg(), "Add task error.");
  // A line break in the name could not be stored, and is refused before any
  // row or line shows it.
  CgiAnswer broken = Request("add", Valid_Add("two\nlines"));
  EXPECT_EQ(broken.error_code(), 5302);
  EXPECT_EQ(broken.error_msg(), "task_name");
  EXPECT_EQ(Task_Count(), 2u);

  const std::vector<EventRow> rows = Event_Rows();
  // Two successful creations and the duplicate make three rows. The name with the line break adds
  // none, because the kLine rule of task_name fails before anything is committed.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].status, "FAIL");
  EXPECT_EQ(rows[2].event, "DOWNLOAD");
  // The text of the row is the same for success and failure, so a reader of the log has to look at
  // the status to know whether the task exists.
  EXPECT_EQ(rows[2].name, "[BackBlaze] Taken was created.");
  // SFY_Client_Add draws the id before it commits, so a failed attempt has a valid id in its row
  // although no task was stored under it.
  EXPECT_TRUE(Is_Valid_Task_Id(rows[2].task_id.c_str())) << "the fresh id is logged";
  const std::vector<std::string> lines = System_Events();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "1 alice [Sky Ferry] Failed to add \"Taken\" job.");
}

// Checks the limit of 50 tasks from both sides: the fiftieth is still accepted and the fifty-first
// is refused. The first 49 go straight into the store, which saves 49 program runs and writes no
// event rows, so the two requests at the end account for every row.
TEST_F(TaskAddTest, FiftyTasksAndTheFiftyFirst) {
  for (int i = 1; i <= 49; ++i) {
    // Builds the last group of the id with its required twelve digits: ten zeros and a two-digit
    // number. For 7 it ends in "000000000007" and for 42 in "000000000042". The padding works for
    // numbers up to 99.
    const std::string id =
        "00000000-0000-4000-8000-" + std::string(10, '0') + (i < 10 ? "0" : "") + std::to_string(i);
    const std::string name = "Stored" + std::to_string(i);
    // The list carries no length, so the pair of null pointers marks its end and must stay last.
    // It points into the local string name, which therefore has to live until SFY_Add_Task has
    // returned.
    const T_SFY_TASK_SETTING settings[] = {{"task_name", name.c_str()},
                                           {"create_time", "100"},
                                           {"cloud_server_type", "BackBlaze"},
                                           {nullptr, nullptr}};
    ASSERT_EQ(SFY_Add_Task(id.c_str(), name.c_str(), settings), 0) << id;
  }
  ASSERT_FALSE(Add_Task("Fiftieth").empty());
  EXPECT_EQ(Task_Count(), 50u);
  CgiAnswer full = Request("add", Valid_Add("Fifty-first"));
  // The message is the same as for a duplicate name, so the code is what tells a full store (5017)
  // from a taken name (5052).
  EXPECT_EQ(full.error_code(), 5017) << full.body;
  EXPECT_EQ(full.error_msg(), "Add task error.");
  EXPECT_EQ(Task_Count(), 50u);
  const std::vector<EventRow> rows = Event_Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].status, "FAIL");
  EXPECT_EQ(rows[1].name, "[BackBlaze] Fifty-first was created.");
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Failed to add \"Fifty-first\" job.");
}

// A task that waits for another is recorded on both sides: its own record names the awaited task,
// and its id is appended to that task's schedule_task_list. The second link is needed to show that
// the list grows in order of creation and is not overwritten.
TEST_F(TaskAddTest, WaitingTaskIsLinkedIntoTheOtherTasksList) {
  const std::string a = Add_Task("A");
  const std::string w1 = Add_Task(
      With(Valid_Add("W1"), {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", a}}));
  const std::string w2 = Add_Task(
      With(Valid_Add("W2"), {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", a}}));
  ASSERT_FALSE(w2.empty());
  // The list is compared as text, so its exact form matters: ids in quotes, separated by a comma
  // without a blank.
  EXPECT_EQ(Value(Record(a), "schedule_task_list"), "[\"" + w1 + "\",\"" + w2 + "\"]");
  EXPECT_EQ(Value(Record(w1), "waiting_other_task_id"), a);
  // Waiting does not work both ways: the list of W1 stays empty, since no task waits for it.
  EXPECT_EQ(Value(Record(w1), "schedule_task_list"), "[]");

  // An awaited task that does not exist: the new task stays, the request fails.
  for (const char* missing : {"11111111-2222-4333-8444-555555555555", "../../etc/passwd"}) {
    SCOPED_TRACE(missing);
    // Read anew in each round, because the previous round has left its task in the store.
    const size_t before = Task_Count();
    CgiAnswer answer = Request(
        "add", With(Valid_Add(std::string("W-") + missing),
                    {{"waiting_other_task_enable", "true"}, {"waiting_other_task_id", missing}}));
    // The first id is well formed but unknown and the second is no id at all. Both get the same
    // answer, because the parameter rules merely require waiting_other_task_id to be present and
    // the task is looked up during the commit.
    EXPECT_EQ(answer.error_code(), 5052);
    EXPECT_EQ(answer.error_msg(), "SFY_Get_Task_Info error.");
    // The task is stored although the answer reports an error, so a client cannot take this
    // failure to mean that nothing was made. Sending the same request again would meet the name
    // that is now taken.
    EXPECT_EQ(Task_Count(), before + 1);
    EXPECT_EQ(Event_Rows().back().status, "FAIL");
    EXPECT_EQ(System_Events().back(),
              std::string("1 alice [Sky Ferry] Failed to add \"W-") + missing + "\" job.");
  }
}

TEST_F(TaskAddTest, AnEventDatabaseThatCannotOpenLeavesOneAnswer) {
  // A folder where the database file belongs: every open fails.
  std::filesystem::create_directories(Rooted(kEventDatabasePath));
  CgiAnswer answer = Request("add", Valid_Add("Unlogged"));
  // Checks that the database failure prints nothing of its own. A second envelope beside the
  // success would make the output more than one JSON text and unreadable to the client.
  ASSERT_TRUE(answer.json) << "one JSON text: " << answer.body;
  EXPECT_TRUE(answer.success()) << answer.body;
  EXPECT_EQ(Value(Record(answer.str("task_id")), "task_name"), "Unlogged");
  // The system event line does not depend on the event database and must still be written. It is
  // the one log entry that this creation leaves.
  EXPECT_EQ(System_Events().back(), "1 alice [Sky Ferry] Add a \"Unlogged\" job.");

  // Deleting has to cope with the closed database in the same way: one exact answer, and the task
  // really gone.
  answer = Request("delete", {{"task_id", answer.str("task_id")}});
  EXPECT_EQ(answer.body, "{ \"success\": true }\n");
  EXPECT_EQ(Task_Count(), 0u);
}

// Lets many processes compete for the last places, to show that the limit and the name check hold
// while the record is being written. If either were tested outside the lock, two requests could
// both see a free place or a free name and both succeed.
TEST_F(TaskAddTest, ConcurrentCreationsKeepTheLimitAndUniqueNames) {
  for (int i = 1; i <= 40; ++i)
    ASSERT_FALSE(
        Add_Task(With(Valid_Add("Pre" + std::to_string(i)), "simultaneous_transfer_quantity", "1"))
            .empty());
  // 24 requests at once: 12 names, each asked for twice, for 10 free places.
  std::vector<pid_t> children;
  // One file per process, since shared output would mix the answers. The files are also the way to
  // get at the answers after the processes have ended.
  std::vector<std::string> outputs;
  for (int i = 0; i < 24; ++i) {
    outputs.push_back(sandbox_.Path("/out-" + std::to_string(i)));
    // The remainder pairs the requests: numbers 3 and 15 both ask for "Race3". The action is put
    // among the parameters here, because Spawn_Cgi, unlike Request, takes no separate argument for
    // it.
    Params params = With(Valid_Add("Race" + std::to_string(i % 12)), "act", "add");
    children.push_back(Spawn_Cgi(sandbox_, session_, params, outputs.back()));
    ASSERT_GT(children.back(), 0);
  }
  // Every process must have ended before the first file is read, otherwise an answer could still
  // be incomplete and the counts below too low.
  for (pid_t child : children) EXPECT_TRUE(Wait_Child(child));
  int successes = 0;
  for (const std::string& path : outputs) {
    CgiAnswer answer = Split_Cgi_Output(ProgramResult{0, Slurp(path), ""});
    ASSERT_TRUE(answer.json) << Slurp(path);
    if (answer.success()) {
      ++successes;
    } else {
      // Which code a loser gets depends on the order in which the processes reach the store: 5052
      // for a name that is taken, 5017 once no place is left. The test accepts both and fixes the
      // totals instead.
      EXPECT_TRUE(answer.error_code() == 5017 || answer.error_code() == 5052) << answer.body;
    }
  }
  EXPECT_EQ(Task_Count(), 50u);
  // The number does not depend on the order. Twelve different names compete for ten places, so
  // even if every early success is followed by its duplicate, enough new names remain to fill the
  // store.
  EXPECT_EQ(successes, 10);
  // The insertion reports false for a name that is already in the set, so this catches two records
  // with one name even when the total is right.
  std::set<std::string> names;
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    const std::string name = Value(Record(id), "task_name");
    EXPECT_TRUE(names.insert(name).second) << "two tasks named " << name;
  }
  // Each attempt writes one row whether it succeeds or fails: 40 for the preparation and 24 for
  // the race, of which 14 failed.
  EXPECT_EQ(Event_Rows().size(), 40u + 24u);
}

// The four writing requests wait for the lock time-out (shortened to
// 300 ms) side by side.
TEST_F(TaskAddTest, WritersGiveUpWhenTheGlobalLockStaysTaken) {
  const std::string a = Add_Task("A");
  const std::string b = Add_Task("B");
  // Creating A and B has already written rows and lines. These counts mark where the entries of
  // the blocked requests begin.
  const size_t rows_before = Event_Rows().size();
  const size_t lines_before = System_Events().size();
  const ConfSection a_before = Record(a);

  // The test process takes the same lock file that the requests use and keeps it. Without the lock
  // the requests would simply succeed, hence the check that it was really obtained.
  ScopedLock held(Rooted(kLockAll).c_str(), 1000);
  ASSERT_TRUE(held.ok());
  // Has to be set before the processes are started, since they receive their environment at that
  // moment.
  ScopedEnv short_wait(kTestLockTimeoutVar, "300");
  // Each request is valid in itself. A parameter error would be answered before the lock is tried,
  // and the test would then see another code instead of the time-out.
  const std::vector<Params> requests = {
      With(Valid_Add("Blocked add"), "act", "add"),
      {{"act", "edit"},
       {"task_id", a},
       {"folder_sync_enable", "true"},
       {"backup_mode", "NAStoCloud"},
       {"task_name", "Blocked edit"},
       {"cloud_server_type", "BackBlaze"},
       {"source_folder_path", "/S"}},
      {{"act", "copy"}, {"task_id", b}, {"new_task_name", "Blocked copy"}},
      {{"act", "delete"}, {"task_id", b}},
  };
  std::vector<pid_t> children;
  std::vector<std::string> outputs;
  for (size_t i = 0; i < requests.size(); ++i) {
    outputs.push_back(sandbox_.Path("/locked-" + std::to_string(i)));
    children.push_back(Spawn_Cgi(sandbox_, session_, requests[i], outputs.back()));
  }
  for (pid_t child : children) EXPECT_TRUE(Wait_Child(child));
  // Released after the last process has ended. Any earlier, a request that was still waiting could
  // get the lock and carry out its change.
  held.Release();

  for (const std::string& path : outputs) {
    SCOPED_TRACE(path);
    CgiAnswer answer = Split_Cgi_Output(ProgramResult{0, Slurp(path), ""});
    EXPECT_EQ(answer.error_code(), 5052) << answer.body;
    EXPECT_EQ(answer.error_msg(), "Lock all file error.");
  }
  EXPECT_EQ(Task_Count(), 2u);
  // Comparing the formatted sections covers every key of the record at once, so an edit that
  // changed even one value before giving up would show.
  EXPECT_EQ(Format_Conf_Section(Record(a)), Format_Conf_Section(a_before));
  // Add, edit and copy log their failure; a delete that got no lock does not.
  std::multiset<std::string> rows;
  for (size_t i = rows_before; i < Event_Rows().size(); ++i) {
    rows.insert(Event_Rows()[i].status + " " + Event_Rows()[i].name);
  }
  EXPECT_EQ(rows, (std::multiset<std::string>{"FAIL [BackBlaze] Blocked add was created.",
                                              "FAIL [BackBlaze] Blocked edit was modified.",
                                              "FAIL [BackBlaze] Blocked copy was created."}));
  std::multiset<std::string> lines;
  const std::vector<std::string> all_lines = System_Events();
  for (size_t i = lines_before; i < all_lines.size(); ++i) lines.insert(all_lines[i]);
  // The failed edit is missing here although it has a row in the event database; among these four
  // requests a system event line is written for add and copy.
  EXPECT_EQ(lines, (std::multiset<std::string>{
                       "1 alice [Sky Ferry] Failed to add \"Blocked add\" job.",
                       "1 alice [Sky Ferry] Failed to add \"Blocked copy\" job."}));
}

// A local path (the sources of an upload, the destination of a download)
// is taken by add and edit only when every run would take it: an existing
// share, no "." or ".." component, no line break, and its real path inside
// the shares.  Cloud-side paths are not shared-folder paths.
TEST_F(TaskAddTest, AddAndEditRefuseLocalPathsThatNoRunTakes) {
  // Marks a parameter that a case wants removed. With can set a value but not take a parameter
  // out, so the marker is put in as a value and the loop erases every parameter that holds it
  // before sending.
  static constexpr const char kLeftOut[] = "(left out)";
  const std::string root = sandbox_.Path("/volume1");
  const std::string outside = sandbox_.Path("/outside");
  std::filesystem::create_directories(outside);
  // Three links cover the ways a path can turn out to be somewhere else: a share that itself leads
  // outside, a folder in a share that leads outside, and a folder that leads to another share. The
  // first two must be refused and the third accepted, so the decision has to rest on the real path
  // and not on the presence of a link.
  std::filesystem::create_directory_symlink(outside, root + "/LinkShare");
  std::filesystem::create_directory_symlink(outside, root + "/Share/out");
  std::filesystem::create_directory_symlink(root + "/S", root + "/Share/in");
  // A change to a valid request of the given mode. The mode decides which side is local: the
  // source for NAStoCloud, the destination for CloudtoNAS. Each case is sent as an add and as an
  // edit, with the same expected outcome.
  struct Case {
    const char* label;
    const char* mode;
    Params changes;
    const char* refused;  // the parameter named by 5302, nullptr: accepted
  };
  // Single files are read only when no folder list is sent.
  const Params files = {{"folder_sync_enable", "false"}, {"source_folder_path", kLeftOut}};
  // A list is refused as soon as one piece is: "/Share/a///Share/.." splits into "/Share/a" and
  // "/Share/..", and the second piece fails. The accepted cases show the limits of the rule: a
  // folder need not exist yet, and ".." is allowed on the cloud side, as in "bkt/../x". The text
  // with a NUL is given its length of 10, since a plain literal would end at the NUL.
  const Case cases[] = {
      {"parent component",
       "NAStoCloud",
       {{"source_folder_path", "/Share/../S"}},
       "source_folder_path"},
      {"trailing parent",
       "NAStoCloud",
       {{"source_folder_path", "/Share/.."}},
       "source_folder_path"},
      {"bare parent", "NAStoCloud", {{"source_folder_path", ".."}}, "source_folder_path"},
      {"dot component",
       "NAStoCloud",
       {{"source_folder_path", "/Share/./docs"}},
       "source_folder_path"},
      {"encoded slashes",
       "NAStoCloud",
       {{"source_folder_path", "/Share%2F..%2F..%2Fetc"}},
       "source_folder_path"},
      {"encoded dots",
       "NAStoCloud",
       {{"source_folder_path", "%2E%2E/%2E%2E/etc"}},
       "source_folder_path"},
      {"JSON list as the path",
       "NAStoCloud",
       {{"source_folder_path", R"(["/Share/docs"])"}},
       "source_folder_path"},
      {"JSON list inside the path",
       "NAStoCloud",
       {{"source_folder_path", R"(/Share","/etc)"}},
       "source_folder_path"},
      {"missing share",
       "NAStoCloud",
       {{"source_folder_path", "/Missing/docs"}},
       "source_folder_path"},
      {"line break", "NAStoCloud", {{"source_folder_path", "/Share/a\nb"}}, "source_folder_path"},
      {"NUL",
       "NAStoCloud",
       {{"source_folder_path", std::string("/Share/a\0b", 10)}},
       "source_folder_path"},
      {"share that is a link out",
       "NAStoCloud",
       {{"source_folder_path", "/LinkShare"}},
       "source_folder_path"},
      {"sub folder that is a link out",
       "NAStoCloud",
       {{"source_folder_path", "/Share/out/x"}},
       "source_folder_path"},
      {"second folder of a list",
       "NAStoCloud",
       {{"folder_sync_enable", "false"}, {"source_folder_path", "/Share/a///Share/.."}},
       "source_folder_path"},
      {"file behind a link out", "NAStoCloud",
       With(files, "source_file_path", "/S/a.txt///Share/out/passwd"), "source_file_path"},
      {"restore into a parent",
       "CloudtoNAS",
       {{"destination_path", "/Share/../S"}},
       "destination_path"},
      {"restore into a link out",
       "CloudtoNAS",
       {{"destination_path", "/Share/out"}},
       "destination_path"},
      {"restore into a share that is a link",
       "CloudtoNAS",
       {{"destination_path", "/LinkShare"}},
       "destination_path"},
      {"restore into an encoded path",
       "CloudtoNAS",
       {{"destination_path", "Share%2F..%2Fetc"}},
       "destination_path"},
      // What the runs take.
      {"folder still to be made", "NAStoCloud", {{"source_folder_path", "/Share/docs"}}, nullptr},
      {"link to another share", "NAStoCloud", {{"source_folder_path", "/Share/in"}}, nullptr},
      {"files of two shares", "NAStoCloud", With(files, "source_file_path", "/S/a///Share/b"),
       nullptr},
      {"cloud destination of an upload", "NAStoCloud", {{"destination_path", "bkt/../x"}}, nullptr},
      {"restore into a share", "CloudtoNAS", {{"destination_path", "/Share/restore"}}, nullptr},
      {"cloud source of a restore",
       "CloudtoNAS",
       {{"source_folder_path", "bkt/.."}, {"destination_path", "/S"}},
       nullptr},
  };
  // The tasks that the edits change, one per mode.
  const std::string upload = Add_Task("Edited upload");
  // Edits need a stored task of each mode, because an edit keeps the mode of its record. This one
  // has a cloud path as its source and a share as its destination, the reverse of the upload.
  const std::string download =
      Add_Task(With(Valid_Add("Edited download"), {{"backup_mode", "CloudtoNAS"},
                                                   {"source_folder_path", "bkt/backup"},
                                                   {"destination_path", "/S"}}));
  ASSERT_FALSE(upload.empty());
  ASSERT_FALSE(download.empty());
  // Counts the accepted creations and so numbers the task names. A refused case stores nothing, so
  // the next one can use the same number without meeting a taken name.
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Params params =
        With(Valid_Add(std::string("Paths ") + std::to_string(made + 1)), "backup_mode", c.mode);
    if (std::string(c.mode) == "CloudtoNAS") {
      // Swaps the sides for a restore, so that the request is valid before the case changes it.
      // Without this the destination would still be the cloud path of an upload and could be
      // refused in place of the path under test.
      params = With(params, {{"source_folder_path", "bkt/backup"}, {"destination_path", "/S"}});
    }
    // The changes come after the defaults of the mode so that they win, and before the removal of
    // the marked parameters, since they may bring in the marker themselves.
    params = With(params, c.changes);
    std::erase_if(params, [](const auto& p) { return p.second == kLeftOut; });
    const std::string edited = std::string(c.mode) == "NAStoCloud" ? upload : download;
    // Read again for each case, because an accepted edit changes the record that the next case
    // starts from.
    const ConfSection before = Record(edited);
    // The edit keeps the stored name. Otherwise it would carry the name that the add just before
    // it may have taken.
    Params edit = With(With(params, "task_id", edited), "task_name", Value(before, "task_name"));
    // The edit keeps the stored mode, whatever the request names.
    edit = With(edit, "backup_mode",
                std::string(c.mode) == "NAStoCloud" ? "CloudtoNAS" : "NAStoCloud");
    for (const auto& [act, request] : {std::pair{"add", params}, std::pair{"edit", edit}}) {
      SCOPED_TRACE(act);
      const size_t tasks = Task_Count();
      CgiAnswer answer = Request(act, request);
      if (c.refused == nullptr) {
        EXPECT_TRUE(answer.success()) << answer.body;
        if (std::string(act) == "add") ++made;
      } else {
        // The whole body is compared, so a second envelope or any text after the first would fail
        // the case, not merely a wrong code.
        EXPECT_EQ(answer.body, std::string("{ \"success\": false, \"error_code\": 5302, "
                                           "\"error_msg\": \"") +
                                   c.refused + "\" }\n");
        EXPECT_EQ(Task_Count(), tasks);
        // A refused edit must leave the stored record as it was, with none of the other parameters
        // of the request applied. For the add this confirms that existing tasks are untouched.
        EXPECT_EQ(Format_Conf_Section(Record(edited)), Format_Conf_Section(before));
      }
    }
  }
}

// A NUL byte in a parameter is never cut short: a stored text holding one is
// refused as a line break is, and a key with a line break is refused when the
// task is made, not later by every run.
TEST_F(TaskAddTest, NulBytesAndLineBreaksAreRefusedNotCutShort) {
  struct Case {
    const char* label;
    const char* name;
    // A string object and not a character pointer, because a value may contain a NUL. Such values
    // are built with an explicit length: "ab\0cd" is given as 5, as it would otherwise end after
    // "ab".
    std::string value;
    int code;
    const char* message;
  };
  // The destination differs from the other cases. For an upload it is a cloud path that passes the
  // parameter check, so the refusal comes later from the store, with 5052 and a general message.
  // In the pattern lists a break in a later piece, as in "*.a,*.b\n*.c", is refused like one in
  // the first.
  const Case cases[] = {
      {"line break in the name", "task_name", "ab\ncd", 5302, "task_name"},
      {"carriage return in the name", "task_name", "ab\rcd", 5302, "task_name"},
      {"NUL in the name", "task_name", std::string("ab\0cd", 5), 5302, "task_name"},
      {"NUL ending the name", "task_name", std::string("ab\0", 3), 5302, "task_name"},
      {"NUL in the destination", "destination_path", std::string("bucket/\0x", 9), 5052,
       "Add task error."},
      {"line break in the access key", "access_key", "AK\nID", 5302, "access_key"},
      {"carriage return in the access key", "access_key", "AKID\r", 5302, "access_key"},
      {"line break in the secret key", "secret_key", "s3\ncret", 5302, "secret_key"},
      {"NUL in the access key", "access_key", std::string("AK\0ID", 5), 5302, "access_key"},
      {"NUL in the secret key", "secret_key", std::string("s3\0cret", 7), 5302, "secret_key"},
      // A pattern with a line break would empty its rule file.
      {"NUL in an include pattern", "file_included", std::string("*.a\0*.b", 7), 5302,
       "file_included"},
      {"line break in a later include pattern", "file_included", "*.a,*.b\n*.c", 5302,
       "file_included"},
      {"NUL in an exclude pattern", "file_excluded", std::string("*.tmp,\0", 7), 5302,
       "file_excluded"},
      {"carriage return in an exclude pattern", "file_excluded", "*.tmp\r", 5302, "file_excluded"},
      {"line break in a custom include", "custom_included", "a\nb", 5302, "custom_included"},
      {"NUL in a custom exclude", "custom_excluded", std::string("a\0b", 3), 5302,
       "custom_excluded"},
  };
  for (const Case& c : cases) {
    // The same name can be used throughout, because no case may store a task. If one did, the
    // count below would fail for it and the next requests could be refused for the name instead.
    CgiAnswer answer = Request("add", With(Valid_Add("Docs"), c.name, c.value));
    EXPECT_FALSE(answer.success()) << c.label << ": " << answer.body;
    EXPECT_EQ(answer.error_code(), c.code) << c.label << ": " << answer.body;
    EXPECT_EQ(answer.error_msg(), c.message) << c.label << ": " << answer.body;
    EXPECT_EQ(Task_Count(), 0u) << c.label << ": a task was stored";
  }
  // The refused destination is the case that gets as far as the commit and is logged, so there is
  // a row to look at. Its name and the others must not contain a break that would split an entry.
  for (const EventRow& row : Event_Rows()) {
    EXPECT_EQ(row.name.find_first_of("\r\n"), std::string::npos) << row.name;
  }
  // A name with a line break would split its line: every line is whole.
  for (const std::string& line : System_Events()) {
    // A search from position 0 backwards can match at the very start alone, so this tests the
    // beginning of the line. The tail of a line that had been split would lack this beginning.
    EXPECT_EQ(line.rfind("1 alice [Sky Ferry] ", 0), 0u) << line;
  }
  // The whole name, once without the NUL, is accepted as it is.
  const std::string id = Add_Task("abcd");
  EXPECT_EQ(Value(Record(id), "task_name"), "abcd");
}

}  // namespace
}  // namespace task_testing
