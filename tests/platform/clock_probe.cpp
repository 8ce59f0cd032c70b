// Prints the clock's compression factor as this process sees it at start.
#include <cstdio>

#include "platform/clock.h"

int main() {
  std::printf("%g\n", platform::TimeCompression());
  return 0;
}
