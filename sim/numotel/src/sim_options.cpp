/*
 * Turns the simulator's command-line arguments into a SimOptions, or into a text saying why they
 * were refused, and holds the usage text. ParseSimOptions walks the arguments once: flags stand
 * alone, while other options take the next argument as their value. Fault options are rewritten as
 * operator words and handed to ParseFault, so both entrances accept the same faults. The first
 * mistake ends the parse and no partial options are returned.
 */
#include "sim/numotel/sim_options.h"

#include <cstdlib>

#include "sim/numotel/operator_command.h"

namespace sim::numotel {
namespace {

// Stricter than a bare strtoll: the first character must be a digit, so signs and leading blanks
// are refused. Base 10 reads 010 as 10 and stops at the x of 0x10, which is then refused.
bool Number(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace

// Station files and faults add up in the order given; for the other valued options a later one
// replaces an earlier one. Help is just a flag here, so a bad argument after it still makes the
// parse fail.
SimOptionsParse ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions o;
  const auto fail = [](const std::string& why) { return SimOptionsParse{std::nullopt, why}; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    if (arg == "--cts-low") {
      o.ctsLow = true;
      continue;
    }
    if (arg == "--trace") {
      o.trace = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) return fail("unexpected argument '" + arg + "'");
    const std::string name = arg.substr(2);
    // The name is checked before a value is asked for, so a mistyped option at the end is reported
    // as unknown and not as lacking a value. A new valued option belongs both in this list and in
    // the chain below; if it is missing from the chain, its value is swallowed without effect.
    if (!IsFaultName(name) && name != "stations" && name != "link" && name != "rfc2217" &&
        name != "baud" && name != "bits" && name != "hangup-ms" && name != "dial-ms" &&
        name != "turnaround-ms" && name != "error-turnaround-ms" && name != "char-timeout-ms")
      return fail("unknown option '" + arg + "'");
    if (i + 1 >= args.size()) return fail(arg + " needs a value");
    // Stepping i here keeps the loop from reading the value as an option. The value is taken
    // whatever it looks like: "--link --trace" sets the link to "--trace" and leaves tracing off.
    const std::string& value = args[++i];
    long long n = 0;
    // Builds the refusal from the same bounds as the check, for example "--bits takes 7-12, not
    // '13'". Each call must repeat the bounds given to Number.
    const auto range = [&](long long low, long long high) {
      return arg + " takes " + std::to_string(low) + "-" + std::to_string(high) + ", not '" +
             value + "'";
    };
    if (IsFaultName(name)) {
      std::vector<std::string> words = SplitWords(value, ',');
      // ParseFault expects the fault's name as word 0. "--delay 500,3" splits into 500 and 3 and
      // becomes delay, 500, 3, just as the operator would type it. These numbers are read by
      // ParseFault's own rules, so 0x10 is accepted here though the other options refuse it.
      words.insert(words.begin(), name);
      std::string error;
      const auto fault = ParseFault(words, error);
      if (!fault) return fail(arg + ": " + error);
      o.faults.push_back(*fault);
    } else if (name == "stations") {
      o.stationFiles.push_back(value);
    } else if (name == "link") {
      o.link = value;
    } else if (name == "rfc2217") {
      // 0 is a valid value and asks for a free port; 65535 is the highest TCP port.
      if (!Number(value, 0, 65535, n)) return fail(range(0, 65535));
      o.rfc2217Port = int(n);
    } else if (name == "baud") {
      if (!Number(value, 0, 4000000, n)) return fail(range(0, 4000000));
      o.line.baud = int(n);
    } else if (name == "bits") {
      // Counts the whole frame, start and stop bits included: 8N1 is 1 + 8 + 1 = 10, and the
      // parity bit of 8E1 makes it 11.
      if (!Number(value, 7, 12, n)) return fail(range(7, 12));
      o.line.bitsPerCharacter = int(n);
    } else if (name == "hangup-ms") {
      if (!Number(value, 0, 86400000, n)) return fail(range(0, 86400000));
      o.config.hangupMs = n;
    } else if (name == "turnaround-ms") {
      if (!Number(value, 0, 60000, n)) return fail(range(0, 60000));
      o.config.turnaroundMs = n;
    } else if (name == "error-turnaround-ms") {
      if (!Number(value, 0, 60000, n)) return fail(range(0, 60000));
      o.config.errorTurnaroundMs = n;
    } else if (name == "dial-ms") {
      if (!Number(value, 0, 600000, n)) return fail(range(0, 600000));
      o.config.dialMs = n;
    } else if (name == "char-timeout-ms") {
      // The lower bound is 1, so unlike the other times this one cannot be set to 0.
      if (!Number(value, 1, 600000, n)) return fail(range(1, 600000));
      o.line.interCharacterTimeoutMs = int(n);
    }
  }
  // The empty second member means no error. The move is spelled out because o initialises a member
  // of the result and would otherwise be copied, lists included.
  return {std::move(o), {}};
}

// Plain text, tied to nothing by the compiler. A changed default, option, fault or operator
// command has to be carried over by hand, in the second half also for the commands
// ExecuteOperatorCommand takes.
std::string SimUsage() {
  return "usage: numotel_sim [OPTION]...\n"
         "A Numotel 1 with substations behind it, on a pseudo-terminal (prints \"PTY <path>\")\n"
         "or an RFC 2217 port (prints \"RFC2217 <url>\"); runs until SIGINT or SIGTERM.\n"
         "  --stations FILE           substations and their points (repeatable)\n"
         "  --link PATH               symbolic link to the pseudo-terminal\n"
         "  --rfc2217 PORT            serve on 127.0.0.1:PORT instead (0: a free port)\n"
         "  --baud N                  line speed until the PC sets its own (19200): requests\n"
         "                            take effect and answers go out at that rate; 0: at once,\n"
         "                            whatever the PC sets\n"
         "  --bits N                  bits per character until the PC sets its own (10: 8N1,\n"
         "                            11: 8E1)\n"
         "  --char-timeout-ms N       a request that stops this long is dropped (1000)\n"
         "  --hangup-ms N             drop a modem connection unused this long (0: never)\n"
         "  --dial-ms N               a new modem connection's first answer comes N ms late\n"
         "  --turnaround-ms N         after a report that wants no acknowledgement, the rest\n"
         "                            of the answer waits N ms for the PC (200; 0: at once)\n"
         "  --error-turnaround-ms N   after an error line answering a poll, the rest of the\n"
         "                            poll waits N ms for the PC (1500; 0: none follows)\n"
         "  --cts-low                 start with CTS low (RFC 2217 only)\n"
         "  --trace                   every request and line sent on standard error\n"
         "  --help                    this text\n"
         "Faults (repeatable, run one after the other, N requests each, 1 if left out;\n"
         "values separated by commas):\n"
         "  --silence N               no answer, the request lost\n"
         "  --bad-end N               N lines end LF LF instead of LF CR\n"
         "  --short N                 N lines one character short\n"
         "  --in-place N              a queued report in place of the answer\n"
         "  --delay MS[,N]            answers MS milliseconds late\n"
         "  --eline CODE[,STATION[,N]]   \"E\" CODE STATION instead of the answer\n"
         "  --mline STATION,CHAR[,N]  \"M\" STATION CHAR instead (CHAR _ for a blank)\n"
         "Standard input, one command a line, answered \"ok\", a value or \"error: ...\":\n"
         "  the faults above without the dashes, words separated by blanks;\n"
         "  answer TEXT | clear-faults | hold-polls LINE (every poll answered LINE) | hold-polls off\n"
         "  queue-eline CODE [STATION] | queue-mline STATION CHAR | call STATION\n"
         "  set STATION ADDRESS LETTER VALUE | get STATION ADDRESS LETTER\n"
         "  report STATION ADDRESS | fail STATION | unreachable STATION CODE | return STATION\n"
         "  advance MS | cts low|high | state | connection\n";
}

}  // namespace sim::numotel
