/*
 * Exercises the table that maps address texts to gate ids. Register() walks from entry 0 and
 * updates the first entry that shares the id or the text; without a match it appends, growing the
 * table in steps of ten up to 65535 entries. FindGateIdInTagTable() compares whole texts and also
 * takes the first match, so the order of the entries matters once two of them share an id or a
 * text.
 */
#include "ey36/tag_info_table.h"

#include <gtest/gtest.h>

namespace ey36_test {
namespace {

using ey36::TagInfoTable;
using ey36::TagRegistration;

// Checks the result code and hands back the id. id starts at 0, so a returned 0xFFFF was written
// by the look-up itself.
uint32_t Find(const TagInfoTable& t, const std::string& text, int expectedResult = 0) {
  uint32_t id = 0;
  EXPECT_EQ(t.FindGateIdInTagTable(text, &id), expectedResult) << text;
  return id;
}

TEST(TagInfoTable, UnknownTextGivesFiveAnd0xFFFF) {
  TagInfoTable t;
  EXPECT_EQ(Find(t, "001:5_12_AI", 5), 0xFFFFu);
  t.Register(7, "001:5_12_AI");
  EXPECT_EQ(Find(t, "001:5_12_AI"), 7u);
  // Case and trailing blanks count; a text is not normalised before the comparison.
  EXPECT_EQ(Find(t, "001:5_12_ai", 5), 0xFFFFu);
  EXPECT_EQ(Find(t, "001:5_12_AI ", 5), 0xFFFFu);
}

// Registering (9, "A") finds entry 0 by text and changes its id, (2, "C") finds entry 1 by id and
// changes its text. Both stay in place and the count remains two.
TEST(TagInfoTable, SameGateIdUpdatesTextSameTextUpdatesGateId) {
  TagInfoTable t;
  EXPECT_EQ(t.Register(1, "A"), TagRegistration::kAppended);
  EXPECT_EQ(t.Register(2, "B"), TagRegistration::kAppended);
  EXPECT_EQ(t.Register(9, "A"), TagRegistration::kGateIdUpdated);
  EXPECT_EQ(Find(t, "A"), 9u);
  EXPECT_EQ(t.Register(2, "C"), TagRegistration::kTextUpdated);
  EXPECT_EQ(Find(t, "B", 5), 0xFFFFu);
  EXPECT_EQ(Find(t, "C"), 2u);
  EXPECT_EQ(t.Count(), 2u);
  EXPECT_EQ(t.Entry(0).gateId, 9u);
  EXPECT_EQ(t.Entry(1).address, "C");
}

// Entry 0 (1, "A"), entry 1 (2, "B"). Registering (2, "A") meets entry 0 first, by its text, so
// entry 0 takes gate id 2 and two entries carry it; later registrations and look-ups keep
// choosing the lowest entry.
TEST(TagInfoTable, TheWalkStopsAtTheFirstMatchingEntry) {
  TagInfoTable t;
  t.Register(1, "A");
  t.Register(2, "B");
  EXPECT_EQ(t.Register(2, "A"), TagRegistration::kGateIdUpdated);
  EXPECT_EQ(t.Entry(0).gateId, 2u);
  EXPECT_EQ(t.Entry(1).gateId, 2u);
  EXPECT_EQ(t.Register(2, "Z"), TagRegistration::kTextUpdated);
  EXPECT_EQ(t.Entry(0).address, "Z");
  EXPECT_EQ(t.Entry(1).address, "B");
  EXPECT_EQ(t.Register(2, "B"), TagRegistration::kTextUpdated);  // entry 0 again, by gate id
  EXPECT_EQ(t.Entry(0).address, "B");
  // Both entries now read (2, "B"). The text matches entry 0 first, so only that one becomes 5.
  EXPECT_EQ(t.Register(5, "B"), TagRegistration::kGateIdUpdated);
  EXPECT_EQ(t.Entry(0).gateId, 5u);
  EXPECT_EQ(t.Entry(1).gateId, 2u);
  EXPECT_EQ(Find(t, "B"), 5u);  // the first of two equal texts
  // Entry 0 now has id 5 and text B and no longer matches, so the walk reaches entry 1 at last.
  EXPECT_EQ(t.Register(2, "Q"), TagRegistration::kTextUpdated);
  EXPECT_EQ(t.Entry(1).address, "Q");
  EXPECT_EQ(Find(t, "B"), 5u);
  EXPECT_EQ(Find(t, "Q"), 2u);
  EXPECT_EQ(t.Count(), 2u);
}

// Ten registrations fit the first allocation; the eleventh makes the table grow by itself, without
// another call from outside, and the entry is found afterwards.
TEST(TagInfoTable, GrowsByTenEntries) {
  TagInfoTable t;
  ASSERT_TRUE(t.AllocateMemoryForTagDbase());  // start-up
  EXPECT_EQ(t.Capacity(), 10u);
  for (uint32_t i = 1; i <= 10; ++i) t.Register(i, std::string("G").append(std::to_string(i)));
  EXPECT_EQ(t.Capacity(), 10u);
  t.Register(11, "G11");
  EXPECT_EQ(t.Capacity(), 20u);
  EXPECT_EQ(t.Count(), 11u);
  EXPECT_EQ(Find(t, "G11"), 11u);
}

// Register() cuts the text but the look-up does not, so the full 300 characters miss the entry
// they created. A caller with a long text has to cut it to 255 itself.
TEST(TagInfoTable, TextsAreCutTo255Characters) {
  TagInfoTable t;
  const std::string longText(300, 'x');
  t.Register(3, longText);
  EXPECT_EQ(t.Entry(0).address.size(), 255u);
  EXPECT_EQ(Find(t, longText.substr(0, 255)), 3u);
  EXPECT_EQ(Find(t, longText, 5), 0xFFFFu);
}

TEST(TagInfoTable, AFullTableRefusesNewEntriesAndStillUpdates) {
  TagInfoTable t;
  // Texts run from "0" and ids from 1 to 65535. The last id equals 0xFFFF, so here just the result
  // code tells a hit on it from a miss.
  for (uint32_t i = 0; i < ey36::kTagTableMaxEntries; ++i)
    ASSERT_EQ(t.Register(i + 1, std::to_string(i)), TagRegistration::kAppended);
  EXPECT_EQ(t.Count(), 65535u);
  EXPECT_FALSE(t.AllocateMemoryForTagDbase());
  // Neither id 70000 nor this text is in the table, so a new entry would be needed and is refused.
  EXPECT_EQ(t.Register(70000, "new"), TagRegistration::kFull);
  EXPECT_EQ(Find(t, "new", 5), 0xFFFFu);
  // Text "17" belongs to the entry with id 18. An update needs no room, and ids above 16 bits are
  // kept whole.
  EXPECT_EQ(t.Register(70000, "17"), TagRegistration::kGateIdUpdated);
  EXPECT_EQ(Find(t, "17"), 70000u);
  EXPECT_EQ(t.Count(), 65535u);
}

}  // namespace
}  // namespace ey36_test
