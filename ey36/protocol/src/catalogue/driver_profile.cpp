/*
 * Supplies, as constant data, the names, file name patterns, message ids and behaviour flags that
 * set this driver apart in the shared code of the frame namespace. There is no logic here: nested
 * groups cover the serial port, the trace log and the station file. The station file group takes
 * its line layout from kStationLineLayout, so the format of a station line is defined with the
 * functions that write it.
 */
#include "ey36/driver_profile.h"

#include "ey36/message_catalogue_data.h"
#include "ey36/message_ids.h"
#include "ey36/station_lines.h"

namespace ey36 {

using frame::kClassError;
using frame::kClassInfo;

// Designated initialisers must follow the declaration order of the struct, so a new field goes in
// at its declared position. An entry with braces pairs a message id with its report class, and
// empty braces leave both value-initialised. The two number patterns pad differently: for 7,
// "%02d" in emmFileName gives "vpiS3607.emm", while "%2d" in runningThreadsMutex gives a space
// before the 7. Whatever opens the mutex by name has to format it the same way.
const frame::DriverProfile kDriverProfile{
    .tag = "VPIS36",
    .emmFileName = "vpiS36%02d.emm",
    .catalogue = kMessageCatalogue,
    .port =
        {
            // DTR on, RTS on.
            .flowFlags = 0x4333,
            .closeFailed = {msg::kCloseComFailedComPortHandle, kClassInfo},
            .reOpenFailed = {msg::kReOpenComFailed, kClassInfo},
            .reOpened = {},
            .reOpenUsesPort = true,
            .openedPortGetsTimeout = false,
            .changeEntered = {msg::kEnteringChangeVpiParams, kClassError},
            .changeClosed = {msg::kChangeVpiParamsComClosedSuccessfully, kClassError},
            .changeCloseFailed = {msg::kChangeVpiParamsFailedToCloseCom, kClassError},
            .changeOpened = {msg::kChangeVpiParamsComOpenedSuccessfully, kClassInfo},
            .changeOpenFailed = {msg::kChangeVpiParamsFailedToOpenCom, kClassInfo},
            .changeDone = {msg::kChangeVpiParamsReturnedSuccessfully, kClassError},
            .changeTakesTimeout = false,
            .changeAlwaysCloses = false,
            .changeLineOnlyForNullDevice = true,
            .changeKeepsSettings = false,
            .warmStarted = {msg::kWarmStartStation, kClassInfo},
            .warmStartStationMask = 0xFFFF,
            .warmStartFailsOnFlushError = false,
            .warmStartFlushFailed = {},
        },
    .trace =
        {
            .filePrefix = "S36",
            .defaults = kTraceDefaults,
            .directedSeparator = " : ",
            .directedMax = 0,
            .messagesNumbered = true,
            .noLogFiles = msg::kCheckS36LogFileNoLogFiles,
            .cannotCreate = msg::kCheckS36LogFileUnableToCreate,
            .logFileOpened = msg::kCheckS36LogFileS36LogFile,
            .formatError = msg::kS36LogS36LogSprintfError,
            .noSemaphore = msg::kInitS36LogUnableToCreateSemaphore,
            .noRecord = msg::kInitS36LogS36LogCreationError,
        },
    .stationFile =
        {
            .filePrefix = "vpiS36",
            .layout = kStationLineLayout,
            .noSystemTime = msg::kManagingStationsStatusFileUnableToGetBackSystemTime,
        },
    .infoAnswered = {},
    .alarmTagNotFound = msg::kWritingToTagFailedTagNotFound,
    .alarmTagNotUpdated = msg::kWriteToErrCodeTagFailedToUpdateTag,
    .runningThreadsMutex = "NbOfRunningThreadsSynchro%2d",
    .runningThreadsNoMutex = msg::kErrorWhileCreatingMutex,
    .runningThreadsMutexMissing =
        msg::kGetNbOfRunningThreadsSemaphoreHThreadSynchroNotInitializesWait10s,
    .errorManagementStarted = frame::kNoMessage,
    .errorManagementExiting = frame::kNoMessage,
};

}  // namespace ey36
