// Clients and their messages, on one thread.
#include <gtest/gtest.h>

#include "qibcore.h"
#include "qibcore_host.hpp"

namespace {

// Drives the client table and the message waits of qibcore from one thread. A test makes clients
// with QibMkClient, posts through the qibhost functions as the host would, and then collects with
// QibWaitMsg. With no second thread to post, each message has to be queued before the wait that
// should take it. The table is shared by the whole process, so it is reset before and after each
// test; otherwise ids and leftover messages would reach the next one.
class QibcoreClientTest : public ::testing::Test {
 protected:
  void SetUp() override { qibhost::Reset(); }
  void TearDown() override { qibhost::Reset(); }
  // The other fields start at zero, so a later check of kind, status or code sees what the wait
  // wrote and not leftover memory.
  static QibMessage Accepting(uint32_t accept) {
    QibMessage m{};
    m.accept = accept;
    return m;
  }
};

TEST_F(QibcoreClientTest, ClientsGetDistinctNonZeroIdsAndAreRemoved) {
  QibClientId a = 0, b = 0;
  ASSERT_EQ(QibMkClient("SAUTER_No_01", 1, 0, &a), QIB_OK);
  ASSERT_EQ(QibMkClient("_MSGCONFIG", 1, 0, &b), QIB_OK);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(qibhost::FindClient("_MSGCONFIG"), b);
  EXPECT_EQ(QibRmClient(b), QIB_OK);
  EXPECT_EQ(QibRmClient(b), QIB_ERR_BAD_CLIENT);
  EXPECT_FALSE(qibhost::FindClient("_MSGCONFIG"));
  QibMessage m = Accepting(QIB_MSG_END | QIB_MSG_PARSE_COMPLETED);
  EXPECT_EQ(QibWaitMsg(b, &m, 0), QIB_ERR_BAD_CLIENT);
  // Id 0 is refused like a removed id, which leaves 0 free to mean that no client was found.
  EXPECT_EQ(QibWaitMsg(0, &m, 0), QIB_ERR_BAD_CLIENT);
  QibClientId c = 0;
  ASSERT_EQ(QibMkClient("next", 1, 0, &c), QIB_OK);
  EXPECT_NE(c, b) << "a removed id is not handed out again at once";
  EXPECT_EQ(QibMkClient(nullptr, 1, 0, &c), QIB_ERR_BAD_ARGUMENT);
}

TEST_F(QibcoreClientTest, TwoHundredFiftyFiveClientsAtMost) {
  QibClientId id = 0;
  // All 255 clients carry the same name, so a name need not be unique. Removing client 7 then
  // leaves exactly one free place, and the next client has to get id 7 although a removed id is
  // otherwise held back.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK) << i;
  EXPECT_EQ(QibMkClient("c", 1, 0, &id), QIB_ERR_FULL);
  ASSERT_EQ(QibRmClient(7), QIB_OK);
  EXPECT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  EXPECT_EQ(id, 7);
}

TEST_F(QibcoreClientTest, NoMessageAnswersNonZero) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  QibMessage m = Accepting(QIB_MSG_END | QIB_MSG_PARSE_COMPLETED);
  EXPECT_EQ(QibWaitMsg(id, &m, 1), QIB_ERR_NO_MESSAGE);
  EXPECT_EQ(QibWaitMsg(id, nullptr, 0), QIB_ERR_NO_MESSAGE);
}

TEST_F(QibcoreClientTest, EndOrderIsStickyForEveryWait) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  ASSERT_TRUE(qibhost::PostEnd(id));
  // One PostEnd answers all four waits here and the one without a buffer below: the end is never
  // used up and ignores the accept bits, even 0.
  for (uint32_t accept : {0u, uint32_t{QIB_MSG_END}, uint32_t{QIB_MSG_PARSE_COMPLETED}, 3u}) {
    QibMessage m = Accepting(accept);
    EXPECT_EQ(QibWaitMsg(id, &m, 0), QIB_OK);
    EXPECT_EQ(m.kind, QIB_MSG_END);
    EXPECT_NE(m.status, QIB_STATUS_PARSE);
  }
  EXPECT_EQ(QibWaitMsg(id, nullptr, 0), QIB_OK) << "even without a buffer";
}

