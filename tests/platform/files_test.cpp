/*
 * Checks the file helpers that accept names in any mix of upper and lower case: finding, opening,
 * reading by line, file times, removing, listing and wildcards. Tests that need files create them
 * in a scratch directory of their own, usually under one spelling, and then ask for them under
 * another. Tables hold the many small cases, and those that need files take a new directory for
 * each row, so no row sees files of the one before.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/local_time.h"
#include "scratch_directory.h"

namespace {

using platform::ListFiles;
using platform::MatchesWildcard;
using platform::ResolveNoCase;
using platform::ResolvePathNoCase;
using testing_support::ScratchDirectory;

// The files to create, the name asked for and the spelling that must come back.
struct ResolveCase {
  std::vector<std::string> present;
  std::string asked;
  std::string found;
};

TEST(ResolveNoCaseTest, FindsTheExistingSpelling) {
  // Some rows put "a.txt" and "A.TXT" side by side, so the scratch directory has to be on a file
  // system that keeps such names apart.
  const ResolveCase cases[] = {
      {{"vpiS3601.emm"}, "VPIS3601.EMM", "vpiS3601.emm"},
      {{"vpiS3601.emm"}, "vpiS3601.emm", "vpiS3601.emm"},
      {{"VPIS2N07.EMM", "other.emm"}, "vpiS2N07.emm", "VPIS2N07.EMM"},
      // An exact match wins over another spelling of the same name.
      {{"a.txt", "A.TXT"}, "A.TXT", "A.TXT"},
      {{"a.txt", "A.TXT"}, "a.txt", "a.txt"},
      // Two other spellings: always the same one.
      {{"a.txt", "A.TXT"}, "A.txt", "A.TXT"},
      // Missing: the spelling given, for creation.
      {{"vpiS3601.emm"}, "vpiS3602.EMM", "vpiS3602.EMM"},
      {{}, "New.chk", "New.chk"},
  };
  for (const ResolveCase& c : cases) {
    ScratchDirectory dir;
    for (const std::string& name : c.present) dir.Write(name, "x");
    // The same question is put in both forms, directory and name apart and as one path, and both
    // must give the same answer.
    EXPECT_EQ(ResolveNoCase(dir.Path(), c.asked), dir.File(c.found)) << c.asked;
    EXPECT_EQ(ResolvePathNoCase(dir.Path() + "/" + c.asked), dir.File(c.found)) << c.asked;
  }
}

TEST(ResolveNoCaseTest, BackslashesSeparateDirectories) {
  ScratchDirectory dir;
  ASSERT_EQ(mkdir(dir.File("Data").c_str(), 0700), 0);
  dir.Write("Data/S3601_261218_101500.dat", "x");
  // The directory is given in its own spelling and only the file name differs in case. The result
  // has forward slashes throughout.
  EXPECT_EQ(ResolvePathNoCase(dir.Path() + "\\Data\\s3601_261218_101500.DAT"),
            dir.File("Data/S3601_261218_101500.dat"));
  EXPECT_EQ(ResolveNoCase(dir.Path() + "\\Data", "S3601_261218_101500.DAT"),
            dir.File("Data/S3601_261218_101500.dat"));
}

TEST(ResolveNoCaseTest, BareNameMeansTheCurrentDirectory) {
  ScratchDirectory dir;
  dir.Write("vpiS3601.emm", "x");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  // The current directory belongs to the whole process, so results are only collected here and
  // compared after changing back. That way a failed comparison cannot leave later tests in the
  // scratch directory, which must not be current when it goes away.
  std::string resolved = ResolveNoCase("", "VPIS3601.EMM");
  std::string missing = ResolvePathNoCase("VPIS3609.EMM");
  bool exists = platform::FileExists("VPIS3601.EMM");
  ASSERT_EQ(chdir(previous), 0);
  // The answer is the bare name, with no "./" put in front.
  EXPECT_EQ(resolved, "vpiS3601.emm");
  EXPECT_EQ(missing, "VPIS3609.EMM");
  EXPECT_TRUE(exists);
}

TEST(OpenNoCaseTest, OpensTheExistingFileAndCreatesUnderTheGivenName) {
  ScratchDirectory dir;
  dir.Write("vpiS2N03.emm", "0 | text | 1\r\n");
  {
    platform::FilePtr file = platform::OpenNoCase(dir.File("VPIS2N03.EMM"), "rb");
    ASSERT_TRUE(file);
    std::string line;
    ASSERT_TRUE(platform::ReadLine(file.get(), line, 599));
    EXPECT_EQ(line, "0 | text | 1\r\n");
  }
  {
    // Appending must also find the existing file. Otherwise a second file under the upper-case
    // name would appear in the listing below and the first would lack its new line.
    platform::FilePtr file = platform::OpenNoCase(dir.File("VPIS2N03.EMM"), "ab");
    ASSERT_TRUE(file);
    // The end of each block closes its file, so this text is written out before the content is
    // read back.
    std::fputs("1 | more | 0\r\n", file.get());
  }
  {
    platform::FilePtr file = platform::OpenNoCase(dir.File("Fresh.TXT"), "wb");
    ASSERT_TRUE(file);
  }
  EXPECT_EQ(dir.Read("vpiS2N03.emm"), "0 | text | 1\r\n1 | more | 0\r\n");
  EXPECT_EQ(ListFiles(dir.Path(), "*"), (std::vector<std::string>{"Fresh.TXT", "vpiS2N03.emm"}));
  EXPECT_FALSE(platform::OpenNoCase(dir.File("missing.txt"), "rb"));
  // A missing mode gives an empty pointer, just like a missing file.
  EXPECT_FALSE(platform::OpenNoCase(dir.File("x"), nullptr));
}

struct ReadLineCase {
  std::string content;
  std::size_t maxChars;
  std::vector<std::string> pieces;
};

TEST(ReadLineTest, ReadsInBoundedPiecesLikeFgets) {
  const std::string longLine(1000, 'a');
  // The limit counts the characters returned, line end included. With 599, a line of 1000 letters
  // and "\r\n" comes as 599 characters and then 401 plus 2. With 3, "abc\n" splits into "abc" and
  // "\n", with 4 it stays whole, and a limit of 0 ends at once instead of giving empty pieces for
  // ever.
  const ReadLineCase cases[] = {
      {"one\r\ntwo\r\n", 599, {"one\r\n", "two\r\n"}},
      {"last line without end", 599, {"last line without end"}},
      {"", 599, {}},
      {"\n\n", 599, {"\n", "\n"}},
      // A longer line comes as several lines.
      {longLine + "\r\n", 599, {std::string(599, 'a'), std::string(401, 'a') + "\r\n"}},
      {"abc\n", 3, {"abc", "\n"}},
      {"abc\n", 4, {"abc\n"}},
      {"abc\n", 0, {}},
  };
  for (const ReadLineCase& c : cases) {
    ScratchDirectory dir;
    dir.Write("f", c.content);
    platform::FilePtr file = platform::OpenNoCase(dir.File("f"), "rb");
    ASSERT_TRUE(file);
    std::vector<std::string> pieces;
    std::string line;
    while (platform::ReadLine(file.get(), line, c.maxChars)) pieces.push_back(line);
    EXPECT_EQ(pieces, c.pieces) << c.content.substr(0, 20) << " max " << c.maxChars;
  }
  // A failed read also empties the string, so a caller cannot take the previous line for a new
  // one.
  std::string line = "stale";
  EXPECT_FALSE(platform::ReadLine(nullptr, line, 10));
  EXPECT_EQ(line, "");
}

TEST(FileTimeTest, LastWriteTimeRoundTrip) {
  ScratchDirectory dir;
  dir.Write("vpiS3601.emm", "x");
  std::optional<std::time_t> now = platform::FileLastWriteTime(dir.File("vpiS3601.emm"));
  ASSERT_TRUE(now.has_value());
  // Moving the time back must be seen as well as moving it on.
  for (std::time_t t : {*now + 3600, *now - 86400 * 30, std::time_t{1782900000}}) {
    // The time is set under the upper-case name and read under both spellings, so all of these
    // functions have to find the same file.
    ASSERT_TRUE(platform::SetFileLastWriteTime(dir.File("VPIS3601.EMM"), t));
    EXPECT_EQ(platform::FileLastWriteTime(dir.File("VPIS3601.EMM")), std::optional(t));
    // The time was set in whole seconds, so the nanosecond value is exactly that number times
    // 1000000000.
    EXPECT_EQ(platform::FileLastWriteTimeNs(dir.File("vpiS3601.emm")),
              std::optional<int64_t>(static_cast<int64_t>(t) * 1000000000));
    std::optional<std::tm> local = platform::FileLastWriteLocalTime(dir.File("vpiS3601.emm"));
    ASSERT_TRUE(local.has_value());
    // Turning the local fields back into seconds must lead to the time that was set.
    EXPECT_EQ(platform::MakeLocalTime(*local), std::optional(t));
  }
}

// Absence is told by an empty optional, since 0 and -1 are themselves valid times.
TEST(FileTimeTest, MissingFileHasNoTime) {
  ScratchDirectory dir;
  EXPECT_FALSE(platform::FileLastWriteTime(dir.File("none")).has_value());
  EXPECT_FALSE(platform::FileLastWriteLocalTime(dir.File("none")).has_value());
  EXPECT_FALSE(platform::FileLastWriteTimeNs(dir.File("none")).has_value());
  EXPECT_FALSE(platform::SetFileLastWriteTime(dir.File("none"), 0));
}

TEST(RemoveFileTest, RemovesWhateverTheCase) {
  ScratchDirectory dir;
  dir.Write("S3601_261218_101500.dat", "x");
  EXPECT_TRUE(platform::RemoveFile(dir.File("s3601_261218_101500.DAT")));
  EXPECT_FALSE(platform::FileExists(dir.File("S3601_261218_101500.dat")));
  // The second removal finds nothing left under any spelling and reports false.
  EXPECT_FALSE(platform::RemoveFile(dir.File("S3601_261218_101500.dat")));
}

TEST(ListFilesTest, MatchingRegularFilesSortedOldestStampFirst) {
  ScratchDirectory dir;
  // Apart from the three wanted files, each name misses the first pattern in one way: another
  // number, another ending, a digit too few or a letter in front.
  for (const char* name :
       {"S3601_261218_101500.dat", "S3601_261218_091500.dat", "s3601_261217_235959.DAT",
        "S3602_261218_091500.dat", "S3601.txt", "S360_261218_091500.dat", "xS3601_1.dat"}) {
    dir.Write(name, "x");
  }
  // This name fits the pattern, so only its being a directory keeps it out of the list.
  ASSERT_EQ(mkdir(dir.File("S3601_dir.dat").c_str(), 0700), 0);
  // The stamp in the name runs from year to second, so sorting by name puts the oldest first. Case
  // must not count in the sort, or the file with the small "s", the oldest, would come last.
  EXPECT_EQ(ListFiles(dir.Path(), "S3601*.dat"),
            (std::vector<std::string>{"s3601_261217_235959.DAT", "S3601_261218_091500.dat",
                                      "S3601_261218_101500.dat"}));
  // The three S3601 files and the S3602 one match. In "S360_2..." the two question marks would
  // take "0_", and the underscore required next is missing. A backslash at the end of the
  // directory does no harm.
  EXPECT_EQ(ListFiles(dir.Path() + "\\", "S36??_*.dat").size(), 4u);
  // A directory that does not exist gives an empty list.
  EXPECT_TRUE(ListFiles(dir.File("no such dir"), "*").empty());
}

TEST(ListFilesTest, NamesDifferingOnlyInCaseComeInAFixedOrder) {
  ScratchDirectory dir;
  for (const char* name : {"b.dat", "B.dat", "a.dat", "A.DAT"}) dir.Write(name, "x");
  // Names are ordered without case first, and equal ones then by their bytes, capitals in front.
  // Plain byte order would put "B.dat" before "a.dat".
  EXPECT_EQ(ListFiles(dir.Path(), "*.DAT"),
            (std::vector<std::string>{"A.DAT", "a.dat", "B.dat", "b.dat"}));
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(WildcardTest, StarAndQuestionMarkWithoutCase) {
  // The pattern must cover the whole name. A star may stand for nothing, as in "S3601.dat", while
  // a question mark takes exactly one character, so "ac" fails "a?c". "*.*" also accepts a name
  // without a dot, and several stars act as one.
  const WildcardCase cases[] = {
      {"S3601_261218_101500.dat", "S3601*.dat", true},
      {"s3601_x.DAT", "S3601*.dat", true},
      {"S3601.dat", "S3601*.dat", true},
      {"S3601_x.dat.bak", "S3601*.dat", false},
      {"S3601_x.da", "S3601*.dat", false},
      {"S2N07_x.dat", "S2N07*.dat", true},
      {"S2N7_x.dat", "S2N07*.dat", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abbc", "a?c", false},
      {"", "*", true},
      {"", "?", false},
      {"anything", "*", true},
      {"noext", "*.*", true},
      {"a.b.dat", "*.dat", true},
      {"aXbXc", "*b*c", true},
      {"aXbXd", "*b*c", false},
      {"abc", "abc", true},
      {"abc", "abcd", false},
      {"abc", "***", true},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
