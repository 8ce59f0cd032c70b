// Exit statuses of the host, after sysexits(3), so that a service manager
// and a script can tell a configuration fault from a missing device.
#pragma once

namespace qibhost_program {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;        // EX_USAGE: bad options
inline constexpr int kExitUnavailable = 69;  // EX_UNAVAILABLE: port, library or driver
inline constexpr int kExitSoftware = 70;     // EX_SOFTWARE: a driver did not end
inline constexpr int kExitConfig = 78;       // EX_CONFIG: configuration error

}  // namespace qibhost_program
