// Finding and loading a driver library: a name such as "EY36LINK" maps to
// libey36link.so, looked for next to the program (../lib/qibcore, ../lib),
// in the build tree when the program runs from it, and along
// LD_LIBRARY_PATH; a name with a '/' is a path.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vpi.h"

namespace qibhost_program {

std::string LibraryFileName(const std::string& name);

struct SearchPlaces {
  std::string programDir;  // directory of the running executable
  std::string buildTree;   // "" when not known
  std::string ldLibraryPath;
};

SearchPlaces DefaultSearchPlaces();
std::optional<std::string> FindLibrary(const std::string& name, const SearchPlaces& places);

class DriverLibrary {
 public:
  DriverLibrary() = default;
  ~DriverLibrary();
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  bool Open(const std::string& path, std::string& error);
  void Close();
  VpiMainFunction Entry() const { return entry_; }

 private:
  void* handle_ = nullptr;
  VpiMainFunction entry_ = nullptr;
};

}  // namespace qibhost_program
