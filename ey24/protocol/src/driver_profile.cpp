#include "ey24/driver_profile.h"

#include "ey24/message_catalogue_data.h"
#include "ey24/message_ids.h"
#include "ey24/protocol/init_file.h"
#include "ey24/protocol/station_lines.h"

namespace ey24 {

using frame::kClassDebug;
using frame::kClassInfo;

const frame::DriverProfile kDriverProfile{
    .tag = "VPIS2N",
    .emmFileName = "vpiS2N%02d.emm",
    .catalogue = kMessageCatalogue,
    .port =
        {
            // DTR on, RTS on.
            .flowFlags = 0x0303,
            .closeFailed = {msg::kCloseComExited2, kClassDebug},
            .reOpenFailed = {msg::kReOpenComExited2, kClassInfo},
            .reOpened = {msg::kReOpenComExited0, kClassDebug},
            .reOpenUsesPort = false,
            .openedPortGetsTimeout = true,
            .changeEntered = {},
            .changeClosed = {},
            .changeCloseFailed = {},
            .changeOpened = {},
            .changeOpenFailed = {msg::kChangeVpiParamsOpenNewComPortFailed, kClassDebug},
            .changeDone = {},
            .changeTakesTimeout = true,
            .changeAlwaysCloses = true,
            .changeLineOnlyForNullDevice = false,
            .changeKeepsSettings = true,
            .warmStarted = {msg::kWarmStartCalledStation, kClassInfo},
            .warmStartStationMask = 0xFFFFFFFF,
            .warmStartFailsOnFlushError = true,
            .warmStartFlushFailed = {msg::kWarmStartFailToFlushCommPort, kClassInfo},
        },
    .trace =
        {
            .filePrefix = "S2N",
            .defaults = kTraceDefaults,
            .directedSeparator = " ",
            .directedMax = frame::kTraceTextMax,
            .messagesNumbered = false,
            .noLogFiles = msg::kNoLogFilesInCurrentDirectory,
            .cannotCreate = msg::kUnableToCreateS2nLogFileError,
            .logFileOpened = frame::kNoMessage,
            .formatError = frame::kNoMessage,
            .noSemaphore = msg::kUnableToCreateSemaphoreForS2nLog,
            .noRecord = msg::kS2nLogCreationErrorMallocFailed,
        },
    .stationFile =
        {
            .filePrefix = "vpiS2N",
            .layout = kStationLineLayout,
            .noSystemTime = msg::kManagingStationsStatusFileUnableToGetBackSystemTime,
        },
    .infoAnswered = {msg::kGetVpiInfoExited, kClassDebug},
    .alarmTagNotFound = msg::kWritingToTagFailedTagNotFound,
    .alarmTagNotUpdated = msg::kWriteToErrCodeTagFailedToUpdateTag,
    .runningThreadsMutex = nullptr,
    .runningThreadsNoMutex = frame::kNoMessage,
    .runningThreadsMutexMissing = frame::kNoMessage,
    .errorManagementStarted = msg::kErrorManagementThreadThreadStarted,
    .errorManagementExiting = msg::kErrorManagementThreadThreadExiting,
};

}  // namespace ey24
