// The error management thread's watch over the instance's .emm file.
#pragma once

#include <functional>
#include <string>

#include "frame/message_catalogue.h"
#include "platform/sync.h"

namespace frame {

// Checks the file every ten seconds until stop (which ends the pause between
// two checks at once), endOrdered (looked at before each round; may be empty)
// or a failed time check ends the watch.
void WatchEmmFile(const std::string& path, MessageCatalogue& catalogue, platform::StopSignal& stop,
                  const std::function<bool()>& endOrdered = {});

}  // namespace frame
