/*
 * Drives the task store through real files in the task folder and checks both its return codes and
 * the exact bytes it leaves on disk. The store tests open a Sandbox before touching any record,
 * and records get in either through the store (Add) or straight to disk (Put_File) when a test
 * needs content the store refuses or a quick fill. Ids come from Id(n), so a test can name a task
 * by a small number. The later tests fork child processes to race edits, deletes and the lock
 * files; a child reports only through its exit status, which the parent collects with waitpid
 * before it judges the record.
 */
#include "store/task_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "testsupport/sandbox.h"
#include "testsupport/test_environment.h"

namespace {

// A well-formed id whose last twelve digits are n.
std::string Id(int n) {
  // The fixed part is 24 characters and %012d pads n to 12, which makes the 36 that a task id
  // needs: Id(7) ends in 000000000007. A negative n would put a minus sign among the hexadecimal
  // digits and give an invalid id.
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "6a1c0b4e-2f3d-4e5a-9b8c-%012d", n);
  return buffer;
}

// Builds the same layout the store writes, so the result can also serve as the expected text of a
// file. `extra` is put after create_time, where an edit appends new keys, and has to bring its own
// line break. The numeric create_time matters: without a parsable one the list view fails and the
// name check ignores the record.
std::string Record_Text(const std::string& id, const std::string& name,
                        const std::string& extra = "") {
  return "[" + id + "]\ntask_name = " + name + "\ncreate_time = 1700000000\n" + extra;
}

// Writes a task file directly (for records the store would not write).
void Put_File(const std::string& name, const std::string& content) {
  // The name is joined to the folder as it stands, with no id check, so stray names and sections
  // that do not match the file name can be planted.
  Spit(Task_Folder_Path() + "/" + name, content);
}

// Passes the store's result through unchanged, so callers can expect failures as well as 0. The
// name goes in twice: as the argument it is compared with the other tasks, as the task_name pair
// it is stored. The record starts with four keys, which later key counts build on.
int Add(const std::string& id, const std::string& name) {
  const T_SFY_TASK_SETTING changes[] = {{"task_name", name.c_str()},
                                        {"create_time", "1700000000"},
                                        {"task_status", kStatusStandBy},
                                        {"destination_path", "bucket/dir"},
                                        {nullptr, nullptr}};
  return SFY_Add_Task(id.c_str(), name.c_str(), changes);
}

// Lists whatever in the folder is not in task-id form, so a test that plants stray files itself
// cannot expect an empty result. The folder must exist, since directory_iterator throws on a
// missing one.
std::vector<std::string> Temp_Leftovers() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Task_Folder_Path())) {
    std::string name = entry.path().filename().string();
    if (!Is_Task_Configure_File_Name(name.c_str())) names.push_back(name);
  }
  return names;
}

// Both functions have to agree on each row: a name that is listed but not accepted as an id would
// be a task that no call could open.
TEST(TaskIds, FileNamesAndValidIds) {
  struct Case {
    const char* text;
    bool file_name;  // a 36-character entry that is not in task-id form is no task
    bool valid_id;
  };
  // Two rows have the right length and still must fail. The path is nine "../" (27 characters)
  // plus "etc/passw" (9), 36 in all, so a length check alone would let it through; the row with a
  // slash in its last group also has its hyphens in place and fails only on the digit check.
  const Case cases[] = {
      {"6a1c0b4e-2f3d-4e5a-9b8c-000000000001", true, true},
      {"6A1C0B4E-2F3D-4E5A-9B8C-ABCDEFabcdef", true, true},
      {"6a1c0b4e-2f3d-4e5a-9b8c-00000000000", false, false},    // 35
      {"6a1c0b4e-2f3d-4e5a-9b8c-0000000000011", false, false},  // 37
      {"6a1c0b4e-2f3d-4e5a-9b8c-00000000000g", false, false},   // not hex
      {"6a1c0b4e22f3d-4e5a-9b8c-000000000001", false, false},   // hyphen missing
      {"../../../../../../../../../etc/passw", false, false},   // 36, a path
      {"6a1c0b4e-2f3d-4e5a-9b8c-00000000/001", false, false},
      {".", false, false},
      {"..", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Is_Task_Configure_File_Name(c.text), c.file_name);
    EXPECT_EQ(Is_Valid_Task_Id(c.text), c.valid_id);
  }
  // Null counts as no id and is answered with false.
  EXPECT_FALSE(Is_Task_Configure_File_Name(nullptr));
  EXPECT_FALSE(Is_Valid_Task_Id(nullptr));
}

