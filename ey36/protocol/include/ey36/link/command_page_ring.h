// Page pointers of the coupler as the driver keeps them, and the command page ring 2..63.
#pragma once

#include <cstdint>

namespace ey36 {

inline constexpr uint16_t kFirstCommandPage = 2;
inline constexpr uint16_t kLastCommandPage = 63;
inline constexpr uint16_t kFirstResponsePage = 64;
inline constexpr uint16_t kLastResponsePage = 2047;

struct LinkState {
  uint16_t NextPagePtr = 0;      // coupler's response page pointer as last taken over
  uint16_t commandPage = 2;      // page the next command telegram goes to
  uint16_t nextCommandPage = 3;  // its successor in the ring
  uint16_t couplerP1 = 2;        // P1 of the last answer received without error
  uint16_t LastPageFound = 0;
  uint16_t latestNextPagePtr = 0;  // NextPagePtr of the newest answer received without error
};

// Successor in the command page ring: after 63 comes 2.
uint16_t NextCommandPageOf(uint16_t page);

// Start-up takes the coupler's P1 as the current command page.
void TakeOverCommandPagePointer(LinkState& state, uint8_t p1);

// Hands out the current and the next command page and advances; false, with nothing changed,
// when the ring is full or when the current page or the coupler's P1 lies outside 2..63.
bool GetCommandPagePointers(LinkState& state, uint16_t& page, uint16_t& nextPage);

}  // namespace ey36
