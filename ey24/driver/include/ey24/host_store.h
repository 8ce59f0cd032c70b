// Storing decoded values into the host's gates of a station point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ey24/driver_instance.h"

namespace ey24 {

// The gate of a station point, letter, address and bit (-1 none); nullopt when the host has none.
std::optional<uint32_t> FindPointGate(DriverInstance& instance, int station, char letter,
                                      int address, int bit);

// The gate's name in messages: "%03u" + letter + "%02u", and the bit digit when there is one.
std::string PointName(int station, char letter, int address, int bit = -1);

// Cooks a 16-bit (wide false) or 32-bit raw value and stores it; a failed cook reports cookMsg,
// a failed store putMsg (both with the gate's name and the status). False on either failure.
bool CookAndStore(DriverInstance& instance, uint32_t gateId, int32_t value, bool wide,
                  const std::string& name, int cookMsg, int putMsg, int msgClass);

// Stores a bit or a value as it is, without conversion.
bool StoreDirect(DriverInstance& instance, uint32_t gateId, double value, const std::string& name,
                 int putMsg, int msgClass);

}  // namespace ey24
