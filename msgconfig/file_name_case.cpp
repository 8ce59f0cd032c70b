/*
 * Looks up how a file name is really spelled in a directory, falling back to the name as given.
 */
#include "file_name_case.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace msgconfig {

std::string ResolveFileNameCase(const std::string& directory, const std::string& name) {
  const std::string dir = directory.empty() ? std::string("./") : directory;
  struct stat st {};
  // The parts are joined without a separator, so directory has to end in a slash.
  if (stat((dir + name).c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return name;
  std::string found = name;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace msgconfig
