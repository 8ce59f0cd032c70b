// qibcore --check: every file, every driver's own configuration and every
// gate address through its driver, without touching a real port.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "exit_status.hpp"
#include "host_app.hpp"
#include "platform/port_map.h"
#include "qibcore_host.hpp"
#include "scan_load.hpp"

namespace qibhost_program {

namespace {

namespace fs = std::filesystem;

// What the scan periods ask of each driver's line: an overload is a warning, since the host runs
// all the same, only with values older than their periods.
void ReportScanLoad(const HostConfiguration& config, Logger& log) {
  for (const auto& load : qibcore::EstimateScanLoad(config.slots, config.gates)) {
    int line = 0;
    for (const auto& slot : config.slots)
      if (slot.slot == load.driverNumber) line = slot.line;
    const std::string text = std::string(qibcore::kDefinitionsFileName) + ":" +
                             std::to_string(line) + ": scan load: " + load.Describe();
    if (load.Overloaded())
      log.Warning(text);
    else
      log.Out(text);
  }
}

// The drivers write their message choices, station status and trace files where they run: the check
// runs them in a private copy of the data directory, removed afterwards, so that it changes nothing
// in the directory it checks (nor beside a host running on it).
class CheckDirectory {
 public:
  CheckDirectory() = default;
  CheckDirectory(const CheckDirectory&) = delete;
  CheckDirectory& operator=(const CheckDirectory&) = delete;

  // Copies the regular files of the current directory and moves the current and the data
  // directory there; false (error set) when there is no private directory to be had.
  bool Enter(Logger& log, std::string& error) {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
      error = std::string("current directory: ") + std::strerror(errno);
      return false;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string under = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = under + (under.back() == '/' ? "" : "/") + "qibcore-check-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {  // mode 0700
      error = "no private directory for the check under '" + under + "': " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    home_ = cwd.data();
    std::error_code ec;
    for (fs::directory_iterator it(home_, ec), end; !ec && it != end; it.increment(ec)) {
      // stat follows a link; anything but a regular file (a FIFO would block) is left out
      struct stat st {};
      if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::string name = it->path().filename().string();
      if (const std::string why = CopyFile(it->path().string(), path_ + "/" + name, st);
          !why.empty())
        log.Warning(name + ": not copied for the check: " + why);
    }
    if (ec) {
      error = "data directory '" + home_ + "': " + ec.message();
      return false;
    }
    if (::chdir(path_.c_str()) != 0) {
      error = "private directory for the check '" + path_ + "': " + std::strerror(errno);
      return false;
    }
    ::setenv("QIBCORE_DATA_DIR", path_.c_str(), 1);
    return true;
  }
  // A path as it is meant from the data directory.
  std::string FromHome(const std::string& path) const {
    return path.empty() || path[0] == '/' ? path : home_ + "/" + path;
  }

