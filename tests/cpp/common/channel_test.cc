/*
 * Tests the channel from make_channel. Senders can be copied and reset; the receiver reports
 * Disconnected once every sender is gone and the queue is empty, and sends fail once the receiver
 * is closed. The tests cover ordered delivery across threads, recv_all bursts, timeouts, bounded
 * capacity with try_send and blocking send, and batched receive with a maximum.
 */
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "common/channel.h"

namespace tolva {
namespace channel_test {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAcrossThreads) {
  auto [tx, rx] = make_channel<int>();
  // Moving tx into the producer makes that thread the only sender, so when it finishes the
  // receiver sees Disconnected.
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(tx.send(i));
  });
  for (int i = 0; i < 10000; ++i) {
    auto r = rx.recv();
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(*r.value, i);
  }
  producer.join();
  EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
}

// A burst is taken whole, in order, across threads; nothing is lost between bursts.
TEST(Channel, RecvAllTakesBurstsInOrder) {
  auto [tx, rx] = make_channel<int>();
  std::thread producer([tx = std::move(tx)] {
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(tx.send(i));
  });
  std::deque<int> burst;
  int expected = 0;
  // Each call replaces the burst's contents, as the running count shows; the loop ends only on
  // Disconnected, after the producer has finished and the queue is drained.
  while (rx.recv_all(burst) == RecvStatus::Value) {
    ASSERT_FALSE(burst.empty());
    for (int v : burst) ASSERT_EQ(v, expected++);
  }
  producer.join();
  EXPECT_EQ(expected, 20000);
  EXPECT_TRUE(burst.empty());
  EXPECT_EQ(rx.recv_all(burst), RecvStatus::Disconnected);
}

TEST(Channel, ReceiverWakesWhenLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  // A copied sender keeps the channel open until both copies are reset.
  auto tx2 = tx;
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    tx.reset();
    tx2.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_for(10s).status, RecvStatus::Disconnected);
  // The receiver must wake when the senders go, long before the ten-second timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  t.join();
}

TEST(Channel, TimeoutAndEmpty) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
  // With a sender still alive, an empty queue gives Empty from try_recv and Timeout from recv_for,
  // not Disconnected.
  EXPECT_EQ(rx.recv_for(5ms).status, RecvStatus::Timeout);
}

TEST(Channel, HugeTimeoutDoesNotOverflow) {
  auto [tx, rx] = make_channel<int>();
  std::thread t([&] {
    std::this_thread::sleep_for(10ms);
    tx.send(7);
  });
  // A timeout of about three years must still wait normally and return the value sent.
  auto r = rx.recv_for(std::chrono::seconds(100'000'000));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.value, 7);
  t.join();
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_TRUE(tx.send(1));
  rx.close();
  EXPECT_FALSE(tx.send(2));
  EXPECT_FALSE(tx.receiver_alive());
}

TEST(Channel, BoundedTrySendRefusesWhenFull) {
  // A capacity of 2: try_send refuses a third value until a receive frees a slot.
  auto [tx, rx] = make_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  EXPECT_FALSE(tx.try_send(3));
  EXPECT_EQ(*rx.recv().value, 1);
  EXPECT_TRUE(tx.try_send(3));
}

// A batch takes what is queued, oldest first, at most `max`; it waits for a
// first value and reports the end once every sender is gone.
TEST(Channel, BatchReceive) {
  auto [tx, rx] = make_channel<int>(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tx.send(i));
  // The fourth send blocks until a batch frees room.
  std::thread blocked([&] { tx.send(3); });  // waits for room in the bounded channel
  std::vector<int> out{-1};
  // recv_batch appends after the existing -1 and takes at most two values.
  EXPECT_EQ(rx.recv_batch(out, 2), RecvStatus::Value);
  EXPECT_EQ(out, (std::vector<int>{-1, 0, 1}));
  blocked.join();
  // A maximum of 0 still takes one value, here 2; the 3 from the unblocked send stays queued.
  EXPECT_EQ(rx.recv_batch(out, 0), RecvStatus::Value);  // at least one
  EXPECT_EQ(out, (std::vector<int>{-1, 0, 1, 2}));
  std::thread later([&] {
    std::this_thread::sleep_for(10ms);
    tx.reset();
  });
  // Takes the remaining 3; the next call waits until the reset drops the last sender and then
  // reports Disconnected.
  EXPECT_EQ(rx.recv_batch(out, 10), RecvStatus::Value);
  EXPECT_EQ(out.back(), 3);
  EXPECT_EQ(rx.recv_batch(out, 10), RecvStatus::Disconnected);
  later.join();
}

}  // namespace channel_test
}  // namespace tolva
