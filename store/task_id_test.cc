/*
 * Runs a table of texts through TaskId::From_Text and compares whether an id came back with what
 * each case expects. Accepted texts must come out unchanged, so upper case is not folded.
 */
#include "store/task_id.h"

#include <gtest/gtest.h>

#include <string>

// Only texts in task-id form become ids; each failing case is named.
TEST(TaskId, OnlyTextsInTaskIdFormBecomeIds) {
  struct Case {
    const char* what;
    const char* text;
    bool id;
  };
  const Case cases[] = {
      {"lower case", "6a1c0b4e-2f3d-4e5a-9b8c-000000000001", true},
      {"upper case", "6A1C0B4E-2F3D-4E5A-9B8C-00000000000F", true},
      {"null", nullptr, false},
      {"empty", "", false},
      {"a path", "../../etc/passwd", false},
      {"one character short", "6a1c0b4e-2f3d-4e5a-9b8c-00000000000", false},
      {"one character more", "6a1c0b4e-2f3d-4e5a-9b8c-0000000000011", false},
      {"a slash for a hyphen", "6a1c0b4e/2f3d-4e5a-9b8c-000000000001", false},
      {"not hexadecimal", "6a1c0b4e-2f3d-4e5a-9b8c-00000000000g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TaskId> id = TaskId::From_Text(c.text);
    // A mismatch ends the whole test here, and the trace names the case.
    ASSERT_EQ(id.has_value(), c.id);
    // Rejected cases stop short of the comparisons, so the null text never reaches them.
    if (id) {
      EXPECT_EQ(id->str(), c.text);
      EXPECT_STREQ(id->c_str(), c.text);
    }
  }
}
