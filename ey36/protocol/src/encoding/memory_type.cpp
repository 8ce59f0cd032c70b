/*
 * Translates between plain memory kinds and their polled-only counterparts by searching one table
 * in either direction, so a new pair needs only a row there. An unlisted code gives 0, which
 * callers must not take for a kind.
 */
#include "ey36/memory_type.h"

namespace ey36 {
namespace {

struct KindPair {
  int plain;
  int polledOnly;
};

constexpr KindPair kKindPairs[] = {
    {kMemAi, kMemAiN},   {kMemBi, kMemBiN}, {kMemBn, kMemBnN},   {kMemDo, kMemDoN},
    {kMemCi, kMemCiN},   {kMemHr, kMemHrN}, {kMemTo, kMemToN},   {kMemAo, kMemAoN},
    {kMemCiv, kMemCivN}, {kMemDa, kMemDaN}, {kMemCfb, kMemCfbN}, {kMemNda, kMemNdaN},
};

}  // namespace

int PolledOnlyKindOf(int plainKind) {
  for (const auto& p : kKindPairs)
    if (p.plain == plainKind) return p.polledOnly;
  return 0;
}

int PlainKindOf(int polledOnlyKind) {
  for (const auto& p : kKindPairs)
    if (p.polledOnly == polledOnlyKind) return p.plain;
  return 0;
}

}  // namespace ey36
