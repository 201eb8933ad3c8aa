#include "legacy/legacy_values.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

std::string Show(const std::optional<std::string>& value) {
  return value ? "<" + *value + ">" : "(absent)";
}

}  // namespace

TEST(LegacyValues, ScheduleExpressions) {
  struct Case {
    const char* expression;
    ScheduleOutcome outcome;
    const char* frequency = nullptr;  // the rest is checked only when parsed
    const char* year = nullptr;
    const char* month = nullptr;
    const char* day = nullptr;
    const char* week = nullptr;
    const char* hour = nullptr;
    const char* minute = nullptr;
  };
  const Case cases[] = {
      {"W-1,3,9-02:30", ScheduleOutcome::kParsed, "Weekly", nullptr, nullptr, nullptr,
       "[\"Monday\",\"Wednesday\"]", "02", "30"},
      {"W-0,6,06,x-23:59", ScheduleOutcome::kParsed, "Weekly", nullptr, nullptr, nullptr,
       "[\"Sunday\",\"Saturday\"]", "23", "59"},
      {"W-5,1-00:00", ScheduleOutcome::kParsed, "Weekly", nullptr, nullptr, nullptr,
       "[\"Friday\",\"Monday\"]", "00", "00"},
      {"M-0,15,31-10:05", ScheduleOutcome::kParsed, "Monthly", nullptr, nullptr, "[15,31]", nullptr,
       "10", "05"},

      {"O-2020-5-17-1:00", ScheduleOutcome::kParsed, "Once", "2020", "5", "[17]", nullptr, "1",
       "00"},
      {"O-2021-12-07-23:5:9", ScheduleOutcome::kParsed, "Once", "2021", "12", "[7]", nullptr, "23",
       "5:9"},
      {"D-x-07:45", ScheduleOutcome::kParsed, "Daily", nullptr, nullptr, nullptr, nullptr, "07",
       "45"},
      {"D--12:00", ScheduleOutcome::kParsed, "Daily", nullptr, nullptr, nullptr, nullptr, "12",
       "00"},
      // Day out of range or no usable day list.
      {"O-2020-5-32-1:00", ScheduleOutcome::kAbandon},
      {"O-2020-5-0-1:00", ScheduleOutcome::kAbandon},
      {"O-2020-5-x-1:00", ScheduleOutcome::kAbandon},
      {"M--10:05", ScheduleOutcome::kAbandon},
      {"M-1,,2-10:05", ScheduleOutcome::kAbandon},
      {"W-1,-10:05", ScheduleOutcome::kAbandon},
      // Unknown first letter (the letter is case-sensitive).
      {"X-1-02:30", ScheduleOutcome::kAbandon},
      {"w-1-02:30", ScheduleOutcome::kAbandon},
      {" D-x-07:45", ScheduleOutcome::kAbandon},
      {"", ScheduleOutcome::kAbandon},
      // Known letter, text not in its form.
      {"D-0745", ScheduleOutcome::kNoMatch},
      {"Weekly", ScheduleOutcome::kNoMatch},
      {"O-2020-5-1:00", ScheduleOutcome::kNoMatch},
      {"M-1-1000", ScheduleOutcome::kNoMatch},
      // A list without a valid day names no moment: no schedule at all
      // rather than one that can never run.
      {"M-32,x-10:05", ScheduleOutcome::kNoMatch},
      {"M-0-10:05", ScheduleOutcome::kNoMatch},
      {"W-7,9-02:00", ScheduleOutcome::kNoMatch},
      {"W-x-02:00", ScheduleOutcome::kNoMatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);  // names the failing expression
    LegacySchedule schedule;
    schedule.hour = "untouched";
    ASSERT_EQ(Parse_Legacy_Schedule(c.expression, &schedule), c.outcome);
    if (c.outcome != ScheduleOutcome::kParsed) {
      EXPECT_EQ(Show(schedule.hour), "<untouched>");
      EXPECT_FALSE(schedule.frequency.has_value());
      continue;
    }
    auto expect = [](const char* text) {
      return text == nullptr ? std::string("(absent)") : "<" + std::string(text) + ">";
    };
    EXPECT_EQ(Show(schedule.frequency), expect(c.frequency));
    EXPECT_EQ(Show(schedule.year), expect(c.year));
    EXPECT_EQ(Show(schedule.month), expect(c.month));
    EXPECT_EQ(Show(schedule.day), expect(c.day));
    EXPECT_EQ(Show(schedule.week), expect(c.week));
    EXPECT_EQ(Show(schedule.hour), expect(c.hour));
    EXPECT_EQ(Show(schedule.minute), expect(c.minute));
  }
}

