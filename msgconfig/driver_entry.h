// One configured driver instance of a known kind.
#pragma once

#include <cstdint>
#include <string>

namespace msgconfig {

// Immutable after construction, so the references handed out stay valid and unchanged for as long
// as the entry lives.
class DriverEntry {
 public:
  DriverEntry(std::string kindName, std::string title, int32_t driverNumber, std::string fileName,
              int kindIndex, int icon)
      : kindName_(std::move(kindName)),
        title_(std::move(title)),
        driverNumber_(driverNumber),
        fileName_(std::move(fileName)),
        kindIndex_(kindIndex),
        icon_(icon) {}

  const std::string& KindName() const { return kindName_; }
  const std::string& Title() const { return title_; }
  int32_t DriverNumber() const { return driverNumber_; }
  const std::string& FileName() const { return fileName_; }
  int KindIndex() const { return kindIndex_; }
  int Icon() const { return icon_; }

 private:
  const std::string kindName_;
  const std::string title_;
  // One more than the host's slot index, so slot 0 is driver 1.
  const int32_t driverNumber_;
  const std::string fileName_;
  // Row in KnownDriverTable whose library name matched.
  const int kindIndex_;
  const int icon_;
};

}  // namespace msgconfig
