// sfy-cgi: the CGI front end bound to the service handler set.  Its preset
// cloud server type comes from SFY_PRESET_CLOUD_TYPE (unset or empty: none).
#include <cstdlib>

#include "frontend/dispatcher.h"
#include "frontend/service_actions.h"

int main() {
  const char* preset = std::getenv("SFY_PRESET_CLOUD_TYPE");
  if (preset != nullptr && *preset == '\0') preset = nullptr;
  return Run_Front_End(kServiceActions, kServiceActionCount, preset);
}