  ~CheckDirectory() {
    if (path_.empty()) return;
    if (!home_.empty()) {
      if (::chdir(home_.c_str()) != 0) (void)::chdir("/");
      ::setenv("QIBCORE_DATA_DIR", home_.c_str(), 1);
    }
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

 private:
  // Contents, mode and times, so that a driver sees the files as a real start would; "" or why not.
  static std::string CopyFile(const std::string& from, const std::string& to,
                              const struct stat& st) {
    std::error_code ec;
    if (!fs::copy_file(from, to, ec)) return ec.message();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    return "";
  }

  std::string path_;
  std::string home_;
};

}  // namespace

int HostApp::Check(const HostConfiguration& config, const ConfigProblems& problems) {
  std::vector<std::string> errors = problems.errors;
  errors.insert(errors.end(), problems.unavailable.begin(), problems.unavailable.end());
  for (const auto& w : problems.warnings) log_.Warning(w);

  CheckDirectory scratch;
  if (std::string error; !scratch.Enter(log_, error)) {
    log_.Error(error);
    log_.Finish();
    return kExitUnavailable;
  }

  // Each driver reads its configuration during the cold start on this
  // thread; what its own threads say afterwards is about the line, not the
  // files, and is left out.
  const auto checker = std::this_thread::get_id();
  std::mutex said;
  std::vector<std::pair<int32_t, std::string>> messages;
  qibhost::SetErrSink([&](int32_t msgClass, std::string_view text) {
    if (std::this_thread::get_id() != checker) return;
    std::lock_guard lock(said);
    messages.emplace_back(msgClass, std::string(text));
  });

  size_t gateCount = 0;
  for (size_t i = 0; i < config.slots.size(); ++i) {
    const auto& slot = config.slots[i];
    if (config.libraryPaths[i].empty()) continue;
    const std::string at =
        std::string(qibcore::kDefinitionsFileName) + ":" + std::to_string(slot.line);
    if (slot.usePort != 0) {
      auto target = platform::ResolvePortNameInMap(slot.port, config.portMapText);
      struct stat st {};
      if (target && target->kind == platform::PortTarget::Kind::kDevice &&
          ::stat(scratch.FromHome(target->path).c_str(), &st) != 0)
        log_.Warning(at + ": port " + DescribePort(slot, config.portMapText) +
                     " does not exist now");
    }
    DefineGates(config, slot.slot);
    auto runner = std::make_shared<DriverRunner>(slot, scratch.FromHome(config.libraryPaths[i]),
                                                 log_);
    std::string error;
    if (!runner->Load(error)) {
      errors.push_back(at + ": driver library " + error);
      continue;
    }
    {
      std::lock_guard lock(said);
      messages.clear();
    }
    qibhost::TakeConfigLineProblems(slot.slot);
    const int32_t rc = runner->ColdStartWithoutPort();
    for (auto& p : TakeLineProblems(slot)) errors.push_back(std::move(p));
    qibhost::TakeConfigFiles(slot.slot);
    std::vector<std::pair<uint32_t, int32_t>> refused;
    if (rc != VPI_OK) {
      errors.push_back(at + ": driver " + std::to_string(slot.slot) + " (" + slot.library +
                       ") refused its configuration: cold start answered " + std::to_string(rc));
    } else {
      std::vector<uint32_t> ids;
      for (const auto& gate : qibhost::Gates(slot.slot)) ids.push_back(gate.gateId);
      gateCount += ids.size();
      runner->ParseGates(ids, &refused);
    }
    {
      std::lock_guard lock(said);
      for (const auto& [msgClass, text] : messages) {
        const int priority = PriorityOfClass(msgClass);
        if (priority <= kPrioErr)
          errors.push_back(at + ": driver " + std::to_string(slot.slot) + ": " + text);
        else
          log_.Log(priority, "driver " + std::to_string(slot.slot) + ": " + text);
      }
    }
    for (const auto& [id, code] : refused) {
      auto gate = qibhost::Gate(id);
      int line = 0;
      for (const auto& g : config.gates)
        if (g.driverNumber == slot.slot && gate && g.address == gate->spec.address) line = g.line;
      errors.push_back(std::string(qibcore::kGatesFileName) + ":" + std::to_string(line) +
                       ": driver " + std::to_string(slot.slot) + " (" + slot.library +
                       ") refuses address '" + (gate ? gate->spec.address : "?") + "' (rc " +
                       std::to_string(code) + ")");
    }
    qibhost::PostEndToDriver(slot.slot);
    StopDrivers({runner});
    qibhost::RemoveGates(slot.slot);
  }
  qibhost::SetErrSink({});
  ReportScanLoad(config, log_);

  for (const auto& e : errors) log_.Error(e);
  log_.Finish();
  if (!errors.empty()) {
    log_.Out("configuration has " + std::to_string(errors.size()) + " problems");
    return kExitConfig;
  }
  log_.Out("configuration OK: " + std::to_string(config.slots.size()) + " drivers, " +
           std::to_string(gateCount) + " gates");
  return kExitOk;
}

}  // namespace qibhost_program
