// A telegram link wired to an in-process router simulator, recording messages, pauses and trace.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ey36/link/telegram_link.h"
#include "recording_reporter.h"
#include "sim/router291/router291.h"
#include "sim_link_port.h"

namespace ey36_test {

// The first argument of each format is the driver number, so driver 7 gives VPIS3607. An id
// without a case yields nullptr; tests check such ids, for example 584, by number. 607 and 608
// read the same as 621 and 622, so there only the id tells which call failed.
inline const char* LinkMessageFormat(int id) {
  switch (id) {
    case 531:
      return "VPIS36%02d: CheckSystemStatusByte(). undefined system status (%X) received";
    case 546:
      return "VPIS36%02d: Writing PC Number '%d' to 291 Router";
    case 549:
      return "VPIS36%02d: ReadPage0(). Failed to read response telegram from 291. rc = %d";
    case 564:
      return "VPIS36%02d: ReadPageByPageNumber(). Failed to read response rc = %d";
    case 607:
      return "VPIS36%02d: WriteDataToDWInPage (%d). Failed to read response from 291";
    case 608:
      return "VPIS36%02d: WriteDataToDWInPage (%d). Invalid system status (%X)";
    case 557:
      return "VPIS36%02d: SendWriteValueToHardware() failed. Value not between 0,..7 Tag '%s'";
    case 562:
      return "VPIS36%02d: Write failed. GetCommandPagePointers() failed";
    case 568:
      return "VPIS36%02d: Enabling spontaneous responses from Island %d AS %d MFA %d";
    case 570:
      return "VPIS36%02d: EnableUnsolResponseFromMFA(). Failed to read response rc = %d";
    case 574:
      return "VPIS36%02d: En. responses: AS %d MFAs %s";
    case 621:
      return "VPIS36%02d: WriteDataToDWInPage (%d). Failed to read response from 291";
    case 622:
      return "VPIS36%02d: WriteDataToDWInPage (%d). Invalid system status (%X)";
  }
  return nullptr;
}

// Tests rely on these values: with p1 = 5 the first command lands on page 5 and its request record
// in entry 5.
inline sim::router291::Router291Config TestRouterConfig() {
  sim::router291::Router291Config config;
  config.identification = "ROUTER291 TEST  ";
  config.routelIdentification = "ROUTEL-0815";
  config.pcNumber = 31745;
  config.p1 = 5;
  config.nextPagePtr = 300;
  config.stationCounter = 0x1234;
  return config;
}

class LinkFixture : public testing::Test {
 protected:
  explicit LinkFixture(sim::router291::Router291Config config = TestRouterConfig())
      : router(std::move(config)), port(router), reporter(LinkMessageFormat) {
    link.port = &port;
    link.reporter = &reporter;
    link.driverNumber = 7;
    link.pause = [this](int ms) { pauses.push_back(ms); };
    link.trace = [this](const char* direction, std::span<const uint8_t> bytes) {
      traces.push_back(std::string(direction) + " " + ey36::FormatTraceBytes(bytes));
    };
  }

  std::vector<int> Ids() const { return reporter.Ids(); }
  // Returns the first message with this id. Clear the reporter before checking the text of a later
  // one.
  std::string TextOf(int id) const {
    for (const auto& m : reporter.Messages())
      if (m.id == id) return m.text;
    return "(not reported)";
  }
  int CountOf(int id) const {
    int n = 0;
    for (int i : reporter.Ids()) n += i == id;
    return n;
  }
  // Requests of one function the router has seen.
  int RequestsOf(uint8_t function) const {
    int n = 0;
    for (const auto& r : router.Requests()) n += r.function == function;
    return n;
  }

  sim::router291::Router291 router;
  SimLinkPort port;
  testing_support::RecordingReporter reporter;
  ey36::TelegramLink link;
  std::vector<int> pauses;
  std::vector<std::string> traces;
};

}  // namespace ey36_test
