// Address texts through the grammar, both parsers' rules and the reporting-point table.
//
// Input: byte 0 gate type (low 3 bits) and block length (high 5 bits), then the address text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ey24/protocol/address.h"
#include "ey24/protocol/requests.h"
#include "ey24_fuzz_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Byte 0x2B, for example, gives gate type 3 and block length 5; lengths run from 0 to 31.
  const int gateType = data[0] & 7;
  const uint32_t blockLength = data[0] >> 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ey24_fuzz::FormattingReporter reporter;
  // The table outlives the call, so points registered by earlier inputs are still there and a
  // result can depend on the inputs run before.
  static ey24::ReportPointTable table;

  ey24::AddressWords words;
  if (ey24::Parse(text, gateType, words, reporter, 1) == 0) {
    // The order matters: words holds a parsed address only after Parse returned 0, and a point is
    // registered only once the single gate check has passed as well.
    if (!ey24::IsSpecialMemoryType(words.memoryType) &&
        ey24::CheckSingleGateType(text, gateType, words, reporter, 1) == 0 &&
        ey24::MarksStation(words) && text.size() > 7) {
      ey24::RegisterPoint(table, text, words, 1);
      const int pointClass = ey24::ReportClassOf(words.memoryType);
      if (const ey24::ReportPoint* p = table.Find(words.station, pointClass, words.address))
        (void)ey24::BuildRequestForInitSpRes(*p);
    }
    ey24::ReadTarget target{words.station, words.memoryType, words.address, 1, 0};
    (void)ey24::BuildRequest(target, reporter);
  }
  // A fresh AddressWords keeps the block pass independent of what the single pass left in words.
  ey24::AddressWords block;
  if (ey24::Parse(text, gateType, block, reporter, 1) == 0 &&
      ey24::CheckBlock(text, blockLength, block, reporter, 1) == 0) {
    ey24::ReadTarget target{block.station, block.memoryType, block.address, blockLength, 1};
    (void)ey24::BuildRequest(target, reporter);
  }
  return 0;
}