TEST(TaskIds, NewIdsAreValidLowerCaseAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = New_Task_Id();
    SCOPED_TRACE(id);
    EXPECT_TRUE(Is_Valid_Task_Id(id.c_str()));
    // Is_Valid_Task_Id accepts upper-case digits too, so the lower-case form needs a check of its
    // own.
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos);
    EXPECT_TRUE(seen.insert(id).second) << "an id came twice";
  }
}

TEST(TaskStore, ListingKeepsOnlyTaskIdNames) {
  Sandbox sandbox;
  EXPECT_TRUE(SFY_Get_All_Task_ID_In_Vector().empty()) << "missing folder";
  Put_File(Id(1), Record_Text(Id(1), "a"));
  Put_File("short", "[short]\n");
  // 37 characters that begin with a valid id; a comparison of the first 36 only would list it.
  Put_File(Id(2) + "0", "x");
  Put_File("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "not a uuid but 36 long");
  std::vector<std::string> ids = SFY_Get_All_Task_ID_In_Vector();
  // Directory order is not fixed, so the ids are sorted before they are compared with a literal
  // list.
  std::sort(ids.begin(), ids.end());
  // A 36-character entry that is not in task-id form is a stray file, no task.
  EXPECT_EQ(ids, (std::vector<std::string>{Id(1)}));
}

TEST(TaskStore, AddWritesTheChangeListInOrderAsAPrivateFile) {
  Sandbox sandbox;
  // Starts as false, so only a write by SFY_Check_Name can make the next expectation hold.
  bool free_name = false;
  EXPECT_EQ(SFY_Check_Name("first", &free_name), 0);
  EXPECT_TRUE(free_name) << "empty store";

  // The list mixes a null value, which must leave no key behind, with a value that has outer
  // spaces and the characters "=", ";" and "[", which must come back unchanged.
  const T_SFY_TASK_SETTING changes[] = {{"task_name", "first"},
                                        {"access_key", nullptr},
                                        {"destination_path", " a = b ; [c] "},
                                        {"task_pid", "-1"},
                                        {nullptr, nullptr}};
  ASSERT_EQ(SFY_Add_Task(Id(1).c_str(), "first", changes), 0);

  // Of the two spaces after "destination_path =" the first belongs to the separator and the second
  // to the value. Reading the record back below shows that the loader takes off only the first.
  EXPECT_EQ(
      Slurp(Task_File_Path(Id(1).c_str())),
      "[" + Id(1) + "]\ntask_name = first\ndestination_path =  a = b ; [c] \ntask_pid = -1\n");
  ConfSection section;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  EXPECT_EQ(section.name, Id(1));
  ASSERT_EQ(section.pairs.size(), 3u);
  EXPECT_STREQ(section.Find("destination_path"), " a = b ; [c] ");
  EXPECT_EQ(section.Find("access_key"), nullptr);

  struct stat st {};
  ASSERT_EQ(stat(Task_File_Path(Id(1).c_str()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Task_Folder_Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Temp_Leftovers().empty());

  // A taken name is no error: the call still returns 0 and only the flag tells the difference.
  EXPECT_EQ(SFY_Check_Name("first", &free_name), 0);
  EXPECT_FALSE(free_name);
}

TEST(TaskStore, FailedAddLeavesNoFile) {
  Sandbox sandbox;
  // Written as it stands, the second value would become a key line of its own. The pair before it
  // is valid, so the add fails with part of the record already accepted, and still no file may
  // remain.
  const T_SFY_TASK_SETTING broken[] = {
      {"task_name", "x"}, {"destination_path", "a\nevil = 1"}, {nullptr, nullptr}};
  EXPECT_EQ(SFY_Add_Task(Id(1).c_str(), "x", broken), kStoreGeneralError);
  EXPECT_TRUE(SFY_Get_All_Task_ID_In_Vector().empty());
  EXPECT_TRUE(Temp_Leftovers().empty());
}

TEST(TaskStore, FiftyTasksAtMost) {
  Sandbox sandbox;
  // 48 records on disk put the next two adds right at the limit: the 49th and 50th pass, the 51st
  // does not.
  for (int i = 1; i <= 48; ++i) Put_File(Id(i), Record_Text(Id(i), "task" + std::to_string(i)));
  EXPECT_EQ(Add(Id(49), "task49"), 0) << "the 49th task";
  EXPECT_EQ(Add(Id(50), "task50"), 0) << "the 50th task";
  EXPECT_EQ(Add(Id(51), "task51"), kStoreFull);
  // Both refusals apply here, as "task1" exists and the store is full; the count decides first.
  EXPECT_EQ(Add(Id(51), "task1"), kStoreFull) << "full store is told before the name is compared";
  EXPECT_EQ(SFY_Get_All_Task_ID_In_Vector().size(), 50u);
}

TEST(TaskStore, NamesAreUniqueAndCaseSensitive) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "Photos"), 0);
  ASSERT_EQ(Add(Id(2), "Music"), 0);
  EXPECT_EQ(Add(Id(3), "Photos"), kStoreDuplicateName);
  EXPECT_FALSE(std::filesystem::exists(Task_File_Path(Id(3).c_str())));
  EXPECT_EQ(Add(Id(3), "photos"), 0);
  // The trailing space makes this a different name, so nothing may trim names before comparing
  // them.
  EXPECT_EQ(Add(Id(4), "Photos "), 0) << "whole text compared";

  const T_SFY_TASK_SETTING rename_photos[] = {{"task_name", "Photos"}, {nullptr, nullptr}};
  // A task's own record is left out of the comparison, otherwise an edit that sends the unchanged
  // name would be refused.
  EXPECT_EQ(SFY_Edit_Task(Id(1).c_str(), "Photos", rename_photos), 0) << "own name";
  EXPECT_EQ(SFY_Edit_Task(Id(2).c_str(), "Photos", rename_photos), kStoreDuplicateName);
  ConfSection music;
  ASSERT_EQ(SFY_Get_Task_Info(Id(2).c_str(), &music), 0);
  EXPECT_STREQ(music.Find("task_name"), "Music");
  // Uniqueness hangs on the task_name argument, not on the change list. With null the pair is
  // stored unchecked, and from here on two tasks are called "Photos".
  EXPECT_EQ(SFY_Edit_Task(Id(2).c_str(), nullptr, rename_photos), 0) << "no name given, no check";
}

