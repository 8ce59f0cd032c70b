// An .emm file of any content, loaded at start and looked at by the watcher.
//
// Properties: after the load every id of the catalogue has a line that the reader takes, and the
// load never shortens the file or changes a byte it had.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/emm_file.h"
#include "frame/message_catalogue.h"

namespace {

const frame::CatalogueEntry kEntries[] = {
    {"M%02d: zero", true}, {"M%02d: one %s", false}, {"M%02d: two", true},
    {"M%02d: three", true}, {"M%02d: four %d", false}, {"M%02d: five", true},
};

std::string ScratchPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/qib_fuzz_emm_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (dir == nullptr) std::abort();
    return std::string(dir) + "/vpiS3601.emm";
  }();
  return path;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchPath();
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

  frame::MessageCatalogue catalogue{kEntries, nullptr};
  frame::LoadEmmFile(path, catalogue);
  const std::string after = Read(path);
  if (after.compare(0, content.size(), content) != 0) __builtin_trap();

  // Every id is now read from the file: whatever its flag was, the file sets it. Two different
  // starting flags, since the file itself may hold either.
  frame::MessageCatalogue first{kEntries, nullptr}, second{kEntries, nullptr};
  for (int id = 0; id < first.Size(); ++id) first.SetFlag(id, 77), second.SetFlag(id, 78);
  frame::ReReadEmmFile(path, first);
  frame::ReReadEmmFile(path, second);
  for (int id = 0; id < first.Size(); ++id)
    if (first.Flag(id) != second.Flag(id)) __builtin_trap();
  return 0;
}
