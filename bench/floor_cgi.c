/* The floor of a request through the web server: a statically linked CGI
   program that answers a fixed JSON text at once. */
#include <string.h>
#include <unistd.h>

int main(void) {
  static const char kAnswer[] = "Content-Type: application/json\r\n\r\n{ \"success\": true }\n";
  const char* p = kAnswer;
  size_t left = strlen(p);
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n <= 0) return 1;
    p += n;
    left -= (size_t)n;
  }
  return 0;
}
