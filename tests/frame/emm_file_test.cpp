/*
 * Checks how the message flags of a catalogue are kept in a text file with one line per message
 * id. Loading takes the flags from an existing file and appends lines for the ids it lacks, or
 * writes the whole file if there is none. Afterwards CheckEmmFile is called again and again to
 * notice changes from outside, and its result tells what it did. Each such test therefore loads
 * first, since the check compares with what the load recorded. The expected files are compared
 * byte by byte in a scratch directory.
 */
#include "frame/emm_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// Binary mode keeps CR LF as it is on every platform, so line ends can be compared too.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before the next call opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The position in the array is the message id, and the bool is the flag at the start, 1 or 0.
// kCount must follow the number of entries.
const frame::CatalogueEntry kEntries[] = {
    {"M%02d: zero", true},  {"M%02d: one %s", false},  {"M%02d: two", true},
    {"M%02d: three", true}, {"M%02d: four %d", false},
};
constexpr int kCount = 5;

// Builds the lines for the ids from up to but not including to, with the flags the catalogue has
// at the time of the call. A flag changed before the call changes the expected text.
std::string Lines(int from, int to, const frame::MessageCatalogue& catalogue) {
  std::string all;
  for (int id = from; id < to; ++id)
    all += frame::EmmLine(id, catalogue.Text(id), catalogue.Flag(id));
  return all;
}

class EmmFileTest : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  frame::MessageCatalogue catalogue{kEntries, nullptr};
};

TEST(EmmLineTest, IsIdBarTextBarFlagWithCrLf) {
  EXPECT_EQ(frame::EmmLine(0, "VPIS2N%02d> text %s", 1), "0 | VPIS2N%02d> text %s | 1\r\n");
  EXPECT_EQ(frame::EmmLine(566, "a", 0), "566 | a | 0\r\n");
}

TEST(EmmFileNameTest, FillsTheDriverNumber) {
  EXPECT_EQ(frame::EmmFileName("vpiS2N%02d.emm", 5), "vpiS2N05.emm");
  EXPECT_EQ(frame::EmmFileName("vpiS36%02d.emm", 12), "vpiS3612.emm");
}

struct LineCase {
  const char* line;
  int id;         // id whose flag is checked
  int flagAfter;  // expected flag of that id
  bool applied;
};

class ApplyEmmLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ApplyEmmLineTest, FollowsTheReaderRules) {
  frame::MessageCatalogue catalogue{kEntries, nullptr};
  // The value 9 is one that no line in the cases sets, so a flag still at 9 proves that the line
  // was ignored.
  catalogue.SetFlag(2, 9);
  const LineCase& c = GetParam();
  EXPECT_EQ(frame::ApplyEmmLine(c.line, catalogue), c.applied);
  EXPECT_EQ(catalogue.Flag(c.id), c.flagAfter);
}

// A known id is enough for a line to apply; a missing or empty flag field then counts as 0. Flags
// are cut to 8 bits, so 257 becomes 1 and -1 becomes 255. Id 5 is refused because five entries end
// at id 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, ApplyEmmLineTest,
    ::testing::Values(
        LineCase{"2 | M%02d: two | 0\r\n", 2, 0, true},
        LineCase{"2 | M%02d: two | 1\n", 2, 1, true}, LineCase{"   2|x|   1 trailing", 2, 1, true},
        LineCase{"2 | the text does not matter\r\n", 2, 0, true},  // no third field
        LineCase{"2 | x | \r\n", 2, 0, true},                      // no digits
        LineCase{"2 | x | 257\r\n", 2, 1, true},                   // low 8 bits
        LineCase{"2 | x | -1\r\n", 2, 255, true},
        LineCase{"2 | x | 0 | 1\r\n", 2, 0, true},  // a fourth field is ignored
        LineCase{"9999 | x | 0\r\n", 2, 9, false}, LineCase{"-1 | x | 0\r\n", 2, 9, false},
        LineCase{"5 | x | 0\r\n", 2, 9, false}, LineCase{"two | x | 0\r\n", 2, 9, false},
        LineCase{"\r\n", 2, 9, false}, LineCase{"99999999999999999999 | x | 0\r\n", 2, 9, false}));

TEST_F(EmmFileTest, MissingFileIsWrittenWholeWithCurrentFlags) {
  // Message 0 starts with flag 1, so the 0 in the file shows that current flags are written, not
  // the initial ones.
  catalogue.SetFlag(0, 0);
  const std::string path = dir.File("vpiS2N05.emm");
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(ReadBytes(path),
            "0 | M%02d: zero | 0\r\n1 | M%02d: one %s | 0\r\n2 | M%02d: two | 1\r\n"
            "3 | M%02d: three | 1\r\n4 | M%02d: four %d | 0\r\n");
  EXPECT_TRUE(catalogue.RecordedFileTime().has_value());
}

