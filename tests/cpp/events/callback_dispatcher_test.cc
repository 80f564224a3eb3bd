// The callback dispatcher: the thread that drains the callback channel into a
// sink, in order, in batches, and stops cleanly.
#include "events/callback_dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/waits.h"

namespace tolva {
namespace callback_dispatcher_test {

using namespace std::chrono_literals;

CallbackMessage tagged(const std::string& tag) {
  return CallbackMessage::event(SdkEvent::change_password_notice(tag));
}
std::string tag_of(const CallbackMessage& m) { return m.as_event() ? m.as_event()->text : "<not an event>"; }

// What the sink saw, shared with the test thread.
class Seen {
 public:
  // Records each batch; while the gate is shut, holds on to it.
  CallbackDispatcher::Sink sink() {
    return [this](std::vector<CallbackMessage>& batch) {
      std::unique_lock lk(mu_);
      for (const auto& m : batch) tags_.push_back(tag_of(m));
      batches_.push_back(batch.size());
      waiting_ = true;
      cv_.notify_all();
      gate_cv_.wait(lk, [&] { return open_; });
      waiting_ = false;
    };
  }
  // Waits until `n` messages were handed over.
  bool wait_for(std::size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, testing::kDueWithin, [&] { return tags_.size() >= n; });
  }
  // Waits until the sink holds a batch (the gate being shut).
  bool wait_blocked() {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, testing::kDueWithin, [&] { return waiting_; });
  }
  void shut() {
    std::lock_guard lk(mu_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lk(mu_);
      open_ = true;
    }
    gate_cv_.notify_all();
  }
  std::vector<std::string> tags() {
    std::lock_guard lk(mu_);
    return tags_;
  }
  std::vector<std::size_t> batches() {
    std::lock_guard lk(mu_);
    return batches_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable gate_cv_;
  bool open_ = true;
  bool waiting_ = false;
  std::vector<std::string> tags_;
  std::vector<std::size_t> batches_;
};

// Several producers at once: every message arrives, each producer's in the
// order it sent them.
TEST(CallbackDispatcher, NothingLostAndOrderKeptUnderABurstFromSeveralThreads) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = make_channel<CallbackMessage>();
  Seen seen;
  auto dispatcher = CallbackDispatcher::start(std::move(rx), tx, seen.sink(), "tolva_test_disp");
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = tx] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send(tagged(std::to_string(p) + ":" + std::to_string(i))));
    });
  }
  for (auto& t : producers) t.join();
  ASSERT_TRUE(seen.wait_for(kProducers * kEach));
  dispatcher.stop();

  const auto tags = seen.tags();
  ASSERT_EQ(tags.size(), static_cast<std::size_t>(kProducers * kEach));
  std::vector<int> next(kProducers, 0);
  for (const auto& tag : tags) {
    const auto colon = tag.find(':');
    const int p = std::stoi(tag.substr(0, colon));
    ASSERT_EQ(std::stoi(tag.substr(colon + 1)), next[p]) << "producer " << p;
    ++next[p];
  }
  for (std::size_t b : seen.batches()) EXPECT_LE(b, CallbackDispatcher::kMaxBatch);
}

// What is queued when the thread looks is handed over in one batch, at most
// kMaxBatch messages at a time, oldest first.
TEST(CallbackDispatcher, QueuedMessagesGoOutInBatches) {
  auto [tx, rx] = make_channel<CallbackMessage>();
  const std::size_t total = CallbackDispatcher::kMaxBatch + 44;
  for (std::size_t i = 0; i < total; ++i) ASSERT_TRUE(tx.send(tagged(std::to_string(i))));
  Seen seen;
  auto dispatcher = CallbackDispatcher::start(std::move(rx), tx, seen.sink(), "tolva_test_disp");
  ASSERT_TRUE(seen.wait_for(total));
  dispatcher.stop();
  EXPECT_EQ(seen.batches(), (std::vector<std::size_t>{CallbackDispatcher::kMaxBatch, 44}));
  const auto tags = seen.tags();
  for (std::size_t i = 0; i < total; ++i) ASSERT_EQ(tags[i], std::to_string(i));
}

// stop() while the sink holds a batch: that batch is finished, the messages
// still queued are dropped, the thread is joined and the channel is closed.
TEST(CallbackDispatcher, StopFinishesTheBatchInHandAndDropsThePending) {
  auto [tx, rx] = make_channel<CallbackMessage>();
  Seen seen;
  seen.shut();
  auto dispatcher = CallbackDispatcher::start(std::move(rx), tx, seen.sink(), "tolva_test_disp");
  ASSERT_TRUE(tx.send(tagged("first")));
  ASSERT_TRUE(seen.wait_blocked());
  ASSERT_TRUE(tx.send(tagged("pending-1")));
  ASSERT_TRUE(tx.send(tagged("pending-2")));
  auto stopping = std::async(std::launch::async, [&] { dispatcher.stop(); });
  EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout) << "the batch in the sink is finished first";
  seen.open();
  ASSERT_EQ(stopping.wait_for(testing::kDueWithin), std::future_status::ready);
  EXPECT_TRUE(dispatcher.stopped());
  EXPECT_EQ(seen.tags(), std::vector<std::string>{"first"});
  EXPECT_FALSE(tx.send(tagged("after"))) << "the thread has ended and released the channel";
  dispatcher.stop();  // harmless when repeated
}

// An idle dispatcher stops at once; a sink that throws does not end the loop.
TEST(CallbackDispatcher, IdleStopIsPromptAndASinkFailureIsSurvived) {
  auto [tx, rx] = make_channel<CallbackMessage>();
  std::mutex mu;
  std::condition_variable cv;
  bool thrown = false;
  std::vector<std::string> tags;
  auto dispatcher = CallbackDispatcher::start(
      std::move(rx), tx,
      [&](std::vector<CallbackMessage>& batch) {
        std::lock_guard lk(mu);
        for (const auto& m : batch) {
          if (tag_of(m) == "throw") {
            thrown = true;
            cv.notify_all();
            throw std::runtime_error("sink failure");
          }
          tags.push_back(tag_of(m));
          cv.notify_all();
        }
      },
      "tolva_test_disp");
  ASSERT_TRUE(tx.send(tagged("throw")));
  {
    // The failing batch has been taken before the next message is sent.
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, testing::kDueWithin, [&] { return thrown; }));
  }
  ASSERT_TRUE(tx.send(tagged("after")));
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, testing::kDueWithin, [&] { return !tags.empty(); }));
    EXPECT_EQ(tags, std::vector<std::string>{"after"});
  }
  const auto started = std::chrono::steady_clock::now();
  dispatcher.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  CallbackDispatcher moved = std::move(dispatcher);  // a stopped dispatcher moves and releases quietly
}

}  // namespace callback_dispatcher_test
}  // namespace tolva
