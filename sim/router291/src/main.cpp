// router291_sim: a router 291 on a pseudo-terminal, for the driver and its demo.
//   router291_sim [--link PATH] [--baud N] [--pc-number N] [--p1 N] [--next-page N]
//                 [--station-counter N] [--id TEXT] [--routel-id TEXT] [--power-fail]
// Prints "PTY <slave path>" once serving and runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/router291/pty_server.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: router291_sim [--link PATH] [--baud N] [--pc-number N] [--p1 N]\n"
               "       [--next-page N] [--station-counter N] [--id TEXT] [--routel-id TEXT]\n"
               "       [--power-fail]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sim::router291;
  Router291Config config;
  PtyServerOptions options;
  std::string link;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--power-fail") {
      config.powerFailStart = true;
    } else if (!hasValue) {
      return Usage();
    } else if (arg == "--link") {
      link = argv[++i];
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
  PtyServer server(router, options);
  if (!server.Start()) {
    std::fprintf(stderr, "router291_sim: no pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(server.SlavePath().c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "router291_sim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::printf("PTY %s\n", server.SlavePath().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  if (!link.empty()) ::unlink(link.c_str());
  for (const auto& e : router.ProtocolErrors()) std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
  return 0;
}
