/*
 * Runs the two legacy take-over jobs for sfy-admin and turns their outcomes into exit statuses; a
 * run stopped by its marker counts as success.
 */
#include "legacy/legacy_commands.h"

#include <cstdio>

#include "legacy/crontab_transfer.h"
#include "legacy/legacy_import.h"

namespace {

int Fail(const char* message) {
  std::fprintf(stderr, "sfy-admin: %s\n", message);
  return 1;
}

}  // namespace

int Legacy_Import_Command(int argc, char**) {
  if (argc != 0) return Fail("usage: import-legacy");
  if (Run_Legacy_Import() == LegacyImportResult::kUnreadable) {
    return Fail("cannot read the legacy configuration");
  }
  return 0;
}

int Crontab_Transfer_Command(int argc, char**) {
  if (argc != 0) return Fail("usage: transfer-crontab");
  if (Run_Crontab_Transfer() == CrontabTransferResult::kUnreadable) {
    // Pushes out the buffered 5006 answer before the message on unbuffered standard error.
    std::fflush(stdout);
    return Fail("cannot read the legacy configuration");
  }
  return 0;
}
