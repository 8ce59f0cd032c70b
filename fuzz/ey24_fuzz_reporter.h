// Formats every report with the driver's own text, so that an argument that does not fit its
// placeholder shows under the sanitizers.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "ey24/message_catalogue_data.h"
#include "frame/reporter.h"

namespace ey24_fuzz {

class FormattingReporter : public frame::Reporter {
 public:
  void VReport(int id, int, std::va_list args) override {
    const char* format = ey24::MessageText(id);
    if (format == nullptr) __builtin_trap();
    char buffer[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(buffer, sizeof buffer, format, args);
#pragma GCC diagnostic pop
  }
};

}  // namespace ey24_fuzz
