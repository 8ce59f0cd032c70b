// router291_sim: a router 291 on a pseudo-terminal or an RFC 2217 port, for the driver and its
// demo.
//   router291_sim [--link PATH | --rfc2217 PORT] [--baud N] [--pc-number N] [--p1 N]
//                 [--next-page N] [--station-counter N] [--id TEXT] [--routel-id TEXT]
//                 [--power-fail] [--status HEX [--status-release pointer|pc-number]]
//                 [--stations FILE]...
// Prints "PTY <slave path>" or "RFC2217 <url>" once serving and runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/router291/pty_server.h"
#include "sim/router291/rfc2217_router_server.h"
#include "sim/router291/station_runner.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: router291_sim [--link PATH | --rfc2217 PORT] [--baud N] [--pc-number N] [--p1 N]\n"
      "       [--next-page N] [--station-counter N] [--id TEXT] [--routel-id TEXT]\n"
      "       [--power-fail] [--stations FILE]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sim::router291;
  Router291Config config;
  PtyServerOptions options;
  std::string link;
  int rfc2217Port = -1;
  int status = -1;
  StatusRelease release = StatusRelease::kNever;
  std::vector<std::string> stationFiles;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--power-fail") {
      config.powerFailStart = true;
    } else if (!hasValue) {
      return Usage();
    } else if (arg == "--stations") {
      stationFiles.push_back(argv[++i]);
    } else if (arg == "--link") {
      link = argv[++i];
    } else if (arg == "--status") {
      status = int(std::strtoul(argv[++i], nullptr, 16) & 0xFF);
    } else if (arg == "--status-release") {
      const std::string when = argv[++i];
      if (when == "pointer") {
        release = StatusRelease::kOnCommandPagePointer;
      } else if (when == "pc-number") {
        release = StatusRelease::kOnPcNumber;
      } else {
        return Usage();
      }
    } else if (arg == "--rfc2217") {
      rfc2217Port = std::atoi(argv[++i]);
    } else if (arg == "--baud") {
      options.baud = std::atoi(argv[++i]);
    } else if (arg == "--pc-number") {
      config.pcNumber = uint16_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (arg == "--p1") {
      config.p1 = uint8_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (arg == "--next-page") {
      config.nextPagePtr = uint16_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (arg == "--station-counter") {
      config.stationCounter = uint16_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (arg == "--id") {
      config.identification = argv[++i];
    } else if (arg == "--routel-id") {
      config.routelIdentification = argv[++i];
    } else {
      return Usage();
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Router291 router(config);
  if (status >= 0) router.SetSystemStatus(uint8_t(status), release);
  std::unique_ptr<StationRunner> stations;
  if (!stationFiles.empty()) {
    std::vector<std::string> errors;
    stations = StationRunner::FromFiles(router, stationFiles, config.pcNumber, errors);
    for (const auto& e : errors) std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
    if (!stations) return 2;
    stations->ReadCommands(STDIN_FILENO, stdout);
  }
  if (rfc2217Port >= 0) {
    Rfc2217RouterServer server(router, {options.baud, options.interByteTimeoutMs});
    if (!server.Start(uint16_t(rfc2217Port))) {
      std::fprintf(stderr, "router291_sim: cannot listen on port %d\n", rfc2217Port);
      return 1;
    }
    std::printf("RFC2217 %s\n", server.Url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    for (const auto& e : router.ProtocolErrors())
      std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
    return 0;
  }
  PtyServer server(router, options);
  if (!server.Start()) {
    std::fprintf(stderr, "router291_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(server.SlavePath().c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "router291_sim: cannot link %s: %s\n", link.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::printf("PTY %s\n", server.SlavePath().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  if (!link.empty()) ::unlink(link.c_str());
  for (const auto& e : router.ProtocolErrors())
    std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
  return 0;
}
