/*
 * Checks how rclone's statistics output becomes a progress record and how the loop that follows a
 * running transfer ends. The first tests hand text straight to Read_Statistics_Chunk and compare
 * the record it builds. The FollowTransferTest cases fork a writer that plays rclone on a pipe,
 * run Follow_Transfer on the read end, and then look at the returned end, the writer's exit
 * status, the task's keys and rows, and the record file. The other tests cover how an ended child
 * is reported and how TransferWatch notices an unreachable cloud, alone and inside the loop with a
 * probe command. The loop tests depend on timing: the pauses between writes keep the blocks in
 * separate reads.
 */
#include "engine/transfer_monitor.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/run_cause.h"
#include "platform/file_utils.h"
#include "platform/json.h"
#include "testsupport/run_test_fixture.h"
#include "testsupport/sandbox.h"

namespace {

using run_fixture::Block_160;

// Two lines begin with "Transferred:", one counting bytes and one counting files. Their
// percentages differ (10% and 33%), so a reader that takes the wrong line fails the test.
const char kBlock150[] =
    "Transferred:   1.000M / 10.000 MBytes, 10%, 512.000 kBytes/s, ETA 18s\n"
    "Errors:                 0\n"
    "Checks:                 3 / 3, 100%\n"
    "Transferred:            1 / 3, 33%\n"
    "Elapsed time:        2.5s\n"
    "Transferring:\n"
    " *   file.bin: 30% /10M, 512k/s, 18s\n"
    " *   other.bin: transferring\n"
    " *   third.bin: 5% /1M, 1k/s, 1m\n";

// The times cross a minute on purpose: "1m1.0s" must come out as 61 seconds and "1m2s" as 62. A
// reader that looks only at the seconds part would give 1 and 2.
std::string Block_160_Progress() {
  return Block_160("20.148 MiB / 85.831 MiB, 23%, 8.5 MiB/s, ETA 1m2s", "0 / 4, 0%", "1m1.0s",
                   " *                                        f1.bin: 29% /28.610Mi, 0/s, -\n"
                   " *                                        f2.bin: 40% /28.610Mi, 0/s, -");
}

// The figures expected in one record: times in whole seconds, sizes and speed in units of 1024
// bytes, and the files in the order in which the block lists them.
struct Expected {
  int percentage;
  int elapsed;
  int eta;
  double total_kb;
  double speed_kb;
  std::vector<std::pair<std::string, int>> files;  // -1: no percentage
};

// An ASSERT in this helper leaves only the helper; the calling test goes on with its next line.
// The return code of each integer read is checked along with the number, because `value` is reused
// from key to key and a number left from the key before could match by chance.
void Expect_Record(json_object* record, const Expected& e) {
  ASSERT_NE(record, nullptr);
  int value = -99;
  EXPECT_EQ(Json_Get_Int(record, "total_percentage", &value), 0);
  EXPECT_EQ(value, e.percentage);
  EXPECT_EQ(Json_Get_Int(record, "elapsed_time_total_second", &value), 0);
  EXPECT_EQ(value, e.elapsed);
  EXPECT_EQ(Json_Get_Int(record, "eta_total_second", &value), 0);
  EXPECT_EQ(value, e.eta);
  // The comparison allows only a few units in the last place, so callers write the expected size
  // as the same product, such as 85.831 * 1024, and not as a rounded decimal.
  EXPECT_DOUBLE_EQ(json_object_get_double(Json_Get_Member(record, "total_size")), e.total_kb);
  EXPECT_DOUBLE_EQ(json_object_get_double(Json_Get_Member(record, "speed")), e.speed_kb);
  json_object* files = Json_Get_Member(record, "backuping_file");
  ASSERT_TRUE(Json_Is_Array(files));
  // This has to be fatal: the loop below indexes the array by the expected count.
  ASSERT_EQ(Json_Array_Size(files), e.files.size());
  for (size_t i = 0; i < e.files.size(); ++i) {
    json_object* file = Json_Array_Get(files, i);
    const char* name = nullptr;
    EXPECT_EQ(Json_Get_String(file, "file_name", &name), 0);
    EXPECT_STREQ(name, e.files[i].first.c_str());
    // Set again for each file, and the return code is ignored, so that a file without a percentage
    // can be compared with the -1 that Expected uses for it.
    int percentage = -1;
    Json_Get_Int(file, "backup_percentage", &percentage);
    EXPECT_EQ(percentage, e.files[i].second) << e.files[i].first;
  }
}

TEST(ReadStatisticsChunkTest, BuildsTheRecordFromEitherBlockForm) {
  {
    SCOPED_TRACE("rclone 1.50 block, four transfers allowed");
    // The elapsed time "2.5s" is cut to 2, not rounded to 3. The total of 10.000 MBytes becomes 10
    // * 1024 = 10240.
    ChunkReading r = Read_Statistics_Chunk(kBlock150, 4);
    EXPECT_TRUE(r.has_elapsed);
    EXPECT_EQ(r.elapsed_seconds, 2);
    // A file line that says only "transferring" is expected as 100, not as a missing percentage.
    Expect_Record(
        r.record.get(),
        {10, 2, 18, 10240.0, 512.0, {{"file.bin", 30}, {"other.bin", 100}, {"third.bin", 5}}});
    // The checks are done (3 / 3) but only 1 of 3 files is transferred, and one unfinished counter
    // is enough to make the whole incomplete.
    EXPECT_FALSE(r.counters_complete);
  }
  {
    SCOPED_TRACE("rclone 1.50 block, one transfer allowed: only the first file");
    // The second argument limits how many file lines are taken; the totals stay the same as with
    // four.
    ChunkReading r = Read_Statistics_Chunk(kBlock150, 1);
    Expect_Record(r.record.get(), {10, 2, 18, 10240.0, 512.0, {{"file.bin", 30}}});
  }
  {
    SCOPED_TRACE("rclone 1.60 block");
    ChunkReading r = Read_Statistics_Chunk(Block_160_Progress(), 4);
    EXPECT_EQ(r.elapsed_seconds, 61);
    Expect_Record(r.record.get(),
                  {23, 61, 62, 85.831 * 1024, 8.5 * 1024, {{"f1.bin", 29}, {"f2.bin", 40}}});
  }
  {
    SCOPED_TRACE("rclone 1.60 block of a small sync, all done");
    // The lower edge of each figure: 3 bytes become 3.0 / 1024, an ETA of "-" becomes 0, and 0.1
    // seconds are cut to 0. With no file lines the record still holds an array, an empty one.
    ChunkReading r =
        Read_Statistics_Chunk(Block_160("3 B / 3 B, 100%, 0 B/s, ETA -", "1 / 1, 100%", "0.1s", "",
                                        "Checks:                 4 / 4, 100%\n"),
                              4);
    Expect_Record(r.record.get(), {100, 0, 0, 3.0 / 1024, 0.0, {}});
    EXPECT_TRUE(r.counters_complete);
  }
}

std::string Test_Data(const std::string& name) {
  return Slurp(Source_Path("engine/testdata/" + name));
}

// rclone writes its log lines into the statistics output; during a burst of
// errors most chunks begin with them.  Current rclone adds lines (Deleted,
// Renamed, Server Side ..., Checking) and ", Listed N" to the checks line.
TEST(ReadStatisticsChunkTest, ReadsFromTheFirstBlockOnAndKnowsEveryLineOfCurrentRclone) {
  {
    SCOPED_TRACE("1.60 error burst: log lines, then a block with Errors and Deleted lines");
    ChunkReading r = Read_Statistics_Chunk(Test_Data("error-burst-block-160.stdout"), 4);
    EXPECT_TRUE(r.has_elapsed);
    EXPECT_EQ(r.elapsed_seconds, 61);
    Expect_Record(r.record.get(), {44, 61, 5, 9.0 * 1024, 1024.0, {{"f3.bin", 44}}});
  }
  {
    SCOPED_TRACE("1.60 block with Deleted right after its first line");
    // The extra line stands between the first line and the others, so the reader can't count on a
    // fixed position for what follows it.
    ChunkReading r =
        Read_Statistics_Chunk(Block_160("4 MiB / 9 MiB, 44%, 1 MiB/s, ETA 5s", "0 / 3, 0%", "2.0s",
                                        "", "Deleted:                1 (files), 0 (dirs)\n"),
                              4);
    Expect_Record(r.record.get(), {44, 2, 5, 9.0 * 1024, 1024.0, {}});
  }
  {
    SCOPED_TRACE("current rclone block (recorded by hand)");
    ChunkReading r = Read_Statistics_Chunk(Test_Data("current-rclone-block.stdout"), 4);
    EXPECT_EQ(r.elapsed_seconds, 3);
    Expect_Record(r.record.get(),
                  {45, 3, 3, 10.0 * 1024, 1.5 * 1024, {{"a.bin", 45}, {"b.bin", 0}}});
    EXPECT_FALSE(r.counters_complete);
  }
  {
    SCOPED_TRACE("current rclone block, all checked and transferred");
    // The ", Listed 9" after the percentage must not stop the checks line from counting as 4 of 4,
    // or counters_complete would be false here.
    ChunkReading r =
        Read_Statistics_Chunk(Block_160("3 B / 3 B, 100%, 0 B/s, ETA -", "1 / 1, 100%", "0.1s", "",
                                        "Checks:                 4 / 4, 100%, Listed 9\n"
                                        "Renamed:                1\n"),
                              4);
    Expect_Record(r.record.get(), {100, 0, 0, 3.0 / 1024, 0.0, {}});
    EXPECT_TRUE(r.counters_complete);
  }
  struct Case {
    const char* name;
    std::string chunk;
    std::string part;
  };
  // Statistics_Part drops what stands before the first block. A log line that merely contains the
  // word "Transferred" doesn't start a block, and a chunk without any block comes back unchanged.
  const std::string block = Block_160_Progress();
  const Case cases[] = {
      {"block first", block, block},
      {"log lines first", "2026/12/21 ERROR : a: x\nNOTICE: y\n" + block, block},
      {"a log line naming Transferred", "ERROR : Transferred.bin: x\n" + block, block},
      {"no block", "ERROR : a\n", "ERROR : a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Statistics_Part(c.chunk), c.part) << c.name;
}

// The record and the elapsed time are judged apart. Two blocks in one chunk, or a speed without a
// unit, give no record but still report an elapsed time; only the chunks with no elapsed line at
// all report none.
TEST(ReadStatisticsChunkTest, SkipsChunksThatAreNotExactlyOneBlock) {
  struct Case {
    const char* name;
    std::string chunk;
    bool has_elapsed;
  };
  const Case cases[] = {
      {"two blocks in one chunk", Block_160_Progress() + Block_160_Progress(), true},
      {"log lines before two blocks",
       "2026-12-20 22:35:02 ERROR : g2.bin: Failed to copy\n" + Block_160_Progress() +
           Block_160_Progress(),
       true},
      {"block cut before its elapsed time",
       "Transferred:   \t   1 MiB / 2 MiB, 50%, 1 MiB/s, ETA 1s\n", false},
      {"speed without a unit", Block_160("1 MiB / 2 MiB, 50%, 1, ETA 1s", "0 / 1, 0%", "3.0s"),
       true},
      {"no statistics at all", "hello\n", false},
  };
  for (const Case& c : cases) {
    ChunkReading r = Read_Statistics_Chunk(c.chunk, 4);
    EXPECT_FALSE(r.record) << c.name;
    EXPECT_EQ(r.has_elapsed, c.has_elapsed) << c.name;
  }
}

// Gives each test one task in state "Executing" inside its own sandbox. The sandbox is a member,
// so it is built before SetUp and destroyed after TearDown, and the clean-up still finds the
// task's files in place.
class FollowTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_id_ = run_fixture::Add_Run_Task({{"task_status", "Executing"}});
    ASSERT_FALSE(task_id_.empty());
    settings_.run = {task_id_, "JDcloud", "Docs", "UPLOAD", 0, ""};
    settings_.simultaneous_transfer_quantity = 2;
    // Far shorter than the 100 to 300 ms that most writers pause between chunks, so that blocks
    // written one after the other are also read one at a time.
    settings_.read_interval_ms = 20;
  }

  // Forks a writer that prints each chunk (one write each) with a pause
  // before it, then stays silent for linger_ms before it closes the pipe.
  pid_t Start_Writer(const std::vector<std::string>& chunks, int pause_ms, int linger_ms) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      for (const std::string& chunk : chunks) {
        // The pause comes before the write, so the first chunk is late as well. The arguments are
        // milliseconds and usleep takes microseconds: 300 becomes 300000.
        usleep(pause_ms * 1000);
        if (write(fds[1], chunk.data(), chunk.size()) < 0) _exit(1);
      }
      usleep(linger_ms * 1000);
      // _exit leaves without running the exit handlers or flushing the stdio buffers that the
      // child inherited from the test process.
      _exit(0);
    }
    // The parent must give up its copy of the write end. A pipe reports its end only when no write
    // end is open, so with this copy left open the reader would never see the output end.
    close(fds[1]);
    // This overwrites the previous descriptor. A test that starts a second writer has to close the
    // first read end itself.
    read_fd_ = fds[0];
    return pid;
  }

  void TearDown() override {
    // A value of -1 means that no pipe is open, either because no writer was started or because
    // the test closed it already.
    if (read_fd_ >= 0) close(read_fd_);
    run_fixture::Wait_For_All_Runs(10);
  }

  std::string Record_Text() { return Slurp(Progress_Record_Path(task_id_)); }

  Sandbox box_;
  std::string task_id_;
  MonitorSettings settings_;
  int read_fd_ = -1;
};

