// Command-line options of the host program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qibhost_program {

struct HostOptions {
  std::string dataDir;       // "" keeps the current directory
  double runForSeconds = 0;  // 0: until told to stop
  bool quiet = false;
  bool noInput = false;  // do not read commands from stdin
  // one-shot commands from the arguments, split at lone ";"
  std::vector<std::vector<std::string>> commands;
};

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string& error);

inline constexpr const char* kUsage =
    "usage: qibcore [--data DIR] [--run-for SECONDS] [--quiet] [--no-input] [COMMAND ...]\n"
    "  COMMAND: write <driver> <address> <value> | read [<driver> <address>] | show | quit;\n"
    "  several commands are separated by a lone ';'";

}  // namespace qibhost_program
