// Whatever the coupler sends back, through every link operation in turn: each reads its answers
// from the same stream of bytes, and a stream that runs dry reads as a time-out.
//
// Input: byte 0 the page and data word the operations name, byte 1 bit 0 Routel mode, then the
// bytes the coupler sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "ey36/link/telegram_link.h"
#include "ey36/message_catalogue_data.h"
#include "frame/reporter.h"

namespace {

class FormattingReporter : public frame::Reporter {
 public:
  void VReport(int id, int, std::va_list args) override {
    const char* text = ey36::MessageText(id);
    if (text == nullptr) __builtin_trap();
    char line[frame::kReportBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(line, sizeof line, text, args);
#pragma GCC diagnostic pop
  }
};

class ScriptedPort : public ey36::LinkPort {
 public:
  explicit ScriptedPort(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::size_t Write(std::span<const uint8_t> bytes) override { return bytes.size(); }
  std::size_t Read(std::span<uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + std::ptrdiff_t(at_), n, buffer.begin());
    at_ += n;
    return n;
  }
  void DiscardInput() override {}

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t page = uint16_t(data[0] % 64 < 2 ? 64 + data[0] : data[0] % 64);
  const uint8_t dw = uint8_t(data[0] % 32);
  ScriptedPort port(std::span<const uint8_t>(data + 2, size - 2));
  FormattingReporter reporter;
  ey36::TelegramLink link;
  link.port = &port;
  link.reporter = &reporter;
  link.driverNumber = 7;
  link.routelMode = (data[1] & 1) != 0;
  link.trace = [](const char*, std::span<const uint8_t> bytes) { (void)ey36::FormatTraceBytes(bytes); };
  link.pause = [](int) {};

  uint8_t p1 = 0, status = 0;
  uint16_t next = 0, value = 0;
  std::size_t length = 0;
  uint8_t answer[3000];
  ey36::GetPagePointers(link, p1, next, status);
  ey36::ReadPage1DW57(link, value, status);
  ey36::WritePcNumberTo291(link, 31745);
  ey36::SetCommandPagePointer(link, page, status);
  ey36::ReadPage0(link, answer, length, status);
  ey36::ReadPage1(link, answer, length, status);
  ey36::ReadPageByPageNumber(link, page, answer, length, status, p1);
  ey36::WriteDataToDWInPage(link, page, dw, ey36::DataWord{1, 2, 3, 4});
  std::size_t telegram = 0;
  ey36::ReadResponseTelegram(link, answer, telegram);
  return 0;
}
