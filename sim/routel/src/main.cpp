// routel_sim: a Hayes modem with Routels behind it, served on an RFC 2217 port (a pseudo-
// terminal has no modem lines). Prints "RFC2217 <url>" once serving and runs until SIGINT or
// SIGTERM; operator commands come on standard input, one reply line each.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/router291/command_reader.h"
#include "sim/router291/fault_command.h"
#include "sim/routel/modem_server.h"

namespace {

const char kUsage[] =
    "Usage: routel_sim --config FILE [--port N] [--command LINE]...\n"
    "A Hayes modem on an RFC 2217 port with the Routels of FILE behind it.\n"
    "\n"
    "  --config FILE   modem timing, line settings and Routels (see examples/routel/routel_sim.conf)\n"
    "  --port N        TCP port on 127.0.0.1 (default: a free one, printed at start)\n"
    "  --command LINE  an operator command run before serving, e.g. a fault:\n"
    "                  --command 'modem garbage' or --command 'answer 2 busy'\n"
    "  --help          this text\n"
    "\n"
    "Operator commands on standard input:\n"
    "  call ROUTEL [carrier MS]         the Routel calls the PC; its carrier ends after MS\n"
    "  drop                             the far end hangs up (carrier lost)\n"
    "  answer ROUTEL connect|busy|none  how the Routel takes the PC's calls\n"
    "  modem normal|mute|garbage        the modem answers rightly, not at all, or with garbage\n"
    "  routel ROUTEL COMMAND...         a fault or station command of router291_sim for it\n"
    "  status                           the modem's state\n";

}  // namespace

// Returns 0 after the help text or a normal stop, 1 when the port cannot be opened, and 2 for bad
// arguments, configuration, station files or --command lines. Complaints go to stderr, which keeps
// stdout for the address line and the command replies.
int main(int argc, char** argv) {
  using namespace sim::routel;
  std::string configPath;
  long long port = 0;
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and steps i past it; at the end of the list it fails, and the chain
    // below falls through to the bad-argument message. That message prints arg, so a bad port
    // number is reported as '--port'.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--config" && value(configPath)) {
    } else if (arg == "--port" && value(text) &&
               sim::router291::ParseDecimal(text, 0, 65535, port)) {
    } else if (arg == "--command" && value(text)) {
      commands.push_back(text);
    } else {
      std::fprintf(stderr, "routel_sim: bad argument '%s'\nTry 'routel_sim --help'.\n",
                   arg.c_str());
      return 2;
    }
  }
  if (configPath.empty()) {
    std::fprintf(stderr, "routel_sim: --config FILE is needed\nTry 'routel_sim --help'.\n");
    return 2;
  }
  const RoutelSimConfig config = LoadRoutelSimConfig(configPath);
  // All configuration errors are printed before giving up, so that one run shows everything to
  // correct.
  for (const auto& e : config.errors) std::fprintf(stderr, "routel_sim: %s\n", e.c_str());
  if (!config.errors.empty()) return 2;

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must happen before any thread is started: threads inherit the mask, and a signal that one of
  // them left unblocked would end the process instead of waiting for sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ModemServer server(config);
  std::vector<std::string> errors;
  const bool loaded = server.LoadStations(errors);
  for (const auto& e : errors) std::fprintf(stderr, "routel_sim: %s\n", e.c_str());
  if (!loaded) return 2;
  // Run before the port opens, so a fault given here is in place for the first byte from the PC.
  for (const auto& c : commands) {
    const std::string reply = server.Execute(c);
    if (reply.rfind("ok", 0) != 0) {
      std::fprintf(stderr, "routel_sim: --command '%s': %s\n", c.c_str(), reply.c_str());
      return 2;
    }
  }
  if (!server.Start(uint16_t(port))) {
    std::fprintf(stderr, "routel_sim: cannot listen on port %lld\n", port);
    return 1;
  }
  std::printf("RFC2217 %s\n", server.Url().c_str());
  // Standard output is buffered when it is a pipe; without the flush, a program waiting for the
  // address might not see it.
  std::fflush(stdout);

  sim::router291::CommandReader reader;
  reader.Start(STDIN_FILENO, stdout, [&](const std::string& line) { return server.Execute(line); });
  int received = 0;
  sigwait(&signals, &received);
  // The reader's callback uses server, so the reader is stopped before the server.
  reader.Stop();
  server.Stop();
  return 0;
}
