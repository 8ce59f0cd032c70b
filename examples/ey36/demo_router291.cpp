// ey36_demo_router: the router 291 simulator with the stations of a station file, on a
// pseudo-terminal, whose scheduled values change while it runs.
//   ey36_demo_router STATIONS_FILE LINK_PATH
// Links LINK_PATH to the pseudo-terminal, prints "PTY <slave path>" and runs until SIGINT or
// SIGTERM.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/router291/pty_server.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_config.h"
#include "sim/router291/station_set.h"

namespace {

constexpr int64_t kTickMs = 250;

// True when a stop signal arrived within the tick.
bool WaitTick(const sigset_t& signals) {
  timespec tick{0, kTickMs * 1'000'000};
  return sigtimedwait(&signals, nullptr, &tick) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sim::router291;
  if (argc != 3) {
    std::fprintf(stderr, "usage: ey36_demo_router STATIONS_FILE LINK_PATH\n");
    return 2;
  }
  StationFile file = LoadStationFile(argv[1]);
  for (const std::string& e : file.errors)
    std::fprintf(stderr, "ey36_demo_router: %s\n", e.c_str());
  if (!file.errors.empty()) return 1;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Router291Config config;
  StationSet stations(file.stations, config.pcNumber);
  Router291 router(config);
  router.SetStationHandler(stations.Handler());
  PtyServerOptions options;
  options.baud = 19200;
  PtyServer server(router, options);
  if (!server.Start()) {
    std::fprintf(stderr, "ey36_demo_router: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string link = argv[2];
  ::unlink(link.c_str());
  if (::symlink(server.SlavePath().c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "ey36_demo_router: cannot link %s: %s\n", link.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::printf("PTY %s\n", server.SlavePath().c_str());
  std::fflush(stdout);

  while (!WaitTick(signals))
    for (auto& page : stations.Advance(kTickMs)) router.PostResponsePage(std::move(page));
  server.Stop();
  ::unlink(link.c_str());
  return 0;
}
