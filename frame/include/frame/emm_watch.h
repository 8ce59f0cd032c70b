// The error management thread's watch over the instance's .emm file.
#pragma once

#include <functional>
#include <string>

#include "frame/message_catalogue.h"

namespace frame {

// Checks the file every ten seconds until stopRequested (looked at every
// second), endOrdered (looked at before each round; may be empty) or a
// failed time check ends the watch.
void WatchEmmFile(const std::string& path, MessageCatalogue& catalogue,
                  const std::function<bool()>& stopRequested,
                  const std::function<bool()>& endOrdered = {});

}  // namespace frame
