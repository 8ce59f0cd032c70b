// The driver around the Numotel protocol: the link, the reads, the spontaneous lines, the polling
// and the station start-ups. Every function takes its instance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ey24/driver_instance.h"
#include "ey24/protocol/numotel_lines.h"
#include "frame/entry_result.h"
#include "vpi.h"

namespace ey24 {

// Who asks for an exchange.
inline constexpr int kKindPoll = 1000;
inline constexpr int kKindTimedData = 1100;
inline constexpr int kKindTimedIdle = 1200;
inline constexpr int kKindStation = 1300;
inline constexpr int kKindRead = 1400;
inline constexpr int kKindReportSetUp = 1500;
inline constexpr int kKindHistory = 1600;

struct NumotelExchange {
  std::string request;
  int kind = kKindRead;
  std::string response;
  int responseType = 0;
  int responseStation = 0;
  int responseAddress = 0;
};

// What an exchange with the Numotel gives, with the numbers that reach messages and the results
// of the reads and writes: the answer came; a line came but is unusable (bad line end, not an
// answer); nothing came, or the request could not be sent; or the error the Numotel reported,
// which refuses further exchanges but polls until a poll clears it.
enum ExchangeResult : int {
  kExchangeOk = 0,
  kExchangeBadAnswer = 1,
  kExchangeNoAnswer = 2,
  kExchangeLinkDown = kActionLinkDown,
  kExchangeStationDown = kActionStation,
  kExchangeIncomingCall = kActionIncomingCall,
};

ExchangeResult DoNumotelReadWrite(DriverInstance& instance, NumotelExchange& exchange);
bool SendRequest(DriverInstance& instance, std::string_view text);
// kExchangeOk with the line (line end included), kExchangeBadAnswer a bad line end,
// kExchangeNoAnswer nothing or a failed read.
ExchangeResult Receive(DriverInstance& instance, std::string& line, int32_t timeoutHundredths);
bool DisconnectNumotel(DriverInstance& instance);
bool Wait_CTS(DriverInstance& instance);

// The station's `online` byte, the station status file and the host's communication mark.
void MarkStationOnline(DriverInstance& instance, int station, std::string_view line);
void MarkStationFailed(DriverInstance& instance, int station);

void ProcessReceivedData(DriverInstance& instance, const std::string& line, int address,
                         int station);

// Counted among the running threads before it starts, so that a shut-down that comes first still
// waits for it; 0 or the start's error.
int StartUnsolThread(DriverInstance& instance);
void UnsolThread(DriverInstance& instance);
void PollingAndCheckingSubSt(DriverInstance& instance);

// One run of the station start-up over a range of stations.
struct StartUpRun {
  int first = 0;
  int last = 0;
  bool readPoints = false;
  bool programReporting = false;
  // A reset ends the run at its next station. The start-up thread's own runs name the resets it
  // handles (the count it saw), and end only on a newer one.
  std::optional<unsigned> resetsHandled;
};
// True when a reset should end the run now.
bool EndedByReset(const DriverInstance& instance, const StartUpRun& run);
void ReadAndInitSeveralStations(DriverInstance& instance, const StartUpRun& run);
// Runs the start-up in a new thread: 0, or the system error.
int StartStationStartUp(DriverInstance& instance, const StartUpRun& run);
int ReadStations(DriverInstance& instance, int station);
bool ReadOneAddressPoint(DriverInstance& instance, int station, int letter, int address,
                         int blockLimit, const std::string& text);
int InitOneSpRes(DriverInstance& instance, int station, int pointClass, int address);

frame::EntryResult SingleAddressParser(VpiRequest* request);
frame::EntryResult BlockAddressParser(VpiRequest* request);
frame::EntryResult SingleRead(VpiRequest* request);
frame::EntryResult SingleWrite(VpiRequest* request);
int DoBlockWrite(DriverInstance& instance, GateIoRecord& record);
void TimerControlledPolling(DriverInstance& instance);
void History(DriverInstance& instance, int station);
int ReadHistoryFromMFA(DriverInstance& instance, int station, int mfa);
frame::EntryResult BlockRead(VpiRequest* request);
int DoBlockRead(DriverInstance& instance, GateIoRecord& record);

// Thread accounting: the running-thread count, and for communication threads the second counter.
void CountIn(DriverInstance& instance, bool communication);
void CountOut(DriverInstance& instance, bool communication);

// Reads the configuration file (messages 484 to 499, 564 to 566).
void ReadInitFile(DriverInstance& instance);
// The trace log's reader of the three trace keys (messages 502 to 506).
frame::TraceSettingsReader TraceKeysReader(std::string fileName, int driverNumber);

}  // namespace ey24