TEST_F(FollowTransferTest, TimeLimitStrikesAfterSixtyOneSecondsNotSixty) {
  settings_.mission_time_limite_enable = true;
  settings_.max_transfer_time = 1;
  const std::string at60 = Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1m0.0s");
  const std::string at61 = Block_160("2 MiB / 9 MiB, 22%, 1 MiB/s, ETA 7s", "0 / 1, 0%", "1m1.0s");
  pid_t writer = Start_Writer({at60, at61}, 300, 10000);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_), MonitorEnd::kTimeLimit);
  int status = 0;
  // Follow_Transfer signals the process but doesn't reap it; the exit status is still there for
  // the caller to collect.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // The 60-second block was written; the 61-second one was not.
  ScopedJson record(Json_Parse_Text(Record_Text().c_str()));
  int elapsed = 0;
  ASSERT_TRUE(record);
  Json_Get_Int(record.get(), "elapsed_time_total_second", &elapsed);
  EXPECT_EQ(elapsed, 60);
  // At the limit the loop closes the run itself: it sets the state, resets the pid to -1 and
  // writes exactly one row.
  EXPECT_EQ(run_fixture::Task_Key(task_id_, "task_status"), "Abort");
  EXPECT_EQ(run_fixture::Task_Key(task_id_, "task_pid"), "-1");
  EXPECT_EQ(run_fixture::Rows(task_id_),
            std::vector<std::string>{"ABORT [JDcloud] Backup job Docs was suspended."});
}

