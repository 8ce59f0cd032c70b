/*
 * Six threads write through one shared log, then the main thread reads the file back and checks
 * that lines are whole and ordered per thread. Reading starts only after the writers are joined
 * and the log is destroyed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ey24/driver_profile.h"
#include "frame/trace_log.h"
#include "platform/files.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

TEST(TraceLogThreaded, WritersOfManyThreadsNeverInterleaveLines) {
  ScratchDirectory dir;
  frame::TraceLogOptions options;
  options.profile = ey24::kDriverProfile.trace;
  options.driverNumber = 5;
  options.readSettings = [](frame::TraceSettings& settings, frame::Reporter&) {
    settings = {true, 1440, 7};
  };
  options.dataDirectory = [&dir] { return dir.Path(); };
  auto log = frame::CreateTraceLog(std::move(options));
  ASSERT_NE(log, nullptr);

  constexpr int kThreads = 6;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log->WriteFormatted("TX thread %d line %d", t, i);
    });
  for (std::thread& writer : writers) writer.join();
  // The path is fetched first because the log can't be used once it is destroyed.
  const std::string path = log->CurrentFilePath();
  frame::DestroyTraceLog(log);

  const std::vector<std::string> files = platform::ListFiles(dir.Path(), "S2N05*.dat");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(dir.File(files[0]), path);
  // getline removes only the \n, so the pattern must match the \r left at the end of each line.
  const std::regex shape(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d TX thread (\d) line (\d+)\r)");
  std::istringstream content(dir.Read(files[0]));
  std::vector<int> nextLine(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(content, line)) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const int thread = std::stoi(match[1]);
    // Each thread's lines arrive in its own order.
    EXPECT_EQ(std::stoi(match[2]), nextLine[thread]++);
    ++count;
  }
  // 6 * 200 = 1200 lines. The order check alone would miss lines lost from the end of a thread's
  // run.
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
