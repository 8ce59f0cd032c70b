/*
 * Carries out cold start steps shared by drivers: opening the port, creating the trace log,
 * telling the host about the configuration file and reporting a thread that did not start. The
 * port and trace steps leave their results in the caller's ComState. Its trace callback points
 * into the log handed back, so the caller must keep that log for as long as the callback can run.
 */
#include "frame/cold_start_support.h"

#include <algorithm>
#include <cstdio>

#include "frame/message_catalogue.h"
#include "frame/reporter.h"
#include "frame/serial_library.h"
#include "frame/serial_settings.h"
#include "qibcore.h"

// A host runtime that lacks the calls still loads the driver.
#pragma weak QibConfigFile
#pragma weak QibConfigLineProblem

namespace frame {

namespace {

// Takes the line settings of the start parameters, with the flow flags of the driver's profile.
void CopyStartParams(ComState& com, const StartParams& params) {
  ComSettings settings;
  SetPortName(settings, StartPortName(params).c_str());
  settings.baud = params.baud;
  settings.byteSize = params.byteSize;
  settings.stopBits = params.stopBits;
  settings.parity = params.parity;
  settings.flowFlags = com.profile.port.flowFlags;
  com.SetSettings(settings);
}

}  // namespace

void TellConfigFile(int driverNumber, const std::string& fileName,
                    const std::vector<int>& problemLines) {
  // A weak symbol the host lacks is null, so each call is tested on its own.
  if (QibConfigFile != nullptr) QibConfigFile(static_cast<uint32_t>(driverNumber), fileName.c_str());
  if (QibConfigLineProblem == nullptr) return;
  for (int line : problemLines)
    QibConfigLineProblem(static_cast<uint32_t>(driverNumber), fileName.c_str(),
                         static_cast<uint32_t>(line));
}

std::string StartPortName(const StartParams& params) {
  // One zero more than the field holds, so a name that fills all kPortNameSize characters still
  // ends.
  char name[kPortNameSize + 1] = {};
  std::copy_n(params.portName, kPortNameSize, name);
  return name;
}

bool OpenStartPort(ComState& com, const StartParams& params, int32_t readTimeout) {
  CopyStartParams(com, params);
  com.mapDirectory = HostDataDirectory();
  // OpenPort takes the settings stored just above; when it fails they stay changed, while com.port
  // is left as it was.
  OpenPortResult opened = OpenPort(com.Settings(), com.mapDirectory);
  if (opened.code != kComOk) return false;
  SetReadTimeout(*opened.port, readTimeout);
  com.port.Set(std::move(opened.port));
  return true;
}

std::unique_ptr<TraceLog> StartComTrace(ComState& com, TraceLogOptions options) {
  std::unique_ptr<TraceLog> log = CreateTraceLog(std::move(options));
  TraceLog* sink = log.get();
  com.trace = [sink](std::string_view direction, std::string_view text) {
    TraceWriteDirected(sink, direction, text);
  };
  return log;
}

void ReportStartFailure(const char* driverTag, int driverNumber, const char* what, unsigned error) {
  char line[kReportBufferSize];
  // Tag "VPIS36" and driver 3 give "VPIS3603> ColdStart() error, ..."; a line longer than the
  // buffer is cut.
  std::snprintf(line, sizeof line, "%s%02d> ColdStart() error, starting %s, err %u", driverTag,
                driverNumber, what, error);
  QibErr(kClassInfo, line);
}

}  // namespace frame