TEST(TaskStore, UnreadableAndNamelessRecords) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "good"), 0);
  // A record whose list view cannot be built has no usable name.
  Put_File(Id(2), "[" + Id(2) + "]\ntask_name = broken\ncreate_time = 12x\n");
  bool free_name = false;
  // The list view reads create_time as a 64-bit integer, and "12x" does not parse. The record
  // therefore has no usable name, and "broken" counts as free.
  EXPECT_EQ(SFY_Check_Name("broken", &free_name), 0);
  EXPECT_TRUE(free_name);
  EXPECT_EQ(Add(Id(3), "broken"), 0);

  // A file whose section is not named by its id cannot be read.
  Put_File(Id(4), "[something-else]\ntask_name = x\n");
  // Reset, because the check above left it true; the expectation that the flag stays untouched
  // needs a known start value.
  free_name = false;
  // No readable record is called "nobody", so the search reaches the unreadable file in whatever
  // order the folder is listed, and passes on its negative load result.
  EXPECT_LT(SFY_Check_Name("nobody", &free_name), 0);
  EXPECT_FALSE(free_name) << "flag untouched";
  EXPECT_EQ(Add(Id(5), "new"), kStoreGeneralError);
  const T_SFY_TASK_SETTING change[] = {{"task_status", kStatusFinish}, {nullptr, nullptr}};
  // One unreadable record blocks adds and edits that give a name, even the task's own, since
  // uniqueness can no longer be shown. The next edit gives no name, looks at no other record and
  // goes through.
  EXPECT_EQ(SFY_Edit_Task(Id(1).c_str(), "good", change), kStoreGeneralError);
  EXPECT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, change), 0);
}

