/*
 * Records a station's connection status in the driver's status file. ManagingStationsStatusFile
 * fixes the time, then gives Update two things: a planner that derives an edit from the current
 * content, and a complete fresh file. Update applies the edit if the file opens and flag_ is 1; on
 * a share violation it writes nothing, and in the remaining cases it writes the fresh file.
 */
#include "frame/station_status_file.h"

#include <cstdio>
#include <utility>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_time.h"

namespace frame {

namespace {

std::string FileName(const StationFileProfile& profile, int driverNumber) {
  char name[96];
  // The number is padded to two digits: prefix "st" and driver 7 give "st07.chk".
  std::snprintf(name, sizeof name, "%s%02d.chk", profile.filePrefix, driverNumber);
  return name;
}

void ReportNoSystemTime(const StationFileProfile& profile, int driverNumber, Reporter& reporter) {
  ReportNumbered(reporter, {profile.noSystemTime, kClassInfo}, driverNumber);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  if (last == '/' || last == '\\') return directory + name;
  return directory + "/" + name;
}

bool ReadAll(platform::SharedFile& file, std::string& content) {
  if (!file.Seek(0, SEEK_SET)) return false;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = file.Read(buffer, sizeof buffer)) > 0) content.append(buffer, got);
  // Read gives 0 at the end and on an error alike; the stream's error flag tells them apart, so
  // that no edit is planned on partial content.
  return std::ferror(file.Stream()) == 0;
}

}  // namespace

StationStatusFile::StationStatusFile(const StationFileProfile& profile, int driverNumber,
                                     std::string directory, LocalClock clock)
    : profile_(profile),
      driverNumber_(driverNumber),
      path_(JoinPath(directory, FileName(profile, driverNumber))),
      clock_(std::move(clock)) {}

std::optional<std::tm> StationStatusFile::Now() const {
  // A clock passed to the constructor takes precedence over the system time.
  if (clock_) return clock_();
  return platform::LocalTime(platform::WallNow());
}

void StationStatusFile::ManagingStationsStatusFile(const StationDescription& description,
                                                   int station, int status, Reporter& reporter) {
  ManagingStationsStatusFile([&description] { return description; }, station, status, reporter);
}

void StationStatusFile::ManagingStationsStatusFile(
    const std::function<StationDescription()>& describe, int station, int status,
    Reporter& reporter) {
  // The time comes first: without it describe is not called and the file is not touched.
  const std::optional<std::tm> now = Now();
  if (!now) {
    ReportNoSystemTime(profile_, driverNumber_, reporter);
    return;
  }
  const StationDescription description = describe();
  const std::string timestamp = StationTimestamp(*now);
  const bool connected = status != 0;
  const StationLineLayout& layout = profile_.layout;
  // The planner captures locals by reference, which holds because Update runs it before returning.
  // The fresh content is built on every call, even when an edit is made instead.
  Update(
      [&](std::string_view content) {
        return layout.plan(content, station, description, connected, timestamp);
      },
      NewStationFile(layout.header, layout.line(station, description, connected, timestamp)));
}

void StationStatusFile::Update(const std::function<StationFileEdit(std::string_view content)>& plan,
                               const std::string& fresh) {
  platform::SharedFile file;
  // Writers are shut out from the read to the last write, so the offsets planned on the content
  // still fit when the edit is written.
  const platform::OpenResult opened = file.Open(path_, platform::FileAccess::kReadUpdate,
                                                platform::FileShare::kDenyWrite, kWriterWaitMs);
  if (opened == platform::OpenResult::kOk && flag_.load() == 1) {
    std::string content;
    if (ReadAll(file, content)) {
      const StationFileEdit edit = plan(content);
      // With equal lengths nothing after the edit moves, so only the changed bytes are written.
      if (edit.data.size() == edit.replaced) {
        if (file.Seek(edit.offset, SEEK_SET)) file.Write(edit.data);
      } else {
        // The line changes length: everything after it moves, so the rest is written again
        // and the file cut to its new length.
        const std::string after = ApplyStationFileEdit(content, edit).substr(edit.offset);
        // For 100 bytes with 10 replaced by 12 at offset 40, after holds 62 bytes and the file
        // ends at 102.
        if (file.Seek(edit.offset, SEEK_SET) && file.Write(after))
          file.Truncate(edit.offset + static_cast<std::int64_t>(after.size()));
      }
    }
  } else if (opened == platform::OpenResult::kShareViolation) {
    // Another update held the file past the wait: this one is lost, the file stays whole.
  } else {
    // The first open may have succeeded with flag_ not yet 1, so the file is closed before it is
    // opened again for writing.
    file.Close();
    if (file.Open(path_, platform::FileAccess::kWrite, platform::FileShare::kDenyWrite,
                  kWriterWaitMs) == platform::OpenResult::kOk)
      file.Write(fresh);
  }
  file.Close();
  // Set whatever the outcome, so later updates edit the file instead of starting it over.
  flag_.store(1);
}

}  // namespace frame
