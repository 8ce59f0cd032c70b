// The stations behind a simulated router 291: they take the command pages the router passes on
// and answer with response pages, and send spontaneous telegrams when a value or their status
// changes. Writes land in the MFA's data words and read back from there; an MFA reports its
// changes only while its spontaneous target (DW 35 in the router's form, DW 34 in the Routel's)
// names a PC, unless its configuration makes it report from the start. Thread-safe: the router calls Answer under its lock while a test or a schedule
// changes values; no call here calls back into the router.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_pages.h"

namespace sim::router291 {

using ResponsePages = std::vector<std::vector<Word>>;

// Parameter writes reach up to DW 128 + 32.
inline constexpr std::size_t kStationDws = 160;
inline constexpr uint8_t kDwRoutelTarget = 34;  // 0x22: code, 0, 3 + PC slot, 0
inline constexpr uint8_t kDwRouterTarget = 35;  // 0x23: 0, code, PC lo, code
inline constexpr uint8_t kDwBitMask = 22;       // b1: bits of a binary MFA that do not report
inline constexpr std::size_t kHistoryEntriesPerPage = 24;
inline constexpr std::size_t kMaxReadItems = 56;
inline constexpr uint8_t kMfaStatus = 60;
inline constexpr uint8_t kMfaAlive = 61;

class StationSet {
 public:
  // routerPcNumber: the target of spontaneous telegrams of stations without their own.
  StationSet(std::vector<StationConfig> stations, uint16_t routerPcNumber);

  // The pages answering one command page; the router's StationHandler. The alive check's ask-all
  // is answered by every station that works, one page each in station order, produced as the
  // router takes them; the set must outlive the router's use of them.
  StationAnswer Answer(const CommandRecord& command);
  StationHandler Handler();

  // Sets an MFA's value; a page with its spontaneous telegram when the MFA reports changes.
  ResponsePages SetValue(uint16_t station, uint8_t mfa, double value);
  // Sets the new status byte of the status word (the old one is the previous new one) and
  // reports it with an MFA 60 DW 2 telegram.
  ResponsePages ChangeStatus(uint16_t station, uint8_t newStatus);
  // One page with telegrams of one station.
  std::vector<Word> SpontaneousPage(uint16_t station,
                                    const std::vector<SpontaneousTelegram>& telegrams) const;
  // Runs the value schedules on by elapsedMs; the pages of the changes they made. The cost
  // follows the changes due, not the number of stations.
  ResponsePages Advance(int64_t elapsedMs);
  // Milliseconds of schedule time until the next change is due; -1 when nothing is scheduled.
  int64_t NextChangeInMs() const;

  // A failed station answers every command with attention 0x80.
  void SetFailed(uint16_t station, bool failed);
  // Answers of the station go to this PC address instead of the asking one; nullopt: normal.
  void SetAnswerTarget(uint16_t station, std::optional<uint16_t> target);

  std::optional<Word> DataWord(uint16_t station, uint8_t mfa, uint8_t dw) const;
  bool SpontaneousEnabled(uint16_t station, uint8_t mfa) const;
  // The MFAs of a station that report spontaneously, in MFA order.
  std::vector<uint8_t> EnabledMfas(uint16_t station) const;
  // The last date-time the PC broadcast, 0 before any.
  uint32_t PcDateTime() const;

 private:
  struct Mfa {
    MfaConfig config;
    std::array<Word, kStationDws> dws{};
    bool Reports() const;
    std::optional<uint16_t> Target() const;
  };
  // A scheduled change: when it is due on the set's schedule clock, and whose it is.
  struct Due {
    int64_t atMs;
    uint16_t station;
    uint8_t mfa;
    bool operator>(const Due& other) const {
      return std::tie(atMs, station, mfa) > std::tie(other.atMs, other.station, other.mfa);
    }
  };
  struct Station {
    StationConfig config;
    std::map<uint8_t, Mfa> mfas;
    std::optional<uint16_t> answerTarget;
  };

  static void ApplyValue(Mfa& mfa);
  PageHeader HeaderOf(const Station& s, const CommandRecord& command) const;
  std::optional<SpontaneousTelegram> TelegramOf(const Station& s, const Mfa& m) const;
  // The telegram of a change from old to the MFA's current spontaneous DW, if it reports one.
  std::optional<SpontaneousTelegram> ChangeOf(const Station& s, const Mfa& m, const Word& old) const;
  ResponsePages ReadAnswer(Station& s, const CommandRecord& command, uint8_t requestType);
  ResponsePages CollectAnswer(Station& s, const CommandRecord& command);
  ResponsePages HistoryAnswer(Station& s, const CommandRecord& command, uint8_t requestType);
  StationAnswer Enable(const CommandRecord& command);
  // The reply to the ask-all of the next working station from `from` on; its number in `from`.
  std::optional<std::vector<Word>> AliveReply(uint32_t& from, uint16_t target);
  ResponsePages Write(Station& s, const CommandRecord& command);
  Station* Find(uint16_t station);
  const Station* Find(uint16_t station) const;

  mutable std::mutex mutex_;
  std::map<uint16_t, Station> stations_;
  uint16_t routerPcNumber_;
  uint32_t pcDateTime_ = 0;
  // Schedule time run so far and the changes to come, soonest first.
  int64_t scheduleMs_ = 0;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> schedule_;
};

}  // namespace sim::router291
