/*
 * Tests the age window with fixed moments, without a file, and then the write and read pair on a
 * heartbeat file, with a Sandbox alive for the whole test.
 */
#include "engine/agent_heartbeat.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/file_utils.h"
#include "platform/paths.h"
#include "testsupport/sandbox.h"

namespace {

TEST(AgentHeartbeat, RanRecentlyMeansAPassWithinTwoMinutes) {
  struct Case {
    const char* name;
    int64_t last_pass;
    int64_t now;
    bool recent;
  };
  // Both sides of the limit are pinned, 120 seconds counting and 121 not, so a change to
  // kAgentAliveSeconds needs new rows here.
  const Case cases[] = {
      {"no pass recorded", 0, 1000000, false},
      {"this second", 1000000, 1000000, true},
      {"a minute ago", 1000000 - 60, 1000000, true},
      {"two minutes ago", 1000000 - 120, 1000000, true},
      {"just over two minutes ago", 1000000 - 121, 1000000, false},
      {"an hour ago", 1000000 - 3600, 1000000, false},
      {"a little ahead (clocks of two processes)", 1000000 + 30, 1000000, true},
      {"far in the future (a clock set back)", 1000000 + 3600, 1000000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Agent_Ran_Recently(c.last_pass, c.now), c.recent) << c.name;
}

TEST(AgentHeartbeat, TheFileHoldsTheLastPass) {
  Sandbox sandbox;
  EXPECT_EQ(Read_Agent_Heartbeat(), 0) << "no pass yet";
  ASSERT_EQ(Write_Agent_Heartbeat(1767225600), 0);
  EXPECT_EQ(Read_Agent_Heartbeat(), 1767225600);
  // The later moment must replace the first one, not be added to it.
  ASSERT_EQ(Write_Agent_Heartbeat(1767225660), 0);
  EXPECT_EQ(Read_Agent_Heartbeat(), 1767225660);
  // Written directly, because Write_Agent_Heartbeat can only store a number.
  ASSERT_EQ(Write_File_Atomic(Rooted(kAgentHeartbeatPath), "soon\n", 0600), 0);
  EXPECT_EQ(Read_Agent_Heartbeat(), 0) << "a file that holds no moment counts as no pass";
}

}  // namespace
