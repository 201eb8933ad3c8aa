// sfy-services: prints the tables of the back end that the build and the web
// server's set-up give to others.  "json": the pages' services.json;
// "progress-keys": the pages' progress-keys.json, the progress record's key
// names; "presets": the types served by a preset front end, one a line.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/service_export.h"
#include "store/progress_record.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 2 && std::strcmp(argv[1], "json") == 0) {
    text = Services_Json();
  } else if (argc == 2 && std::strcmp(argv[1], "progress-keys") == 0) {
    text = Progress_Keys_Json();
  } else if (argc == 2 && std::strcmp(argv[1], "presets") == 0) {
    text = Preset_Type_Lines();
  } else {
    std::fputs("usage: sfy-services json|progress-keys|presets\n", stderr);
    return 2;
  }
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
