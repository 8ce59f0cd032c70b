// Requests on an instance block against the end of its instance: the end waits for the
// requests that run and refuses new ones.
#include "frame/instance_block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "wait_until.h"

namespace {

using frame::InstanceBlocks;
using testing_support::WaitUntil;

struct Instance {
  int value = 7;
};

alignas(Instance) unsigned char block[sizeof(Instance)];

TEST(InstanceBlocks, BlockWithoutInstanceIsNotHeld) {
  InstanceBlocks blocks;
  const InstanceBlocks::Use use(blocks, block);
  EXPECT_FALSE(use.Refused());
  EXPECT_EQ(blocks.Find<Instance>(block), nullptr);
  blocks.Close(block);  // nothing runs on it: returns at once
}

TEST(InstanceBlocks, CloseWaitsForRunningRequestsAndRefusesNewOnes) {
  InstanceBlocks blocks;
  Instance* instance = blocks.Construct<Instance>(block);
  ASSERT_NE(instance, nullptr);
  std::optional<InstanceBlocks::Use> running;
  running.emplace(blocks, block);
  ASSERT_FALSE(running->Refused());

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    blocks.Close(block);
    closed = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return InstanceBlocks::Use(blocks, block).Refused(); }));
  // The request still runs: the instance may not go yet.
  EXPECT_FALSE(closed.load());
  EXPECT_EQ(instance->value, 7);
  running.reset();
  EXPECT_TRUE(WaitUntil([&] { return closed.load(); }));
  closer.join();
  blocks.Destroy(instance);
  // A new instance in the same block takes requests again.
  Instance* again = blocks.Construct<Instance>(block);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(InstanceBlocks::Use(blocks, block).Refused());
  blocks.Destroy(again);
}

}  // namespace
