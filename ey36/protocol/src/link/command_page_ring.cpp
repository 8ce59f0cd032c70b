#include "ey36/link/command_page_ring.h"

namespace ey36 {
namespace {

bool IsCommandPage(uint16_t page) { return page >= kFirstCommandPage && page <= kLastCommandPage; }

}  // namespace

uint16_t NextCommandPageOf(uint16_t page) {
  return page >= kLastCommandPage ? kFirstCommandPage : uint16_t(page + 1);
}

void TakeOverCommandPagePointer(LinkState& state, uint8_t p1) {
  state.commandPage = p1;
  state.nextCommandPage = NextCommandPageOf(p1);
}

bool GetCommandPagePointers(LinkState& state, uint16_t& page, uint16_t& nextPage) {
  // Pages 0 and 1 are the coupler's system pages and 64 on are responses: a pointer outside the
  // ring would have a command written over them.
  if (!IsCommandPage(state.commandPage) || !IsCommandPage(state.couplerP1)) return false;
  // Writing the page just before the coupler's P1 would overwrite one it has not taken yet.
  if (state.commandPage == state.couplerP1 - 1) return false;
  if (state.commandPage == kLastCommandPage && state.couplerP1 == kFirstCommandPage) return false;
  page = state.commandPage;
  nextPage = state.nextCommandPage;
  if (state.commandPage == kLastCommandPage) {
    state.commandPage = kFirstCommandPage;
    state.nextCommandPage = kFirstCommandPage + 1;
  } else {
    ++state.commandPage;
    ++state.nextCommandPage;
    if (state.nextCommandPage > kLastCommandPage) state.nextCommandPage = kFirstCommandPage;
  }
  return true;
}

}  // namespace ey36
