/*
 * Tests the wait argument of SharedFile::Open, which lets an open that meets a sharing conflict
 * wait for the holder instead of failing at once. One test lets the wait run out, one closes the
 * holder from another thread, and one has two threads compete for the same file. Waits run on the
 * fixture's clock.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "compressed_clock.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "scratch_directory.h"

namespace {

using platform::FileAccess;
using platform::OpenResult;
using platform::SharedFile;
using platform_test::CompressedClockTest;
using testing_support::ScratchDirectory;

using SharedFileWaitTest = CompressedClockTest;

TEST_F(SharedFileWaitTest, SecondWriterGivesUpAfterItsWait) {
  ScratchDirectory dir;
  SharedFile holder;
  ASSERT_EQ(holder.Open(dir.File("vpiS3601.emm"), FileAccess::kWrite), OpenResult::kOk);
  SharedFile second;
  int64_t start = platform::NowMs();
  // The last argument is the wait in milliseconds; the conflict is reported only once the full
  // 2000 have passed on that clock.
  EXPECT_EQ(second.Open(dir.File("vpiS3601.emm"), FileAccess::kWrite,
                        platform::FileShare::kDenyWrite, 2000),
            OpenResult::kShareViolation);
  EXPECT_GE(platform::NowMs() - start, 2000);
}

TEST_F(SharedFileWaitTest, SecondWriterGetsInOnceTheFirstCloses) {
  ScratchDirectory dir;
  auto holder = std::make_unique<SharedFile>();
  ASSERT_EQ(holder->Open(dir.File("vpiS3601.emm"), FileAccess::kWrite), OpenResult::kOk);
  ASSERT_TRUE(holder->Write("first\r\n"));
  platform::Thread closer;
  // The holder keeps the file a while on the driver clock; the waiter does not depend on how long.
  ASSERT_TRUE(closer.Start([&] {
    platform::SleepMs(1000);
    holder->Close();
  }));
  SharedFile second;
  // The wait must work under another spelling of the name too. Appending keeps the first line,
  // which kWrite would empty.
  EXPECT_EQ(second.Open(dir.File("VPIS3601.EMM"), FileAccess::kAppend,
                        platform::FileShare::kDenyWrite, platform::kInfinite),
            OpenResult::kOk);
  closer.Join();
  ASSERT_TRUE(second.Write("second\r\n"));
  second.Close();
  EXPECT_EQ(dir.Read("vpiS3601.emm"), "first\r\nsecond\r\n");
}

// Two threads appending under the sharing rules, each waiting its turn: no line is lost or torn.
TEST_F(SharedFileWaitTest, WaitingWritersTakeTurns) {
  ScratchDirectory dir;
  auto append = [&](char tag) {
    for (int i = 0; i < 20; ++i) {
      // The object lives for one round, and its destructor closes the file, which gives the other
      // thread its turn.
      SharedFile file;
      ASSERT_EQ(file.Open(dir.File("S3601_x.dat"), FileAccess::kAppend,
                          platform::FileShare::kDenyWrite, platform::kInfinite),
                OpenResult::kOk);
      ASSERT_TRUE(file.Write(std::string(50, tag) + "\r\n"));
    }
  };
  platform::Thread a, b;
  ASSERT_TRUE(a.Start([&] { append('a'); }));
  ASSERT_TRUE(b.Start([&] { append('b'); }));
  a.Join();
  b.Join();
  std::string content = dir.Read("S3601_x.dat");
  // Two threads write 20 lines each of 50 letters plus CR and LF.
  ASSERT_EQ(content.size(), 40u * 52);
  for (std::size_t line = 0; line < 40; ++line) {
    std::string text = content.substr(line * 52, 52);
    // A torn line would mix the two letters or shift the 52-byte steps, so it would match neither
    // form.
    EXPECT_TRUE(text == std::string(50, 'a') + "\r\n" || text == std::string(50, 'b') + "\r\n")
        << line;
  }
}

}  // namespace
