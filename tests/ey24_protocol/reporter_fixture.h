// A reporter that formats with the driver's own catalogue texts.
#pragma once

#include <string>

#include "ey24/message_catalogue_data.h"
#include "recording_reporter.h"

namespace ey24_test {

inline testing_support::RecordingReporter CatalogueReporter() {
  return testing_support::RecordingReporter(&ey24::MessageText);
}

// The ids reported, or {} for none.
inline std::string IdsText(const testing_support::RecordingReporter& r) {
  std::string s;
  for (int id : r.Ids()) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s;
}

}  // namespace ey24_test
