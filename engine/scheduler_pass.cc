#include "engine/scheduler_pass.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "alerts/alert_pass.h"
#include "engine/agent_heartbeat.h"
#include "engine/backup_run.h"
#include "engine/dead_run.h"
#include "engine/pending_outcome.h"
#include "engine/schedule.h"
#include "engine/version_retention.h"
#include "platform/json.h"
#include "platform/lock_file.h"
#include "platform/parse_value.h"
#include "platform/paths.h"
#include "platform/timing.h"
#include "store/task_store.h"
#include "store/task_views.h"

namespace {

bool Is_True_Text(const char* text) { return text != nullptr && std::strcmp(text, "true") == 0; }

// Starts a run of the task as a follow-up run does.  0 when started or
// already running; otherwise non-zero with *message.
int Start_Follow_Up_Run(const std::string& task_id, std::string* message) {
  // The run is forked from this process: nothing buffered may be written twice.
  std::fflush(nullptr);
  RunStartReport report;
  Start_Backup_Run(task_id.c_str(), true, RunVariant::kGeneral, false, &report);
  if (report.started || report.already_running) return 0;
  if (message != nullptr) {
    *message = "task " + task_id + " did not start";
    if (report.error_code != 0) {
      *message += ": " + std::to_string(report.error_code) + " " + report.error_msg;
    }
  }
  return 1;
}

}  // namespace

ScheduleDecision Decide_Schedule(const ConfSection& section, int64_t now) {
  ScheduleDecision decision;
  const char* lock_text = section.Find("schedule_task_lock");
  // A record that never had the lock key has never had its next run computed.
  const bool uncomputed = lock_text == nullptr || std::strcmp(lock_text, kScheduleUncomputed) == 0;

  ScopedJson view(SFY_Json_From_Task_For_Scheduling_Backup(section));
  if (!view) {
    // A schedule key that is not a number (a year such as "2O26") names no
    // moment: the task gets no next run, and keeps none.
    if (!Is_True_Text(section.Find("backup_scheduling_enable"))) return decision;
    const char* next = section.Find("next_action");
    if (uncomputed || next == nullptr || std::strcmp(next, "0") != 0) {
      decision.write = true;
      decision.next_action = "0";
      decision.lock = kScheduleComputed;
    }
    return decision;
  }

  bool enabled = false;
  if (Json_Get_Bool(view.get(), "backup_scheduling_enable", &enabled) != 0 || !enabled)
    return decision;
  Schedule schedule;
  const bool real = Schedule_From_View(view.get(), &schedule) == 0;
  auto following = [&]() -> int64_t { return real ? Next_Schedule_Time(schedule, now) : 0; };

  if (uncomputed) {
    decision.write = true;
    decision.next_action = std::to_string(following());
    decision.lock = kScheduleComputed;
    return decision;
  }

  int64_t next = 0;
  if (Json_Get_Int64(view.get(), "next_action", &next) != 0 || next <= 0 || next > now)
    return decision;
  // Due.  Whatever was missed since, the task runs once now and next at the
  // first scheduled moment after now.
  decision.write = true;
  decision.start = real;
  if (real && schedule.frequency == ScheduleFrequency::kOnce) {
    decision.next_action = "0";
    decision.lock = kScheduleOnceDone;
  } else {
    decision.next_action = std::to_string(following());
    decision.lock = kScheduleComputed;
  }
  return decision;
}

int Run_Scheduler_Pass(int64_t now, PassReport* report) {
  if (report == nullptr) return -1;
  // Outcome rows that could not be written before are written now, and runs
  // that died end as failures before anything is decided.
  Write_Pending_Outcomes();
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) Recover_Dead_Run(id);
  std::vector<std::string> due;
  {
    const std::string lock_path = Rooted(kLockAll);
    ScopedLock lock(lock_path.c_str());
    if (!lock.ok()) return -1;
    for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
      ConfSection section;
      if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;  // removed meanwhile, or not ours
      ScheduleDecision decision = Decide_Schedule(section, now);
      if (!decision.write) continue;
      const T_SFY_TASK_SETTING changes[] = {{"next_action", decision.next_action.c_str()},
                                            {"schedule_task_lock", decision.lock.c_str()},
                                            {nullptr, nullptr}};
      int rc = SFY_Edit_Task(id.c_str(), nullptr, changes);
      if (rc != 0) {
        report->errors.push_back("task " + id + ": cannot write next_action (" +
                                 std::to_string(rc) + ")");
        continue;
      }
      if (decision.start) due.push_back(id);
    }
    // The runs take the global lock themselves, and a forked run must not
    // inherit it: release it before the first start.
  }
  for (const std::string& id : due) {
    std::string message;
    if (Start_Follow_Up_Run(id, &message) == 0) {
      report->started.push_back(id);
    } else {
      report->errors.push_back(message);
    }
  }
  return 0;
}

bool Named_Start_Is_Due(const ConfSection& section, int64_t now) {
  ScopedJson view(SFY_Json_From_Task_For_Scheduling_Backup(section));
  Schedule schedule;
  if (!view || Schedule_From_View(view.get(), &schedule) != 0) return true;
  return schedule.frequency != ScheduleFrequency::kOnce || schedule.year == Local_Year(now);
}

int Start_Task_By_Name(const std::string& name, int64_t now, std::string* message) {
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
    ScopedJson view(SFY_Json_From_Task_For_List_Task(section));
    const char* task_name = nullptr;
    if (!view || Json_Get_String(view.get(), "task_name", &task_name) != 0 || name != task_name)
      continue;
    if (!Named_Start_Is_Due(section, now)) {
      if (message != nullptr) *message = "task " + id + " has a one-time schedule of another year";
      return 3;
    }
    return Start_Follow_Up_Run(id, message) == 0 ? 0 : 2;
  }
  if (message != nullptr) *message = "no task is named \"" + name + "\"";
  return 1;
}

int Porterd_Main(int argc, char** argv) {
  static const char kUsage[] = "porterd: usage: porterd [--now EPOCH_SECONDS] [JOB_NAME]\n";
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  const char* job_name = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--now") == 0) {
      int64_t value = 0;
      if (i + 1 >= argc || Parse_Int64(argv[i + 1], &value) != 0 || value < 0) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      now = value;
      ++i;
    } else if (job_name == nullptr) {
      job_name = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  tzset();

  if (job_name != nullptr) {
    std::string message;
    const int rc = Start_Task_By_Name(job_name, now, &message);
    if (rc == 3) return 0;
    if (rc != 0) {
      std::fprintf(stderr, "porterd: %s\n", message.c_str());
      return 1;
    }
    return 0;
  }

  // The heartbeat holds the real moment of the pass, also under --now: it
  // tells whether the agent is being run, not what moment it acted for.
  if (Write_Agent_Heartbeat(Clock_Seconds()) != 0)
    std::fputs("porterd: cannot write the heartbeat file\n", stderr);
  PassReport report;
  if (Run_Scheduler_Pass(now, &report) != 0) {
    std::fputs("porterd: cannot take the global lock\n", stderr);
    return 1;
  }
  // Old versions go once the due runs have started (a running task keeps its own).
  Run_Version_Retention_Pass(now, &report.errors);
  for (const std::string& line : report.errors) std::fprintf(stderr, "porterd: %s\n", line.c_str());
  Run_Alert_Pass(now);
  return report.errors.empty() ? 0 : 1;
}
