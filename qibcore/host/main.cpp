// qibcore: runs the drivers of the data directory's definitions.
#include <string>
#include <vector>

#include "console.hpp"
#include "host_app.hpp"
#include "host_options.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = qibhost_program::ParseHostOptions(args, error);
  if (!options) {
    qibhost_program::Console console(false);
    console.Err("error: " + error);
    console.Err(qibhost_program::kUsage);
    return 2;
  }
  qibhost_program::HostApp app(*options);
  return app.Run();
}
