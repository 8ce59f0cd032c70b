// The host with ey36link and the router 291 simulator's program: the simulator goes away and comes
// back on the same pseudo-terminal link or RFC 2217 port, and the gate values resume without a
// restart of the host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "child_process.hpp"
#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qibcore_test::ChildProcess;

// Bounds each single wait, not the whole test.
constexpr auto kDeadline = 30s;

struct Case {
  const char* name;
  bool rfc2217;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostPortComesBack : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    dir_.Write("qibcore.def",
               std::string("1 Plant ") + QIBCORE_EY36_DRIVER + " COM1 19200 8 0 0 100 1\n");
    dir_.Write("qibcore.gates",
               "1 001:NOVANET 6 - 0 1\n"
               "1 001:5_12_AI 3 - 300 1\n");
    dir_.Write("vpiS3601.int", "PC_NUMBER = 31745\nMAX_INIT_TIME = 2\n");
    dir_.Write("stations.txt", "station 5\ncode 32\nmfa 12 AI 21.5 spontaneous\n");
  }

  // Returns only once the simulator has printed its ready line, so the caller can rely on the link
  // or port; null if that line does not come in time. `where` is used for RFC 2217 alone, since
  // the pseudo-terminal case has a fixed link path.
  std::unique_ptr<ChildProcess> StartRouter(const std::string& where) {
    std::vector<std::string> args{ROUTER291_SIM, "--stations", dir_.File("stations.txt")};
    if (GetParam().rfc2217) {
      args.insert(args.end(), {"--rfc2217", where});
    } else {
      args.insert(args.end(), {"--link", dir_.File("ttyR291")});
    }
    auto router = std::make_unique<ChildProcess>(args);
    auto said = router->WaitForLineStartingWith(GetParam().rfc2217 ? "RFC2217 " : "PTY ", kDeadline);
    if (!said) return nullptr;
    // Skips the eight characters of "RFC2217 ", leaving the address.
    if (GetParam().rfc2217) url_ = said->substr(8);
    return router;
  }

  testing_support::ScratchDirectory dir_;
  std::string url_;
};

TEST_P(HostPortComesBack, ValuesResumeWithoutARestart) {
  auto router = StartRouter("0");
  ASSERT_TRUE(router);
  // The RFC 2217 address is known only after the simulator has started, so the map is written
  // here, before the host starts.
  dir_.Write("ports.map",
             "COM1 = " + (GetParam().rfc2217 ? url_ : dir_.File("ttyR291")) + "\n");
  ChildProcess host({QIBCORE_HOST_PROGRAM, "--data", dir_.Path(), "--quiet"});
  ASSERT_TRUE(host.WaitForLine("value 1 001:5_12_AI 21.5", kDeadline)) << host.Out() << host.Err();

  router->Signal(SIGTERM);
  ASSERT_TRUE(router->WaitForExit(kDeadline).has_value());
  router.reset();
  // The restart waits until the host has reported the loss; otherwise it might never be seen to
  // recover from one.
  ASSERT_TRUE(host.WaitForErr("Failed to read", kDeadline)) << host.Err();
  // Reuses the port the host is already mapped to: an address ending in ":4001" gives "4001".
  router = StartRouter(url_.empty() ? "" : url_.substr(url_.rfind(':') + 1));
  ASSERT_TRUE(router);
  // Differs from the 21.5 in stations.txt, so the awaited line cannot stem from the first
  // connection or the reloaded file.
  router->Send("set 5 12 77.5\n");
  EXPECT_TRUE(host.WaitForLine("value 1 001:5_12_AI 77.5", kDeadline)) << host.Out() << host.Err();

  host.Signal(SIGTERM);
  EXPECT_EQ(host.WaitForExit(kDeadline), 0) << host.Err();
}

INSTANTIATE_TEST_SUITE_P(Links, HostPortComesBack,
                         ::testing::Values(Case{"PseudoTerminal", false}, Case{"Rfc2217", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
