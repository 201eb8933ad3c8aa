/*
 * Posts events into a sandbox and looks for their lines in the log file.
 */
#include "platform/system_event_log.h"

#include <string>

#include "gtest/gtest.h"
#include "testsupport/sandbox.h"

TEST(SystemEventLog, PostSystemEventAppendsOneLinePerEvent) {
  Sandbox box;
  Post_System_Event(1, "alice", "%s Success to create \"%s\" job.", "[Sky Ferry]", "nightly");
  Post_System_Event(1, "bob", "line\nbreak");
  // A long task name reaches the log whole, not cut at a buffer's end.
  const std::string name(3000, 'n');
  Post_System_Event(2, "carol", "Failed to run \"%s\" job.", name.c_str());
  std::string log = Slurp(box.Path("/var/log/system-events.log"));
  // The searched text starts at the blank after the time stamp, which differs from run to run; the
  // '\n' at its end shows that nothing follows the message.
  EXPECT_NE(log.find(" 1 alice [Sky Ferry] Success to create \"nightly\" job.\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" 1 bob line break\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" 2 carol Failed to run \"" + name + "\" job.\n"), std::string::npos);
}
