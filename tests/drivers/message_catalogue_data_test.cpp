/*
 * Checks the two message catalogues, ey36 and ey24, as data: row counts, load-time flags, texts
 * and named ids. A row's position in its table is its message id, so the flag tests, the sampled
 * texts and the digests are all sensitive to row order. The samples point to a particular wrong
 * row, while the digests cover whole tables without naming the row that differs. Intended edits to
 * a table therefore need the matching counts, samples and digest updated together.
 */
#include "ey24/message_catalogue_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ey36/message_catalogue_data.h"

namespace {

// Collects indexes in ascending order, which the comparisons of the first eight and last four ids
// rely on. Flags {true, false, false} give {1, 2}.
std::vector<int> DisabledIds(std::span<const frame::CatalogueEntry> entries) {
  std::vector<int> ids;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (!entries[i].enabledAtLoad) ids.push_back(static_cast<int>(i));
  return ids;
}

TEST(MessageCatalogueDataTest, Ey36HasAllEntriesAndItsDisabledSet) {
  EXPECT_EQ(std::size(ey36::kMessageCatalogue), 667u);
  std::vector<int> disabled = DisabledIds(ey36::kMessageCatalogue);
  EXPECT_EQ(disabled.size(), 218u);
  EXPECT_EQ(std::vector<int>(disabled.begin(), disabled.begin() + 8),
            (std::vector<int>{3, 4, 5, 7, 18, 19, 29, 30}));
  EXPECT_EQ(std::vector<int>(disabled.end() - 4, disabled.end()),
            (std::vector<int>{659, 660, 661, 666}));
  // Ids 451 to 454 straddle a change of flag: 451 and 454 are enabled, 452 and 453 are not. A
  // table shifted by one row fails here.
  for (int id : {0, 6, 451, 454, 456, 457, 662})
    EXPECT_TRUE(ey36::kMessageCatalogue[id].enabledAtLoad) << id;
  for (int id : {452, 453, 483, 501}) EXPECT_FALSE(ey36::kMessageCatalogue[id].enabledAtLoad) << id;
}

TEST(MessageCatalogueDataTest, Ey24HasAllEntriesAllEnabled) {
  EXPECT_EQ(std::size(ey24::kMessageCatalogue), 567u);
  EXPECT_TRUE(DisabledIds(ey24::kMessageCatalogue).empty());
}

// ey36 selects the catalogue and id indexes its array directly, so id must stay below 667 for ey36
// and below 567 for ey24.
struct TextCase {
  bool ey36;
  int id;
  const char* text;
};

class MessageTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MessageTextTest, TextIsByteExact) {
  const TextCase& c = GetParam();
  const char* text =
      c.ey36 ? ey36::kMessageCatalogue[c.id].text : ey24::kMessageCatalogue[c.id].text;
  // Compares characters, not pointers. Placeholders such as %02d are matched as plain text, since
  // nothing is formatted here.
  EXPECT_STREQ(text, c.text);
}

