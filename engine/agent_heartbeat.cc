/*
 * Keeps one timestamp as text in a file and judges its age; 0 stands for no pass throughout, so a
 * failed read ends up as an agent that is not running.
 */
#include "engine/agent_heartbeat.h"

#include <string>

#include "platform/file_utils.h"
#include "platform/parse_value.h"
#include "platform/paths.h"

int Write_Agent_Heartbeat(int64_t when) {
  const std::string path = Rooted(kAgentHeartbeatPath);
  if (Ensure_Parent_Dir(path) != 0) return -1;
  return Write_File_Atomic(path, std::to_string(when) + "\n", 0600) == 0 ? 0 : -1;
}

int64_t Read_Agent_Heartbeat() {
  std::string content;
  if (Read_Whole_File(Rooted(kAgentHeartbeatPath), &content) != 0) return 0;
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  int64_t when = 0;
  if (Parse_Int64(content.c_str(), &when) != 0 || when < 0) return 0;
  return when;
}

bool Agent_Ran_Recently(int64_t last_pass, int64_t now) {
  if (last_pass <= 0) return false;
  // Both ends are inclusive: with now at 1000000, passes from 999880 to 1000060 count.
  return last_pass <= now + 60 && now - last_pass <= kAgentAliveSeconds;
}
