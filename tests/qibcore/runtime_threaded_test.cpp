// Several threads of one driver waiting on one client, and the runtime
// used from many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qibcore.h"
#include "qibcore_host.hpp"

namespace {

using namespace std::chrono_literals;

// What each waiting thread got, in order.
class Outcomes {
 public:
  // Called from the waiting threads. The entry is added under the lock, and the notification
  // follows after its release so that a woken thread need not block on the mutex.
  void Add(const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(what);
    }
    cv_.notify_all();
  }
  // Returns false on timeout. The count is checked before sleeping, so entries added before the
  // call are not missed.
  bool WaitForCount(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return seen_.size() >= n; });
  }
  // Returns a copy, which the caller can use without the lock while threads go on adding.
  std::vector<std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> seen_;
};

class QibcoreThreadedTest : public ::testing::Test {
 protected:
  void SetUp() override { qibhost::Reset(); }
  void TearDown() override { qibhost::Reset(); }
};

// Three threads wait on one client. A parse completion goes to the thread whose message names it
// in accept, while the end order goes to every waiter whatever it accepts.
TEST_F(QibcoreThreadedTest, ParseCompletionReachesOnlyTheAcceptingThreadThenEndReachesAll) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("SAUTER_No_01", 1, 0, &id), QIB_OK);
  Outcomes outcomes;
  // like a shutdown thread: long waits, takes the end order only
  std::thread shutdown([&] {
    // accept stays zero, so a parse completion must not end this wait.
    QibMessage m{};
    // Any result other than QIB_OK, such as a timeout, just starts the next wait.
    while (QibWaitMsg(id, &m, 1000) != QIB_OK) {
    }
    outcomes.Add(m.kind == QIB_MSG_END ? "shutdown:end" : "shutdown:other");
  });
  // like an error-management thread: 1 ms polls
  std::thread errorManagement([&] {
    QibMessage m{};
    while (QibWaitMsg(id, &m, 1) != QIB_OK) {
    }
    outcomes.Add(m.kind == QIB_MSG_END ? "errors:end" : "errors:other");
  });
  // like the variable-list reader: takes the parse completion, then the end
  std::thread reader([&] {
    for (;;) {
      // A fresh message each round, so accept is set again and nothing from the previous message
      // is left.
      QibMessage m{};
      m.accept = QIB_MSG_PARSE_COMPLETED;
      if (QibWaitMsg(id, &m, 1000) != QIB_OK) continue;
      // This pair of status and code marks the parse completion; whatever else arrives is taken as
      // the end.
      if (m.status == 0x8000 && m.code == 0x82) {
        outcomes.Add("reader:parse");
        continue;
      }
      outcomes.Add("reader:end");
      return;
    }
  });
  // The threads may not be waiting yet, so the message has to be kept until the reader asks for
  // it.
  qibhost::PostParseCompleted(id, 1);
  ASSERT_TRUE(outcomes.WaitForCount(1, 10s));
  EXPECT_EQ(outcomes.Seen(), std::vector<std::string>{"reader:parse"});
  // Posted after the parse result was seen, which makes "reader:parse" the first entry in every
  // run.
  qibhost::PostEnd(id);
  ASSERT_TRUE(outcomes.WaitForCount(4, 10s));
  shutdown.join();
  errorManagement.join();
  reader.join();
  auto seen = outcomes.Seen();
  // The three end entries come in any order, so they are sorted, while the first entry keeps its
  // place.
  std::sort(seen.begin() + 1, seen.end());
  EXPECT_EQ(seen,
            (std::vector<std::string>{"reader:parse", "errors:end", "reader:end", "shutdown:end"}));
}

