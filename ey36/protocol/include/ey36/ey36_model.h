// The EY3600 instance model that gate parsing builds: islands (NOVANET segments), their station
// records with 256 MFA entries each, the station initialisation queue and the TAG_INFO table.
//
// Islands are created by start-up (island 1 for a router), by the init file reader (one per Routel)
// and by the incoming-call handling, never by parsing. Station records are created by parsing and
// live until the model is destroyed. Station and island slots are atomic pointers, so readers on
// the response side may look records up while a parse adds one; the contents of an MFA entry change
// only while ThreadsSwitch is held.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ey36/station_queue.h"
#include "ey36/tag_info_table.h"

namespace ey36 {

inline constexpr int kIslandCount = 256;
inline constexpr int kMaxStationNumber = 32000;
inline constexpr int kStationSlots = kMaxStationNumber + 1;
inline constexpr int kMfaCount = 256;
inline constexpr std::size_t kHistoryTextSize = 80;

// Copies text into a fixed field of the model, cut to the field's size - 1 and terminated.
template <std::size_t N>
void CopyToField(std::array<char, N>& field, std::string_view text) {
  const std::size_t n = text.size() < N ? text.size() : N - 1;
  text.copy(field.data(), n);
  field[n] = '\0';
}

struct MfaEntry {
  uint8_t mfa = 0;
  uint8_t typeA = 0;         // first type slot: AI, AO, CFB, DO, CI, CIV kinds or the binary kind
  uint8_t typeB = 0;         // second type slot: HR, TO, DA, NDA kinds
  uint32_t spontaneous = 0;  // 1: spontaneous responses are to be enabled for this MFA
  uint32_t polledOnly = 0;   // 1: every gate of the MFA is a :N variant
  uint8_t nBitMask = 0;      // bit k-1: bit k of the MFA defined only with ":N"
  uint8_t nBitMaskCopy = 0;  // taken when the mask changes after initialisation
  std::array<char, kHistoryTextSize> lastHistoryDate{};
  std::array<char, kHistoryTextSize> lastHistoryTime{};
};

struct StationRecord {
  uint16_t station = 0;
  std::atomic<uint8_t> stationCode{0};
  std::array<MfaEntry, kMfaCount> mfas{};
  std::atomic<uint32_t> statusWord{0};  // data bytes of the last status-change telegram
  std::atomic<uint32_t> commFailed{0};
  std::atomic<uint32_t> answered{0};
  std::atomic<uint16_t> stationStatus{0};  // 0 not communicating, 1 communicating
};

struct IslandRecord {
  IslandRecord() = default;
  IslandRecord(const IslandRecord&) = delete;
  IslandRecord& operator=(const IslandRecord&) = delete;
  ~IslandRecord();

  // nullptr for a number outside 0..32000 or a station without record.
  StationRecord* Station(int station) const;
  // Creates the station's record (station number set, everything else zero) unless it exists;
  // nullptr for a number outside 0..32000 or when memory runs out.
  StationRecord* CreateStation(int station);
  // Calls f(StationRecord&) for every station with a record, in station order.
  template <typename F>
  void ForEachStation(F&& f) const {
    for (const auto& slot : blocks_) {
      const Block* block = slot.load(std::memory_order_acquire);
      if (!block) continue;
      for (const auto& station : *block)
        if (StationRecord* r = station.load(std::memory_order_acquire)) f(*r);
    }
  }

  std::atomic<uint32_t> hasStations{0};
  std::atomic<uint16_t> hostReadingCounter{0};  // 11 bits, kept by the Routel handling
  // The first page of the Routel's ring the last call did not process; 0 before any call. A call
  // that lost its carrier could not tell the Routel, whose counter then lags behind it. Shared
  // with the copy an incoming-call instance makes: either instance's next call goes on from
  // where the other's ended.
  std::shared_ptr<std::atomic<uint16_t>> firstUnprocessedPage =
      std::make_shared<std::atomic<uint16_t>>(0);

 private:
  // The 32001 station slots, in blocks allocated on first use: most islands hold few stations.
  static constexpr int kBlockSize = 256;
  static constexpr int kBlocks = (kStationSlots + kBlockSize - 1) / kBlockSize;
  using Block = std::array<std::atomic<StationRecord*>, kBlockSize>;
  std::array<std::atomic<Block*>, kBlocks> blocks_{};
};

// The island slots of an instance, indexed by island number.
using ISLANDS = std::array<std::atomic<IslandRecord*>, kIslandCount>;

struct Ey36Model {
  Ey36Model() = default;
  Ey36Model(const Ey36Model&) = delete;
  Ey36Model& operator=(const Ey36Model&) = delete;
  ~Ey36Model();

  // The island record, created when missing; nullptr for a number outside 0..255.
  IslandRecord* CreateIsland(int island);
  IslandRecord* Island(int island) const;
  StationRecord* Station(int island, int station) const;

  // Configuration, set from the init file before gates are parsed.
  bool routelConfiguration = false;
  bool incomingCallsOnly = false;
  std::bitset<kIslandCount> routelDefined;  // Routel numbers with a configuration record

  // Island 1 for a router; the connected Routel's number in Routel configuration.
  std::atomic<int> currentIsland{1};

  ISLANDS islands{};
  StationQueue stationQueue;
  TagInfoTable tagTable;
};

}  // namespace ey36
