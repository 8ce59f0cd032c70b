/*
 * Turns an operator's line into a command in two steps: split it into fields, then match the first
 * word and the number of words. A failure gives nullopt and a message in error, while an empty
 * word list succeeds as kNone. Addresses and values are passed on as text, without a check of
 * their meaning.
 */
#include "operator_command.hpp"

#include <charconv>

#include "host_config.hpp"

namespace qibhost_program {

namespace {

// The whole word must be digits, so "7x", "+7" and an empty word fail. Refusing 0 matters for
// read, where 0 stands for every gate.
std::optional<uint32_t> DriverNumber(const std::string& word) {
  uint32_t n = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (ec != std::errc() || ptr != word.data() + word.size() || n < 1 || n > 32) return std::nullopt;
  return n;
}

}  // namespace

std::optional<OperatorCommand> ParseOperatorCommand(const std::vector<std::string>& words,
                                                    std::string& error) {
  OperatorCommand cmd;
  if (words.empty()) return cmd;
  const std::string& verb = words[0];
  if (verb == "write") {
    if (words.size() != 4) {
      error = "usage: write <driver> <address> <value>";
      return std::nullopt;
    }
    auto n = DriverNumber(words[1]);
    if (!n) {
      error = "driver number '" + words[1] + "' is not 1 to 32";
      return std::nullopt;
    }
    cmd.kind = OperatorCommand::Kind::kWrite;
    cmd.driverNumber = *n;
    cmd.address = words[2];
    cmd.value = words[3];
    return cmd;
  }
  if (verb == "read") {
    cmd.kind = OperatorCommand::Kind::kRead;
    if (words.size() == 1) return cmd;
    // The count is tested first so that words[2] exists below; "read 5" and "read 40 x" both end
    // in the usage message.
    auto n = words.size() == 3 ? DriverNumber(words[1]) : std::nullopt;
    if (!n) {
      error = "usage: read [<driver> <address>]";
      return std::nullopt;
    }
    cmd.driverNumber = *n;
    cmd.address = words[2];
    return cmd;
  }
  const bool alone = words.size() == 1;
  if (verb == "show" && alone)
    cmd.kind = OperatorCommand::Kind::kShow;
  else if (verb == "help" && alone)
    cmd.kind = OperatorCommand::Kind::kHelp;
  else if (verb == "quit" && alone)
    cmd.kind = OperatorCommand::Kind::kQuit;
  else {
    error = "unknown command '" + verb + "'; " + kCommandHelp;
    return std::nullopt;
  }
  return cmd;
}

std::optional<OperatorCommand> ParseOperatorLine(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  if (!qibcore::SplitFields(line, words, error)) return std::nullopt;
  return ParseOperatorCommand(words, error);
}

}  // namespace qibhost_program
