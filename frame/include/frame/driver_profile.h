// What sets one driver apart for the frame: its texts, file names, message ids and the rules its
// port requests follow. Each driver defines one record, constant for the library's life, and
// hands it to the frame, which never asks which driver it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/message_catalogue.h"
#include "frame/reporter.h"
#include "frame/station_file_lines.h"
#include "frame/trace_format.h"

namespace frame {

// An id no catalogue holds: the step reports nothing.
inline constexpr int kNoMessage = -1;

struct ProfileMessage {
  int id = kNoMessage;
  int msgClass = kClassInfo;
};

// The port requests. Every message takes the driver number first; a close failure also gets
// the port handle, the change messages the port name and the warm start the station, which a
// text without a place for them leaves out.
struct PortProfile {
  std::uint16_t flowFlags = 0;

  ProfileMessage closeFailed;
  ProfileMessage reOpenFailed;
  ProfileMessage reOpened;
  // ReOpenCom turns usePort on.
  bool reOpenUsesPort = false;
  // A port the requests open gets the instance's response time-out.
  bool openedPortGetsTimeout = false;

  ProfileMessage changeEntered;
  ProfileMessage changeClosed;
  ProfileMessage changeCloseFailed;
  ProfileMessage changeOpened;
  ProfileMessage changeOpenFailed;
  ProfileMessage changeDone;
  // A request's time-out other than 0 and -1 replaces the instance's.
  bool changeTakesTimeout = false;
  // The open port is closed whatever the new name; otherwise only when the name changes.
  bool changeAlwaysCloses = false;
  // The request's line settings count only for the null device ("NUL"); otherwise whenever it
  // gives a baud rate.
  bool changeLineOnlyForNullDevice = false;
  // The instance keeps all the request's settings before the port opens; otherwise it keeps only
  // the new name, once the old port is closed or the new one open.
  bool changeKeepsSettings = false;

  // WarmStart reports the station (masked) and flushes the port's input; a flush that fails
  // fails the request, reported, where warmStartFailsOnFlushError.
  ProfileMessage warmStarted;
  std::uint32_t warmStartStationMask = 0xFFFFFFFF;
  bool warmStartFailsOnFlushError = false;
  ProfileMessage warmStartFlushFailed;
};

// The protocol trace: files "<filePrefix>NN_yymmdd_hhmmss.dat".
struct TraceProfile {
  const char* filePrefix = "";
  TraceSettings defaults;
  // A line of the serial library: direction, separator, text, cut at directedMax (0: whole).
  const char* directedSeparator = " ";
  std::size_t directedMax = 0;
  // The messages take the driver number first.
  bool messagesNumbered = false;
  int noLogFiles = kNoMessage;     // class info, like all trace messages
  int cannotCreate = kNoMessage;   // path, error
  int logFileOpened = kNoMessage;  // path
  int formatError = kNoMessage;
  int noSemaphore = kNoMessage;  // error
  int noRecord = kNoMessage;
};

// The station status file "<filePrefix>NN.chk" in the driver's layout. Messages take the
// driver number first.
struct StationFileProfile {
  const char* filePrefix = "";
  StationLineLayout layout;
  int noSystemTime = kNoMessage;
};

struct DriverProfile {
  // "VPIS36": the start of the host's err lines the frame forms itself.
  const char* tag = "";
  // The .emm file, a pattern with the driver number ("vpiS36%02d.emm").
  const char* emmFileName = "";
  // The message texts and load-time flags, indexed by message id.
  std::span<const CatalogueEntry> catalogue;

  PortProfile port;
  TraceProfile trace;
  StationFileProfile stationFile;

  // Reported, without arguments, once GetVpiInfo has answered.
  ProfileMessage infoAnswered;

  // The "$ALARM" gate (gate name after the driver number).
  int alarmTagNotFound = kNoMessage;
  int alarmTagNotUpdated = kNoMessage;

  // The running-thread count's named mutex, a pattern with the driver number; null: none.
  const char* runningThreadsMutex = nullptr;
  int runningThreadsNoMutex = kNoMessage;       // error
  int runningThreadsMutexMissing = kNoMessage;  // a count asked for without the mutex

  // ErrorManagementThread.
  int errorManagementStarted = kNoMessage;
  int errorManagementExiting = kNoMessage;
};

// Reports message unless it is kNoMessage: the driver number, then args.
template <class... Args>
void ReportNumbered(Reporter& reporter, ProfileMessage message, int driverNumber, Args... args) {
  if (message.id != kNoMessage)
    reporter.Report(message.id, message.msgClass, driverNumber, args...);
}

}  // namespace frame