TEST(TaskStore, EditChangesInPlaceAppendsAndNeverRemoves) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "t"), 0);
  ConfSection before;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &before), 0);
  ASSERT_STREQ(before.Find("task_status"), kStatusStandBy);

  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, kRunStartSettings), 0);
  // The null destination_path must keep the stored "bucket/dir", task_status must change in its
  // old third place, and configure_version is new and goes to the end.
  const T_SFY_TASK_SETTING changes[] = {{"task_status", kStatusStandBy},
                                        {"destination_path", nullptr},
                                        {"configure_version", "1"},
                                        {nullptr, nullptr}};
  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, changes), 0);
  EXPECT_EQ(Slurp(Task_File_Path(Id(1).c_str())),
            "[" + Id(1) +
                "]\ntask_name = t\ncreate_time = 1700000000\ntask_status = Stand_by\n"
                "destination_path = bucket/dir\nconfigure_version = 1\n");

  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, kEndingFinishSettings), 0);
  ConfSection after;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &after), 0);
  EXPECT_STREQ(after.Find("task_status"), kStatusFinish);
  EXPECT_STREQ(after.Find("task_pid"), "-1");
  EXPECT_STREQ(after.Find("task_monitor_pid"), "-1");
  // Five keys from the edits above plus task_pid and task_monitor_pid, which the ending settings
  // bring in.
  EXPECT_EQ(after.pairs.size(), 7u);
  EXPECT_TRUE(Temp_Leftovers().empty());
}

// A record file may hold more than the task's own section (a hand-made or
// older file): an edit replaces the task's section where it stands and writes
// every other section back as it was read.
TEST(TaskStore, EditKeepsTheOtherSectionsOfTheFile) {
  Sandbox sandbox;
  // The task's section stands between two others, so an edit that kept only its own section, or
  // moved it, would show in the byte comparison.
  Put_File(Id(1), "[notes]\nkept = yes\n" + Record_Text(Id(1), "t") + "[tail]\nalso = kept\n");
  const T_SFY_TASK_SETTING change[] = {{"task_status", kStatusFinish}, {nullptr, nullptr}};
  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, change), 0);
  // The new key lands at the end of the task's section, before "[tail]", not at the end of the
  // file.
  EXPECT_EQ(Slurp(Task_File_Path(Id(1).c_str())),
            "[notes]\nkept = yes\n" + Record_Text(Id(1), "t", "task_status = Finish\n") +
                "[tail]\nalso = kept\n");

  // A file without the task's section is not loadable and stays as it is.
  Put_File(Id(2), "[notes]\nkept = yes\n");
  EXPECT_EQ(SFY_Edit_Task(Id(2).c_str(), nullptr, change), kStoreNotLoadable);
  EXPECT_EQ(Slurp(Task_File_Path(Id(2).c_str())), "[notes]\nkept = yes\n");
}

TEST(TaskStore, ALineBreakCannotInjectAKey) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "t"), 0);
  std::string before = Slurp(Task_File_Path(Id(1).c_str()));
  // The first pair is valid and comes before the bad one. The file must still equal its old text,
  // so no change may reach the disk until the whole list has been accepted.
  const T_SFY_TASK_SETTING injected[] = {{"task_status", kStatusFinish},
                                         {"destination_path", "x\ntask_status = Executing"},
                                         {nullptr, nullptr}};
  EXPECT_LT(SFY_Edit_Task(Id(1).c_str(), nullptr, injected), 0);
  EXPECT_EQ(Slurp(Task_File_Path(Id(1).c_str())), before);
}

