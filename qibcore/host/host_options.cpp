/*
 * Turns the argument list into HostOptions, or into an exit status with the text to print; it
 * neither prints nor exits itself. CLI11 takes the leading options and leaves the rest from the
 * first word it does not know. Those words are checked for a mistyped option, then split into
 * operator commands, whose own wording is not checked here.
 */
#include "host_options.hpp"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cmath>

#include "exit_status.hpp"
#include "log.hpp"
#include "operator_command.hpp"

#ifndef QIBCORE_VERSION
#define QIBCORE_VERSION "0"
#endif

namespace qibhost_program {

namespace {

// The commands and exit statuses are plain text here, apart from kCommandHelp and the constants of
// exit_status.hpp, so a change there has to be repeated here.
constexpr const char* kFooter =
    "\nOperator commands (on a terminal's standard input, with --input from any\n"
    "input, or as arguments after the options, separated by a lone ';'):\n"
    "  write <driver> <address> <value>   write a value to a gate\n"
    "  read [<driver> <address>]          read one gate, or every parsed gate\n"
    "  show                               list gates and clients\n"
    "  help                               list the commands\n"
    "  quit                               end the host\n"
    "\nSignals: SIGTERM and SIGINT end the host, SIGHUP reads the configuration again.\n"
    "Exit status: 0 ended as asked, 64 bad options, 69 a port or library unavailable,\n"
    "70 a driver did not end within 60 s, 78 configuration error (with --strict also\n"
    "a driver that found fault with lines of its own configuration).\n";

}  // namespace

ParsedOptions ParseHostOptions(const std::vector<std::string>& args) {
  ParsedOptions result;
  HostOptions options;
  CLI::App app("qibcore: runs the communication drivers of a data directory", "qibcore");
  app.set_version_flag("--version", std::string("qibcore ") + QIBCORE_VERSION);
  app.footer(kFooter);
  // Parsing stops at the first unknown word, so "write 1 A -5" keeps its -5, and an option after a
  // command becomes a word of that command.
  app.prefix_command();
  app.add_option("-d,--data", options.dataDir,
                 "data directory with qibcore.def, qibcore.gates, ports.map (default: the "
                 "current directory)");
  // The check refuses 0, which leaves 0 in runForSeconds to mean that no limit was given.
  app.add_option("--run-for", options.runForSeconds, "end after this many seconds")
      ->check(CLI::PositiveNumber);
  app.add_flag("-c,--check", options.check,
               "check every configuration file and gate address, start nothing; exit 0 or 78");
  app.add_flag("--strict", options.strict, "end when any driver cannot start or finds fault with its configuration");
  std::string level;
  app.add_option("--log-level", level, "error, warning, notice, info (default) or debug")
      ->check([](const std::string& v) {
        // For CLI11 an empty string accepts the value; other text is the error message.
        return ParseLogLevel(v) ? std::string() : "'" + v + "' is not a log level";
      });
  app.add_flag("-q,--quiet", options.quiet, "leave out the host's progress lines");
  bool inputOn = false, inputOff = false;
  auto* input = app.add_flag("--input", inputOn,
                             "read commands from standard input even when it is not a terminal");
  auto* noInput = app.add_flag("--no-input", inputOff, "never read commands from standard input");
  input->excludes(noInput);

  // CLI11 takes a vector of arguments from its back, so the first argument has to stand last.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // Help and version also arrive as a ParseError, with code 0; every other code becomes
    // kExitUsage.
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    result.out = out.str();
    result.err = err.str();
    result.exitStatus = code == 0 ? kExitOk : kExitUsage;
    return result;
  }
  if (!level.empty()) options.logLevel = ParseLogLevel(level);
  if (inputOn) options.input = InputMode::kOn;
  if (inputOff) options.input = InputMode::kOff;

  auto words = app.remaining();
  // An unknown option ends up here as the first leftover word. A lone "-" or a word such as "-5"
  // is left to the commands.
  if (!words.empty() && words.front().size() > 1 && words.front()[0] == '-' &&
      !std::isdigit(static_cast<unsigned char>(words.front()[1]))) {
    result.err = "error: unknown option '" + words.front() + "'\nRun with --help for more information.\n";
    result.exitStatus = kExitUsage;
    return result;
  }
  std::vector<std::string> current;
  for (auto& a : words) {
    if (a == ";") {
      // Empty groups are dropped: "; show ; ; quit" gives {show} and {quit}.
      if (!current.empty()) options.commands.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(std::move(a));
    }
  }
  // The last command has no ";" after it.
  if (!current.empty()) options.commands.push_back(std::move(current));
  if (options.check && !options.commands.empty()) {
    result.err = "error: --check takes no commands\n";
    result.exitStatus = kExitUsage;
    return result;
  }
  result.options = std::move(options);
  return result;
}

}  // namespace qibhost_program
