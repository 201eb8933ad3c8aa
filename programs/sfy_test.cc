// sfy-test: carries the whole back end; its entry point prints its banner.
#include <cstdio>

int main() {
  std::puts("skyFerry back-end test program");
  return 0;
}
