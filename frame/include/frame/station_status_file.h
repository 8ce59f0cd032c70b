// The station status file of one driver instance ("<filePrefix>NN.chk" of the driver's
// profile): one line per station touched since the flag was last cleared, rewritten in place or
// appended.
//
// Updates may come from any thread of the instance at the same time: each holds the file open
// denying other writers, and a second update waits for it up to kWriterWaitMs.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/driver_profile.h"
#include "frame/reporter.h"
#include "frame/station_file_lines.h"

namespace frame {

// The local time of an update; nullopt when it cannot be had.
using LocalClock = std::function<std::optional<std::tm>()>;

// Type name and number of MFAs of a station code, as the driver's station code table gives
// them: the MFA count, 0 for a code outside the table (the name is then "Not Defined").
using StationCodeLookup = std::function<int(std::uint8_t code, std::string* typeName)>;

// ey36link: the description from a page answer, EPROM in group 7 b0, station code in b1 and
// index soft in b2 (groups counted from 1, group k at offsets 5k+1..5k+4). An empty span is no
// answer. A code outside the table reports the profile's unknownStationCode and gives an unknown
// description.
StationDescription DescribeStationFromAnswer(std::span<const std::uint8_t> answer,
                                             const StationCodeLookup& lookup,
                                             const StationFileProfile& profile, int driverNumber,
                                             Reporter& reporter);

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

  // ey24link: the type from character 9 of line; connected is the station's `online` byte == 1.
  void ManagingStationsStatusFile(std::string_view line, int station, bool connected,
                                  Reporter& reporter);
  // ey36link: status 0 not communicating, any other value communicating.
  void ManagingStationsStatusFile(const StationDescription& description, int station, int status,
                                  Reporter& reporter);
  // ey36link with the page answer (empty: none), described through the station code table.
  void ManagingStationsStatusFile(std::span<const std::uint8_t> answer,
                                  const StationCodeLookup& lookup, int station, int status,
                                  Reporter& reporter);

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
