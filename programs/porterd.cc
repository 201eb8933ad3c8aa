// porterd: the application's agent.  Run every minute from root's crontab it
// starts the tasks whose scheduled minute has come; "porterd JOB_NAME" starts
// the task of that name for crontab lines that name a job.
#include "engine/scheduler_pass.h"

int main(int argc, char** argv) { return Porterd_Main(argc, argv); }
