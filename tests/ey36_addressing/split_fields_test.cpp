/*
 * Runs texts through SplitFields() and compares both the returned count and the fields. A
 * separator closes the field before it, so 5_12_AI_ has three fields and 5_12_AI__ four. A field
 * of 33 characters gives -1.
 */
#include "ey36/split_fields.h"

#include <gtest/gtest.h>

namespace ey36_test {
namespace {

using Fields = std::vector<std::string>;

TEST(SplitFields, SeparatorsCloseFields) {
  const struct {
    const char* text;
    int count;
    Fields fields;
  } cases[] = {
      {"5_12_AI", 3, {"5", "12", "AI"}},
      {"5__AI", 3, {"5", "", "AI"}},
      {"_12_AI", 3, {"", "12", "AI"}},
      {"5_12_AI_", 3, {"5", "12", "AI"}},
      {"5_12_AI__", 4, {"5", "12", "AI", ""}},
      {"", 0, {}},
      {"_", 1, {""}},
      {"AI", 1, {"AI"}},
      {"12345678901234567890123456789012", 1, {"12345678901234567890123456789012"}},
      {"123456789012345678901234567890123", -1, {}},
      {"________________________________", 32, Fields(32, "")},
  };
  for (const auto& c : cases) {
    // The old entry shows that the vector is emptied first, even when the result is 0 or -1.
    Fields fields{"stale"};
    EXPECT_EQ(ey36::SplitFields(c.text, &fields, '_'), c.count) << c.text;
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

}  // namespace
}  // namespace ey36_test
