// The station status file of one driver instance ("<filePrefix>NN.chk" of the driver's
// profile, in its layout): one line per station touched since the flag was last cleared,
// rewritten in place or appended.
//
// Updates may come from any thread of the instance at the same time: each holds the file open
// denying other writers, and a second update waits for it up to kWriterWaitMs.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame/driver_profile.h"
#include "frame/reporter.h"
#include "frame/station_file_lines.h"

namespace frame {

// The local time of an update; nullopt when it cannot be had.
using LocalClock = std::function<std::optional<std::tm>()>;

class StationStatusFile {
 public:
  static constexpr std::int64_t kWriterWaitMs = 2000;

  // directory empty: the current directory. clock null: local time of the platform clock.
  StationStatusFile(const StationFileProfile& profile, int driverNumber, std::string directory = {},
                    LocalClock clock = {});

  // The next update makes the file anew (the flag 0).
  void ClearFlag() { flag_.store(0); }
  std::int32_t Flag() const { return flag_.load(); }
  // The file's path ("<filePrefix>NN.chk" in the directory).
  const std::string& Path() const { return path_; }
  int DriverNumber() const { return driverNumber_; }

  // The station's line, in the profile's layout: status 0 not communicating, any other value
  // communicating.
  void ManagingStationsStatusFile(const StationDescription& description, int station, int status,
                                  Reporter& reporter);
  // The same with the description describe gives, called only once the local time is known, so
  // that an update without a time reports nothing else.
  void ManagingStationsStatusFile(const std::function<StationDescription()>& describe, int station,
                                  int status, Reporter& reporter);

 private:
  std::optional<std::tm> Now() const;
  // Writes edit into the existing file, or makes the file anew with fresh when the flag is 0
  // or the file is missing.
  void Update(const std::function<StationFileEdit(std::string_view content)>& plan,
              const std::string& fresh);

  StationFileProfile profile_;
  int driverNumber_;
  std::string path_;
  LocalClock clock_;
  std::atomic<std::int32_t> flag_{0};
};

}  // namespace frame
