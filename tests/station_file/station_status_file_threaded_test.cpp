/*
 * Drives one StationStatusFile from six threads at once, then reads the file back and checks its
 * layout row by row. Each thread has its own block of station numbers and alternates full
 * descriptions with empty ones, so the final rows show whether a name survives updates that carry
 * none.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ey36/driver_profile.h"
#include "ey36/station_lines.h"
#include "frame/station_status_file.h"
#include "recording_reporter.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// Updates from several threads of one instance, as exchanges, polling and response evaluation
// make them: every update lands, the file keeps one well-formed line per station.
TEST(StationStatusFileThreaded, ConcurrentUpdatesKeepOneWholeLinePerStation) {
  ScratchDirectory dir;
  testing_support::RecordingReporter reporter;
  frame::StationStatusFile file(ey36::kDriverProfile.stationFile, 1, dir.Path());
  file.ManagingStationsStatusFile(frame::StationDescription{}, 999, 0, reporter);

  constexpr int kThreads = 6;
  constexpr int kStationsPerThread = 5;
  constexpr int kRounds = 10;
  std::vector<std::thread> updaters;
  for (int t = 0; t < kThreads; ++t)
    updaters.emplace_back([&file, &reporter, t] {
      frame::StationDescription known{"EYL 215", 256, 0x9A, 0x12, true};
      for (int round = 0; round < kRounds; ++round)
        for (int s = 0; s < kStationsPerThread; ++s) {
          // The blocks don't overlap: thread 2 writes stations 10 to 14, and all six cover 0 to
          // 29, clear of 999.
          const int station = t * kStationsPerThread + s;
          if (round % 2 == 0)
            file.ManagingStationsStatusFile(known, station, round % 4, reporter);
          else
            file.ManagingStationsStatusFile(frame::StationDescription{}, station, 1, reporter);
        }
    });
  // The threads hold file and reporter by reference, and destroying a joinable std::thread
  // terminates the program.
  for (std::thread& updater : updaters) updater.join();

  std::istringstream content(dir.Read("vpiS3601.chk"));
  std::string line;
  ASSERT_TRUE(std::getline(content, line));
  EXPECT_EQ(line, std::string(ey36::kStationHeader) + "\r");
  std::set<int> stations;
  while (std::getline(content, line)) {
    // getline drops only the line feed, so the 99 characters include the carriage return checked
    // next. ASSERT stops here before substr meets a short line.
    ASSERT_EQ(line.size(), 99u) << line;
    EXPECT_EQ(line.back(), '\r');
    const int station = std::stoi(line.substr(0, 12));
    EXPECT_TRUE(stations.insert(station).second) << "twice: " << station;
    if (station == 999) continue;
    // The last round leaves every station communicating, known from an earlier round.
    EXPECT_EQ(line.substr(15, 11), "    EYL 215") << line;
    EXPECT_EQ(line.substr(29, 13), "    CONNECTED") << line;
  }
  // 30 updated stations plus 999 make 31, so a lost row shows here.
  EXPECT_EQ(stations.size(), static_cast<std::size_t>(kThreads * kStationsPerThread + 1));
}

}  // namespace
