// The instance's init file of any content: every key, range and message path, both passes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ey36/config/init_file.h"
#include "ey36/message_catalogue_data.h"
#include "frame/reporter.h"

namespace {

// Formats every report, so that a message whose arguments do not fit its text shows.
class FormattingReporter : public frame::Reporter {
 public:
  void VReport(int id, int, std::va_list args) override {
    const char* text = ey36::MessageText(id);
    if (text == nullptr) __builtin_trap();
    char buffer[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(buffer, sizeof buffer, text, args);
#pragma GCC diagnostic pop
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  FormattingReporter reporter;
  int islands = 0;
  ey36::InitFileEnv env{reporter, 7, [&](int) { return ++islands % 3 != 0; }};
  ey36::InitConfig config;
  ey36::ApplyInitFileText(text, "vpiS3607.int", env, config);
  return 0;
}