TEST(LegacyValues, SlashRunListSeparatesFoldersAndFiles) {
  struct Case {
    const char* remote_dir;
    std::vector<std::string> folders;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      // A folder (trailing slash, then four separating slashes) and a file.
      {"bucket/photos/////bucket/notes.txt", {"/bucket/photos/"}, {"/bucket/notes.txt"}},
      // Two files joined by exactly four slashes.
      {"b/a.txt////b/c.txt", {}, {"/b/a.txt", "/b/c.txt"}},
      // A file, then a folder as the last entry.
      {"b/a.txt////b/dir/", {"/b/dir/"}, {"/b/a.txt"}},
      // Folder, folder, file.
      {"b/x/////b/y/////b/z", {"/b/x/", "/b/y/"}, {"/b/z"}},
      // Single entries: the last character decides.
      {"b/only/", {"/b/only/"}, {}},
      {"/b/only", {}, {"/b/only"}},
      // Fewer than four slashes do not separate.
      {"b///c", {}, {"/b///c"}},
      // A run of six keeps one slash with the folder, the rest leads the next entry.
      {"d//////f", {"/d/"}, {"/f"}},
      // No entry is empty or the remote root "/" (a download of it would
      // sync the whole remote).
      {"a////", {}, {"/a"}},
      {"a/////", {"/a/"}, {}},
      {"////a", {}, {"/a"}},
      {"/////", {}, {}},
      {"a////////b", {"/a/"}, {"/b"}},
      {"/", {}, {}},
      {"a////////////", {"/a/"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote_dir);
    RemoteEntries entries = Split_Slash_Run_List(c.remote_dir);
    EXPECT_EQ(entries.folders, c.folders);
    EXPECT_EQ(entries.files, c.files);
  }
}

TEST(LegacyValues, BandwidthFromTransmitRate) {
  struct Case {
    const char* rate;
    const char* enable;  // nullptr: no key is set
    const char* quota;
  };
  const Case cases[] = {
      {"2048", "true", "2"},
      {"-1", "false", "0"},
      {"0", "true", "0"},
      {"500", "true", "0"},
      {"1048576", "true", "1024"},
      {"-5", "true", "0"},
      {"abc", "true", "0"},
      {"3072kb", "true", "3"},
      // The largest quota a task can read back, and the first beyond it.
      {"2199023255551", "true", "2147483647"},
      {"2199023255552", nullptr, nullptr},
      {"8796093022208", nullptr, nullptr},
      {"9223372036854775807", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<BandwidthSetting> setting = Legacy_Bandwidth(c.rate);
    if (c.enable == nullptr) {
      EXPECT_FALSE(setting.has_value()) << "rate " << c.rate << " gives " << setting->quota;
      continue;
    }
    ASSERT_TRUE(setting.has_value()) << "rate " << c.rate;
    EXPECT_EQ(setting->enable, c.enable) << "rate " << c.rate;
    EXPECT_EQ(setting->quota, c.quota) << "rate " << c.rate;
  }
}

TEST(LegacyValues, NumbersOnlyWhenTheyReadAsIntegersInRange) {
  struct Case {
    const char* text;
    const char* number;  // nullptr: no key is set
  };
  const Case cases[] = {
      {"30", "30"},
      {"0", "0"},
      {"2147483647", "2147483647"},
      {"", nullptr},
      {"30s", nullptr},
      {" 30", nullptr},
      {"-1", nullptr},
      {"2147483648", nullptr},
      {"99999999999999999999", nullptr},
      {"1e3", nullptr},
      {"+7", "7"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> number = Legacy_Integer(c.text);
    if (c.number == nullptr) {
      EXPECT_FALSE(number.has_value()) << "\"" << c.text << "\" gives " << *number;
    } else {
      EXPECT_EQ(number.value_or("<none>"), c.number) << "\"" << c.text << "\"";
    }
  }
}
