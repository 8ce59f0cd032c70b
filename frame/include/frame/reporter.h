// How pure protocol code reports a numbered catalogue message: it names
// the id, the class and the arguments of the id's format text. The driver
// passes a reporter backed by its catalogue; tests pass a recording one.
#pragma once

#include <cstdarg>

namespace frame {

class Reporter {
 public:
  virtual ~Reporter() = default;

  void Report(int id, int msgClass, ...) {
    std::va_list args;
    va_start(args, msgClass);
    VReport(id, msgClass, args);
    va_end(args);
  }

  virtual void VReport(int id, int msgClass, std::va_list args) = 0;
};

// Message classes passed unchanged to the host.
inline constexpr int kClassError = 0;
inline constexpr int kClass8 = 8;
inline constexpr int kClassInfo = 32;
inline constexpr int kClassDebug = 64;

}  // namespace frame
