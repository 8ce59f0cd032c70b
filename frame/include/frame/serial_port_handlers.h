// The host's port requests: close the port, reopen it with the stored settings, change port
// and settings, and the warm start's flush, each by the rules and with the messages of the driver's
// port profile. Results are kEntryOk or kEntryNotDone.
#pragma once

#include "frame/entry_result.h"
#include "frame/serial_com_state.h"
#include "vpi.h"

namespace frame {

EntryResult CloseCom(ComState& state);
EntryResult ReOpenCom(ComState& state);
EntryResult ChangeVpiParams(ComState& state, const ComParams& params);
EntryResult WarmStartCom(ComState& state, const WarmStartParams& params);

}  // namespace frame
