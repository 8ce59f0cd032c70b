/*
 * Exercises when the cache parses its file again, when it reuses the earlier result and when it
 * returns null. Identity serves as the parser, so the value from Get is the raw file text and
 * shows which content was read. Each test gets a fresh scratch directory and cache.
 */
#include "frame/trace_settings_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

std::string Identity(const std::string& content) { return content; }

class TraceSettingsCacheTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  // Must stay declared after dir, since members are initialised in declaration order and dir.File
  // is called here.
  frame::TraceSettingsCache<std::string> cache{dir.File("vpiS2N01.int"), Identity};
};

TEST_F(TraceSettingsCacheTest, UnchangedFileIsParsedOnce) {
  dir.Write("vpiS2N01.int", "<LOG_ENABLED = Y>\r\n");
  for (int i = 0; i < 5; ++i) {
    const std::string* parsed = cache.Get();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(*parsed, "<LOG_ENABLED = Y>\r\n");
  }
  EXPECT_EQ(cache.ParseCount(), 1);
}

TEST_F(TraceSettingsCacheTest, EditOfSameSizeAtOnceIsSeenAtTheNextGet) {
  dir.Write("vpiS2N01.int", "<LOG_ENABLED = N>\r\n");
  ASSERT_NE(cache.Get(), nullptr);
  // Both texts are 19 bytes and the writes may share a timestamp, so size and time may not reveal
  // the edit.
  dir.Write("vpiS2N01.int", "<LOG_ENABLED = Y>\r\n");
  ASSERT_NE(cache.Get(), nullptr);
  EXPECT_EQ(*cache.Get(), "<LOG_ENABLED = Y>\r\n");
  // Three Get calls, two parses: the last call finds the file unchanged.
  EXPECT_EQ(cache.ParseCount(), 2);
}

TEST_F(TraceSettingsCacheTest, OldFileReplacedWithTheSameTimeAndSizeIsSeen) {
  dir.Write("vpiS2N01.int", "<LOG_PERIOD = 10>\r\n");
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  ASSERT_TRUE(platform::SetFileLastWriteTime(dir.File("vpiS2N01.int"), hourAgo));
  ASSERT_NE(cache.Get(), nullptr);

  dir.Write("other.int", "<LOG_PERIOD = 20>\r\n");
  ASSERT_TRUE(platform::SetFileLastWriteTime(dir.File("other.int"), hourAgo));
  // The rename puts a different file under the name, with equal size and write time.
  std::filesystem::rename(dir.File("other.int"), dir.File("vpiS2N01.int"));
  ASSERT_NE(cache.Get(), nullptr);
  EXPECT_EQ(*cache.Get(), "<LOG_PERIOD = 20>\r\n");
}

TEST_F(TraceSettingsCacheTest, MissingFileGivesNullUntilItAppears) {
  EXPECT_EQ(cache.Get(), nullptr);
  dir.Write("vpiS2N01.int", "x");
  ASSERT_NE(cache.Get(), nullptr);
  // A value parsed earlier must not outlive its file.
  std::filesystem::remove(dir.File("vpiS2N01.int"));
  EXPECT_EQ(cache.Get(), nullptr);
}

TEST_F(TraceSettingsCacheTest, NameIsMatchedWithoutLetterCase) {
  dir.Write("VPIS2N01.INT", "upper");
  const std::string* parsed = cache.Get();
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(*parsed, "upper");
}

TEST(TraceSettingsCacheNoName, EmptyNameGivesNull) {
  frame::TraceSettingsCache<std::string> cache("", Identity);
  EXPECT_EQ(cache.Get(), nullptr);
}

}  // namespace
