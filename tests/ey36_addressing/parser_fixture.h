// A router-configured EY3600 model with island 1, a fake host and a recording reporter that
// formats with the driver's own catalogue texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ey36/gate_parse.h"
#include "ey36/message_catalogue_data.h"
#include "fake_host_gates.h"
#include "recording_reporter.h"

namespace ey36_test {

// Gives null for an id outside the catalogue instead of indexing past its end.
inline const char* CatalogueText(int id) {
  return id >= 0 && id < ey36::kMessageCount ? ey36::kMessageCatalogue[id].text : nullptr;
}

// Address words the host passed in, to tell written words from kept ones.
inline constexpr int32_t kKept = -7;

// The default gate id is 1 because 0 would make the parser ask the host first and perhaps skip the
// parse.
inline GateParseRecord MakeRecord(const char* text, uint32_t gateType, uint32_t gateId = 1,
                                  uint32_t blockLength = 1) {
  GateParseRecord r{};
  r.text = text;
  r.gateId = gateId;
  r.gateType = gateType;
  r.blockLength = blockLength;
  // Any of these words that still holds kKept after a parse was not written by it.
  r.station = r.memoryType = r.address = r.bit = r.blockLimit = kKept;
  return r;
}

// Base of the parser tests. Parse() and ParseBlock() run on the shared model with a fresh Env();
// afterwards a test reads the model, the host's record of questions and the reporter's messages.
class ParserFixture : public testing::Test {
 protected:
  static constexpr int kDriver = 3;

  ParserFixture() { model.CreateIsland(1); }

  // Built anew for each parse, so a change of initialised takes effect with the next one. The
  // callback captures this, so the result must not outlive the fixture.
  ey36::ParseEnv Env() {
    ey36::ParseEnv env{{reporter, host, kDriver, 9}, false, {}};
    env.initialised = initialised;
    env.enableSpontan = [this](const ey36::SpontanEnableRequest& r) { enabled.push_back(r); };
    return env;
  }
  // Takes the record by reference so that the caller can inspect the address words afterwards. The
  // overload with a text drops its record and suits tests that need the return code alone.
  int Parse(GateParseRecord& r) { return ey36::SingleAddressParser(model, r, Env(), threadsSwitch); }
  int Parse(const char* text, uint32_t gateType, uint32_t gateId = 1) {
    GateParseRecord r = MakeRecord(text, gateType, gateId);
    return Parse(r);
  }
  int ParseBlock(GateParseRecord& r) {
    return ey36::BlockAddressParser(model, r, Env(), threadsSwitch);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : reporter.Messages()) texts.push_back(m.text);
    return texts;
  }

  ey36::Ey36Model model;
  FakeHostGates host;
  testing_support::RecordingReporter reporter{CatalogueText};
  bool initialised = false;
  // Null means that parses run without a token. A test that sets it must keep the event alive
  // until its last parse.
  platform::Event* threadsSwitch = nullptr;
  std::vector<ey36::SpontanEnableRequest> enabled;
};

}  // namespace ey36_test
