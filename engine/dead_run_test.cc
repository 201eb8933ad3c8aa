#include "engine/dead_run.h"

#include <gtest/gtest.h>

#include <string>

#include "eventlog/log_database.h"
#include "platform/json.h"

namespace {

TEST(RunIdentityFromView, ReadsTypeNameAndDirection) {
  struct Row {
    const char* what;
    const char* view;  // nullptr: no view
    const char* type;
    const char* name;
    const char* event;
  };
  const Row rows[] = {
      {"upload", R"({"cloud_server_type":"BackBlaze","task_name":"n","backup_mode":"NAStoCloud"})",
       "BackBlaze", "n", kLogEventUpload},
      {"download", R"({"cloud_server_type":"JDcloud","task_name":"m","backup_mode":"CloudtoNAS"})",
       "JDcloud", "m", kLogEventDownload},
      {"members absent", "{}", "", "", kLogEventDownload},
      {"members of another type", R"({"cloud_server_type":1,"task_name":false})", "", "",
       kLogEventDownload},
      {"no view", nullptr, "", "", kLogEventDownload},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScopedJson view(row.view != nullptr ? Json_Parse_Text(row.view) : nullptr);
    const RunIdentity run = Run_Identity_From_View("task-1", view.get());
    EXPECT_EQ("task-1", run.task_id);
    EXPECT_EQ(row.type, run.cloud_server_type);
    EXPECT_EQ(row.name, run.task_name);
    EXPECT_EQ(row.event, run.event);
  }
}

}  // namespace