TEST(TaskStore, MissingAndForeignIds) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "t"), 0);
  // A record just outside the task folder that a crafted 36-character id
  // would name.
  const std::string outside_name = "outside_of_the_task_folder_123456";  // 33 characters
  // "../" plus 33 characters gives 36, the length of an id, so only the check of hyphens and
  // digits keeps this name from becoming a path.
  const std::string crafted = "../" + outside_name;
  ASSERT_EQ(crafted.size(), 36u);
  const std::string outside_file = Rooted(kDatabaseDir) + "/" + outside_name;
  // The section carries the crafted id as its name, so a load that followed the path would succeed
  // and the test would notice.
  Spit(outside_file, "[" + crafted + "]\ntask_name = o\n");

  const T_SFY_TASK_SETTING change[] = {{"task_status", kStatusFinish}, {nullptr, nullptr}};
  // A well-formed id without a file, a path and an empty text get the same answers from each call;
  // callers cannot tell an invalid id from a missing task.
  for (const std::string& id : {Id(2), crafted, std::string("")}) {
    SCOPED_TRACE(id);
    ConfSection section;
    section.name = "untouched";
    EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), &section), kTaskFileMissing);
    EXPECT_EQ(section.name, "untouched");
    EXPECT_EQ(SFY_Edit_Task(id.c_str(), nullptr, change), kStoreNotLoadable);
    EXPECT_EQ(SFY_Delete_Task(id.c_str()), kStoreRemoveFailed);
  }
  EXPECT_EQ(SFY_Add_Task(crafted.c_str(), "o2", change), kStoreGeneralError);
  EXPECT_EQ(Slurp(outside_file), "[" + crafted + "]\ntask_name = o\n")
      << "the outside file is untouched";

  EXPECT_EQ(SFY_Delete_Task(Id(1).c_str()), 0);
  // A null section will do here because a missing file is reported before the section is touched.
  EXPECT_EQ(SFY_Get_Task_Info(Id(1).c_str(), nullptr), kTaskFileMissing);
  EXPECT_EQ(SFY_Delete_Task(Id(1).c_str()), kStoreRemoveFailed);
}

// Two processes increment one counter of the same record and each set keys
// of their own, every change a read-modify-write under the global lock.
TEST(TaskStore, ConcurrentChangesUnderTheGlobalLockAreAllKept) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "shared"), 0);
  const T_SFY_TASK_SETTING start[] = {{"counter", "0"}, {nullptr, nullptr}};
  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, start), 0);
  constexpr int kRounds = 25;
  const std::string lock_path = Rooted(kLockAll);

  // Runs in a forked child and leaves through _exit, so it neither returns into the test framework
  // nor runs the destructors of objects copied from the parent, such as the sandbox. Exit codes 2
  // to 5 tell which step failed: lock, read, parse, edit.
  auto worker = [&](const char* tag) {
    for (int i = 0; i < kRounds; ++i) {
      // Held from the read to the end of the edit and released at the end of each round. The
      // record lock inside SFY_Edit_Task would not be enough, because the counter is read outside
      // that call.
      ScopedLock lock(lock_path.c_str());
      if (!lock.ok()) _exit(2);
      ConfSection section;
      if (SFY_Get_Task_Info(Id(1).c_str(), &section) != 0) _exit(3);
      int counter = 0;
      if (Parse_Int(section.Find("counter"), &counter) != 0) _exit(4);
      std::string next = std::to_string(counter + 1);
      std::string own_key = std::string(tag) + "_" + std::to_string(i);
      const T_SFY_TASK_SETTING changes[] = {
          {"counter", next.c_str()}, {own_key.c_str(), "done"}, {nullptr, nullptr}};
      // Widens the gap between read and write, so that a lock that does not exclude the other
      // process shows up as a lost increment.
      usleep(200);
      if (SFY_Edit_Task(Id(1).c_str(), nullptr, changes) != 0) _exit(5);
    }
    _exit(0);
  };
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) worker("a");
  pid_t second = fork();
  ASSERT_GE(second, 0);
  if (second == 0) worker("b");
  for (pid_t pid : {first, second}) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
  }
  ConfSection section;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  // Two workers with 25 rounds each must reach 50; each increment lost to a stale read would lower
  // the total.
  EXPECT_STREQ(section.Find("counter"), std::to_string(2 * kRounds).c_str());
  // A record written back from an old copy would also drop keys the other worker had added, which
  // the counter alone might not reveal.
  for (const char* tag : {"a", "b"}) {
    for (int i = 0; i < kRounds; ++i) {
      std::string key = std::string(tag) + "_" + std::to_string(i);
      EXPECT_STREQ(section.Find(key), "done") << key;
    }
  }
  EXPECT_TRUE(Temp_Leftovers().empty());
}