TEST_F(EmmFileTest, ExistingFileSetsFlagsLaterLinesWin) {
  const std::string path = dir.File("vpiS2N05.emm");
  // The text starts with a line for each id, so nothing is missing. Id 0 then gets 1, 0 and 3 in
  // turn and ends at 3.
  const std::string content =
      Lines(0, kCount, catalogue) + "1 | x | 1\r\n0 | x | 0\r\n0 | x | 3\r\n";
  WriteBytes(path, content);
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(catalogue.Flag(0), 3);
  EXPECT_EQ(catalogue.Flag(1), 1);
  EXPECT_EQ(ReadBytes(path), content);  // complete: nothing appended
}

TEST_F(EmmFileTest, ShortFileIsCompletedWithoutRewritingItsLines) {
  const std::string path = dir.File("vpiS2N05.emm");
  // Odd but valid spacing shows that the first lines stay as they were.
  const std::string head = "0|kept as is|0\r\n1  |  other  |  1\r\n";
  WriteBytes(path, head);
  // Id 3 has no line in the file, so its flag comes from memory and goes into the appended line as
  // 0.
  catalogue.SetFlag(3, 0);
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(ReadBytes(path), head + Lines(2, kCount, catalogue));
  EXPECT_EQ(catalogue.Flag(0), 0);
  EXPECT_EQ(catalogue.Flag(1), 1);
  EXPECT_EQ(catalogue.Flag(3), 0);
}

TEST_F(EmmFileTest, LastLineWithoutLineEndIsNotJoinedWithTheAppendedOne) {
  const std::string path = dir.File("vpiS2N05.emm");
  // The file ends right after the last flag. Without a line end put in first, the appended line
  // for id 2 would run on from 1 | b | 1 and be lost as a fourth field.
  WriteBytes(path, "0 | a | 1\r\n1 | b | 1");
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(ReadBytes(path), "0 | a | 1\r\n1 | b | 1\r\n" + Lines(2, kCount, catalogue));
  frame::MessageCatalogue again{kEntries, nullptr};
  // Flag 2 is set to 0 first, so that the 1 afterwards can only come from the appended line being
  // read on its own.
  again.SetFlag(2, 0);
  frame::ReReadEmmFile(path, again);
  EXPECT_EQ(again.Flag(2), 1);
}

TEST_F(EmmFileTest, LongLinesCountAsSeveralPieces) {
  const std::string path = dir.File("vpiS2N05.emm");
  // 599 characters, then a piece that reads as a line of its own for id 2.
  std::string first = "0 | " + std::string(595, 'x');
  // The 4 characters of the start and 595 letters fill one piece exactly, so the next piece begins
  // at the 2. With another piece size the rest of this test would prove nothing.
  ASSERT_EQ(first.size(), frame::kEmmPieceSize);
  WriteBytes(path, first + "2 | y | 0\r\n");
  catalogue.SetFlag(0, 1);
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(catalogue.Flag(0), 0);  // the first piece has no third field
  EXPECT_EQ(catalogue.Flag(2), 0);
  // Ids 0 and 2 have their lines: exactly the others are appended.
  EXPECT_EQ(ReadBytes(path), first + "2 | y | 0\r\n" + Lines(1, 2, catalogue) +
                                 Lines(3, kCount, catalogue));
}

// Completion adds the ids the file lacks, whatever else it holds, and never an id twice.
TEST_F(EmmFileTest, CompletionAddsExactlyTheMissingIds) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;  // after the content
  };
  // The line spans many pieces, none of which starts with a number, so all five ids are still
  // missing.
  const std::string oneMegabyteLine = std::string(1 << 20, 'z') + "\r\n";
  // A line counts only if its id is in the catalogue: -1, 5 and 9999 fill no gap. Missing ids are
  // added in rising order after the old content, so with just 4 and 1 present, 0, 2 and 3 follow.
  const Case cases[] = {
      {"malformed lines count for nothing", "x\r\n | \r\nnone\r\n\r\n-1 | m | 1\r\n3 | c | 1\r\n",
       Lines(0, 3, catalogue) + Lines(4, kCount, catalogue)},
      {"out of order, one id twice", "4 | a | 1\r\n1 | b | 0\r\n4 | a | 1\r\n",
       Lines(0, 1, catalogue) + Lines(2, 4, catalogue)},
      {"one line of a megabyte", oneMegabyteLine, Lines(0, kCount, catalogue)},
      {"ids beyond the catalogue", "9999 | a | 1\r\n5 | b | 1\r\n", Lines(0, kCount, catalogue)},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("vpiS2N05.emm");
    WriteBytes(path, c.content);
    // Each case loads into a new catalogue so that flags read from one file cannot get into the
    // lines appended to the next.
    frame::MessageCatalogue fresh{kEntries, nullptr};
    frame::LoadEmmFile(path, fresh);
    EXPECT_EQ(ReadBytes(path), c.content + c.expected) << c.what;
  }
}

