// The pending outcome record: its text read back (a table of texts, the
// failing case named), and a reserve filled in place and written by the pass.
#include "engine/pending_outcome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/file_utils.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/task_files.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

// The message holds double quotes and a backslash, so a round trip through the JSON text also
// proves the escaping. The status is "FAIL" because only such a row can bring the extra line into
// an empty transfer log.
PendingOutcome Sample() {
  PendingOutcome outcome;
  outcome.cloud_server_type = "JDcloud";
  outcome.task_id = "0b5c3a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
  outcome.status = "FAIL";
  outcome.event = "UPLOAD";
  outcome.message = "[JDcloud] Backup job \"Docs\" \\ exception occurred.";
  outcome.stamp = 1767225600;
  return outcome;
}

TEST(PendingOutcomeText, ReadsBackWhatWasWrittenAndNothingElse) {
  // This one text feeds the whole, the NUL-padded and the halved cases, so they differ only in
  // what surrounds or cuts the record.
  const std::string text = Pending_Outcome_Text(Sample());
  struct Case {
    const char* name;
    std::string text;
    bool parsed;
  } cases[] = {
      {"the record", text, true},
      {"the record in its reserve", text + std::string(100, '\0'), true},
      {"an unfilled reserve", std::string(kPendingReserveBytes, '\0'), false},
      {"an empty file", "", false},
      {"half a record (written when the disk filled)", text.substr(0, text.size() / 2), false},
      {"a member missing", R"({"cloud_server_type":"JDcloud","task_id":"x","status":"FAIL"})",
       false},
      {"a stamp that is text",
       R"({"cloud_server_type":"a","task_id":"b","status":"c",)"
       R"("event":"d","message":"e","stamp":"now"})",
       false},
      {"not an object", "[1,2]\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingOutcome read;
    EXPECT_EQ(Parse_Pending_Outcome(c.text, &read), c.parsed);
    // A refused text is judged by the return value alone; what the parser leaves in the outcome
    // then is not checked.
    if (c.parsed) {
      EXPECT_EQ(read.message, Sample().message);
      EXPECT_EQ(read.task_id, Sample().task_id);
      EXPECT_EQ(read.stamp, Sample().stamp);
    }
  }
}

// The steps share one sandbox and one task, so rows add up from step to step: one after the first
// pass, two after the locked-out record is written.
TEST(PendingOutcomeFile, AReserveIsFilledInPlaceAndWrittenOnce) {
  Sandbox box;
  const PendingOutcome outcome = Sample();
  const std::string path = Reserve_Pending_Outcome(outcome.task_id, 4242);
  ASSERT_FALSE(path.empty());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kPendingReserveBytes);
  // The mask strips the file type bits, leaving the permissions: read and write for the owner
  // only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(Keep_Pending_Outcome(path, outcome), 0);
  // Read again, since st still holds the size from before the record was written.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(static_cast<size_t>(st.st_size), kPendingReserveBytes) << "filled without growing";
  Drop_Pending_Reserve(path);
  EXPECT_TRUE(Probe_File(path.c_str())) << "a filled record is not dropped";

  EXPECT_EQ(Write_Pending_Outcomes(), 1);
  EXPECT_FALSE(Probe_File(path.c_str()));
  EXPECT_EQ(run_fixture::Rows(outcome.task_id),
            std::vector<std::string>{"FAIL " + outcome.message});
  // The log had no content before the pass, so the exact match also shows that the line was added
  // once.
  EXPECT_EQ(Slurp(Transfer_Log_Path(outcome.task_id)), std::string(kPendingOutcomeLogLine) + "\n")
      << "a failure without errors in its log says why";
  EXPECT_EQ(Write_Pending_Outcomes(), 0) << "written once";

  // While another pass writes the records, a second one leaves them alone.
  const std::string again = Reserve_Pending_Outcome(outcome.task_id, 4245);
  ASSERT_EQ(Keep_Pending_Outcome(again, outcome), 0);
  {
    // Held only to the end of this block; the pass after it needs the lock free to write the
    // record.
    ScopedLock other((Pending_Outcome_Folder() + ".lock").c_str(), 0);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(Write_Pending_Outcomes(), 0);
    EXPECT_TRUE(Probe_File(again.c_str()));
  }
  EXPECT_EQ(Write_Pending_Outcomes(), 1);
  EXPECT_EQ(run_fixture::Rows(outcome.task_id).size(), 2u);

  // An unfilled reserve of a task without a live run goes; a live run's stays.
  const std::string left = Reserve_Pending_Outcome(outcome.task_id, 4243);
  // Stays in scope to the end of the test, so the task counts as running during the pass below.
  run_fixture::LiveRunStandIn live(outcome.task_id);
  ASSERT_TRUE(live.held());
  // An unfilled reserve yields no row whether it stays or goes, so only the file check that
  // follows tells the two apart.
  EXPECT_EQ(Write_Pending_Outcomes(), 0);
  EXPECT_TRUE(Probe_File(left.c_str()));
}

TEST(PendingOutcomeFile, AnUnfilledReserveOfAFinishedRunGoes) {
  Sandbox box;
  const std::string path = Reserve_Pending_Outcome(Sample().task_id, 4244);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Write_Pending_Outcomes(), 0);
  EXPECT_FALSE(Probe_File(path.c_str()));
}

}  // namespace
