// The metrics page for Prometheus (GET /metrics, text format 0.0.4): made
// from the task records and the run history alone, never from rclone, and
// shown only to a request that carries the metrics token.
#ifndef SFY_HANDLERS_METRICS_PAGE_H_
#define SFY_HANDLERS_METRICS_PAGE_H_

#include <string>
#include <vector>

#include "eventlog/run_history.h"

// What the page says of one task.
struct TaskMetrics {
  std::string task_id;
  std::string task_name;
  std::string cloud_server_type;
  std::string direction;  // "backup" or "restore"
  bool running = false;
  RunSummary history;
};

// The page's text: per task, the last run's start, success, bytes and
// duration (only for a task that has run), the last success's end (0 for
// none), whether it runs, and the runs counted per outcome.  Label values
// are escaped as the format asks.  Pure.
std::string Metrics_Text(const std::vector<TaskMetrics>& tasks);

// A label value with backslash, double quote and line feed escaped.  Pure.
std::string Metrics_Label_Value(const std::string& value);

// Every task's metrics, in the store's order.
std::vector<TaskMetrics> Collect_Task_Metrics();

// Answers one CGI request: 403 for a request that the request-source guard
// refuses (a browser's, Judge_Request_Source), then 401 (with
// "WWW-Authenticate: Bearer") unless
// HTTP_AUTHORIZATION holds the current metrics token, 405 for a method other
// than GET or HEAD, otherwise the page as "text/plain; version=0.0.4".
// Returns 0.
int Serve_Metrics_Request();

#endif  // SFY_HANDLERS_METRICS_PAGE_H_
