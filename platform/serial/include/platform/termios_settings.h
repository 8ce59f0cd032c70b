// How line settings become a termios state: raw bytes both ways, the data bits, parity (mark and
// space through CMSPAR), stop bits and speed. Pseudo-terminals keep only part of it: the kernel
// forces 8 data bits and no parity there.
#pragma once

#include <termios.h>

#include "platform/serial_port.h"

namespace platform {

// Fills tio for the settings. The speed is set when it has a termios constant; false means the
// rate needs the kernel's arbitrary-rate call. The settings must be valid.
bool ApplyLineSettings(termios& tio, const LineSettings& settings);

}  // namespace platform