TEST_F(FollowTransferTest, TimeLimitStrikesDuringAnErrorBurst) {
  settings_.mission_time_limite_enable = true;
  settings_.max_transfer_time = 1;
  const std::string errors = "2026/12/21 03:40:00 ERROR : f1.bin: Failed to copy: 500\n";
  // The first chunk is just below the limit at 59 seconds, and the second holds a block at 61
  // behind its log lines. Both begin with error lines, so the limit works only if the block is
  // found after them.
  const std::string at59 =
      errors + Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 3, 0%", "59.0s");
  pid_t writer = Start_Writer({at59, Test_Data("error-burst-block-160.stdout")}, 100, 10000);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_), MonitorEnd::kTimeLimit);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ScopedJson record(Json_Parse_Text(Record_Text().c_str()));
  ASSERT_TRUE(record) << "the block after the log lines was read";
  int elapsed = 0;
  Json_Get_Int(record.get(), "elapsed_time_total_second", &elapsed);
  // Still 59: the chunk that passes the limit is not recorded.
  EXPECT_EQ(elapsed, 59);
  EXPECT_EQ(run_fixture::Task_Key(task_id_, "task_status"), "Abort");
  EXPECT_EQ(run_fixture::Rows(task_id_),
            std::vector<std::string>{"ABORT [JDcloud] Backup job Docs was suspended."});
}

