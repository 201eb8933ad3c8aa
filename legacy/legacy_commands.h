// The sfy-admin commands of the legacy take-over.  Each receives the
// arguments after its name and returns the exit status: 0 when the work was
// done or had been done before, 1 with one line on standard error otherwise.
#ifndef SFY_LEGACY_LEGACY_COMMANDS_H_
#define SFY_LEGACY_LEGACY_COMMANDS_H_

// import-legacy: the import of the legacy jobs (no arguments).
int Legacy_Import_Command(int argc, char** argv);

// transfer-crontab: the legacy schedule transfer (no arguments).
int Crontab_Transfer_Command(int argc, char** argv);

#endif  // SFY_LEGACY_LEGACY_COMMANDS_H_
