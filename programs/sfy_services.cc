// sfy-services: prints the service table for the build and the web server's
// set-up.  "json": the browser's services.json; "presets": the types served
// by a preset front end, one a line.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/service_export.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc == 2 && std::strcmp(argv[1], "json") == 0) {
    text = Services_Json();
  } else if (argc == 2 && std::strcmp(argv[1], "presets") == 0) {
    text = Preset_Type_Lines();
  } else {
    std::fputs("usage: sfy-services json|presets\n", stderr);
    return 2;
  }
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}