TEST_F(FollowTransferTest, RunThatWasTakenOverMeanwhileRecordsNothingAtTheLimit) {
  settings_.mission_time_limite_enable = true;
  settings_.max_transfer_time = 1;
  // The state is changed before the loop starts, as if something else had already closed the run.
  // The chunk that follows is the same one that brings kTimeLimit in the test above, but here the
  // loop must answer kTakenOver and add no second row.
  run_fixture::Set_Task_Key(task_id_, "task_status", "Abort");
  pid_t writer = Start_Writer({Test_Data("error-burst-block-160.stdout")}, 50, 10000);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_), MonitorEnd::kTakenOver);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  EXPECT_TRUE(run_fixture::Rows(task_id_).empty());
}

// The total can grow while rclone is still finding files: 9 of 9 MiB is 100%, then 9 of 19 MiB is
// 47%. Only the end of the output may end the loop.
TEST_F(FollowTransferTest, HundredPercentDoesNotEndTheLoopBeforeTheOutputEnds) {
  const std::string full = Block_160("9 MiB / 9 MiB, 100%, 1 MiB/s, ETA 0s", "3 / 3, 100%", "2.0s");
  const std::string later = Block_160("9 MiB / 19 MiB, 47%, 1 MiB/s, ETA 10s", "3 / 5, 60%", "3.0s",
                                      " * big.bin: 10% /10Mi, 1Mi/s, 9s");
  pid_t writer = Start_Writer({full, later}, 300, 100);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_), MonitorEnd::kOutputEnded);
  ScopedJson record(Json_Parse_Text(Record_Text().c_str()));
  ASSERT_TRUE(record);
  int percentage = 0;
  Json_Get_Int(record.get(), "total_percentage", &percentage);
  EXPECT_EQ(percentage, 47) << "the record follows rclone after a 100 % block";
  // When the output simply ends, the loop leaves the state alone and writes no row; closing the
  // run is left to the caller.
  EXPECT_EQ(run_fixture::Task_Key(task_id_, "task_status"), "Executing");
  EXPECT_TRUE(run_fixture::Rows(task_id_).empty());
}

