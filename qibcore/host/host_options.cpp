#include "host_options.hpp"

#include <cmath>
#include <cstdlib>

namespace qibhost_program {

std::optional<HostOptions> ParseHostOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  HostOptions options;
  std::vector<std::string> current;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a.rfind("--", 0) == 0) {
      if (a == "--") {
        optionsDone = true;
      } else if (a == "--quiet") {
        options.quiet = true;
      } else if (a == "--no-input") {
        options.noInput = true;
      } else if (a == "--data" || a == "--run-for") {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return std::nullopt;
        }
        const std::string& v = args[++i];
        if (a == "--data") {
          options.dataDir = v;
        } else {
          char* end = nullptr;
          const double s = std::strtod(v.c_str(), &end);
          if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(s) || s <= 0) {
            error = "--run-for '" + v + "' is not a positive number of seconds";
            return std::nullopt;
          }
          options.runForSeconds = s;
        }
      } else {
        error = "unknown option '" + a + "'";
        return std::nullopt;
      }
      continue;
    }
    optionsDone = true;
    if (a == ";") {
      if (!current.empty()) options.commands.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(a);
    }
  }
  if (!current.empty()) options.commands.push_back(std::move(current));
  return options;
}

}  // namespace qibhost_program
