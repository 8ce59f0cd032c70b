// The router simulator's stations: what one 100 ms step of their value schedules costs, and what
// it costs per page posted, for 10 to 10 000 stations. Station s of N changes one value every
// (N + s) x 100 ms, so a step posts between 0.7 and 1 page whatever the number of stations: the
// cost per page should not grow with them.
#include <benchmark/benchmark.h>

#include <string>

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

}  // namespace