TEST_F(QibcoreClientTest, ParseCompletionTakenOnlyByAnAcceptingWaitAndOnce) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  ASSERT_TRUE(qibhost::PostParseCompleted(id, 4));
  QibMessage zero{};
  EXPECT_EQ(QibWaitMsg(id, &zero, 0), QIB_ERR_NO_MESSAGE) << "a zeroed buffer takes the end only";
  // The two refused waits must leave the completion queued, or the accepting wait below would find
  // nothing.
  QibMessage endOnly = Accepting(QIB_MSG_END);
  EXPECT_EQ(QibWaitMsg(id, &endOnly, 0), QIB_ERR_NO_MESSAGE);
  QibMessage parse = Accepting(QIB_MSG_PARSE_COMPLETED);
  ASSERT_EQ(QibWaitMsg(id, &parse, 0), QIB_OK);
  EXPECT_EQ(parse.kind, QIB_MSG_PARSE_COMPLETED);
  EXPECT_EQ(parse.status, 0x8000);
  EXPECT_EQ(parse.code, 0x82);
  EXPECT_EQ(parse.driverNumber, 4u);
  EXPECT_EQ(QibWaitMsg(id, &parse, 0), QIB_ERR_NO_MESSAGE) << "taken once";
}

TEST_F(QibcoreClientTest, EndOrderComesBeforeAWaitingParseCompletion) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  // The completion is posted first and still comes second, so the queue is not plain first in,
  // first out.
  qibhost::PostParseCompleted(id, 1);
  qibhost::PostEnd(id);
  QibMessage m = Accepting(QIB_MSG_PARSE_COMPLETED | QIB_MSG_END);
  ASSERT_EQ(QibWaitMsg(id, &m, 0), QIB_OK);
  EXPECT_EQ(m.kind, QIB_MSG_END);
}

TEST_F(QibcoreClientTest, MessagesByNameAndByDriverNumber) {
  QibClientId a = 0, b = 0, tool = 0;
  {
    // Clients made while this object lives belong to driver 3. The tool client is made after the
    // block has closed and so gets driver number 0.
    qibhost::DriverCall call(3);
    ASSERT_EQ(QibMkClient("SAUTER_No_03", 1, 0, &a), QIB_OK);
    ASSERT_EQ(QibMkClient("helper", 1, 0, &b), QIB_OK);
  }
  ASSERT_EQ(QibMkClient("_MSGCONFIG", 1, 0, &tool), QIB_OK);
  EXPECT_EQ(qibhost::PostParseCompletedToDriver(3), 2);
  EXPECT_EQ(qibhost::PostParseCompleted("nobody", 3), 0);
  QibMessage m = Accepting(QIB_MSG_PARSE_COMPLETED);
  EXPECT_EQ(QibWaitMsg(tool, &m, 0), QIB_ERR_NO_MESSAGE);
  EXPECT_EQ(QibWaitMsg(b, &m, 0), QIB_OK);
  EXPECT_EQ(qibhost::PostEnd("SAUTER_No_03"), 1);
  // A wait without a buffer can take only the end, so this shows that the end posted by name
  // reached client a alone.
  EXPECT_EQ(QibWaitMsg(b, nullptr, 0), QIB_ERR_NO_MESSAGE);
  EXPECT_EQ(QibWaitMsg(a, nullptr, 0), QIB_OK);
  EXPECT_EQ(qibhost::PostEndToDriver(3), 2);
  EXPECT_EQ(QibWaitMsg(b, nullptr, 0), QIB_OK);
  EXPECT_EQ(QibWaitMsg(tool, nullptr, 0), QIB_ERR_NO_MESSAGE);
  const auto clients = qibhost::Clients();
  ASSERT_EQ(clients.size(), 3u);
  EXPECT_EQ(clients[0].driverNumber, 3u);
  EXPECT_EQ(clients[2].driverNumber, 0u);
  EXPECT_EQ(qibhost::PostEndToAll(), 3);
}

TEST_F(QibcoreClientTest, WaitsRunOnTheCompressedClock) {
  QibClientId id = 0;
  ASSERT_EQ(QibMkClient("c", 1, 0, &id), QIB_OK);
  // At factor 1000 the wait of 60000 ms lasts about 60 ms of real time.
  qibhost::SetTimeCompression(1000);
  // a minute of driver time passes in a few hundredths of a second
  EXPECT_EQ(QibWaitMsg(id, nullptr, 60 * 1000), QIB_ERR_NO_MESSAGE);
  qibhost::SetTimeCompression(1);
}

}  // namespace
