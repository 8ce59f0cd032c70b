// A Hayes modem on an RFC 2217 port with Routels behind it: the PC's bytes cross the simulated
// line, reach the modem's command interpreter or, once a call is up, the called Routel's page
// memory; the modem's carrier detect and ring travel as real modem lines. Operator commands
// (Execute) place calls from a Routel, drop the carrier and order faults while it runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/rfc2217_server.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_runner.h"
#include "sim/routel/hayes_modem.h"
#include "sim/routel/routel_sim_config.h"

namespace sim::routel {

struct ModemSnapshot {
  HayesModem::State state = HayesModem::State::kCommand;
  int connected = 0;
  ModemLines lines;
  bool dtr = false;
  int autoAnswer = 0;
  std::vector<std::string> commands;
  int calls = 0;  // calls that reached CONNECT
};

class ModemServer {
 public:
  explicit ModemServer(const RoutelSimConfig& config);
  ~ModemServer();
  ModemServer(const ModemServer&) = delete;
  ModemServer& operator=(const ModemServer&) = delete;

  // Loads the station files of every Routel; false with the reasons in errors.
  bool LoadStations(std::vector<std::string>& errors);
  // The Routels of another modem's configuration with the same numbers are reached from this one
  // too, page memory and stations alike, as two lines at the PC reach the same Routel: one it
  // dials out on, one the Routel calls in on. Before Start.
  void ShareRoutels(ModemServer& other);
  // Listens on 127.0.0.1; port 0 takes a free one.
  bool Start(uint16_t port = 0);
  void Stop();
  std::string Url() const { return server_.Url(); }

  // One operator command; the reply line, "ok ..." or "error: ...":
  //   call ROUTEL [carrier MS]         the Routel calls the PC; its carrier ends after MS
  //   drop                             the far end hangs up (carrier lost)
  //   answer ROUTEL connect|busy|none  how the Routel takes the PC's calls
  //   modem normal|mute|garbage        the modem answers rightly, not at all, or with garbage
  //   routel ROUTEL COMMAND...         a router fault or station command for that Routel
  //   status                           the modem's state
  std::string Execute(const std::string& line);

  ModemSnapshot Snapshot() const;
  bool WaitUntil(const std::function<bool(const ModemSnapshot&)>& condition,
                 std::chrono::milliseconds timeout) const;
  // The page memory of a Routel; null when none has that number.
  router291::Router291* Routel(int number);
  router291::StationRunner* Stations(int number);

 private:
  struct RoutelSlot {
    RoutelEntry entry;
    // Shared with another modem's slot; the stations go before the memory they post into.
    std::shared_ptr<router291::Router291> memory;
    std::shared_ptr<router291::StationRunner> stations;
  };

  void Run();
  void PublishLocked();

  std::map<int, RoutelSlot> routels_;
  RoutelSimConfig config_;
  sim::Rfc2217Server server_;

  mutable std::mutex mutex_;  // guards modem_ and everything below
  mutable std::condition_variable changed_;
  HayesModem modem_;
  ModemOutput pending_;  // produced off the loop thread, sent by it
  std::vector<bool> dtrQueue_;  // DTR as the client set it, in order, until the loop takes it
  bool dtr_ = false;
  int calls_ = 0;
  int lastConnected_ = 0;
  ModemLines published_;
  bool publishedOnce_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace sim::routel
