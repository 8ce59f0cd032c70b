/*
 * Identifies the host process through /proc and file locks, and supplies small helpers for names,
 * versions and wildcards. HostServesDirectory starts from a pid file and asks the kernel who holds
 * its lock, while SearchProcess walks the numeric entries of /proc until one fits. Both compare
 * against the comm file, write processId only on success and accept a null pointer for it.
 */
#include "qib_tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace msgconfig {
namespace {

constexpr char kHostApplicationName[] = "Qibron";

// Reads once, at most 256 bytes. A file that cannot be opened gives the same empty text as an
// empty one, which the callers treat as no match.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[256];
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    text.assign(chunk, n);
    std::fclose(f);
  }
  return text;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void QibGetApplicationName(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::snprintf(buffer, size, "%s", kHostApplicationName);
}

int HostServesDirectory(const std::string& dataDirectory, const char* name, uint32_t* processId) {
  if (name == nullptr || dataDirectory.empty()) return 0;
  std::string path = dataDirectory;
  if (path.back() != '/') path += '/';
  path += "qibcore.pid";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  struct flock probe {};
  // F_GETLK takes no lock; it only reports one that would stand in the way. Asking for a write
  // lock makes shared and exclusive locks both count, and the zero start and length cover the
  // whole file. Without a conflict l_type comes back as F_UNLCK; otherwise l_pid names the holder.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  if (!held) return 0;
  std::string comm = ReadSmallFile("/proc/" + std::to_string(probe.l_pid) + "/comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  // The kernel cuts comm to 15 characters, so name is cut alike. If the holder has exited since
  // the probe, comm is empty and does not match.
  if (comm != std::string(name).substr(0, 15)) return 0;
  if (processId != nullptr) *processId = static_cast<uint32_t>(probe.l_pid);
  return 1;
}

int SearchProcess(const char* name, uint32_t* processId) {
  if (name == nullptr) return 0;
  std::string wanted = name;
  if (wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".exe") == 0) {
    wanted.resize(wanted.size() - 4);
  }
  // The kernel keeps only the first 15 characters as the command name.
  const std::string wantedComm = wanted.substr(0, 15);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  int found = 0;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(e->d_name, &end, 10);
    // Skips entries that are not entirely a number, such as "self" or "..".
    if (end == e->d_name || *end != '\0') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    std::string comm = ReadSmallFile(dir + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    bool same = comm == wantedComm;
    if (same && wanted.size() > 15) {
      // A long name must be confirmed by the executable or argv[0].
      char exe[4096];
      ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
      std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
      // The exe link may be unreadable, for instance for another user's process. The arguments in
      // cmdline are separated by NUL bytes, so going through c_str() keeps just argv[0].
      if (path.empty()) path = ReadSmallFile(dir + "/cmdline").c_str();
      same = BaseName(path) == wanted;
    }
    if (same) {
      if (processId != nullptr) *processId = static_cast<uint32_t>(pid);
      found = 1;
      break;
    }
  }
  closedir(proc);
  return found;
}

uint32_t GetDllVersion(const char* /*library*/) {
  // The list control is Qt's; its version stands for the library's.
  return static_cast<uint32_t>(QT_VERSION_MAJOR) * 65536u + static_cast<uint32_t>(QT_VERSION_MINOR);
}

int match(const char* pattern, const char* text) {
  if (pattern == nullptr || text == nullptr) return 0;
  // Iterative wildcard match with back-tracking to the last "*" only.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // Lets the last star take one more character and retries the rest of the pattern. With "*ab"
      // on "aab", the first try fails at the second "a"; the star then takes the first "a" and
      // "ab" matches.
      pattern = star + 1;
      text = ++resume;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0' ? 1 : 0;
}

}  // namespace msgconfig
