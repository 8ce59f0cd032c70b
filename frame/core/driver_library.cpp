/*
 * Builds the catalogue from the profile's entries, with QibErr as its output.
 */
#include "frame/driver_library.h"

#include "qibcore.h"

namespace frame {

DriverLibrary::DriverLibrary(const DriverProfile& profile)
    : catalogue(profile.catalogue, &QibErr) {}

}  // namespace frame
