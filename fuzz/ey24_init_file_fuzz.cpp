// Configuration file contents read at start and before a trace line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ey24/protocol/init_file.h"
#include "ey24_fuzz_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The view has no terminating null, so the parser must stay within its size.
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  ey24_fuzz::FormattingReporter reporter;
  const ey24::InitSettings start = ey24::ParseInitFile(content, reporter, 1);
  // Whatever the content, even empty, timeRingOff must end within 1 to 60; the trap makes a breach
  // visible.
  if (start.timeRingOff < 1 || start.timeRingOff > 60) __builtin_trap();
  (void)ey24::ParseInitFile(content, reporter, 1, ey24::InitFileUse::kTraceLine);
  return 0;
}
