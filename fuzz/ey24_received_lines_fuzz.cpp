// Bytes from the local Numotel: framed into lines, classified, error lines analysed, and data
// lines decoded as read answers of every letter and as spontaneous reports.
//
// Input: byte 0 selects the letter and block size of the read the answers are decoded for, then
// the received bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ey24/protocol/answer_decoding.h"
#include "ey24/protocol/history.h"
#include "ey24/protocol/numotel_lines.h"
#include "ey24_fuzz_reporter.h"

namespace {

constexpr char kLetters[] = "ABCDEFGHIKLVYZejklmnopqrstuvw";

void Decode(const std::string& line, uint8_t selector, frame::Reporter& reporter) {
  const ey24::CheckedResponse checked = ey24::CheckResponse(line, reporter);
  if (!checked.ok) return;
  if (line[0] == 'E' || line[0] == 'M') {
    const ey24::ErrorLine e = ey24::AnalyseErrorMsg(line, reporter, 1);
    if (e.code >= 0) (void)ey24::GetActionTypeFromErrCode(e.code, reporter);
  }
  if (checked.type == ey24::kTypeSpontaneous) (void)ey24::DecodeSpontaneous(line, reporter, 1);
  if (checked.type != ey24::kTypeData && checked.type != ey24::kTypeSpontaneous) return;
  const int letter = kLetters[selector % (sizeof kLetters - 1)];
  const bool block = (selector & 0x80) != 0;
  ey24::ReadTarget target{checked.station, letter, checked.address, 1, 0};
  if (block) target.count = letter == 'Z' ? 16 : 32;
  if (letter == 'Z' && !block) target.address = 1 + (selector >> 3) % 128;
  if (block) {
    std::vector<int32_t> elements;
    std::size_t stored = 0;
    (void)ey24::DecodeBlock(target, line, "block", reporter, 1, elements, stored);
    target.selector = 1;
    (void)ey24::DecodeBlock(target, line, "block", reporter, 1, elements, stored);
    if (stored > target.count) __builtin_trap();
  } else {
    ey24::SingleValue value;
    (void)ey24::DecodeSingle(target, (selector >> 4) % 9 - 1, line, "gate", reporter, 1, value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ey24_fuzz::FormattingReporter reporter;
  ey24::LineFramer framer;
  // History answers are collected as the history read does and walked for an MFA of each band.
  std::string history;
  for (std::size_t i = 1; i < size; ++i) {
    const ey24::LineFramer::State state = framer.Feed(data[i]);
    if (state == ey24::LineFramer::State::kIncomplete) continue;
    if (state == ey24::LineFramer::State::kLine) {
      Decode(framer.Line(), data[0], reporter);
      if (ey24::IsHistoryAnswer(framer.Line()) && history.size() + framer.Line().size() <= 10000)
        history += framer.Line();
    }
    framer.Reset();
  }
  std::tm now{};
  now.tm_year = 126;
  now.tm_mday = 1;
  now.tm_isdst = -1;
  for (int mfa : {4, 20, 28}) {
    const auto walk = ey24::WalkHistory(history, mfa, now);
    if (walk && walk->samples.size() > 4 * history.size()) __builtin_trap();
  }
  ey24::ParseMfaList(history.substr(0, 100));
  return 0;
}
