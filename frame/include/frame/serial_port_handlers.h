// The host's port requests: close the port, reopen it with the stored settings, change port
// and settings, and the warm start's flush, each by the rules and with the messages of the driver's port profile. Results
// are those of the dispatch: 0 or 2.
#pragma once

#include "frame/serial_com_state.h"
#include "vpi.h"

namespace frame {

int CloseCom(ComState& state);
int ReOpenCom(ComState& state);
int ChangeVpiParams(ComState& state, const ComParams& params);
int WarmStartCom(ComState& state, const WarmStartParams& params);

}  // namespace frame