TEST_F(FollowTransferTest, ChunkWithTwoBlocksLeavesThePreviousRecord) {
  const std::string one = Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s");
  const std::string two = Block_160("5 MiB / 9 MiB, 55%, 1 MiB/s, ETA 4s", "0 / 1, 0%", "5.0s");
  // `two + two` goes out in a single write, so it arrives as one chunk with two blocks. It is
  // skipped, and the record keeps the 11% of the first block and doesn't take the 55%.
  pid_t writer = Start_Writer({one, two + two}, 300, 100);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_), MonitorEnd::kOutputEnded);
  ScopedJson record(Json_Parse_Text(Record_Text().c_str()));
  ASSERT_TRUE(record);
  int percentage = 0;
  Json_Get_Int(record.get(), "total_percentage", &percentage);
  EXPECT_EQ(percentage, 11);
}

// A log line is expected only when the process was ended by a signal or had to be terminated. The
// first child leaves with exit code 3, which still counts as a normal exit here and gives no line.
TEST(WaitForTransferTest, TellsHowTheTransferProcessEnded) {
  struct Case {
    const char* name;
    int child_action;  // 0 exit, 1 killed by SIGKILL, 2 stays until terminated
    bool expect_line;
    const char* line_part;
  };
  const Case cases[] = {
      {"normal exit", 0, false, ""},
      {"killed by someone", 1, true, "signal 9"},
      {"never ends by itself", 2, true, "terminated"},
  };
  for (const Case& c : cases) {
    pid_t pid = fork();
    if (pid == 0) {
      // SIGKILL can't be caught, so this child never reaches the _exit below. The pause() child
      // waits until a signal ends it, which has to come from Wait_For_Transfer.
      if (c.child_action == 1) raise(SIGKILL);
      if (c.child_action == 2) pause();
      _exit(3);
    }
    TransferExit exit = Wait_For_Transfer(pid, 1);
    std::string line = Transfer_Exit_Log_Line(exit);
    EXPECT_EQ(!line.empty(), c.expect_line) << c.name << ": " << line;
    // An empty line_part is found in any text, so for the normal exit only the check above says
    // something.
    EXPECT_NE(line.find(c.line_part), std::string::npos) << c.name << ": " << line;
    EXPECT_TRUE(exit.reaped) << c.name;
  }
}

}  // namespace

namespace {

// The watch tells the cloud out of reach from rclone's refused connections
// and forgets it once bytes move again; it keeps the error lines.
TEST(TransferWatchTest, UnreachableUntilBytesMoveAgain) {
  // The two blocks differ in the bytes moved, 1.000 against 2.000 KiB; that difference is what the
  // watch has to notice.
  const std::string block_at_1k =
      run_fixture::Block_160("1.000 KiB / 9 KiB, 11%, 1 KiB/s, ETA 8s", "", "1.0s");
  const std::string block_at_2k =
      run_fixture::Block_160("2.000 KiB / 9 KiB, 22%, 1 KiB/s, ETA 7s", "", "2.0s");
  // One error spread over two lines: the second starts with "caused by" and has neither a date nor
  // the word ERROR, and it is the one that names the refused connection.
  const std::string refused =
      "\n2026-12-20 22:35:04 ERROR : S3 bucket bkt path d: error reading destination root "
      "directory: RequestError: send request failed\ncaused by: Get \"http://127.0.0.1:9/bkt\": "
      "dial tcp 127.0.0.1:9: connect: connection refused\n";
  TransferWatch watch;
  watch.Take(block_at_1k);
  EXPECT_FALSE(watch.cloud_unreachable());
  watch.Take(block_at_1k + refused);
  EXPECT_TRUE(watch.cloud_unreachable());
  // The same byte count without a new refusal isn't proof that the cloud is back, so the mark
  // stays.
  watch.Take(block_at_1k);
  EXPECT_TRUE(watch.cloud_unreachable()) << "no byte moved";
  // The continuation line has to be kept with the error that it belongs to.
  EXPECT_NE(watch.error_lines().find("caused by: Get"), std::string::npos);
  watch.Take(block_at_2k);
  EXPECT_FALSE(watch.cloud_unreachable());
  EXPECT_NE(watch.tail().find("2.000 KiB"), std::string::npos);
}

}  // namespace

