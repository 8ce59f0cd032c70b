// The router simulator's stations: what one 100 ms step of their value schedules costs, and what
// it costs per page posted, for 10 to 10 000 stations. Station s of N changes one value every
// (N + s) x 100 ms, so a step posts between 0.7 and 1 page whatever the number of stations: the
// cost per page should not grow with them. The same for the replies to the alive check, each
// made when the PC's read of a page frees room for it in the router's ring.
#include <benchmark/benchmark.h>

#include <string>

#include "hex_text.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_set.h"

namespace {

using namespace sim::router291;

std::string Stations(int count) {
  std::string text;
  for (int s = 1; s <= count; ++s) {
    text += "station " + std::to_string(s) + "\ncode 32\nmfa 1 AI 20 spontaneous\nmfa 2 AI 5\n";
    text += "schedule 1 0.5 " + std::to_string((int64_t(count) + s) * 100) + "\n";
  }
  return text;
}

void BM_StationScheduleStep(benchmark::State& state) {
  const int count = int(state.range(0));
  StationSet stations(ParseStationText(Stations(count)).stations, 31745);
  // Up to the first change: from here on every step has its share.
  stations.Advance(int64_t(count) * 100);
  int64_t pages = 0;
  for (auto _ : state) pages += int64_t(stations.Advance(100).size());
  state.counters["pages_per_step"] = double(pages) / double(state.iterations());
  state.counters["us_per_page"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  state.SetLabel("ideal: the same cost per page for every number of stations");
}
BENCHMARK(BM_StationScheduleStep)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The ask-all on command page p, as the PC sends it (PC number 31745).
std::vector<uint8_t> AskAll(uint8_t page) {
  std::vector<uint8_t> bytes = testing_support::Hex(
      "55 55 55 55 F0 00 00 00 01 FF 00 00 00 42 02 04 00 00 00 43 06 00 00 09 00 44 10 00 00 00 "
      "7C 05 00 00 00 02 06 23 3D 00 FD 07 00 80 01 50 88 00 C9");
  bytes[6] = page;
  bytes[47] = uint8_t(page == 63 ? 2 : page + 1);
  return bytes;
}

void BM_AliveReplyPerPageRead(benchmark::State& state) {
  const int count = int(state.range(0));
  StationSet stations(ParseStationText(Stations(count)).stations, 31745);
  Router291Config config;
  config.p1 = 2;
  Router291 router(config);
  router.SetStationHandler(stations.Handler());
  uint8_t command = 2;
  uint16_t page = 64;
  int64_t replies = 0;
  for (auto _ : state) {
    if (page == router.NextPagePtr()) {
      // Every station has replied and its page was read: the next check.
      router.Receive(AskAll(command));
      command = uint8_t(command == 63 ? 2 : command + 1);
    }
    std::vector<uint8_t> read = testing_support::Hex("55 55 55 55 F7 00 00 00 C1");
    read[6] = uint8_t(page);
    read[7] = uint8_t(page >> 8);
    benchmark::DoNotOptimize(router.Receive(read));
    page = page == 2047 ? 64 : uint16_t(page + 1);
    ++replies;
  }
  state.counters["us_per_page"] =
      benchmark::Counter(double(replies), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  state.SetLabel("ideal: the same cost per page for every number of stations");
}
BENCHMARK(BM_AliveReplyPerPageRead)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
