// Stand-ins for the host utility library the tool relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace msgconfig {

// The host application's name, used in the start-up messages.
void QibGetApplicationName(char* buffer, size_t size);

// Non-zero when a process whose executable is named name runs. A trailing
// ".exe" is ignored, so the host's name may be given either way.
int SearchProcess(const char* name, uint32_t* processId);

// Non-zero when a process named name serves the data directory: it holds
// the lock of "qibcore.pid" there. A host elsewhere on the machine, or a
// stale pid file, does not count.
int HostServesDirectory(const std::string& dataDirectory, const char* name, uint32_t* processId);

// The version of the list control as major * 65536 + minor.
uint32_t GetDllVersion(const char* library);

// Non-zero when the whole text matches pattern: "*" stands for any run of
// characters (also none), "?" for exactly one, everything else for itself.
int match(const char* pattern, const char* text);

}  // namespace msgconfig
