/*
 * Turns the command line into a SimOptions value and supplies the help text. ParseSimOptions makes
 * one pass over the arguments and stops at the first one it cannot take, returning an error text
 * with no options. Faults, whether given in the general form or as --status, end up in one list in
 * command-line order. The release of --status is settled only after the loop, so the two options
 * may come in either order.
 */
#include "sim/router291/sim_options.h"

#include <cstdlib>

namespace sim::router291 {
namespace {

// Decimal, or hex with 0x, as the numeric options always took.
bool ParseNumber(const std::string& text, long long low, long long high, long long& value) {
  // The first character must be a digit because strtoll would otherwise accept leading blanks and
  // a sign: " 5", "+5" and "-5" are all refused here.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  // The base is given outright, so a leading zero does not mean octal: "010" is 10, while "0x10"
  // is 16. A bare "0x" is read as decimal, stops at the x and is refused below.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const long long v = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
  // Trailing characters fail the whole number, so "12a" is not 12. A number too long for long long
  // comes back from strtoll as its largest value and then fails the range test. The caller's value
  // is left untouched on failure.
  if (*end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace

// Expects the arguments without the program name, since each one is either an option or the value
// of the option before it. Help does not end the parse: a bad argument after --help still gives an
// error.
SimOptionsParse ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions o;
  // A position rather than a pointer, because o.faults may move its elements as it grows. With
  // --status given twice, it holds the later one, and only that one gets the release.
  std::optional<std::size_t> legacyStatus;
  std::optional<StatusRelease> legacyRelease;
  const auto fail = [](const std::string& why) { return SimOptionsParse{std::nullopt, why}; };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      continue;
    }
    if (arg == "--power-fail") {
      o.config.powerFailStart = true;
      continue;
    }
    // Options with a value are checked in two steps: the name first, then whether a value follows.
    // An unknown name in last place is therefore reported as unknown and not as lacking a value.
    if (arg.rfind("--", 0) != 0) return fail("unexpected argument '" + arg + "'");
    const std::string name = arg.substr(2);
    if (IsFaultCommand(name) || name == "status" || name == "status-release" ||
        name == "stations" || name == "link" || name == "rfc2217" || name == "baud" ||
        name == "pc-number" || name == "p1" || name == "next-page" || name == "station-counter" ||
        name == "id" || name == "routel-id") {
      if (i + 1 >= args.size()) return fail(arg + " needs a value");
    } else {
      return fail("unknown option '" + arg + "'");
    }
    // The next argument is taken whatever it looks like, so "--link --help" makes "--help" the
    // path. arg still refers to the option itself, which the messages below rely on.
    const std::string& value = args[++i];
    long long n = 0;
    const auto number = [&](long long low, long long high) {
      return ParseNumber(value, low, high, n);
    };
    const auto range = [&](long long low, long long high) {
      return arg + " takes " + std::to_string(low) + "-" + std::to_string(high) + ", not '" +
             value + "'";
    };
    if (IsFaultCommand(name)) {
      // The option name goes in front of the words of its value, so that ParseFaultCommand gets
      // the command word first, followed by its operands.
      std::vector<std::string> words = SplitFaultWords(value);
      words.insert(words.begin(), name);
      FaultParse parse = ParseFaultCommand(words);
      if (!parse.order) return fail(arg + ": " + parse.error);
      o.faults.push_back(*parse.order);
    } else if (name == "status") {
      uint8_t status = 0;
      if (!ParseHexByte(value, status)) return fail(arg + ": '" + value + "' is not a hex byte");
      FaultOrder order;
      order.kind = FaultOrder::Kind::kStickyStatus;
      order.status = status;
      legacyStatus = o.faults.size();
      o.faults.push_back(order);
    } else if (name == "status-release") {
      if (value == "pointer") {
        legacyRelease = StatusRelease::kOnCommandPagePointer;
      } else if (value == "pc-number") {
        legacyRelease = StatusRelease::kOnPcNumber;
      } else {
        return fail(arg + " takes pointer or pc-number, not '" + value + "'");
      }
    } else if (name == "stations") {
      o.stationFiles.push_back(value);
    } else if (name == "link") {
      o.link = value;
    } else if (name == "id") {
      o.config.identification = value;
    } else if (name == "routel-id") {
      o.config.routelIdentification = value;
    } else if (name == "rfc2217") {
      if (!number(0, 65535)) return fail(range(0, 65535));
      o.rfc2217Port = int(n);
    } else if (name == "baud") {
      if (!number(0, 4000000)) return fail(range(0, 4000000));
      o.server.baud = int(n);
    } else if (name == "pc-number") {
      if (!number(0, 65535)) return fail(range(0, 65535));
      o.config.pcNumber = uint16_t(n);
    } else if (name == "p1") {
      if (!number(0, 255)) return fail(range(0, 255));
      o.config.p1 = uint8_t(n);
    } else if (name == "next-page") {
      if (!number(0, 65535)) return fail(range(0, 65535));
      o.config.nextPagePtr = uint16_t(n);
    } else if (name == "station-counter") {
      if (!number(0, 65535)) return fail(range(0, 65535));
      o.config.stationCounter = uint16_t(n);
    }
  }
  // Runs after the loop so that --status-release may stand before its --status. Without a release
  // option, the order keeps the default release of FaultOrder.
  if (legacyRelease) {
    if (!legacyStatus) return fail("--status-release needs --status");
    o.faults[*legacyStatus].release = *legacyRelease;
  }
  return {std::move(o), {}};
}

// The names and ranges here are written by hand and have to be kept in step with ParseSimOptions.
// --power-fail is listed among the faults, but it is a plain flag there and takes no value.
std::string SimUsage() {
  return "usage: router291_sim [OPTION]...\n"
         "A router 291 on a pseudo-terminal (prints \"PTY <path>\") or an RFC 2217 port (prints\n"
         "\"RFC2217 <url>\"); runs until SIGINT or SIGTERM.\n"
         "  --link PATH               symbolic link to the pseudo-terminal\n"
         "  --rfc2217 PORT            serve on 127.0.0.1:PORT instead (0: a free port)\n"
         "  --baud N                  pace the answers at N baud (0: at once)\n"
         "  --pc-number N  --p1 N  --next-page N  --station-counter N\n"
         "  --id TEXT  --routel-id TEXT\n"
         "  --stations FILE           stations behind the router (repeatable)\n"
         "  --help                    this text\n"
         "Faults (repeatable; answer faults run one after the other, N answers each, 1 if left\n"
         "out; BYTE is hex, 10 or 0x10; values separated by commas):\n"
         "  --power-fail              start after a power failure: P2 reads 0 until the first\n"
         "                            response page is written, at 64\n"
         "  --system-status BYTE[,N|,pointer|,pc-number]\n"
         "                            system status byte: sticky, for the next N answers, or\n"
         "                            until the PC writes P1 or its PC number\n"
         "  --status BYTE [--status-release pointer|pc-number]   the same, sticky\n"
         "  --silence N               no answer to the next N requests\n"
         "  --missing-groups G[,N]    the last G groups left off\n"
         "  --short-group KEEP[,N]    the last group with only KEEP (0-4) of its 5 bytes\n"
         "  --bad-delimiter D,BYTE[,N]   delimiter D (1 = before the status word) is BYTE\n"
         "  --garbled-header FIELD,BYTE[,N]\n"
         "                            FIELD function|dw|page-lo|page-hi of the header copy\n"
         "  --bad-starter BYTE[,N]    the starter byte is BYTE\n"
         "Standard input, one command a line, answered \"ok\" or \"error: ...\" on standard "
         "output:\n"
         "  the faults above without the dashes, words separated by blanks, e.g.\n"
         "  \"bad-delimiter 2 41 3\", \"system-status 10\" (normal again)\n"
         "  restart: power lost and back at once: pages, pointers and PC number gone, status\n"
         "  00 until the PC writes its number\n"
         "  with --stations also: set STATION MFA VALUE | status STATION BYTE | fail STATION |\n"
         "  return STATION | target STATION PC|normal | advance MS\n";
}

}  // namespace sim::router291
