#include <cstdio>
#include <memory>
#include <vector>

#include "ey24/driver_library.h"
#include "ey24/numotel.h"
#include "ey24/protocol/init_file.h"
#include "frame/cold_start_support.h"
#include "frame/trace_settings_cache.h"

namespace ey24 {

namespace {

// Keeps the ids a parse reported; the trace keys' messages take the driver number only.
class IdRecorder : public frame::Reporter {
 public:
  void VReport(int id, int, std::va_list) override { ids.push_back(id); }
  std::vector<int> ids;
};

struct TraceKeys {
  frame::TraceSettings settings;
  std::vector<int> failures;
};

}  // namespace

void ReadInitFile(DriverInstance& instance) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  char name[32];
  std::snprintf(name, sizeof name, "vpiS2N%02d.int", nn);
  n.initFileName = name;
  const std::string path = frame::ResolveConfigPath(n.initFileName);
  const std::optional<std::string> content = frame::ReadWholeFile(path);
  if (!content) {
    n.settings = InitSettings{};
    n.initSpRes = false;
    ReportInitFileMissing(Catalogue(), nn);
    frame::TellConfigFile(nn, path);
    return;
  }
  n.settings = ParseInitFile(*content, Catalogue(), nn);
  n.initSpRes = n.settings.initSpRes;
  frame::TellConfigFile(nn, path, n.settings.problemLines);
}

frame::TraceSettingsReader TraceKeysReader(std::string fileName, int driverNumber) {
  auto cache = std::make_shared<frame::TraceSettingsCache<TraceKeys>>(
      fileName, [driverNumber](const std::string& content) {
        IdRecorder recorder;
        TraceKeys keys;
        keys.settings =
            ParseInitFile(content, recorder, driverNumber, InitFileUse::kTraceLine).trace;
        keys.failures = std::move(recorder.ids);
        return keys;
      });
  // Runs before every trace line, under the trace log's semaphore.
  return [cache, driverNumber](frame::TraceSettings& settings, frame::Reporter& reporter) {
    settings = kTraceDefaults;
    const TraceKeys* keys = cache->Get();
    if (keys == nullptr) {
      ReportInitFileMissing(reporter, driverNumber, InitFileUse::kTraceLine);
      return;
    }
    for (int id : keys->failures) reporter.Report(id, frame::kClassInfo, driverNumber);
    settings = keys->settings;
  };
}

}  // namespace ey24
