// Command-line options of the host program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qibhost_program {

enum class InputMode { kAuto, kOn, kOff };  // kAuto: only from a terminal

struct HostOptions {
  std::string dataDir;       // "" keeps the current directory
  double runForSeconds = 0;  // 0: until told to stop
  bool quiet = false;
  InputMode input = InputMode::kAuto;
  bool check = false;   // validate the configuration, start nothing
  bool strict = false;  // any driver that cannot start ends the host
  std::optional<int> logLevel;
  // one-shot commands from the arguments, split at lone ";"
  std::vector<std::vector<std::string>> commands;
};

// The result of reading the arguments: options to run with, or an exit
// status with what to print (help, version or the error).
struct ParsedOptions {
  std::optional<HostOptions> options;
  int exitStatus = 0;
  std::string out;
  std::string err;
};

ParsedOptions ParseHostOptions(const std::vector<std::string>& args);

}  // namespace qibhost_program