// In row 176, \xB0 is one byte, and the space after it ends the hex escape; a hex digit there
// would be taken into the escape.
INSTANTIATE_TEST_SUITE_P(
    Samples, MessageTextTest,
    ::testing::Values(
        TextCase{true, 0,
                 "VPIS36%02d: GetDataTypes() failed 2 analog types (%d) and (%d) defined for same "
                 "MFA"},
        TextCase{true, 8, "VpiS36%02d: TryDisconnect() F4 failed"},
        TextCase{true, 10, "VpiS36%02d: TryDisconnect(). Routel %d was disconected "},
        TextCase{true, 436,
                 "VPIS36%02d: ColdStart() version compiled on Sep  4 2007 at time 12:45:34"},
        TextCase{true, 437, "VPIS36%02d: ColdStart():  Failed to open %s"},
        TextCase{true, 452, "VPIS36%02d: Warm Start. Station %d"},
        TextCase{true, 456, "VPIS36%02d: Writing to tag '%s' failed. Tag not found"},
        TextCase{true, 457, "VPIS36%02d: WriteToErrCodeTag() failed to update tag '%s'"},
        TextCase{true, 666,
                 "VPIS36%02d: CheckStationsThread() Cyclic stations alive checking in process"},
        TextCase{false, 0, "VPIS2N%02d> DoNumotelReadWrite() Error condition exists. Exiting"},
        TextCase{false, 176,
                 "VPIS2N%02d>  AS n\xB0 %u ==> ReadAndInitSeveralStations() failed rc = %d"},
        TextCase{false, 257, "VPIS2N%02d: Writing to tag '%s' failed. Tag not found"},
        TextCase{false, 258, "VPIS2N%02d: WriteToErrCodeTag() failed to update tag '%s'"},
        TextCase{false, 259, "VPIS2N> GetVpiInfo() exited"},
        TextCase{false, 478,
                 "VpiS2N: SAUTER 2400-S2N driver,Version compiled on Oct 20 2005 at 16:36:46"},
        TextCase{false, 479, "VPIS2N%02d> Coldstart() warning, time-out should be at least 5 sec"},
        TextCase{false, 563, "VPIS2N%02d> BuildWriteRequest() internal error file "},
        TextCase{false, 566, "VPIS2N%02d> Log Period is %d"}));

// FNV-1a over every entry's flag byte, text and terminator: any changed
// byte, flag or row order anywhere in a catalogue shows here.
uint64_t Digest(std::span<const frame::CatalogueEntry> entries) {
  uint64_t hash = 0xcbf29ce484222325u;
  auto mix = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  };
  for (const auto& entry : entries) {
    mix(entry.enabledAtLoad ? 1 : 0);
    for (const char* c = entry.text; *c != '\0'; ++c) mix(static_cast<unsigned char>(*c));
    // Hashing the terminator marks where a text ends, so moving a character from one row to the
    // next changes the byte stream.
    mix(0);
  }
  return hash;
}

TEST(MessageCatalogueDataTest, WholeCataloguesAreByteExact) {
  EXPECT_EQ(Digest(ey36::kMessageCatalogue), 0x4806e3113dcad775u);
  EXPECT_EQ(Digest(ey24::kMessageCatalogue), 0x7c03d3642fcd3a1fu);
}

// Checks the constants through MessageText(). Two of the expected texts are also the samples for
// ey36 id 666 and ey24 id 0, which ties those names to their rows.
TEST(MessageCatalogueDataTest, NamedIdsReachTheirTexts) {
  EXPECT_STREQ(ey36::MessageText(ey36::msg::kFailedToCreateThreadsSwitchEvent),
               "VPIS36%02d: Failed to create 'Threads switch' Event");
  EXPECT_STREQ(
      ey36::MessageText(ey36::msg::kCheckStationsThreadCyclicStationsAliveCheckingInProcess),
      "VPIS36%02d: CheckStationsThread() Cyclic stations alive checking in process");
  EXPECT_STREQ(ey24::MessageText(ey24::msg::kEndVpiExited), "VPIS2N%02d> EndVpi() exited, %d");
  EXPECT_STREQ(ey24::MessageText(ey24::msg::kDoNumotelReadWriteErrorConditionExistsExiting),
               "VPIS2N%02d> DoNumotelReadWrite() Error condition exists. Exiting");
}

TEST(MessageCatalogueDataTest, TextsFitTheFileFormat) {
  // The arrays differ in length and so in type; converting both to the same span type lets one
  // list hold them.
  for (const auto& entries : {std::span<const frame::CatalogueEntry>(ey36::kMessageCatalogue),
                              std::span<const frame::CatalogueEntry>(ey24::kMessageCatalogue)}) {
    for (const auto& entry : entries) {
      // strlen leaves out the terminator, so a text of 151 characters still passes.
      EXPECT_LE(std::strlen(entry.text), 151u) << entry.text;
      EXPECT_EQ(std::strchr(entry.text, '|'), nullptr) << entry.text;
    }
  }
}

}  // namespace
