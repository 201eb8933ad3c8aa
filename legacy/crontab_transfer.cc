#include "legacy/crontab_transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "legacy/legacy_import.h"
#include "platform/conf_section.h"
#include "platform/crontab.h"
#include "platform/error_codes.h"
#include "platform/file_utils.h"
#include "platform/paths.h"
#include "platform/response.h"

CrontabTransferResult Run_Crontab_Transfer() {
  const std::string marker = Rooted(kTransferMarkerPath);
  if (Is_Plain_File(marker.c_str()) == 1) return CrontabTransferResult::kAlreadyDone;
  // The marker comes first, so the transfer never runs twice, even when the
  // read below fails.
  Ensure_Parent_Dir(marker);
  const int created = open(marker.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (created >= 0) close(created);

  std::vector<ConfSection> jobs;
  if (Get_AmazonS3_Task_List(&jobs) < 0) {
    Print_Error_With_Message(kCodeLegacyUnreadable, "Can't read the configuration");
    return CrontabTransferResult::kUnreadable;
  }
  for (const ConfSection& job : jobs) {
    const std::string scheduling = Legacy_Value(job, "scheduling");
    if (Legacy_Value(job, "enable_scheduled") != "enabled" || scheduling.empty()) continue;
    // The built-in agent's line goes only when this system's agent can take
    // the same schedule; otherwise the job keeps its schedule where it is.
    const char* refusal = Cron_Job_Refusal(job.name.c_str(), scheduling.c_str());
    if (refusal != nullptr) {
      std::fprintf(stderr,
                   "transfer-crontab: the schedule of [%s] stays with the built-in agent: %s\n",
                   job.name.c_str(), refusal);
      continue;
    }
    if (Edit_Cron_Job(1, 1, kLegacyAgentPath, job.name.c_str(), "root", scheduling.c_str()) != 0)
      continue;
    Edit_Cron_Job(1, 0, kAgentPath, job.name.c_str(), "root", scheduling.c_str());
  }
  Free_Conf_Sections(&jobs);
  return CrontabTransferResult::kDone;
}

void Transfer_Backup_Restore_Amazon_Crontab_To_Sky_Ferry() { Run_Crontab_Transfer(); }