TEST_F(QibcoreThreadedTest, ALongWaitEndsWhenTheEndOrderComes) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  Outcomes outcomes;
  std::thread waiter([&] {
    QibMessage m{};
    // far longer than the test's deadline: only the post can end it
    outcomes.Add(std::to_string(QibWaitMsg(id, &m, 3600 * 1000)));
  });
  // The post may come before or during the wait; both must end it with status 0 well within the
  // ten seconds allowed below.
  qibhost::PostEnd(id);
  ASSERT_TRUE(outcomes.WaitForCount(1, 10s));
  waiter.join();
  EXPECT_EQ(outcomes.Seen(), std::vector<std::string>{"0"});
}

TEST_F(QibcoreThreadedTest, RemovingAClientWakesItsWaiters) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  Outcomes outcomes;
  std::thread waiter([&] {
    QibMessage m{};
    outcomes.Add(std::to_string(QibWaitMsg(id, &m, 3600 * 1000)));
  });
  // The waiter would otherwise sleep for an hour, so removal itself has to wake it, with an error
  // and not a message.
  ASSERT_EQ(QibRmClient(id), QIB_OK);
  ASSERT_TRUE(outcomes.WaitForCount(1, 10s));
  waiter.join();
  // either it was already waiting (woken) or it came after the removal
  EXPECT_EQ(outcomes.Seen(), std::vector<std::string>{std::to_string(QIB_ERR_BAD_CLIENT)});
}

// Each thread writes its own gate and reads its neighbour's, so every gate is shared by two
// threads while its final value stays predictable.
TEST_F(QibcoreThreadedTest, ManyThreadsUseGatesAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::vector<uint32_t> ids;
  for (int i = 0; i < kThreads; ++i) {
    qibhost::GateSpec spec;
    spec.driverNumber = 1;
    spec.address = "AI" + std::to_string(i);
    spec.gateType = 0;
    spec.scale = {0, 1000, 0, 100};
    ids.push_back(qibhost::DefineGate(spec));
  }
  std::atomic<int> changes{0};
  // The counter is atomic because the puts that lead to changes come from eight threads at once.
  qibhost::SetChangeListener([&](const qibhost::GateChange&) { ++changes; });
  // Without a sink the 2400 ticks would go to stderr.
  qibhost::SetErrSink([](int32_t, std::string_view) {});
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      QibClientId client = 0;
      if (QibMkClient("worker", 1, 0, &client) != QIB_OK) ++failures;
      for (int r = 0; r < kRounds; ++r) {
        const uint32_t own = ids[t];
        // The last thread wraps round to gate 0.
        const uint32_t other = ids[(t + 1) % kThreads];
        double v = 0;
        uint32_t found = 0;
        if (QibGetGateIdByAddressStr(client, 1, ("AI" + std::to_string(t)).c_str(), &found) !=
                QIB_OK ||
            found != own)
          ++failures;
        // The round number goes into the upper half, where this 16-bit type has its value. With
        // the scale, round r gives r / 10, so each round writes a new value.
        if (QibCook(client, own, static_cast<uint32_t>(r) << 16, &v) != QIB_OK) ++failures;
        if (QibPutGateVal(client, own, 2, v, 0, 0) != QIB_OK) ++failures;
        // The result is not checked, since the neighbour may be at any round.
        QibGetGateVal(client, QIB_VAL_ENG, other, &v, 0, 0);
        QibSetPlcCommStatus(client, 1, t, 1, r % 2);
        QibSetGateFlag(client, other, 1, r % 2);
        QibErr(64, "tick");
        // Lists the gates in rounds 0, 50 and so on up to 250, while other threads are writing to
        // them.
        if (r % 50 == 0) qibhost::Gates(1);
      }
      QibRmClient(client);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Every put counts, the first one too: round 0 writes 0 to a gate that had no value, and that is
  // a change although such a gate also reads 0.
  EXPECT_EQ(changes.load(), kThreads * kRounds);
  // The last round is 299, so each gate ends at 29.9.
  for (int t = 0; t < kThreads; ++t)
    EXPECT_DOUBLE_EQ(*qibhost::Value(ids[t]), (kRounds - 1) / 10.0);
}

}  // namespace