// Writers that take no global lock (an abort, a run's own writes) race
// edits and deletes: each change is read, made and written as one step.
TEST(TaskStore, UnlockedWritersNeitherUndoEachOtherNorResurrectARemovedRecord) {
  Sandbox sandbox;
  constexpr int kRounds = 30;
  ASSERT_EQ(Add(Id(1), "shared"), 0);
  // Unlike the worker above, this one reads nothing and takes no lock itself; it relies on each
  // SFY_Edit_Task being one step. Three workers with 30 keys each must leave all 90 in the record.
  auto worker = [&](const char* tag) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string key = std::string(tag) + "_" + std::to_string(i);
      const T_SFY_TASK_SETTING change[] = {{key.c_str(), "done"}, {nullptr, nullptr}};
      if (SFY_Edit_Task(Id(1).c_str(), nullptr, change) != 0) _exit(5);
    }
    _exit(0);
  };
  std::vector<pid_t> workers;
  for (const char* tag : {"a", "b", "c"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) worker(tag);
    workers.push_back(pid);
  }
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker status " << status;
  }
  ConfSection section;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  for (const char* tag : {"a", "b", "c"}) {
    for (int i = 0; i < kRounds; ++i) {
      std::string key = std::string(tag) + "_" + std::to_string(i);
      EXPECT_STREQ(section.Find(key), "done") << key;
    }
  }

  // Edits racing a delete: once the delete has answered, nothing brings the record back.
  for (int round = 0; round < 10; ++round) {
    const std::string id = Id(100 + round);
    ASSERT_EQ(Add(id, "doomed-" + std::to_string(round)), 0);
    pid_t editor = fork();
    ASSERT_GE(editor, 0);
    if (editor == 0) {
      const T_SFY_TASK_SETTING change[] = {{"task_status", kStatusAbort}, {nullptr, nullptr}};
      // The edits race the delete: any of them may find the record gone.
      for (int i = 0; i < 20; ++i) (void)SFY_Edit_Task(id.c_str(), nullptr, change);
      _exit(0);
    }
    // The delay grows from 0 to 2700 microseconds over the ten rounds, so the delete falls at
    // different points of the editor's 20 edits.
    usleep(static_cast<useconds_t>(round * 300));
    EXPECT_EQ(SFY_Delete_Task(id.c_str()), 0);
    // The editor has to be finished before the record is looked up, or a late write could still
    // follow the checks and go unseen.
    ASSERT_EQ(waitpid(editor, nullptr, 0), editor);
    EXPECT_EQ(SFY_Get_Task_Info(id.c_str(), nullptr), kTaskFileMissing) << "round " << round;
    // Even an edit with no changes must load the record first, so a removed task gives -231 and no
    // new file.
    EXPECT_EQ(SFY_Edit_Task(id.c_str(), nullptr, nullptr), kStoreNotLoadable);
  }
  EXPECT_TRUE(Temp_Leftovers().empty());
}

