/*
 * Tests SharedFile: which pairs of opens may coexist, what each access mode does to existing
 * content, and which errors are reported. A table of sharing cases runs with both opens in this
 * process and again with the first open in a forked child, where two pipes keep the order of steps
 * fixed. The remaining tests cover moves, reopening, missing files, directories and write times.
 * Each test works in its own ScratchDirectory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "scratch_directory.h"

namespace {

using platform::FileAccess;
using platform::FileShare;
using platform::OpenResult;
using platform::SharedFile;
using testing_support::ScratchDirectory;

// Short names that keep each row of the sharing table on one line.
constexpr FileAccess kR = FileAccess::kRead;
constexpr FileAccess kW = FileAccess::kWrite;
constexpr FileAccess kA = FileAccess::kAppend;
constexpr FileAccess kRU = FileAccess::kReadUpdate;
constexpr FileShare kDW = FileShare::kDenyWrite;
constexpr FileShare kDN = FileShare::kDenyNone;

// One pair of opens: the first succeeds and stays open, and second is the result expected of the
// open tried meanwhile.
struct SharingCase {
  const char* label;
  FileAccess firstAccess;
  FileShare firstShare;
  FileAccess secondAccess;
  FileShare secondShare;
  OpenResult second;
};

// The rows follow one rule, applied in both directions: an open is refused if it writes while the
// other denies writing, or if it denies writing while the other writes. A writer with kDW and a
// reader with kDN coexist, because the reader does not write and the writer does not deny reading.
const SharingCase kSharingCases[] = {
    {"writer_writer", kW, kDW, kW, kDW, OpenResult::kShareViolation},
    {"writer_appender", kW, kDW, kA, kDW, OpenResult::kShareViolation},
    {"writer_update", kW, kDW, kRU, kDW, OpenResult::kShareViolation},
    {"appender_appender", kA, kDW, kA, kDW, OpenResult::kShareViolation},
    {"update_writer", kRU, kDW, kW, kDW, OpenResult::kShareViolation},
    {"writer_plain_reader", kW, kDW, kR, kDN, OpenResult::kOk},
    {"update_plain_reader", kRU, kDW, kR, kDN, OpenResult::kOk},
    // A reader that denies writers cannot come in while someone writes, nor let a writer in.
    {"writer_denying_reader", kW, kDW, kR, kDW, OpenResult::kShareViolation},
    {"denying_reader_writer", kR, kDW, kW, kDW, OpenResult::kShareViolation},
    {"denying_reader_update", kR, kDW, kRU, kDW, OpenResult::kShareViolation},
    {"denying_reader_sharing_writer", kR, kDW, kW, kDN, OpenResult::kShareViolation},
    {"denying_readers", kR, kDW, kR, kDW, OpenResult::kOk},
    {"plain_reader_writer", kR, kDN, kW, kDW, OpenResult::kOk},
    {"sharing_writers", kW, kDN, kA, kDN, OpenResult::kOk},
    {"sharing_writer_denying_writer", kW, kDN, kW, kDW, OpenResult::kShareViolation},
};

// Each case runs with the first open in this process and in a child process.
class SharingTest : public ::testing::TestWithParam<std::tuple<SharingCase, bool>> {};

TEST_P(SharingTest, SecondOpenWhileTheFirstIsHeld) {
  const auto& [c, otherProcess] = GetParam();
  ScratchDirectory dir;
  // The file must exist beforehand, since the read and read-update modes do not create it.
  dir.Write("vpiS3601.emm", "0 | keep | 1\r\n");
  const std::string path = dir.File("vpiS3601.emm");

  SharedFile first;
  pid_t child = -1;
  int toChild[2] = {-1, -1};
  // The child opens the file, reports 'y' or 'n' through fromChild, then holds the file until a
  // byte arrives through toChild. The parent therefore tries its own open only while the first one
  // is in force.
  if (otherProcess) {
    int fromChild[2];
    ASSERT_EQ(pipe(fromChild), 0);
    ASSERT_EQ(pipe(toChild), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char ready = first.Open(path, c.firstAccess, c.firstShare) == OpenResult::kOk ? 'y' : 'n';
      // The child leaves through _exit on each path, so it never returns into the test runner it
      // was forked from. Codes 2 and 3 tell which pipe step failed, and the parent expects 0.
      if (write(fromChild[1], &ready, 1) != 1) _exit(2);
      char go;
      if (read(toChild[0], &go, 1) != 1) _exit(3);
      first.Close();
      _exit(0);
    }
    // With the parent's copy of this write end closed, a child that dies early makes the read
    // below return 0 instead of blocking.
    close(fromChild[1]);
    close(toChild[0]);
    char ready = 0;
    ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
    close(fromChild[0]);
    ASSERT_EQ(ready, 'y');
  } else {
    ASSERT_EQ(first.Open(path, c.firstAccess, c.firstShare), OpenResult::kOk);
  }

  SharedFile second;
  EXPECT_EQ(second.Open(path, c.secondAccess, c.secondShare), c.second);
  EXPECT_EQ(second.IsOpen(), c.second == OpenResult::kOk);
  if (c.second == OpenResult::kShareViolation) {
    EXPECT_NE(second.Error(), 0);
  }
  second.Close();

  if (otherProcess) {
    char go = 'g';
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    close(toChild[1]);
    int status = 0;
    // Waiting for the exit, not just sending the byte, makes sure that the child has let go of the
    // file before the last open.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    first.Close();
  }
  // Once the first has gone, the second always gets in.
  EXPECT_EQ(second.Open(path, c.secondAccess, c.secondShare), OpenResult::kOk);
}

// Combine runs each row with false and true, so 15 rows give 30 tests.
INSTANTIATE_TEST_SUITE_P(Opens, SharingTest,
                         ::testing::Combine(::testing::ValuesIn(kSharingCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<SharingTest::ParamType>& info) {
                           // Test names must be unique, so the suffix separates the two runs of a
                           // row, as in writer_writer_same_process.
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) ? "_other_process" : "_same_process");
                         });

TEST(SharedFileTest, RefusedWriterLeavesTheContentAlone) {
  ScratchDirectory dir;
  SharedFile first;
  ASSERT_EQ(first.Open(dir.File("S3601_261218_101500.dat"), kW), OpenResult::kOk);
  ASSERT_TRUE(first.Write("18/12/26 10:15:00.000 TX : 1\r\n"));
  // The flush puts the line in the file before the second open. A kWrite open empties the file, so
  // the refusal has to come before the emptying, or the line would be gone.
  ASSERT_TRUE(first.Flush());
  SharedFile second;
  EXPECT_EQ(second.Open(dir.File("S3601_261218_101500.dat"), kW), OpenResult::kShareViolation);
  first.Close();
  EXPECT_EQ(dir.Read("S3601_261218_101500.dat"), "18/12/26 10:15:00.000 TX : 1\r\n");
}

TEST(SharedFileTest, WriteEmptiesAppendExtendsBytesUnchanged) {
  ScratchDirectory dir;
  dir.Write("f.chk", "old content that is longer\r\n");
  {
    SharedFile file;
    ASSERT_EQ(file.Open(dir.File("f.chk"), kW), OpenResult::kOk);
    ASSERT_TRUE(file.Write("a\r\n"));
  }
  EXPECT_EQ(dir.Read("f.chk"), "a\r\n");
  {
    SharedFile file;
    ASSERT_EQ(file.Open(dir.File("f.chk"), kA), OpenResult::kOk);
    // The explicit length of 5 keeps the bytes after the embedded NUL, which a plain C string
    // would cut off. Added to the 3 bytes already there, they make the 8 expected below.
    ASSERT_TRUE(file.Write(std::string("b\0\n\r\n", 5)));
  }
  EXPECT_EQ(dir.Read("f.chk"), std::string("a\r\nb\0\n\r\n", 8));
  {
    SharedFile file;
    ASSERT_EQ(file.Open(dir.File("created.dat"), kA), OpenResult::kOk);
  }
  EXPECT_TRUE(platform::FileExists(dir.File("created.dat")));
}

TEST(SharedFileTest, ReadUpdateReadsThenAppendsAtTheEnd) {
  ScratchDirectory dir;
  dir.Write("vpiS2N01.emm", "0 | a | 1\r\n1 | b | 0\r\n");
  SharedFile file;
  // The name differs from the one on disk only in case and must still find that file. The listing
  // at the end shows that no second file was created.
  ASSERT_EQ(file.Open(dir.File("VPIS2N01.EMM"), kRU), OpenResult::kOk);
  std::string line;
  int lines = 0;
  while (file.ReadLine(line, 599)) ++lines;
  EXPECT_EQ(lines, 2);
  ASSERT_TRUE(file.Seek(0, SEEK_END));
  // Two lines of 11 bytes each, counting the CR and LF.
  EXPECT_EQ(file.Tell(), 22);
  ASSERT_TRUE(file.Write("2 | c | 1\r\n"));
  file.Close();
  EXPECT_EQ(dir.Read("vpiS2N01.emm"), "0 | a | 1\r\n1 | b | 0\r\n2 | c | 1\r\n");
  EXPECT_EQ(platform::ListFiles(dir.Path(), "*").size(), 1u);
}

TEST(SharedFileTest, MissingFileForReading) {
  ScratchDirectory dir;
  // Read-update needs an existing file just as reading does. After the failed open, writes and
  // time queries on the object must fail as well.
  for (FileAccess access : {kR, kRU}) {
    SharedFile file;
    EXPECT_EQ(file.Open(dir.File("none.emm"), access), OpenResult::kNotFound);
    EXPECT_EQ(file.Error(), ENOENT);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.LastWriteTime().has_value());
  }
  EXPECT_FALSE(platform::FileExists(dir.File("none.emm")));
  SharedFile file;
  // kWrite creates a file but not the directory it belongs in.
  EXPECT_EQ(file.Open(dir.File("no dir/x.dat"), kW), OpenResult::kNotFound);
}

TEST(SharedFileTest, DirectoryIsNotAFile) {
  ScratchDirectory dir;
  ASSERT_EQ(mkdir(dir.File("vpiS3601.emm").c_str(), 0700), 0);
  SharedFile file;
  // POSIX lets a directory be opened read-only, so a successful system open alone does not prove
  // that the path is a file.
  EXPECT_EQ(file.Open(dir.File("vpiS3601.emm"), kR), OpenResult::kError);
  EXPECT_EQ(file.Error(), EISDIR);
  EXPECT_FALSE(file.IsOpen());
}

TEST(SharedFileTest, LocksFollowTheObjectThroughMoves) {
  ScratchDirectory dir;
  SharedFile first;
  ASSERT_EQ(first.Open(dir.File("f"), kW), OpenResult::kOk);
  SharedFile moved(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  SharedFile probe;
  // The refusal shows that the move carried the lock along; a lock dropped by the move would let
  // probe in. The same check follows the move assignment.
  EXPECT_EQ(probe.Open(dir.File("f"), kW), OpenResult::kShareViolation);
  SharedFile assigned;
  assigned = std::move(moved);
  EXPECT_EQ(probe.Open(dir.File("f"), kW), OpenResult::kShareViolation);
  assigned.Close();
  EXPECT_EQ(probe.Open(dir.File("f"), kW), OpenResult::kOk);
}

TEST(SharedFileTest, ReopeningAnOpenObjectReleasesTheOldFile) {
  ScratchDirectory dir;
  SharedFile file;
  ASSERT_EQ(file.Open(dir.File("a"), kW), OpenResult::kOk);
  // Opening b through the same object has to close a first, or the open of a by other would be
  // refused.
  ASSERT_EQ(file.Open(dir.File("b"), kW), OpenResult::kOk);
  SharedFile other;
  EXPECT_EQ(other.Open(dir.File("a"), kW), OpenResult::kOk);
  EXPECT_EQ(other.Path(), dir.File("a"));
}

TEST(SharedFileTest, LastWriteTimeOfTheOpenFileIncludesPendingWrites) {
  ScratchDirectory dir;
  dir.Write("vpiS3601.emm", "x");
  // A fixed time set by hand gives the read below an exact value to compare, and gives the later
  // append something to exceed.
  ASSERT_TRUE(platform::SetFileLastWriteTime(dir.File("vpiS3601.emm"), 1782900000));
  SharedFile file;
  ASSERT_EQ(file.Open(dir.File("vpiS3601.emm"), kR), OpenResult::kOk);
  EXPECT_EQ(file.LastWriteTime(), std::optional<std::time_t>(1782900000));
  ASSERT_TRUE(file.LastWriteLocalTime().has_value());
  file.Close();
  ASSERT_EQ(file.Open(dir.File("vpiS3601.emm"), kA), OpenResult::kOk);
  ASSERT_TRUE(file.Write("y"));
  // Asked without a Flush or Close in between, so the result must take in data that was written
  // but may still be buffered.
  std::optional<std::time_t> after = file.LastWriteTime();
  ASSERT_TRUE(after.has_value());
  EXPECT_GT(*after, 1782900000);
}

}  // namespace
