/*
 * Looks up the type name for a memory code and the name of its partner, the same kind with or
 * without the :N ending. The first row whose code or history code equals the given one wins, so a
 * history code yields the same strings as its row's main code. Without a match the output is left
 * untouched.
 */
#include "ey36/type_strings.h"

#include "ey36/memory_type.h"

namespace ey36 {
namespace {

struct TypeRow {
  int code;
  int alternative;  // the history code of the same kind; 0 when none
  const char* type;
  const char* partner;
};

constexpr TypeRow kTypeRows[] = {
    {kMemAi, kMemAiHistory, "AI", "AI:N"},
    {kMemAiN, kMemAiHistoryN, "AI:N", "AI"},
    {kMemAo, kMemAoHistory, "AO", "AO:N"},
    {kMemAoN, kMemAoHistoryN, "AO:N", "AO"},
    {kMemBi, kMemBiHistory, "BI", "BI:N"},
    {kMemBiN, kMemBiHistoryN, "BI:N", "BI"},
    {kMemBn, kMemBnHistory, "BN", "BN:N"},
    {kMemBnN, kMemBnHistoryN, "BN:N", "BN"},
    {kMemDo, kMemDoHistory, "DO", "DO:N"},
    {kMemDoN, kMemDoHistoryN, "DO:N", "DO"},
    {kMemCi, kMemCiHistory, "CI", "CI:N"},
    {kMemCiN, kMemCiHistoryN, "CI:N", "CI"},
    {kMemHr, kMemHrHistory, "HR", "HR:N"},
    {kMemHrN, kMemHrHistoryN, "HR:N", "HR"},
    {kMemTo, kMemToHistory, "TO", "TO:N"},
    {kMemToN, kMemToHistoryN, "TO:N", "TO"},
    {kMemCiv, kMemCivHistory, "CIV", "CIV:N"},
    {kMemCivN, kMemCivHistoryN, "CIV:N", "CIV"},
    {kMemDa, 0, "DA", "DA:N"},
    {kMemDaN, 0, "DA:N", "DA"},
    {kMemCfb, 0, "CFB", "CFB:N"},
    {kMemCfbN, 0, "CFB:N", "CFB"},
    {kMemNda, 0, "NDA", "NDA:N"},
    {kMemNdaN, 0, "NDA:N", "NDA"},
};

}  // namespace

bool GetTypeStrings(int code, TypeStrings* out) {
  // Rows with no history code hold 0 in that column, so a code of 0 would match one of them and
  // return its names.
  if (code == 0) return false;
  for (const auto& row : kTypeRows) {
    if (row.code == code || row.alternative == code) {
      *out = {row.type, row.partner};
      return true;
    }
  }
  return false;
}

}  // namespace ey36
