/*
 * Tests linking and unlinking of waiting tasks against task records stored in a Sandbox. Make_Task
 * stores an awaited task with a chosen schedule_task_list, the function under test rewrites it,
 * and Stored_List reads the raw text back for comparison with Quoted_List. Besides the normal
 * round trip, the tests cover stored values that are not lists and awaited tasks that are missing
 * or unreadable, where the two functions report different codes.
 */
#include "store/waiting_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/task_store.h"
#include "testsupport/sandbox.h"

namespace {

const std::string kAwaited = "11111111-2222-4333-8444-000000000001";
const std::string kW1 = "11111111-2222-4333-8444-0000000000a1";
const std::string kW2 = "11111111-2222-4333-8444-0000000000a2";
// No test creates a task with this id.
const std::string kGone = "11111111-2222-4333-8444-0000000000ff";

// A null list stands for a record without the key. The ASSERT leaves only this helper, so a test
// continues even if the task was not added.
void Make_Task(const std::string& id, const char* list) {
  const T_SFY_TASK_SETTING changes[] = {
      {"task_name", id.c_str()}, {"schedule_task_list", list}, {nullptr, nullptr}};
  ASSERT_EQ(SFY_Add_Task(id.c_str(), id.c_str(), changes), 0);
}

// The two markers in angle brackets are not JSON lists, so a failed read or an absent key cannot
// pass for an expected list.
std::string Stored_List(const std::string& id) {
  ConfSection section;
  if (SFY_Get_Task_Info(id.c_str(), &section) != 0) return "<unreadable>";
  const char* list = section.Find("schedule_task_list");
  return list == nullptr ? "<absent>" : list;
}

// Builds the plain form without spaces, since lists are compared as text, character by character.
std::string Quoted_List(std::initializer_list<std::string> ids) {
  std::string text = "[";
  for (const std::string& id : ids) {
    // Text longer than the opening bracket means an element is already there, so only later ones
    // get a comma.
    if (text.size() > 1) text += ",";
    text += "\"" + id + "\"";
  }
  return text + "]";
}

TEST(WaitingLinks, LinkAppendsInOrderAndUnlinkRemovesEveryCopy) {
  Sandbox sandbox;
  Make_Task(kAwaited, "[]");
  EXPECT_EQ(Trun_On_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str()), 0);
  EXPECT_EQ(Trun_On_Waiting_Other_Task_Function(kAwaited.c_str(), kW2.c_str()), 0);
  // Linking kW1 again is no error and adds a second entry; the single unlink below must then
  // remove both.
  EXPECT_EQ(Trun_On_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str()), 0);
  EXPECT_EQ(Stored_List(kAwaited), Quoted_List({kW1, kW2, kW1}));

  EXPECT_EQ(Trun_Off_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str()), 0);
  EXPECT_EQ(Stored_List(kAwaited), Quoted_List({kW2}));

  // Not in the list: written back unchanged.
  EXPECT_EQ(Trun_Off_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str()), 0);
  EXPECT_EQ(Stored_List(kAwaited), Quoted_List({kW2}));
  EXPECT_EQ(Trun_Off_Waiting_Other_Task_Function(kAwaited.c_str(), kW2.c_str()), 0);
  EXPECT_EQ(Stored_List(kAwaited), "[]");
}

TEST(WaitingLinks, MissingOrNonListValuesCountAsEmpty) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // nullopt: key absent
    bool link;
    std::string expected;
  };
  // Unlinking also repairs the stored value: "[broken" becomes "[]" although there was nothing to
  // remove. Elements that are not the given id, even the number 5, survive both operations in
  // their order.
  const Case cases[] = {
      {"link, key absent", std::nullopt, true, Quoted_List({kW1})},
      {"link, not JSON", "garbage", true, Quoted_List({kW1})},
      {"link, JSON object", "{\"a\":1}", true, Quoted_List({kW1})},
      {"unlink, key absent", std::nullopt, false, "[]"},
      {"unlink, not JSON", "[broken", false, "[]"},
      {"link keeps other elements", "[\"x\",5]", true, "[\"x\",5,\"" + kW1 + "\"]"},
      {"unlink keeps other elements", "[5,\"" + kW1 + "\",\"y\"]", false, "[5,\"y\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop because each case adds kAwaited anew.
    Sandbox sandbox;
    Make_Task(kAwaited, c.stored ? c.stored->c_str() : nullptr);
    int rc = c.link ? Trun_On_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str())
                    : Trun_Off_Waiting_Other_Task_Function(kAwaited.c_str(), kW1.c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(Stored_List(kAwaited), c.expected);
  }
}

TEST(WaitingLinks, MissingOrUnreadableAwaitedTask) {
  Sandbox sandbox;
  Make_Task(kAwaited, "[]");
  // The same missing task gives the general error when linking but kTaskFileMissing when
  // unlinking, so a caller can tell that the awaited task is gone.
  EXPECT_EQ(Trun_On_Waiting_Other_Task_Function(kGone.c_str(), kW1.c_str()), kStoreGeneralError);
  EXPECT_EQ(Trun_Off_Waiting_Other_Task_Function(kGone.c_str(), kW1.c_str()), kTaskFileMissing);
  EXPECT_EQ(SFY_Get_Task_Info(kGone.c_str(), nullptr), kTaskFileMissing) << "nothing written";
  // The text is 36 characters long like a real id, so its length alone does not give it away.
  EXPECT_EQ(
      Trun_On_Waiting_Other_Task_Function("../../etc/whatever-but-36-chars-long", kW1.c_str()),
      kStoreGeneralError);

  // A record that cannot be read: its section is not named by its id.
  Spit(Task_File_Path(kW2.c_str()), "[other]\nschedule_task_list = []\n");
  EXPECT_EQ(Trun_On_Waiting_Other_Task_Function(kW2.c_str(), kW1.c_str()), kStoreGeneralError);
  EXPECT_EQ(Trun_Off_Waiting_Other_Task_Function(kW2.c_str(), kW1.c_str()), kStoreGeneralError);
  // Compares the whole file, so a refused operation that still rewrote the record would show up.
  EXPECT_EQ(Slurp(Task_File_Path(kW2.c_str())), "[other]\nschedule_task_list = []\n");
  EXPECT_EQ(Stored_List(kAwaited), "[]");
}

}  // namespace
