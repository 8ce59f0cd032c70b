// numotel_sim: a Numotel 1 with substations on a pseudo-terminal or an RFC 2217 port, for the
// EY2400 driver and its demo, with faults ordered on the command line or on standard input
// (see --help). Prints "PTY <slave path>" or "RFC2217 <url>" once serving and runs until SIGINT
// or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sim/numotel/operator_command.h"
#include "sim/numotel/runner.h"
#include "sim/numotel/server.h"
#include "sim/numotel/sim_options.h"

// Returns 2 for bad options or station files, 1 when the line or its link cannot be set up, and 0
// after the help text or a stop by signal.
int main(int argc, char** argv) {
  using namespace sim::numotel;
  const SimOptionsParse parse = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parse.options) {
    std::fprintf(stderr, "numotel_sim: %s\nTry 'numotel_sim --help'.\n", parse.error.c_str());
    return 2;
  }
  const SimOptions& o = *parse.options;
  if (o.help) {
    std::fputs(SimUsage().c_str(), stdout);
    return 0;
  }
  std::vector<Station> stations;
  bool bad = false;
  for (const auto& path : o.stationFiles) {
    StationFile file = LoadStationFile(path);
    for (const auto& e : file.errors) std::fprintf(stderr, "numotel_sim: %s: %s\n", path.c_str(), e.c_str());
    // Reading goes on after a bad file, so one run shows the errors of every file.
    bad = bad || !file.errors.empty();
    for (auto& s : file.stations) stations.push_back(std::move(s));
  }
  if (bad) return 2;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Threads inherit this mask, so it is set before any starts; otherwise a signal could end the
  // process in one of them, before sigwait sees it and the link is removed.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Numotel1 numotel(std::move(stations), o.config);
  // Queued before the server starts, so the first request already meets them.
  for (const Fault& f : o.faults) numotel.InjectFault(f);
  if (o.trace) {
    // Runs under the simulator's lock, so it only formats and prints and must not call numotel. An
    // answer shows as "TX E53<LF><CR>", the disconnect byte as "<1C>".
    numotel.SetTrace([](const char* direction, const std::string& bytes) {
      std::string shown;
      // Unsigned, since a negative char would be widened and print more than two hexadecimal
      // digits.
      for (unsigned char c : bytes) {
        if (c == '\n') {
          shown += "<LF>";
        } else if (c == '\r') {
          shown += "<CR>";
        } else if (c < 32 || c > 126) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "<%02X>", c);
          shown += hex;
        } else {
          shown += char(c);
        }
      }
      std::fprintf(stderr, "%s %s\n", direction, shown.c_str());
    });
  }

  // Declared before the server, which keeps a reference to it and so must be destroyed first.
  std::unique_ptr<SerialEnd> end;
  std::string banner;
  if (o.rfc2217Port >= 0) {
    auto rfc = std::make_unique<Rfc2217End>(o.line);
    if (!rfc->Open(uint16_t(o.rfc2217Port), !o.ctsLow)) {
      std::fprintf(stderr, "numotel_sim: cannot listen on port %d\n", o.rfc2217Port);
      return 1;
    }
    // The address is taken before the move, which leaves rfc null.
    banner = "RFC2217 " + rfc->Url();
    end = std::move(rfc);
  } else {
    auto pty = std::make_unique<PtyEnd>(o.line);
    if (!pty->Open()) {
      std::fprintf(stderr, "numotel_sim: no pseudo-terminal: %s\n", std::strerror(errno));
      return 1;
    }
    if (o.ctsLow) std::fprintf(stderr, "numotel_sim: a pseudo-terminal has no CTS line\n");
    // symlink fails on an existing name, so a link left there is removed first; finding none is no
    // error.
    if (!o.link.empty()) {
      ::unlink(o.link.c_str());
      if (::symlink(pty->SlavePath().c_str(), o.link.c_str()) != 0) {
        std::fprintf(stderr, "numotel_sim: cannot link %s: %s\n", o.link.c_str(),
                     std::strerror(errno));
        return 1;
      }
    }
    banner = "PTY " + pty->SlavePath();
    end = std::move(pty);
  }
  NumotelServer server(numotel, *end, o.line);
  server.Start();
  ScheduleRunner schedules(numotel);
  std::printf("%s\n", banner.c_str());
  // Into a pipe stdout is buffered in blocks, and a program waiting for this line would not get it
  // without the flush.
  std::fflush(stdout);

  // Replies share stdout with the line above, so reading starts once it is out.
  CommandReader reader;
  reader.Start(STDIN_FILENO, stdout, [&](const std::string& line) {
    return ExecuteOperatorCommand(numotel, end.get(), line);
  });

  int received = 0;
  // Main waits here for a signal; the end of standard input ends only the reader, not the
  // simulator.
  sigwait(&signals, &received);
  // The reader stops first, as its commands act on both the simulator and the line's end.
  reader.Stop();
  schedules.Stop();
  server.Stop();
  if (!o.link.empty() && o.rfc2217Port < 0) ::unlink(o.link.c_str());
  const auto errors = numotel.ProtocolErrors();
  for (const auto& e : errors) std::fprintf(stderr, "numotel_sim: %s\n", e.c_str());
  // The history keeps only the newest entries: with a limit of 1000 and 1200 errors, 1000 are
  // printed and this line gives both numbers.
  if (numotel.ProtocolErrorCount() > errors.size())
    std::fprintf(stderr, "numotel_sim: %zu protocol errors in all, the last %zu shown\n",
                 numotel.ProtocolErrorCount(), errors.size());
  return 0;
}
