/*
 * Brings up one driver instance in the block the host supplies. ColdStart constructs the instance,
 * loads its message file and starts the error management thread. With usePort off it finishes
 * there; otherwise it goes on to make the client, create the trace log, open the serial port and
 * start the shutdown thread. Each step relies on state stored by earlier ones, so their order
 * matters.
 */
#include <algorithm>
#include <cstdio>

#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "frame/emm_file.h"
#include "frame/reporter.h"
#include "frame/serial_library.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int32_t kShortestTimeout = 500;
// 240 s: the Numotel exchanges set their own waits.
constexpr int32_t kPortReadTimeout = 24000;

// Formats its own line instead of using a catalogue message; number 3 gives "VPIS2N03> ColdStart()
// error, starting ...". snprintf cuts a text that exceeds the buffer.
void ReportStartFailure(int nn, const char* what, int error) {
  char line[frame::kReportBufferSize];
  std::snprintf(line, sizeof line, "VPIS2N%02d> ColdStart() error, starting %s, err %u", nn, what,
                static_cast<unsigned>(error));
  QibErr(frame::kClassInfo, line);
}

void CopyStartParams(DriverInstance& instance, const StartParams& params) {
  frame::ComSettings settings;
  // One byte longer than the field and zeroed, so a port name that fills all kPortNameSize
  // characters still ends in a null.
  char name[frame::kPortNameSize + 1] = {};
  std::copy_n(params.portName, frame::kPortNameSize, name);
  frame::SetPortName(settings, name);
  settings.baud = params.baud;
  settings.byteSize = params.byteSize;
  settings.stopBits = params.stopBits;
  settings.parity = params.parity;
  settings.flowFlags = frame::kEy24FlowFlags;
  instance.com.SetSettings(settings);
}

void StartTraceLog(DriverInstance& instance) {
  frame::TraceLogOptions options;
  options.variant = frame::TraceVariant::kEy24;
  options.driverNumber = static_cast<int>(instance.driverNumber);
  options.settings = frame::kEy24TraceDefaults;
  options.dataDirectory = &frame::HostDataDirectory;
  options.reporter = &Catalogue();
  instance.traceLog = frame::CreateTraceLog(std::move(options));
  // The callback keeps this raw pointer while instance.traceLog owns the log, so the log must not
  // be replaced or released while com.trace can still be called.
  frame::TraceLog* log = instance.traceLog.get();
  instance.com.trace = [log](std::string_view direction, std::string_view text) {
    frame::TraceWriteDirected(log, direction, text);
  };
}

}  // namespace

int32_t ColdStart(VpiRequest* request) {
  auto* params = static_cast<const StartParams*>(request->data);
  if (request->instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  const uint32_t number = request->driverNumber;
  // A block that is running already keeps running untouched.
  DriverInstance* instance =
      Blocks().Construct<DriverInstance>(request->instance, number, &Catalogue());
  if (instance == nullptr) return VPI_NOT_DONE;
  const int nn = static_cast<int>(number);

  instance->shutdownComplete = false;
  instance->runningThreads = 0;
  instance->emmFileName = frame::EmmFileName("vpiS2N%02d.emm", nn);
  frame::LoadEmmFile(instance->emmFileName, Catalogue());
  BindAlarmWord(*instance);

  // The thread works on the raw instance pointer, so the block must outlive it.
  if (!instance->errorManagementThread.Start([instance] { ErrorManagementThread(*instance); },
                                             kThreadStack)) {
    ReportStartFailure(nn, "error management thread", instance->errorManagementThread.StartError());
    return VPI_NOT_DONE;
  }

  Catalogue().Report(478, frame::kClassInfo);
  // The host's err takes one text; the version argument has no place in it.
  QibErr(frame::kClassInfo, "VpiS2N: SAUTER 2400-S2N driver,");

  instance->criticalSectionsInitialised = false;
  instance->com.usePort = params->usePort != 0;
  if (!instance->com.usePort) return VPI_OK;

  // A request for 200 is reported and raised to 500; exactly 500 is taken as given.
  if (params->timeout < kShortestTimeout) {
    Catalogue().Report(479, frame::kClassInfo, nn);
    instance->com.timeout = kShortestTimeout;
  } else {
    instance->com.timeout = params->timeout;
  }

  char clientName[32];
  std::snprintf(clientName, sizeof clientName, "VPIS2N No_%.2d", nn);
  if (QibMkClient(clientName, 1, 0, &instance->clientId) != QIB_OK) return VPI_FAILED;
  // Set only after the client exists, so clientId has a meaning only while this is true.
  instance->clientMade = true;

  StartTraceLog(*instance);

  CopyStartParams(*instance, *params);
  instance->com.mapDirectory = frame::HostDataDirectory();
  frame::OpenPortResult opened =
      frame::OpenPort(instance->com.Settings(), instance->com.mapDirectory);
  if (opened.code != frame::kComOk) {
    Catalogue().Report(480, frame::kClassInfo, nn);
    return VPI_NOT_DONE;
  }
  // Must come before the move below, which hands the port over to instance->com.
  frame::SetReadTimeout(*opened.port, kPortReadTimeout);
  instance->com.port.Set(std::move(opened.port));

  if (!instance->shutDownThread.Start([instance] { ThreadShutDown(*instance); }, kThreadStack)) {
    Catalogue().Report(482, frame::kClassInfo, nn,
                       static_cast<unsigned>(instance->shutDownThread.StartError()));
    return VPI_NOT_DONE;
  }

  // Reached only after a full start with a port; a start with usePort off leaves it false.
  instance->criticalSectionsInitialised = true;
  Catalogue().Report(483, frame::kClassInfo, nn);
  return VPI_OK;
}

}  // namespace ey24
