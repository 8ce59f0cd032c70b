// Cost of one trace line, with the configuration file consulted before every line as the drivers
// do: through the cache, and read and scanned afresh for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "ey24/driver_profile.h"
#include "frame/trace_log.h"
#include "frame/trace_settings_cache.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// "= Y>" occurs once in this text, in LOG_ENABLED. SetUpConfig finds the setting by that ending,
// so a second setting at Y placed before it would be switched instead.
const std::string kConfig =
    "<TIMERINGOFF = 10>\r\n<INITSPRES = N>\r\n<REFRESH = N>\r\n<NB_LOG_FILES = 7>\r\n"
    "<LOG_PERIOD = 1440>\r\n<LOG_ENABLED = Y>\r\n";

// Matches the exact spelling, spaces and capitals included; a missing key or another form counts
// as disabled.
bool Enabled(const std::string& content) {
  return content.find("<LOG_ENABLED = Y>") != content.npos;
}

// The data directory callback keeps a reference to dir, so dir must outlive the log. Both
// benchmarks declare dir first and therefore destroy it last.
std::unique_ptr<frame::TraceLog> MakeLog(const ScratchDirectory& dir,
                                         frame::TraceSettingsReader reader) {
  frame::TraceLogOptions options;
  options.profile = ey24::kDriverProfile.trace;
  options.driverNumber = 1;
  options.readSettings = std::move(reader);
  options.dataDirectory = [&dir] { return dir.Path(); };
  return frame::CreateTraceLog(std::move(options));
}

void SetUpConfig(const ScratchDirectory& dir, bool enabled) {
  std::string config = kConfig;
  // Four characters replace four, so the file has the same length in both variants.
  if (!enabled) config.replace(config.find("= Y>"), 4, "= N>");
  dir.Write("vpiS2N01.int", config);
  // Measure the steady state: a file edited within the last moments is compared on every read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (frame::IsRecentlyChanged(frame::ReadFileSignature(dir.File("vpiS2N01.int"))) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void BM_LineWithCachedSettings(benchmark::State& state) {
  ScratchDirectory dir;
  SetUpConfig(dir, state.range(0) != 0);
  frame::TraceSettingsCache<bool> cache(dir.File("vpiS2N01.int"), Enabled);
  // The cache is captured by reference and must be declared before the log. A null result from Get
  // turns the trace off for that line.
  auto log = MakeLog(dir, [&cache](frame::TraceSettings& settings, frame::Reporter&) {
    const bool* enabled = cache.Get();
    settings.enabled = enabled != nullptr && *enabled;
  });
  for (auto _ : state) log->WriteFormatted("TX %s%s", "P01240H/", "");
}
BENCHMARK(BM_LineWithCachedSettings)->Arg(1)->Arg(0)->ArgName("enabled");

void BM_LineReadingSettingsAfresh(benchmark::State& state) {
  ScratchDirectory dir;
  SetUpConfig(dir, state.range(0) != 0);
  const std::string path = dir.File("vpiS2N01.int");
  auto log = MakeLog(dir, [&path](frame::TraceSettings& settings, frame::Reporter&) {
    // An unreadable file gives an empty optional, which also leaves the trace off.
    const std::optional<std::string> content = frame::ReadWholeFile(frame::ResolveConfigPath(path));
    settings.enabled = content && Enabled(*content);
  });
  for (auto _ : state) log->WriteFormatted("TX %s%s", "P01240H/", "");
}
BENCHMARK(BM_LineReadingSettingsAfresh)->Arg(1)->Arg(0)->ArgName("enabled");

}  // namespace
