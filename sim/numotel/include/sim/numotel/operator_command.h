// What an operator orders by name, on standard input (one command a line) or, for the faults, on
// the command line ("--silence 2", "--eline 10,123"):
//   faults, run one after the other, N requests each (1 when left out):
//     silence [N]                the request is lost: no answer, no effect
//     bad-end [N]                the next N lines end LF LF instead of LF CR
//     short [N]                  the next N lines lack their last character
//     in-place [N]               a queued report goes first, in place of the answer
//     delay MS [N]               the answer comes MS milliseconds late
//     eline CODE [STATION] [N]   the answer is "E" CODE STATION instead
//     mline STATION CHAR [N]     the answer is "M" STATION CHAR instead (CHAR blank or _ for " ")
//     answer TEXT                the next answer is TEXT and LF CR
//     clear-faults
//     hold-polls LINE | hold-polls off   while held, every poll is answered LINE and LF CR, ahead
//                                        of the faults; queued reports wait
//   events for the next poll:
//     queue-eline CODE [STATION] | queue-mline STATION CHAR | call STATION (a call that left no
//     characters: "E53", then "P???40H/" names STATION)
//   stations:
//     set STATION ADDRESS LETTER VALUE | get STATION ADDRESS LETTER | report STATION ADDRESS
//     fail STATION | unreachable STATION CODE | return STATION | advance MS
//   the line: cts low|high (RFC 2217 only) | state (connection, queue, counts, disconnects) |
//     connection (the last modem connection: its station, how long it lasted and why it ended)
// Replies are one line: "ok ...", a value, or "error: ...".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/numotel/numotel1.h"
#include "sim/numotel/server.h"

namespace sim::numotel {

bool IsFaultName(const std::string& name);
// words[0] is the fault's name.
std::optional<Fault> ParseFault(const std::vector<std::string>& words, std::string& error);
// Splits a command line value at commas, an operator line at blanks.
std::vector<std::string> SplitWords(const std::string& text, char separator);

// end may be null (no line to act on).
std::string ExecuteOperatorCommand(Numotel1& numotel, SerialEnd* end, const std::string& line);

}  // namespace sim::numotel
