// What every driver instance holds, whichever driver it belongs to: its number and profile, the
// host client, the port, the trace, the alarm word, the stop flag, the running-thread count and
// the two threads every driver starts. A driver's DriverInstance derives from it and adds its own
// fields and threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame/alarm_word.h"
#include "frame/driver_profile.h"
#include "frame/message_catalogue.h"
#include "frame/running_threads.h"
#include "frame/serial_com_state.h"
#include "frame/trace_log.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace frame {

class InstanceCore {
 public:
  InstanceCore(const DriverProfile& profile, int driverNumber, Reporter* reporter)
      : profile(profile), driverNumber(driverNumber), com(profile, driverNumber, reporter) {}
  // Joins what JoinThreads has not: the threads end before the fields they use.
  ~InstanceCore() { JoinThreads(); }
  InstanceCore(const InstanceCore&) = delete;
  InstanceCore& operator=(const InstanceCore&) = delete;

  // Creates the running-thread count, then loads the .emm file (LoadEmmFile).
  void OpenCore(MessageCatalogue& catalogue);
  // Names the .emm file after the profile's pattern and takes its flags into the catalogue.
  void LoadEmmFile(MessageCatalogue& catalogue);
  // Binds the alarm word to the "$ALARM" gate, published under the driver number publishedAs
  // gives at each write (the instance's own where not given).
  void BindAlarmGate(Reporter& reporter, std::function<uint32_t()> publishedAs = {});
  // Starts the protocol trace with the profile's defaults; readSettings, where given, reads them
  // again before every line.
  void StartTrace(Reporter& reporter, TraceSettingsReader readSettings);
  // Starts ErrorManagementThread. A thread that will not start is reported on the host's err;
  // false then.
  bool StartErrorManagementThread(MessageCatalogue& catalogue, std::size_t stackBytes,
                                  std::function<bool()> endOrdered = {});
  // Joins the two threads of the core. A DriverInstance calls it first in its destructor, so
  // that no thread outlives the fields the instance adds.
  void JoinThreads();
  // Sets the stop flag and ends every pause of the instance's threads.
  void RequestStop() { stop.Set(); }

  const DriverProfile& profile;
  const int driverNumber;
  std::uint8_t clientId = 0;
  std::atomic<bool> clientMade{false};
  // Port, line settings, response time-out and the usePort flag.
  ComState com;
  std::string emmFileName;
  std::unique_ptr<TraceLog> traceLog;
  AlarmWord alarmWord;

  // Every loop ends at its next look and every pause at once; set through RequestStop by the
  // shut-down thread and by EndVpi.
  platform::StopSignal stop;
  RunningThreads running;

  platform::Thread errorManagementThread;
  platform::Thread shutDownThread;
};

// Pauses ms on the driver clock: true when the whole pause went by, false as soon as the instance
// is told to stop (at once when it already is).
inline bool PauseUnlessStopping(InstanceCore& instance, int64_t ms) {
  return instance.stop.Pause(ms);
}

// The thread that watches the .emm file until the instance stops (or endOrdered, where given,
// says the host ordered the end). Its starter counts it among the running threads; it leaves the
// count at its end.
void ErrorManagementThread(InstanceCore& instance, MessageCatalogue& catalogue,
                           const std::function<bool()>& endOrdered);

}  // namespace frame