namespace {

// A stand-in probe: leaves a mark that it ran, then prints `line` on its
// error output.
std::vector<std::string> Probe_Saying(const std::string& mark, const std::string& line) {
  // With `sh -c`, the first argument after the script becomes $0 and the next $1. The path and the
  // text therefore reach the script as data, and quotes or spaces in them need no escaping.
  return {"/bin/sh", "-c", "touch \"$0\"; printf '%s\\n' \"$1\" >&2", mark, line};
}

TEST_F(FollowTransferTest, AQuietRunWhoseCloudRefusesSaysSoFromTheProbe) {
  struct Case {
    const char* name;
    std::string probe_line;
    bool notice;
  };
  // Only a refused connection makes the cloud unreachable. A rejected key is an answer from the
  // cloud, so it brings no notice.
  const Case cases[] = {
      {"refused", "Failed to lsf: dial tcp 127.0.0.1:9: connect: connection refused", true},
      {"the cloud answers", "", false},
      {"another failure", "Failed to lsf: InvalidAccessKeyId: The AWS Access Key Id", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mark = box_.Path("/probe-ran");
    // The rounds share one task and one sandbox. Without removing both files, a later case could
    // pass on the mark or the record of the one before.
    unlink(mark.c_str());
    unlink(Progress_Record_Path(task_id_).c_str());
    // One block, then nothing for a second and a half: no byte moves.
    const std::string one = Block_160("1 MiB / 9 MiB, 11%, 1 MiB/s, ETA 8s", "0 / 1, 0%", "1.0s");
    pid_t writer = Start_Writer({one}, 0, 1500);
    TransferWatch watch;
    watch.Set_Probe(Probe_Saying(mark, c.probe_line), box_.Path("/probe-errors"), 200);
    EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_, &watch), MonitorEnd::kOutputEnded);
    // Start_Writer overwrites read_fd_ in the next round, so this end is closed here, and the -1
    // keeps TearDown from closing the same number again.
    close(read_fd_);
    read_fd_ = -1;
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(Probe_File(mark.c_str())) << "the probe did not run";
    ScopedJson record(Json_Parse_Text(Record_Text().c_str()));
    ASSERT_TRUE(record) << Record_Text();
    // The notice is added to the record of the one block that was read; a record without a notice
    // is expected to read as an empty text.
    EXPECT_EQ(Json_Text(record.get(), "notice"), c.notice ? kUnreachableNotice : "");
    EXPECT_EQ(Json_Int(record.get(), "total_percentage"), 11) << "the figures stay";
    EXPECT_EQ(watch.cloud_unreachable(), c.notice);
  }
}

TEST_F(FollowTransferTest, NoProbeWhileBytesMove) {
  const std::string mark = box_.Path("/probe-ran");
  std::vector<std::string> blocks;
  // Eight blocks 150 ms apart take about 1200 ms, twice the 600 given to Set_Probe. A quiet time
  // counted from the start of the run, and not from the last byte moved, would let the probe run
  // and fail the test.
  for (int i = 1; i <= 8; ++i) {
    blocks.push_back(Block_160(
        std::to_string(i) + " MiB / 9 MiB, " + std::to_string(i * 11) + "%, 1 MiB/s, ETA 8s",
        "0 / 1, 0%", std::to_string(i) + ".0s"));
  }
  pid_t writer = Start_Writer(blocks, 150, 0);
  TransferWatch watch;
  watch.Set_Probe(Probe_Saying(mark, "dial tcp: connection refused"), box_.Path("/probe-errors"),
                  600);
  EXPECT_EQ(Follow_Transfer(read_fd_, writer, settings_, &watch), MonitorEnd::kOutputEnded);
  EXPECT_FALSE(Probe_File(mark.c_str())) << "a probe ran while bytes moved";
  EXPECT_FALSE(watch.cloud_unreachable());
}

}  // namespace
