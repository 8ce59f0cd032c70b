// The configuration of routel_sim: the modem's timing and stored profile, the line, and the
// Routels its directory reaches. A small text file:
//
//   # comment
//   line 9600 8N1                  line settings until the PC sets its own
//   connect-ms 2000                dial to CONNECT
//   busy-ms 1000                   dial to BUSY
//   no-answer-ms 30000             dial to NO CARRIER when nobody answers
//   ring-period-ms 3000            one ring every period, RI on for ring-on-ms
//   ring-on-ms 1000
//   max-rings 10                   a caller gives up after this many
//   stored-auto-answer 0           S0 that ATZ restores
//   routel 1 phone 5551001 id ROUTEL-NORD pc 32512 [answer connect|busy|none]
//          [counter N] [report BITS] [host-counter N] [next-page P2] [stations FILE,FILE]
//
// A routel line is one line; station files are read relative to the configuration file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/line/line_settings.h"
#include "sim/router291/router291.h"
#include "sim/routel/hayes_modem.h"

namespace sim::routel {

struct RoutelEntry {
  int number = 0;  // 1-255
  std::string phone;
  Answer answer = Answer::kConnect;
  router291::Router291Config memory;  // identification, PC number, counters, report bits
  std::vector<std::string> stationFiles;
};

struct RoutelSimConfig {
  ModemTiming timing;
  int storedAutoAnswer = 0;
  line::LineSettings line{9600};
  std::vector<RoutelEntry> routels;
  std::vector<std::string> errors;  // "line N: why"

  const RoutelEntry* Find(int number) const;
};

// baseDir: where station file names are read from ("" for the current directory).
RoutelSimConfig ParseRoutelSimConfig(std::string_view text, const std::string& baseDir = "");
// errors holds "cannot read PATH" when the file does not open.
RoutelSimConfig LoadRoutelSimConfig(const std::string& path);

}  // namespace sim::routel
