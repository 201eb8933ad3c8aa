/* Writes its first argument to standard output and exits: the reference
   for the cost of starting a program that answers the same bytes as a
   request. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  const char* p = argv[1];
  size_t left = strlen(p);
  while (left > 0) {
    ssize_t n = write(STDOUT_FILENO, p, left);
    if (n <= 0) return 1;
    p += n;
    left -= (size_t)n;
  }
  return 0;
}
