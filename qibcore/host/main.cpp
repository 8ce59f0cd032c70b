// qibcore: runs the drivers of the data directory's definitions.
#include <cstdio>
#include <string>
#include <vector>

#include "host_app.hpp"
#include "host_options.hpp"

// Without options, the parse result supplies both output texts and the exit status, and no HostApp
// is made; otherwise the status comes from its Run.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = qibhost_program::ParseHostOptions(args);
  if (!parsed.options) {
    std::fputs(parsed.out.c_str(), stdout);
    std::fputs(parsed.err.c_str(), stderr);
    return parsed.exitStatus;
  }
  qibhost_program::HostApp app(*parsed.options);
  return app.Run();
}
