// What a loaded driver library keeps for all its driver numbers: the catalogue of its messages,
// reporting to the host's err, and the registry of its live instance blocks. One per profile,
// made on first use.
#pragma once

#include "frame/driver_profile.h"
#include "frame/instance_block.h"
#include "frame/message_catalogue.h"

namespace frame {

struct DriverLibrary {
  explicit DriverLibrary(const DriverProfile& profile);

  MessageCatalogue catalogue;
  InstanceBlocks blocks;
};

template <const DriverProfile& Profile>
DriverLibrary& LibraryOf() {
  static DriverLibrary library(Profile);
  return library;
}

}  // namespace frame
