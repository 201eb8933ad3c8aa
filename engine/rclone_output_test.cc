/*
 * Checks the functions that read rclone's progress output, from raw text to the figures taken from
 * it. A raw chunk is first tested as one whole statistics block, then filtered down to text
 * without blanks, tabs and newlines; the readers cut fields out of that filtered text and the
 * converters turn the fields into numbers. Expect_Figures runs this whole path for recorded
 * blocks, while the table tests feed hand-written texts straight to single stages. Block_Chunks
 * and Read_Fixture supply the recorded blocks, and Entries turns the JSON list of files into plain
 * structs for comparison.
 */
#include "engine/rclone_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json.h"

namespace {

// A statistics block as rclone 1.50 prints it.
const char kBlock150[] =
    "Transferred:   \t    1.000M / 10.000 MBytes, 10%, 512.000 kBytes/s, ETA 18s\n"
    "Errors:                 0\n"
    "Checks:                 3 / 3, 100%\n"
    "Transferred:            2 / 2, 100%\n"
    "Elapsed time:        2.5s\n"
    "Transferring:\n"
    " *                                     a.bin: 30% /10M, 512k/s, 18s\n"
    " *                                     b.bin: transferring\n";

// Binary mode keeps carriage returns and other bytes as recorded. A fixture that cannot be opened
// gives an empty string, so a wrong path shows up as a failed chunk count or block check in the
// test that uses it.
std::string Read_Fixture(const std::string& name) {
  std::ifstream in(std::string(SFY_SOURCE_DIR) + "/engine/testdata/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Cuts a recorded output into the chunks that one block write gives: each
// starts at the first line of a block ("Transferred:" with its tab) and runs
// to the next one, so log lines after a block stay with it.
std::vector<std::string> Block_Chunks(const std::string& recorded) {
  // The tab is what tells the byte line from the file counter line: both start with
  // "Transferred:", but in kBlock150 the second one is followed by blanks alone. Searching without
  // the tab would cut each block in two.
  const std::string first_line = "Transferred:   \t";
  std::vector<std::string> chunks;
  size_t at = recorded.find(first_line);
  while (at != std::string::npos) {
    // Searching from at + 1 steps past the match at `at`; starting at `at` would find the same
    // block again and never end. Text before the first match is dropped, and the last chunk runs
    // to the end of the recording.
    size_t next = recorded.find(first_line, at + 1);
    chunks.push_back(
        recorded.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return chunks;
}

struct FileEntry {
  std::string name;
  int percentage;  // -1: none shown
};

// Reads the JSON array back into structs. The names are copied into std::string, so the result
// stays valid after ScopedJson has released the array on return.
std::vector<FileEntry> Entries(const std::string& filtered, int max_entries) {
  ScopedJson files(Transferring_Files_From_Rclone_MSG(filtered, max_entries));
  std::vector<FileEntry> out;
  // This is checked even where no files are expected: a text without a file list must still give
  // an array, just an empty one.
  EXPECT_TRUE(Json_Is_Array(files.get()));
  for (size_t i = 0; i < Json_Array_Size(files.get()); ++i) {
    json_object* entry = Json_Array_Get(files.get(), i);
    const char* name = nullptr;
    // The result of Json_Get_Int is not checked on purpose of the -1 default: an entry without
    // "backup_percentage" leaves it in place, which tests can tell from a shown 0 percent.
    int percentage = -1;
    EXPECT_EQ(0, Json_Get_String(entry, "file_name", &name));
    Json_Get_Int(entry, "backup_percentage", &percentage);
    out.push_back({name == nullptr ? "" : name, percentage});
  }
  return out;
}

// What the monitor takes from one chunk, worked out by hand from its text.
struct BlockFigures {
  const char* what;
  std::string chunk;
  // The whole number from the byte line. A "-" there, as rclone shows for a total of zero,
  // converts to 0.
  int percentage;
  // In units of 1024 bytes, like speed_kb; 3 bytes are 3.0 / 1024.
  double total_kb;
  int eta_seconds;
  // Whole seconds with the fraction cut off, so 2.5s counts as 2.
  int elapsed_seconds;
  double speed_kb;
  std::vector<FileEntry> files;
  // What the checks and files counters say, not whether the percentage is 100: a block at 100
  // percent without a checks line has false here.
  bool complete;
};

// Runs one chunk through the block test, the filter, the readers and the converters. It returns
// void because the ASSERT macros leave the function with a plain return; that ends this row alone,
// and the caller's loop goes on to the next one.
void Expect_Figures(const BlockFigures& row) {
  SCOPED_TRACE(row.what);
  ASSERT_TRUE(Is_One_Complete_Stats_Block(row.chunk));
  std::string filtered = Filter_Unnecessary_Imformation(row.chunk);
  EXPECT_EQ(
      row.percentage,
      Convert_Str_To_Integer(Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(filtered)));
  // The size reader gives number and unit separately, and the conversion needs both: "10.000" with
  // "M" is 10240, with "k" it would be 10.
  std::string unit;
  std::string total = Get_Total_Size_Str_From_Rclone_Transferring_MSG(filtered, &unit);
  EXPECT_DOUBLE_EQ(row.total_kb, Total_Size_In_Kilobytes(total, unit));
  EXPECT_EQ(row.eta_seconds,
            ETA_Str_To_Seconds(Get_ETA_Str_From_Rclone_Transferring_MSG(filtered)));
  EXPECT_EQ(row.elapsed_seconds,
            Elapsed_Str_To_Seconds(Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(filtered)));
  // Starts at -1 because 0 is a valid expected speed; a reader that failed without writing a value
  // would otherwise pass for a stalled transfer.
  double speed = -1;
  EXPECT_TRUE(Speed_Str_To_Kilobytes(Get_Speed_Str_From_Rclone_Transferring_MSG(filtered), &speed));
  EXPECT_DOUBLE_EQ(row.speed_kb, speed);
  std::vector<FileEntry> files = Entries(filtered, 4);
  // Has to stop on a mismatch, since the loop below indexes both lists with one counter.
  ASSERT_EQ(row.files.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(row.files[i].name, files[i].name) << "entry " << i;
    EXPECT_EQ(row.files[i].percentage, files[i].percentage) << "entry " << i;
  }
  EXPECT_EQ(row.complete, Check_File_Is_Complete_When_File_Existed(filtered));
}

// A carriage return survives the filter, as the first expectation shows, and a text without
// "Transferred:" gives an empty result. The length 17 in the last case is needed to get past the
// embedded zero: 12 characters for "Transferred:", then a blank, "1", the zero, a blank and "2".
// Without it std::string would end at the zero by itself and the case would test nothing.
TEST(RcloneOutputFilter, StartsAtTransferredAndDropsBlanksTabsAndNewlines) {
  EXPECT_EQ("Transferred:1/2,50%\rx",
            Filter_Unnecessary_Imformation("log line\n Transferred: \t1 / 2, 50%\r\nx"));
  EXPECT_EQ("", Filter_Unnecessary_Imformation("Errors: 0\nChecks: 1 / 1, 100%\n"));
  EXPECT_EQ("", Filter_Unnecessary_Imformation(""));
  // The chunk ends at its terminating zero.
  EXPECT_EQ("Transferred:1", Filter_Unnecessary_Imformation(std::string("Transferred: 1\0 2", 17)));
}

// Follows one block by hand through the same steps as Expect_Figures, with the text between the
// steps spelled out, so a failure shows whether a reader or a converter is at fault. The filter
// also closes up the speed: "512.000 kBytes/s" becomes "512.000kBytes/s".
TEST(RcloneOutputReaders, FirstLineOf150Block) {
  std::string filtered = Filter_Unnecessary_Imformation(kBlock150);
  std::string unit;
  EXPECT_EQ("10.000", Get_Total_Size_Str_From_Rclone_Transferring_MSG(filtered, &unit));
  EXPECT_EQ("M", unit);
  EXPECT_DOUBLE_EQ(10240, Total_Size_In_Kilobytes("10.000", unit));
  EXPECT_EQ("10", Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(filtered));
  EXPECT_EQ("512.000kBytes/s", Get_Speed_Str_From_Rclone_Transferring_MSG(filtered));
  double speed = 0;
  EXPECT_TRUE(Speed_Str_To_Kilobytes("512.000kBytes/s", &speed));
  EXPECT_DOUBLE_EQ(512, speed);
  EXPECT_EQ("18s", Get_ETA_Str_From_Rclone_Transferring_MSG(filtered));
  EXPECT_EQ(18, ETA_Str_To_Seconds("18s"));
  EXPECT_EQ("2.5s", Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(filtered));
  EXPECT_TRUE(Is_One_Complete_Stats_Block(kBlock150));
  std::vector<FileEntry> files = Entries(filtered, 4);
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ("a.bin", files[0].name);
  EXPECT_EQ(30, files[0].percentage);
  EXPECT_EQ("b.bin", files[1].name);
  // An entry marked "transferring" carries no number and is reported as 100.
  EXPECT_EQ(100, files[1].percentage);
}

// Sends each text through all five readers, so a row also proves that the readers it is not about
// return an empty string instead of a stray piece. The comma decides the fields: in "a,1%,2,ETA"
// the percentage is what follows the first comma without its "%", and the speed "2" is what
// follows the second.
TEST(RcloneOutputReaders, PieceReadersOnEdgeTexts) {
  struct Row {
    const char* what;
    std::string filtered;
    std::string eta, percentage, total, unit, elapsed, speed;
  };
  // The ETA has no closing comma, so it must end at whatever line comes next. The rows cover
  // "Errors", "Checks", the second "Transferred" and "Elapsedtime" as that next word, because 1.60
  // leaves out lines that 1.50 prints.
  const Row rows[] = {
      {"percentage dash", "Transferred:0/0Bytes,-,0Bytes/s,ETA-Errors:0", "-", "", "0", "B", "",
       "0Bytes/s"},
      {"1.50 kilobyte total",
       "Transferred:512.000k/900.000kBytes,56%,1.000kBytes/s,ETA6m40sErrors:0", "6m40s", "56",
       "900.000", "k", "", "1.000kBytes/s"},
      {"1.50 byte total", "Transferred:10/100Bytes,10%,5Bytes/s,ETA18sErrors:0", "18s", "10", "100",
       "B", "", "5Bytes/s"},
      {"three characters", "ETA", "", "", "", "", "", ""},
      {"ETA at the very end", "a,1%,2,ETA", "", "1", "", "", "", "2"},
      {"no comma", "Transferred:nothing", "", "", "", "", "", ""},
      {"one comma", "a,b", "", "b", "", "", "", ""},
      {"no percent sign", "x,12", "", "12", "", "", "", ""},
      {"elapsed milliseconds", "Elapsedtime:500msTransferring:", "", "", "", "", "500ms", ""},
      {"elapsed without s", "Elapsedtime:12", "", "", "", "", "12", ""},
      {"1.60 ETA before counters", "Transferred:0B/0B,-,0B/s,ETA-Checks:4/4,100%Elapsedtime:0.1s",
       "-", "", "0", "B", "0.1s", "0B/s"},
      {"1.60 ETA before the file line",
       "Transferred:1MiB/2MiB,50%,1MiB/s,ETA1m2sTransferred:0/1,0%", "1m2s", "50", "2", "M", "",
       "1MiB/s"},
      {"1.60 ETA before the elapsed time", "Transferred:1MiB/2MiB,50%,1MiB/s,ETA3sElapsedtime:1.0s",
       "3s", "50", "2", "M", "1.0s", "1MiB/s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.eta, Get_ETA_Str_From_Rclone_Transferring_MSG(row.filtered));
    EXPECT_EQ(row.percentage,
              Get_Transfered_Percentage_Str_From_Rclone_Transferring_MSG(row.filtered));
    // Fresh for each row, so a unit from the row before cannot stand in for one the reader did not
    // set.
    std::string unit = "";
    EXPECT_EQ(row.total, Get_Total_Size_Str_From_Rclone_Transferring_MSG(row.filtered, &unit));
    EXPECT_EQ(row.unit, unit);
    EXPECT_EQ(row.elapsed, Get_Elapsed_Time_Str_From_Rclone_Transferring_MSG(row.filtered));
    EXPECT_EQ(row.speed, Get_Speed_Str_From_Rclone_Transferring_MSG(row.filtered));
  }
}

TEST(RcloneOutputReaders, ReadersStopAtIndex2047) {
  // An ETA whose end marker lies beyond the bound is cut there.
  std::string text = "ETA" + std::string(3000, '9') + "Errors";
  // The value starts at index 3, after "ETA", and index 2047 is the last one read: 2047 - 3 + 1 =
  // 2045 characters.
  EXPECT_EQ(2045u, Get_ETA_Str_From_Rclone_Transferring_MSG(text).size());
  // A speed field running past the bound is cut there too.
  std::string speed = "a,b," + std::string(3000, '1');
  // Here the value starts at index 4, after "a,b,", which gives 2047 - 4 + 1 = 2044 characters.
  EXPECT_EQ(2044u, Get_Speed_Str_From_Rclone_Transferring_MSG(speed).size());
  // Counters whose "," lies beyond the bound are not read.
  std::string far =
      "Transferred:x,Checks:3/3" + std::string(3000, 'x') + ",Transferred:2/2,Elapsedtime:1s";
  EXPECT_FALSE(Check_File_Is_Complete_When_File_Existed(far));
}

// Checks two verdicts on the same counters. They are not opposites: "checks 3/4" is neither
// complete nor nothing. Done checks are required for complete, so 0/0 checks with 2/2 files is
// false, while 4/4 checks without a files line is true.
TEST(RcloneOutputCounters, CompleteAndNothing) {
  struct Row {
    const char* what;
    std::string filtered;
    bool complete;
    bool nothing;
  };
  // In a whole block a missing counter line counts as 0/0, which is why the last row is "nothing".
  // A text without "Elapsedtime:" is not a whole block, and there a missing line gives false for
  // both verdicts.
  const Row rows[] = {
      {"checks 3/3 files 2/2",
       "Transferred:x,Errors:0Checks:3/3,100%Transferred:2/2,100%Elapsedtime:1s", true, false},
      {"checks 0/0 files 2/2",
       "Transferred:x,Errors:0Checks:0/0,-Transferred:2/2,100%Elapsedtime:1s", false, false},
      {"checks 5/5 files 12/12",
       "Transferred:x,Errors:0Checks:5/5,100%Transferred:12/12,100%Elapsedtime:1s", true, false},
      {"checks 3/4", "Transferred:x,Errors:0Checks:3/4,75%Transferred:2/2,100%Elapsedtime:1s",
       false, false},
      {"files 1/2", "Transferred:x,Errors:0Checks:3/3,100%Transferred:1/2,50%Elapsedtime:1s", false,
       false},
      {"all zero", "Transferred:x,Errors:0Checks:0/0,-Transferred:0/0,-Elapsedtime:1s", false,
       true},
      {"files 0/3", "Transferred:x,Errors:0Checks:0/0,-Transferred:0/3,0%Elapsedtime:1s", false,
       false},
      {"eight characters", "Checks:1", false, false},
      {"no checks and not a whole block", "Transferred:x,Transferred:2/2,100%", false, false},
      {"checks line reading on to a later comma",
       "Transferred:x,Checks:3/3Transferred:2/2,Elapsedtime:1s", false, false},
      // rclone 1.60 leaves out zero lines: a whole block without them.
      {"1.60 upload, no checks line",
       "Transferred:1MiB/1MiB,100%,1MiB/s,ETA0sTransferred:4/4,100%Elapsedtime:4.5s", false, false},
      {"1.60 checks only", "Transferred:0B/0B,-,0B/s,ETA-Checks:4/4,100%Elapsedtime:0.1s", true,
       false},
      {"1.60 nothing at all", "Transferred:0B/0B,-,0B/s,ETA-Elapsedtime:0.0s", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.complete, Check_File_Is_Complete_When_File_Existed(row.filtered));
    EXPECT_EQ(row.nothing, Is_Transfer_Nothing(row.filtered));
  }
}

// Pins down the converters on their own. Numbers are read from the front and stop at the first
// character that does not fit: "12.9" is 12 as an integer, "1.5e3k" is 1500 as a double, and "x7"
// is 0 because no number leads.
TEST(RcloneOutputConversions, NumbersDurationsAndSpeeds) {
  EXPECT_EQ(0, Convert_Str_To_Integer(""));
  EXPECT_EQ(0.0, Convert_Str_To_Double(""));
  EXPECT_EQ(45, Convert_Str_To_Integer("45%"));
  EXPECT_EQ(12, Convert_Str_To_Integer("12.9"));
  EXPECT_DOUBLE_EQ(12.9, Convert_Str_To_Double("12.9"));
  EXPECT_EQ(-7, Convert_Str_To_Integer("  -7x"));
  EXPECT_EQ(0, Convert_Str_To_Integer("x7"));
  // Values out of range are held at the nearest limit instead of wrapping; for doubles that is the
  // largest finite value, not infinity.
  EXPECT_EQ(2147483647, Convert_Str_To_Integer("99999999999"));
  EXPECT_EQ(-2147483647 - 1, Convert_Str_To_Integer("-99999999999"));
  EXPECT_DOUBLE_EQ(85.831, Convert_Str_To_Double("85.831MiB"));
  EXPECT_DOUBLE_EQ(1500, Convert_Str_To_Double("1.5e3k"));
  EXPECT_EQ(std::numeric_limits<double>::max(), Convert_Str_To_Double("1e400"));
  EXPECT_EQ(-std::numeric_limits<double>::max(), Convert_Str_To_Double("-1e400"));

  struct Eta {
    const char* text;
    int seconds;
  };
  // 1h2m3s is 3600 + 120 + 3 = 3723, and 6m40s is 360 + 40 = 400. The dash that rclone prints for
  // an unknown ETA counts as 0.
  for (const Eta& row : {Eta{"1h2m3s", 3723}, Eta{"18s", 18}, Eta{"-", 0}, Eta{"", 0},
                         Eta{"1d", 86400}, Eta{"6m40s", 400}}) {
    EXPECT_EQ(row.seconds, ETA_Str_To_Seconds(row.text)) << row.text;
  }
  // "500ms" must not be taken for 500 minutes or 500 seconds: milliseconds add nothing, so 1m500ms
  // stays 60. A fraction is cut, not rounded, so 2.5s is 2.
  for (const Eta& row : {Eta{"1m2.5s", 62}, Eta{"500ms", 0}, Eta{"2.5s", 2}, Eta{"1h0m1.2s", 3601},
                         Eta{"", 0}, Eta{"1m500ms", 60}}) {
    EXPECT_EQ(row.seconds, Elapsed_Str_To_Seconds(row.text)) << row.text;
  }

  struct Size {
    const char* text;
    const char* unit;
    double kb;
  };
  // Steps of 1024 from "k": 2 G is 2 * 1024 * 1024 = 2097152, and 512 B is 0.5. The case of the
  // letter does not matter ("m" equals "M"), and an empty or unknown unit leaves the number as it
  // is.
  for (const Size& row :
       {Size{"10.000", "M", 10240}, Size{"2", "G", 2097152}, Size{"1", "T", 1073741824.0},
        Size{"900", "k", 900}, Size{"3", "K", 3}, Size{"512", "B", 0.5}, Size{"7", "", 7},
        Size{"7", "X", 7}, Size{"1", "m", 1024}}) {
    EXPECT_DOUBLE_EQ(row.kb, Total_Size_In_Kilobytes(row.text, row.unit)) << row.text << row.unit;
  }

  struct Speed {
    const char* text;
    bool has;
    double kb;
  };
  // 20.516MiB/s is 20.516 * 1024 = 21008.384. Unlike a size, a speed without a unit is refused, as
  // "12/s" shows.
  for (const Speed& row :
       {Speed{"512.000kBytes/s", true, 512}, Speed{"20.516MiB/s", true, 21008.384},
        Speed{"0B/s", true, 0}, Speed{"2048Bytes/s", true, 2}, Speed{"1.5GiB/s", true, 1572864},
        Speed{"", false, 0}, Speed{"12/s", false, 0}, Speed{"3KiB/s", true, 3}}) {
    double speed = -1;
    EXPECT_EQ(row.has, Speed_Str_To_Kilobytes(row.text, &speed)) << row.text;
    // For a refused text this expects the -1 set above, so the converter must leave the output
    // alone when it returns false.
    EXPECT_DOUBLE_EQ(row.has ? row.kb : -1, speed) << row.text;
  }
}

// Entries are separated by asterisks, with the name up to the colon. The 130% of c.bin is held at
// 100, and the limit keeps the first entries: 1 gives a.bin alone, 0 gives an empty list.
TEST(RcloneOutputFiles, EntriesPercentagesAndLimits) {
  const std::string text =
      "Transferred:x,Transferring:*a.bin:30%/10M,1k/s,1s*b.bin:transferring*c.bin:130%/1M";
  std::vector<FileEntry> all = Entries(text, 4);
  ASSERT_EQ(3u, all.size());
  EXPECT_EQ("a.bin", all[0].name);
  EXPECT_EQ(30, all[0].percentage);
  EXPECT_EQ("b.bin", all[1].name);
  EXPECT_EQ(100, all[1].percentage);
  EXPECT_EQ("c.bin", all[2].name);
  EXPECT_EQ(100, all[2].percentage);

  std::vector<FileEntry> one = Entries(text, 1);
  ASSERT_EQ(1u, one.size());
  EXPECT_EQ("a.bin", one[0].name);
  EXPECT_TRUE(Entries(text, 0).empty());
  EXPECT_TRUE(Entries("Transferred:x,Elapsedtime:1s", 4).empty());

  // An entry cut by the next asterisk or by the end of the text has a name
  // but no percentage.
  std::vector<FileEntry> cut = Entries("Transferring:*half*next:5%*tail", 4);
  ASSERT_EQ(3u, cut.size());
  EXPECT_EQ("half", cut[0].name);
  EXPECT_EQ(-1, cut[0].percentage);
  EXPECT_EQ("next", cut[1].name);
  EXPECT_EQ(5, cut[1].percentage);
  EXPECT_EQ("tail", cut[2].name);
  EXPECT_EQ(-1, cut[2].percentage);
}

// A chunk passes when it holds exactly one block from its first line through a finished elapsed
// time. The rows break this in turn: two blocks, a second one begun, an end cut off, text in
// front, and no content.
TEST(RcloneOutputBlock, DecidesOneCompleteBlock) {
  const std::vector<std::string> upload = Block_Chunks(Read_Fixture("sync-upload-progress.stdout"));
  // Guards the fixed indexes below, up to upload[4].
  ASSERT_EQ(5u, upload.size());
  struct Row {
    const char* what;
    std::string chunk;
    bool one_block;
  };
  const Row rows[] = {
      {"1.50 block", kBlock150, true},
      {"1.60 block without errors and checks", upload[0], true},
      {"1.60 last block", upload[4], true},
      {"1.60 nothing to do", Read_Fixture("sync-nothing-to-do.stdout"), true},
      {"two glued 1.60 blocks", upload[0] + upload[1], false},
      {"1.50 block and the start of the next",
       std::string(kBlock150) + "Transferred:   2.000M / 10", false},
      {"cut inside the elapsed time", upload[4].substr(0, upload[4].size() - 3), false},
      {"cut before the elapsed time", upload[1].substr(0, upload[1].find("Elapsed")), false},
      {"log line before the block", "2026/12/20 22:35:05 NOTICE: x\n" + upload[1], false},
      {"empty chunk", "", false},
      {"only the first line", "Transferred:   \t 1 MiB / 2 MiB, 50%, 1 MiB/s, ETA 1s\n", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.one_block, Is_One_Complete_Stats_Block(row.chunk));
  }
}

// The total stays at one value through this run while percentage, elapsed time and files move on.
// The speed varies too: 20.516 MiB/s in the second block, 20.008 in the third (20488.192).
TEST(RcloneOutputRecorded, UploadProgressFigures) {
  const std::vector<std::string> c = Block_Chunks(Read_Fixture("sync-upload-progress.stdout"));
  ASSERT_EQ(5u, c.size());
  // 85.831 MiB = 87890.944 KiB; speeds in MiB/s times 1024.
  const BlockFigures rows[] = {
      {"first block", c[0], 23, 87890.944, 0, 1, 0, {{"f1.bin", 29}, {"f2.bin", 40}}, false},
      {"second block",
       c[1],
       46,
       87890.944,
       2,
       2,
       21008.384,
       {{"f1.bin", 63}, {"f2.bin", 74}},
       false},
      {"third block", c[2], 69, 87890.944, 1, 3, 20488.192, {{"f3.bin", 6}}, false},
      {"fourth block", c[3], 92, 87890.944, 0, 4, 20322.304, {{"f3.bin", 75}}, false},
      // No "Checks:" line: the checks count as 0 / 0, so not "complete";
      // the monitor ends on the 100 percent instead.
      {"last block", c[4], 100, 87890.944, 0, 4, 20238.336, {}, false},
  };
  for (const BlockFigures& row : rows) Expect_Figures(row);
}

TEST(RcloneOutputRecorded, ChecksOnlyAndSmallTotals) {
  const BlockFigures rows[] = {
      // 0 B total, "-" percentage, checks 4 / 4 and no file line.
      {"nothing to do", Read_Fixture("sync-nothing-to-do.stdout"), 0, 0, 0, 0, 0, {}, true},
      // 3 B = 3/1024 KiB.
      {"one new file",
       Read_Fixture("sync-checks-one-new-file.stdout"),
       100,
       3.0 / 1024,
       0,
       0,
       0,
       {},
       true},
  };
  for (const BlockFigures& row : rows) Expect_Figures(row);
  // The same recording is "complete" above: its 4 / 4 checks keep it from counting as nothing,
  // although no byte was moved.
  EXPECT_FALSE(Is_Transfer_Nothing(
      Filter_Unnecessary_Imformation(Read_Fixture("sync-nothing-to-do.stdout"))));
}

TEST(RcloneOutputRecorded, ServerLostBlocksWithErrorsAndLogLines) {
  const std::vector<std::string> c = Block_Chunks(Read_Fixture("sync-server-lost.stdout"));
  ASSERT_EQ(17u, c.size());
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_TRUE(Is_One_Complete_Stats_Block(c[i])) << "chunk " << i;
  }
  // 76.294 MiB = 78125.056 KiB, 71.092 MiB = 72798.208, 26.867 MiB = 27511.808;
  // 8.059 MiB/s = 8252.416 KiB/s, 5.373 MiB/s = 5501.952.
  const BlockFigures rows[] = {
      {"before the errors",
       c[2],
       32,
       78125.056,
       6,
       3,
       8282.112,
       {{"g1.bin", 60}, {"g2.bin", 65}},
       false},
      {"first error", c[3], 35, 78125.056, 6, 3, 8252.416, {{"g1.bin", 68}, {"g2.bin", 72}}, false},
      {"two errors", c[4], 38, 72798.208, 5, 3, 8252.416, {{"g1.bin", 68}, {"g3.bin", 0}}, false},
      {"after the last transfer", c[9], 100, 27511.808, 0, 3, 8252.416, {}, false},
      {"last block", c[16], 100, 27511.808, 0, 5, 5501.952, {}, false},
  };
  for (const BlockFigures& row : rows) Expect_Figures(row);
}

// A missing file and one of zero bytes both count as empty, while a single newline is already
// content. The path is a writable array because mkstemp replaces the X characters in place.
TEST(RcloneOutputFileTest, EmptyMissingAndNonEmpty) {
  char path[] = "/tmp/sfy_rclone_output_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp has created the file with no content, so closing the descriptor leaves the empty file
  // for the first check.
  close(fd);
  EXPECT_TRUE(Is_File_Empty(path));
  FILE* file = std::fopen(path, "w");
  ASSERT_NE(nullptr, file);
  std::fputs("\n", file);
  std::fclose(file);
  EXPECT_FALSE(Is_File_Empty(path));
  unlink(path);
  EXPECT_TRUE(Is_File_Empty(path));
}

}  // namespace
