/*
 * Turns a driver name into a library path, and that path into a callable VpiMain entry.
 * FindLibrary works from a SearchPlaces value instead of reading the environment itself;
 * DefaultSearchPlaces fills one for the running process. The first file found wins, in the order
 * program folders, build tree, LD_LIBRARY_PATH. DriverLibrary then owns the dlopen handle, and the
 * entry pointer is good just as long as that handle stays open.
 */
#include "driver_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace qibhost_program {

namespace fs = std::filesystem;

std::string LibraryFileName(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "lib" + lower + ".so";
}

SearchPlaces DefaultSearchPlaces() {
  SearchPlaces places;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) places.programDir = exe.parent_path().string();
#ifdef QIBCORE_BUILD_TREE
  places.buildTree = QIBCORE_BUILD_TREE;
#endif
  if (const char* env = std::getenv("LD_LIBRARY_PATH")) places.ldLibraryPath = env;
  return places;
}

namespace {

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::string> SearchTree(const fs::path& root, const std::string& file) {
  std::error_code ec;
  if (IsFile(root / "lib" / file)) return (root / "lib" / file).string();
  // the build tree keeps each library in its folder's build directory
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  // Depth is 0 for entries directly in root, so root/a/b/c/file at depth 3 is still found and
  // anything one level deeper is skipped. A failed step sets ec, which ends the search as not
  // found.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > 3 || it->path().filename() == "CMakeFiles") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().filename() == file && IsFile(it->path())) return it->path().string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindLibrary(const std::string& name, const SearchPlaces& places) {
  if (name.find('/') != std::string::npos) {
    if (IsFile(name)) return fs::absolute(name).string();
    return std::nullopt;
  }
  const std::string file = LibraryFileName(name);
  if (!places.programDir.empty()) {
    for (const char* dir : {"lib/qibcore", "lib"}) {
      const fs::path p = fs::path(places.programDir) / ".." / dir / file;
      if (IsFile(p)) return fs::weakly_canonical(p).string();
    }
  }
  // an installed program never looks into the tree it was built in
  const bool inBuildTree =
      !places.buildTree.empty() && places.programDir.rfind(places.buildTree, 0) == 0;
  if (inBuildTree) {
    if (auto found = SearchTree(places.buildTree, file)) return found;
  }
  size_t pos = 0;
  const std::string& list = places.ldLibraryPath;
  // An empty entry is skipped, not taken as the current directory. With "/a::/b" pos goes 0, 3, 4
  // and then 7, which is past the size 6 and ends the loop.
  while (pos <= list.size() && !list.empty()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(pos, end - pos);
    if (!dir.empty() && IsFile(fs::path(dir) / file)) return (fs::path(dir) / file).string();
    pos = end + 1;
  }
  return std::nullopt;
}

DriverLibrary::~DriverLibrary() { Close(); }

bool DriverLibrary::Open(const std::string& path, std::string& error) {
  Close();
  // RTLD_NOW makes a missing function fail here, where it can be reported, and not in the middle
  // of a driver call; RTLD_LOCAL keeps one driver's symbols from being used to resolve another's.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : "dlopen failed";
    return false;
  }
  entry_ = reinterpret_cast<VpiMainFunction>(::dlsym(handle_, "VpiMain"));
  if (entry_ == nullptr) {
    error = path + ": no VpiMain";
    Close();
    return false;
  }
  return true;
}

void DriverLibrary::Close() {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
  entry_ = nullptr;
}

}  // namespace qibhost_program
