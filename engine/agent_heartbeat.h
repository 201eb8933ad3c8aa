// The scheduling agent's heartbeat: every porterd pass leaves the moment it
// ran in one small file, so that the web interface can tell whether the agent
// is being run at all.
#ifndef SFY_ENGINE_AGENT_HEARTBEAT_H_
#define SFY_ENGINE_AGENT_HEARTBEAT_H_

#include <cstdint>

// The heartbeat file (below the root prefix): the decimal seconds since 1970
// of the agent's last pass, followed by a newline.
inline constexpr const char kAgentHeartbeatPath[] =
    "/usr/local/Modbay/skyFerry/database/porterd_heartbeat";

// How long after a pass the agent still counts as running: it runs once a
// minute, so two minutes allow for one late start.
inline constexpr int64_t kAgentAliveSeconds = 120;

// Records `when` as the moment of the agent's last pass (temporary file and
// rename, mode 0600).  0 on success, non-zero on failure.
int Write_Agent_Heartbeat(int64_t when);

// The moment of the last pass, or 0 when none was recorded or the file does
// not hold one.
int64_t Read_Agent_Heartbeat();

// Whether a pass at last_pass (0: none) lies within kAgentAliveSeconds
// before now.  A heartbeat from the future by more than a minute (a clock
// set back) does not count.
bool Agent_Ran_Recently(int64_t last_pass, int64_t now);

#endif  // SFY_ENGINE_AGENT_HEARTBEAT_H_
