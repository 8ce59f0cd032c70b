#include "sim/router291/operator_command.h"

#include "sim/router291/fault_command.h"

namespace sim::router291 {

std::string ExecuteOperatorCommand(Router291& router, StationRunner* stations,
                                   const std::string& line) {
  const std::vector<std::string> words = SplitFaultWords(line);
  if (words.empty()) return "error: empty command";
  if (words[0] == "restart") {
    if (words.size() != 1) return "error: restart takes no more words";
    router.Restart();
    return "ok";
  }
  if (IsFaultCommand(words[0])) return ExecuteFaultCommand(router, words);
  if (stations) return stations->Execute(line);
  return "error: unknown command '" + words[0] + "' (no stations served)";
}

}  // namespace sim::router291
