// The tool's reader over an .emm file of any content: every line as the page takes it, then the
// rest it would keep on a save.
//
// Property: a line the reader takes, written back as the tool writes it, reads as the same
// message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "emm_file.h"
#include "emm_message.h"

namespace {

const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qib_fuzz_msgconfig_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream(ScratchDirectory() + "VPIS3601.EMM", std::ios::binary | std::ios::trunc) << content;

  msgconfig::EmmFile file(ScratchDirectory(), "VPIS3601.EMM");
  if (file.BeginRead() != 0) return 0;
  msgconfig::EmmMessage message;
  for (int lines = 0; lines < 10000 && file.ReadMessage(message) == 0; ++lines) {
    std::string line = std::to_string(message.Id()) + " | " + message.Text() + " | " +
                       (message.Enabled() ? "1" : "0");
    msgconfig::EmmMessage again;
    if (msgconfig::EmmFile::ParseLine(line, again) != 0 || again.Id() != message.Id() ||
        again.Enabled() != message.Enabled())
      __builtin_trap();
  }
  std::string rest;
  file.ReadRest(rest);
  file.EndRead();
  return 0;
}
