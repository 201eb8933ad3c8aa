// Hand-over of the schedules of the built-in Amazon S3 backup facility: the
// crontab line of every scheduled legacy job moves from the built-in agent
// program to this system's agent.  Runs once per installation.
#ifndef SFY_LEGACY_CRONTAB_TRANSFER_H_
#define SFY_LEGACY_CRONTAB_TRANSFER_H_

// Marker of the transfer: its presence stops every later run.
inline constexpr const char kTransferMarkerPath[] =
    "/usr/local/Modbay/skyFerry/etc/Transfer_BK_AMZ_Crontab_To_SFY";

// What one transfer run did.
enum class CrontabTransferResult {
  kDone,         // every scheduled job was handled
  kAlreadyDone,  // the marker exists: nothing was done
  kUnreadable,   // the legacy configuration could not be read (5006 printed)
};

// The transfer with its outcome.  See
// Transfer_Backup_Restore_Amazon_Crontab_To_Sky_Ferry.
CrontabTransferResult Run_Crontab_Transfer();

// Nothing when the marker exists; otherwise creates it (empty, mode 0600),
// then for every legacy job whose "enable_scheduled" is exactly "enabled" and
// whose "scheduling" is not empty: when this system's agent can take the
// schedule (Cron_Job_Refusal), removes the built-in agent's crontab line and,
// only when a line was removed, adds the same schedule for this system's
// agent; otherwise leaves the line and writes one line on standard error
// saying why.  Prints the
// error answer 5006 "Can't read the configuration" on standard output when
// the legacy configuration cannot be read, and nothing otherwise.
void Transfer_Backup_Restore_Amazon_Crontab_To_Sky_Ferry();

#endif  // SFY_LEGACY_CRONTAB_TRANSFER_H_