TEST_F(EmmFileTest, WatcherCompletesAFileEmptiedWhileRunning) {
  const std::string path = dir.File("vpiS3601.emm");
  frame::LoadEmmFile(path, catalogue);
  catalogue.SetFlag(2, 0);
  WriteBytes(path, "");
  // The time is moved 100 seconds ahead because two writes in quick succession could carry the
  // same one and go unnoticed.
  ASSERT_TRUE(platform::SetFileLastWriteTime(path, std::time(nullptr) + 100));
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kReRead);
  // A writer may still be busy with it: nothing is appended until its time stood still.
  EXPECT_EQ(ReadBytes(path), "");
  // The second check finds the time unchanged and completes the file. Flag 2 is still 0 because
  // the empty file had no line to change it. The third check must not take the watcher's own write
  // for a change from outside.
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kCompleted);
  EXPECT_EQ(ReadBytes(path), Lines(0, kCount, catalogue));
  EXPECT_EQ(catalogue.Flag(2), 0);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);
}

TEST_F(EmmFileTest, NameIsMatchedWithoutLetterCase) {
  WriteBytes(dir.File("VPIS2N05.EMM"), "4 | x | 1\r\n");
  frame::LoadEmmFile(dir.File("vpiS2N05.emm"), catalogue);
  EXPECT_EQ(catalogue.Flag(4), 1);
  // The existing file must be used under its own spelling; a second file beside it would leave two
  // sets of flags where letter case matters.
  EXPECT_FALSE(std::filesystem::exists(dir.File("vpiS2N05.emm")));
  EXPECT_EQ(ReadBytes(dir.File("VPIS2N05.EMM")), "4 | x | 1\r\n" + Lines(0, 4, catalogue));
}

TEST_F(EmmFileTest, WatcherReReadsOnAnyTimeChange) {
  const std::string path = dir.File("vpiS3601.emm");
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);

  std::string text = ReadBytes(path);
  // The piece searched for is 18 characters long and its replacement too, so only the flag changes
  // and the file keeps its size.
  text.replace(text.find("2 | M%02d: two | 1"), 18, "2 | M%02d: two | 0");
  WriteBytes(path, text);
  const std::time_t now = std::time(nullptr);
  ASSERT_TRUE(platform::SetFileLastWriteTime(path, now + 100));
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kReRead);
  EXPECT_EQ(catalogue.Flag(2), 0);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);

  // An older time counts as a change too.
  text.replace(text.find("2 | M%02d: two | 0"), 18, "2 | M%02d: two | 1");
  WriteBytes(path, text);
  // The check has to compare for a different time, not a newer one, or a restored older copy would
  // be missed.
  ASSERT_TRUE(platform::SetFileLastWriteTime(path, now - 100000));
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kReRead);
  EXPECT_EQ(catalogue.Flag(2), 1);
}

TEST_F(EmmFileTest, WatcherReReadsAFileReplacedUnderTheSameTime) {
  const std::string path = dir.File("vpiS3601.emm");
  frame::LoadEmmFile(path, catalogue);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);

  // The tool saves a copy and renames it over the file; two saves within one tick of the file
  // system's clock carry the same time.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string text = ReadBytes(path);
  text.replace(text.find("2 | M%02d: two | 1"), 18, "2 | M%02d: two | 0");
  const std::string copy = dir.File("vpiS3601.emm.new");
  WriteBytes(copy, text);
  // Access and modification time are copied with their nanoseconds, and the size is equal as well.
  // Once renamed, the copy can only be told from the old file by something else, such as its file
  // number.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  // The rename puts the new file in place in one step, so the path never names a missing or
  // half-written file.
  ASSERT_EQ(std::rename(copy.c_str(), path.c_str()), 0);

  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kReRead);
  EXPECT_EQ(catalogue.Flag(2), 0);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);
}

TEST_F(EmmFileTest, WatcherWritesAMissingFileAnew) {
  const std::string path = dir.File("vpiS3601.emm");
  frame::LoadEmmFile(path, catalogue);
  // The flag changed in memory must reach the new file, as there is no file left to read it from.
  catalogue.SetFlag(0, 0);
  ASSERT_TRUE(platform::RemoveFile(path));
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kRewritten);
  EXPECT_EQ(ReadBytes(path), Lines(0, kCount, catalogue));
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);
}

TEST_F(EmmFileTest, WatcherLeavesAFileAloneWhileAWriterHoldsIt) {
  const std::string path = dir.File("vpiS3601.emm");
  frame::LoadEmmFile(path, catalogue);
  const std::string before = ReadBytes(path);
  // Holds the file open and denies others writing, as a tool does while it saves.
  platform::SharedFile writer;
  ASSERT_EQ(writer.Open(path, platform::FileAccess::kReadUpdate, platform::FileShare::kDenyWrite),
            platform::OpenResult::kOk);
  // A changed flag makes an unwanted rewrite visible, since the line for id 0 would then differ
  // from the bytes read before.
  catalogue.SetFlag(0, 0);
  EXPECT_EQ(frame::CheckEmmFile(path, catalogue), frame::EmmCheck::kUnchanged);
  // The file is released before it is read back, so the comparison does not depend on the lock.
  writer.Close();
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
