/*
 * Runs the parts of a driver instance that do not depend on its protocol: the .emm flags, the
 * alarm gate, the trace and the error management thread. OpenCore comes first, since it creates
 * the running-thread count and sets the file name that the thread later uses. The catalogue and
 * reporter are held by reference in callbacks and the thread, so they must outlive both.
 */
#include "frame/instance_core.h"

#include "frame/cold_start_support.h"
#include "frame/emm_file.h"
#include "frame/emm_watch.h"

namespace frame {

void InstanceCore::OpenCore(MessageCatalogue& catalogue) {
  running.Create(profile, driverNumber, catalogue);
  LoadEmmFile(catalogue);
}

void InstanceCore::LoadEmmFile(MessageCatalogue& catalogue) {
  emmFileName = EmmFileName(profile.emmFileName, driverNumber);
  frame::LoadEmmFile(emmFileName, catalogue);
}

void InstanceCore::BindAlarmGate(Reporter& reporter, std::function<uint32_t()> publishedAs) {
  InstanceCore* self = this;
  alarmWord.SetWriter([self, &reporter, publishedAs = std::move(publishedAs)](uint32_t word) {
    // Asked anew at each write, so a published number that changes later is followed; without
    // publishedAs the instance's own number serves.
    const uint32_t number = publishedAs ? publishedAs() : static_cast<uint32_t>(self->driverNumber);
    ErrCodeTag tag{self->clientId, number, self->profile.alarmTagNotFound,
                   self->profile.alarmTagNotUpdated};
    return WriteToErrCodeTag(tag, word, reporter);
  });
}

void InstanceCore::StartTrace(Reporter& reporter, TraceSettingsReader readSettings) {
  TraceLogOptions options;
  options.profile = profile.trace;
  options.driverNumber = driverNumber;
  options.settings = profile.trace.defaults;
  // Passed as a function, not as a directory already looked up.
  options.dataDirectory = &HostDataDirectory;
  options.reporter = &reporter;
  options.readSettings = std::move(readSettings);
  traceLog = StartComTrace(com, std::move(options));
}

bool InstanceCore::StartErrorManagementThread(MessageCatalogue& catalogue, std::size_t stackBytes,
                                              std::function<bool()> endOrdered) {
  InstanceCore* self = this;
  // Counted before it runs: a shut-down that comes before the thread's first step must still
  // wait for it.
  running.Enter();
  if (errorManagementThread.Start(
          [self, &catalogue, endOrdered = std::move(endOrdered)] {
            ErrorManagementThread(*self, catalogue, endOrdered);
          },
          stackBytes))
    return true;
  ReportStartFailure(profile.tag, driverNumber, "error management thread",
                     static_cast<unsigned>(errorManagementThread.StartError()));
  // No thread exists to give back the count taken above, so it is returned here; otherwise the
  // count would stay one too high.
  running.Leave();
  return false;
}

void InstanceCore::JoinThreads() {
  shutDownThread.Join();
  errorManagementThread.Join();
}

void ErrorManagementThread(InstanceCore& instance, MessageCatalogue& catalogue,
                           const std::function<bool()>& endOrdered) {
  platform::SetCurrentThreadName("ErrorManagementThread");
  const int nn = instance.driverNumber;
  ReportNumbered(catalogue, {instance.profile.errorManagementStarted, kClassInfo}, nn);
  WatchEmmFile(instance.emmFileName, catalogue, instance.stop, endOrdered);
  ReportNumbered(catalogue, {instance.profile.errorManagementExiting, kClassInfo}, nn);
  // Matches the Enter made before the thread started. It comes last because a shut-down waiting on
  // the count may go on from here, so the instance is not touched afterwards.
  instance.running.Leave();
}

}  // namespace frame
