// The operator's command lines: write, read, show, help, quit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qibhost_program {

struct OperatorCommand {
  enum class Kind { kNone, kWrite, kRead, kShow, kHelp, kQuit };
  Kind kind = Kind::kNone;    // kNone: blank line
  uint32_t driverNumber = 0;  // read: 0 means every gate
  std::string address;
  std::string value;
};

// nullopt with error set when the line is not a command.
std::optional<OperatorCommand> ParseOperatorCommand(const std::vector<std::string>& words,
                                                    std::string& error);
std::optional<OperatorCommand> ParseOperatorLine(const std::string& line, std::string& error);

inline constexpr const char* kCommandHelp =
    "commands: write <driver> <address> <value> | read [<driver> <address>] | show | help | "
    "quit";

}  // namespace qibhost_program
