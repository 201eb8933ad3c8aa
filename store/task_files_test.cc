/*
 * Compares each path function with a name spelled out in full, in one table. The expected texts
 * are literals and do not use the directory constants of the code under test, so a changed
 * constant or prefix shows up as a failure.
 */
#include "store/task_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testsupport/sandbox.h"

namespace {

// The file names below the root are the appliance's own: the web interface,
// older releases and the run's peers find the files by them.
TEST(TaskFiles, EveryFileHasItsApplianceNameBelowTheRoot) {
  Sandbox sandbox;
  const std::string id = "6a1c0b4e-2f3d-4e5a-9b8c-000000000001";
  struct Case {
    const char* what;
    // Kept as a callable so that functions with different parameters fit one table. The path is
    // built only when the loop calls it, while the sandbox is in place; the lambdas that take the
    // id hold it by reference, so it must outlive the table.
    std::function<std::string()> path;
    const char* expected;
  };
  const Case cases[] = {
      {"task folder", [] { return Task_Folder_Path(); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_configure"},
      {"record", [&] { return Task_File_Path(id.c_str()); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_configure/"
       "6a1c0b4e-2f3d-4e5a-9b8c-000000000001"},
      {"record of a null id", [] { return Task_File_Path(nullptr); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_configure/"},
      {"transfer log", [&] { return Transfer_Log_Path(id); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_log/log_6a1c0b4e-2f3d-4e5a-9b8c-000000000001"},
      {"progress record", [&] { return Progress_Record_Path(id); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_progress/"
       "progress_6a1c0b4e-2f3d-4e5a-9b8c-000000000001"},
      {"run lock", [&] { return Run_Lock_Path(id); },
       "/usr/local/Modbay/skyFerry/database/SFY_task_run/run_6a1c0b4e-2f3d-4e5a-9b8c-000000000001"},
      {"lost list", [] { return Lost_List_Path(4242); }, "/usr/local/tmp/sfy_jd_lost_list_4242"},
      {"command file", [] { return Run_Command_File_Path(4242); },
       "/usr/local/tmp/sfy_excute_cmd_4242"},
      {"filter rules", [] { return Filter_Rule_File_Path(4242); },
       "/usr/local/tmp/sfy_filter_from_rule_4242"},
      {"include rules", [] { return Include_Rule_File_Path(4242); },
       "/usr/local/tmp/sfy_include_from_rule_4242"},
      {"exclude rules", [] { return Exclude_Rule_File_Path(4242); },
       "/usr/local/tmp/sfy_exclude_from_rule_4242"},
  };
  for (const Case& c : cases) {
    // The expected names start at the appliance's root, and sandbox.Path puts them below the
    // sandbox's own root, as Rooted does for the real paths.
    EXPECT_EQ(c.path(), sandbox.Path(c.expected)) << c.what;
  }
}

}  // namespace
