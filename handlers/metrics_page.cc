#include "handlers/metrics_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/metrics_token.h"
#include "platform/request_source.h"
#include "store/task_states.h"
#include "store/task_store.h"

namespace {

// One metric family: its name, type and help line.
struct Family {
  const char* name;
  const char* type;
  const char* help;
};

constexpr Family kLastStart = {"skyferry_task_last_run_start_timestamp_seconds", "gauge",
                               "Start of the task's last run, in seconds since the epoch."};
constexpr Family kLastSuccess = {"skyferry_task_last_success_timestamp_seconds", "gauge",
                                 "End of the task's last successful run (0: none kept)."};
constexpr Family kLastRunSuccess = {"skyferry_task_last_run_success", "gauge",
                                    "1 when the task's last run succeeded, 0 otherwise."};
constexpr Family kLastBytes = {"skyferry_task_last_run_bytes", "gauge",
                               "Bytes the task's last run transferred."};
constexpr Family kLastDuration = {"skyferry_task_last_run_duration_seconds", "gauge",
                                  "How long the task's last run took."};
constexpr Family kRunning = {"skyferry_task_running", "gauge",
                             "1 while a run of the task is going on."};
constexpr Family kRunsTotal = {"skyferry_task_runs_total", "counter",
                               "Runs of the task that ended, by outcome."};

std::string Labels(const TaskMetrics& task) {
  return "task_id=\"" + Metrics_Label_Value(task.task_id) + "\",task_name=\"" +
         Metrics_Label_Value(task.task_name) + "\",cloud_server_type=\"" +
         Metrics_Label_Value(task.cloud_server_type) + "\",direction=\"" +
         Metrics_Label_Value(task.direction) + "\"";
}

void Add_Heading(std::string* text, const Family& family) {
  *text += std::string("# HELP ") + family.name + " " + family.help + "\n";
  *text += std::string("# TYPE ") + family.name + " " + family.type + "\n";
}

void Add_Sample(std::string* text, const Family& family, const std::string& labels,
                long long value) {
  *text += std::string(family.name) + "{" + labels + "} " + std::to_string(value) + "\n";
}

// The family with one sample per task that `value` gives one for.
template <typename Value>
void Add_Family(std::string* text, const Family& family, const std::vector<TaskMetrics>& tasks,
                Value value) {
  Add_Heading(text, family);
  for (const TaskMetrics& task : tasks) {
    long long sample = 0;
    if (value(task, &sample)) Add_Sample(text, family, Labels(task), sample);
  }
}

const char* Text_Or_Empty(const ConfSection& section, const char* key) {
  const char* value = section.Find(key);
  return value != nullptr ? value : "";
}

}  // namespace

std::string Metrics_Label_Value(const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string Metrics_Text(const std::vector<TaskMetrics>& tasks) {
  std::string text;
  Add_Family(&text, kLastStart, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.history.last.start_time;
    return t.history.has_last;
  });
  Add_Family(&text, kLastSuccess, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.history.last_success_end;
    return true;
  });
  Add_Family(&text, kLastRunSuccess, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.history.last.outcome == kRunOutcomeFinish ? 1 : 0;
    return t.history.has_last;
  });
  Add_Family(&text, kLastBytes, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.history.last.bytes_transferred;
    return t.history.has_last;
  });
  Add_Family(&text, kLastDuration, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.history.last.end_time - t.history.last.start_time;
    return t.history.has_last;
  });
  Add_Family(&text, kRunning, tasks, [](const TaskMetrics& t, long long* v) {
    *v = t.running ? 1 : 0;
    return true;
  });
  Add_Heading(&text, kRunsTotal);
  for (const TaskMetrics& task : tasks) {
    const std::pair<const char*, long long> counts[] = {
        {kRunOutcomeFinish, task.history.finished},
        {kRunOutcomeError, task.history.failed},
        {kRunOutcomeAbort, task.history.aborted},
    };
    for (const auto& [outcome, count] : counts) {
      Add_Sample(&text, kRunsTotal, Labels(task) + ",outcome=\"" + outcome + "\"", count);
    }
  }
  return text;
}

std::vector<TaskMetrics> Collect_Task_Metrics() {
  std::vector<TaskMetrics> tasks;
  std::vector<std::string> ids;
  for (const std::string& id : SFY_Get_All_Task_ID_In_Vector()) {
    ConfSection section;
    if (SFY_Get_Task_Info(id.c_str(), &section) != 0) continue;
    TaskMetrics task;
    task.task_id = id;
    task.task_name = Text_Or_Empty(section, "task_name");
    task.cloud_server_type = Text_Or_Empty(section, "cloud_server_type");
    task.direction = std::strcmp(Text_Or_Empty(section, "backup_mode"), "NAStoCloud") == 0
                         ? "backup"
                         : "restore";
    task.running = std::strcmp(Text_Or_Empty(section, "task_status"), kStatusExecuting) == 0;
    tasks.push_back(task);
    ids.push_back(id);
  }
  std::vector<RunSummary> summaries;
  Read_Run_Summaries(ids, &summaries);
  for (size_t i = 0; i < tasks.size() && i < summaries.size(); ++i) {
    tasks[i].history = summaries[i];
  }
  return tasks;
}

int Serve_Metrics_Request() {
  const char* method = std::getenv("REQUEST_METHOD");
  const bool head = method != nullptr && std::strcmp(method, "HEAD") == 0;
  // The page is for programs (Prometheus sends no browser header); a
  // browser's request, above all one from a page of another origin, gets
  // nothing, as the guard of the other programs decides.
  if (!Judge_Request_Source(Request_Source_From_Environment()).allowed) {
    std::fputs("Status: 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n", stdout);
    if (!head) std::fputs("Requests from a browser page are refused.\n", stdout);
    return 0;
  }
  if (!Metrics_Token_Accepted(Bearer_Token(std::getenv("HTTP_AUTHORIZATION")))) {
    std::fputs(
        "Status: 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\n",
        stdout);
    if (!head) std::fputs("A valid metrics token is needed.\n", stdout);
    return 0;
  }
  if (method != nullptr && !head && std::strcmp(method, "GET") != 0) {
    std::fputs("Status: 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n\r\n", stdout);
    return 0;
  }
  const std::string text = Metrics_Text(Collect_Task_Metrics());
  std::fputs("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n\r\n", stdout);
  if (!head) std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