TEST(TaskStore, ChangeRulesForTheRunState) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "job"), 0);
  const T_SFY_TASK_SETTING running[] = {{"task_status", kStatusExecuting},
                                        {"task_pid", "41"},
                                        {"task_monitor_pid", "40"},
                                        {nullptr, nullptr}};
  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, running), 0);

  // An edit that keeps a live run's state: the other keys change.
  const T_SFY_TASK_SETTING edit[] = {{"task_status", kStatusStandBy},
                                     {"task_pid", "-1"},
                                     {"task_monitor_pid", "-1"},
                                     {"destination_path", "b/new"},
                                     {nullptr, nullptr}};
  TaskChangeRule keep;
  keep.keep_run_state_while_executing = true;
  // The name argument serves only the duplicate check. The list has no task_name pair, so the
  // stored name stays "job".
  ASSERT_EQ(SFY_Change_Task(Id(1).c_str(), "job renamed", edit, keep), 0);
  ConfSection section;
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  EXPECT_STREQ(section.Find("task_status"), kStatusExecuting);
  EXPECT_STREQ(section.Find("task_pid"), "41");
  EXPECT_STREQ(section.Find("task_monitor_pid"), "40");
  EXPECT_STREQ(section.Find("destination_path"), "b/new");

  // The run's own end applies while it is "Executing", and gives the record as it was.
  ConfSection before;
  TaskChangeRule own;
  own.only_while_executing = true;
  // The rule gives out the record as read under the lock, before the changes: task_pid is still 41
  // there, while the file already holds -1.
  own.before = &before;
  const T_SFY_TASK_SETTING finish[] = {
      {"task_status", kStatusFinish}, {"task_pid", "-1"}, {nullptr, nullptr}};
  ASSERT_EQ(SFY_Change_Task(Id(1).c_str(), nullptr, finish, own), 0);
  EXPECT_STREQ(before.Find("task_pid"), "41");
  // ...and not once the record has left "Executing".
  const T_SFY_TASK_SETTING late[] = {{"task_status", kStatusError}, {nullptr, nullptr}};
  // The previous change set the status to "Finish", so the same rule now refuses and the late
  // error status is not written.
  EXPECT_EQ(SFY_Change_Task(Id(1).c_str(), nullptr, late, own), kTaskNotRunning);
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  EXPECT_STREQ(section.Find("task_status"), kStatusFinish);
  // With no run going the edit resets the run state as before.
  ASSERT_EQ(SFY_Change_Task(Id(1).c_str(), nullptr, edit, keep), 0);
  ASSERT_EQ(SFY_Get_Task_Info(Id(1).c_str(), &section), 0);
  EXPECT_STREQ(section.Find("task_status"), kStatusStandBy);
  // The record is loaded before its status is looked at, so a missing task gives -231 rather than
  // kTaskNotRunning.
  EXPECT_EQ(SFY_Change_Task(Id(9).c_str(), nullptr, finish, own), kStoreNotLoadable);

  // A busy record lock is a general error, not a silent write (after the
  // lock time-out, here shortened to 200 ms).
  ScopedEnv short_wait(kTestLockTimeoutVar, "200");
  int fd = -1;
  // The parent holds the record lock while the child tries its edit; the shortened time-out was
  // set before the fork, so the child inherits it.
  ASSERT_EQ(Acquire_Lock_File(Rooted(kLockTaskRecords).c_str(), 1000, &fd), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // An exit status keeps only the low eight bits, too few for a store result such as -5052, so the
  // child compares the result itself and reports 0 or 1.
  if (child == 0) _exit(SFY_Edit_Task(Id(1).c_str(), nullptr, late) == kStoreGeneralError ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Released only after the child has ended, so its whole attempt ran against a busy lock.
  Release_Lock_File(&fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TaskStore, TemporaryFilesOfAKilledWriterAreRemovedByTheNextWriter) {
  Sandbox sandbox;
  ASSERT_EQ(Add(Id(1), "job"), 0);
  // A dot, the task id, ".tmp" and six more characters: the form of temporary file that the next
  // edit of this task has to clear away. The foreign file has the same ending but no task id in
  // its name, so cleaning up by the ending alone would remove it as well.
  const std::string stale = Task_Folder_Path() + "/." + Id(1) + ".tmpAbC123";
  const std::string foreign = Task_Folder_Path() + "/.notes.tmpAbC123";
  Spit(stale, "[half a rec");
  Spit(foreign, "not ours");
  const T_SFY_TASK_SETTING change[] = {{"destination_path", "b/x"}, {nullptr, nullptr}};
  ASSERT_EQ(SFY_Edit_Task(Id(1).c_str(), nullptr, change), 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(foreign)) << "only the record writer's own temporaries go";
}

}  // namespace
