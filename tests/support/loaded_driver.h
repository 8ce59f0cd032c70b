// A driver library loaded the way a host loads it, and the err lines the
// runtime receives while a test runs.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qibcore_host.hpp"
#include "scratch_directory.h"
#include "vpi.h"
#include "wait_until.h"

namespace drivers_test {

class LoadedDriver {
 public:
  explicit LoadedDriver(const char* path) {
    // Never closed: the library's own state lives until the process ends.
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr)
      vpiMain_ = reinterpret_cast<VpiMainFunction>(::dlsym(handle_, "VpiMain"));
  }
  bool Loaded() const { return vpiMain_ != nullptr; }

  int32_t Call(void* block, uint32_t code, uint32_t driverNumber, void* data) const {
    VpiRequest request{};
    request.instance = block;
    request.functionCode = code;
    request.driverNumber = driverNumber;
    request.data = data;
    return vpiMain_(&request);
  }

 private:
  void* handle_ = nullptr;
  VpiMainFunction vpiMain_ = nullptr;
};

struct ErrLine {
  int32_t msgClass;
  std::string text;
};

// Collects the runtime's err lines for the life of the object.
class ErrLines {
 public:
  ErrLines() { Install(); }
  ~ErrLines() { qibhost::SetErrSink({}); }

  // Again after qibhost::Reset(), which restores the default sink.
  void Install() {
    qibhost::SetErrSink([this](int32_t msgClass, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({msgClass, std::string(text)});
    });
  }

  std::vector<ErrLine> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : Lines()) texts.push_back(line.text);
    return texts;
  }
  bool Has(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.text == text) return true;
    return false;
  }
  // Lines that begin with prefix, e.g. "<Msg ID = 500> ".
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : Lines())
      if (line.text.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ErrLine> lines_;
};

using testing_support::WaitUntil;

// Runs a test inside a fresh current directory, as the host runs in its
// data directory.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory_.Path());
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string File(const std::string& name) const { return directory_.File(name); }

 private:
  std::filesystem::path previous_;
  // Removed after the current directory has left it.
  testing_support::ScratchDirectory directory_;
};

}  // namespace drivers_test
