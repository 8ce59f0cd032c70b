// router291_sim: a router 291 on a pseudo-terminal or an RFC 2217 port, for the driver and its
// demo, with faults ordered on the command line or on standard input (see --help).
// Prints "PTY <slave path>" or "RFC2217 <url>" once serving and runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sim/router291/command_reader.h"
#include "sim/router291/operator_command.h"
#include "sim/router291/pty_server.h"
#include "sim/router291/rfc2217_router_server.h"
#include "sim/router291/sim_options.h"
#include "sim/router291/station_runner.h"

namespace {

// The router may keep fewer errors than it has counted; the closing line then gives the full
// number, so that a short list is not taken for the whole.
void PrintProtocolErrors(const sim::router291::Router291& router) {
  for (const auto& e : router.ProtocolErrors())
    std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
  const std::size_t kept = router.ProtocolErrors().size();
  const std::size_t all = router.ProtocolErrorCount();
  if (all > kept)
    std::fprintf(stderr, "router291_sim: %zu protocol errors in all, the last %zu shown\n", all,
                 kept);
}

}  // namespace

// Returns 2 for bad options or station files, 1 when the port, terminal or link cannot be set up,
// and 0 after --help or a stop by signal.
int main(int argc, char** argv) {
  using namespace sim::router291;
  const SimOptionsParse parse = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.options) {
    std::fprintf(stderr, "router291_sim: %s\nTry 'router291_sim --help'.\n", parse.error.c_str());
    return 2;
  }
  const SimOptions& o = *parse.options;
  if (o.help) {
    std::fputs(SimUsage().c_str(), stdout);
    return 0;
  }

  // Blocked before the servers start their threads, because new threads inherit the mask. The
  // signals then stay pending for the sigwait below instead of ending the process from another
  // thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Router291 router(o.config);
  // Applied before serving starts, so the very first request meets these faults.
  for (const FaultOrder& fault : o.faults) ApplyFaultOrder(router, fault);
  std::unique_ptr<StationRunner> stations;
  if (!o.stationFiles.empty()) {
    std::vector<std::string> errors;
    stations = StationRunner::FromFiles(router, o.stationFiles, o.config.pcNumber, errors);
    // Errors are printed whether or not stations were made; only a null result ends the program.
    for (const auto& e : errors) std::fprintf(stderr, "router291_sim: %s\n", e.c_str());
    if (!stations) return 2;
  }

  std::unique_ptr<Rfc2217RouterServer> rfc2217;
  std::unique_ptr<PtyServer> pty;
  // Port 0 is a real order, for a free port, so the test must let it through.
  if (o.rfc2217Port >= 0) {
    rfc2217 = std::make_unique<Rfc2217RouterServer>(
        router, Rfc2217RouterOptions{o.server.baud, o.server.interByteTimeoutMs});
    if (!rfc2217->Start(uint16_t(o.rfc2217Port))) {
      std::fprintf(stderr, "router291_sim: cannot listen on port %d\n", o.rfc2217Port);
      return 1;
    }
  } else {
    pty = std::make_unique<PtyServer>(router, o.server);
    if (!pty->Start()) {
      std::fprintf(stderr, "router291_sim: no pseudo-terminal: %s\n", std::strerror(errno));
      return 1;
    }
    // symlink fails if the name exists, so a link left from an earlier run is removed first; if
    // there is none, the failed unlink does not matter.
    if (!o.link.empty()) {
      ::unlink(o.link.c_str());
      if (::symlink(pty->SlavePath().c_str(), o.link.c_str()) != 0) {
        std::fprintf(stderr, "router291_sim: cannot link %s: %s\n", o.link.c_str(),
                     std::strerror(errno));
        return 1;
      }
    }
  }
  if (rfc2217) {
    std::printf("RFC2217 %s\n", rfc2217->Url().c_str());
  } else {
    std::printf("PTY %s\n", pty->SlavePath().c_str());
  }
  // On a pipe stdout is fully buffered, and a program waiting for this line would not get it
  // without the flush.
  std::fflush(stdout);

  // Replies share stdout with the line above, so reading starts once it is out.
  CommandReader reader;
  // The callback holds references to router and stations, so the reader has to be stopped while
  // both still exist.
  reader.Start(STDIN_FILENO, stdout, [&](const std::string& line) {
    return ExecuteOperatorCommand(router, stations.get(), line);
  });

  int received = 0;
  sigwait(&signals, &received);
  // Commands end first, then the servers join their threads. After that no request can add a
  // protocol error, so the list printed below is final.
  reader.Stop();
  if (rfc2217) rfc2217->Stop();
  if (pty) pty->Stop();
  if (stations) stations->Stop();
  if (!o.link.empty() && pty) ::unlink(o.link.c_str());
  PrintProtocolErrors(router);
  return 0;
}
