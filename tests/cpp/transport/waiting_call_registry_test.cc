/*
 * Tests the registry that pairs request ids with waiting calls. Each test registers calls to get
 * PendingReply handles, then resolves, fails, deregisters or cancels them. It checks what each
 * handle receives, the ResolveStatus returned and the registry's size. The tests show that an
 * entry's life follows its handle: dropping, replacing or moving a handle over another removes
 * that entry. Cancellation tells each waiting call once but leaves its entry until the call lets
 * go.
 */
#include "transport/waiting_call_registry.h"
#include "logging/targets.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.h"
#include "support/waits.h"

namespace tolva {
namespace waiting_call_registry_test {

using namespace std::chrono_literals;
using nlohmann::json;


class Registry : public ::testing::Test {
 protected:
  // A fresh registry for each test.
  std::shared_ptr<WaitingCallRegistry> reg = WaitingCallRegistry::create();

  static json reply(int n) { return json{{"a", n}}; }
  // The one item of a pending reply, or fails.
  static CallReply take(PendingReply& p) {
    auto r = p.try_recv();
    EXPECT_TRUE(r.ok());
    // On failure a placeholder error reply comes back, so the test can go on after the recorded
    // failure.
    return r.ok() ? std::move(*r.value) : CallReply(Error::message("no item"));
  }
};

TEST_F(Registry, DeliversTheReplyToItsCallOnce) {
  // Captures log output so the warnings about duplicate ids can be read back below.
  testing::capture_logs();
  PendingReply p7 = reg->register_call("7");
  PendingReply p8 = reg->register_call("8");
  EXPECT_EQ(p7.call_id(), "7");
  EXPECT_EQ(reg->size(), 2u);

  // Resolving in the opposite order of registration shows that delivery goes by id, not by order.
  EXPECT_EQ(reg->resolve_call("8", reply(8)), ResolveStatus::Delivered);
  EXPECT_EQ(reg->resolve_call("7", reply(7)), ResolveStatus::Delivered);
  EXPECT_EQ(reg->size(), 0u);
  EXPECT_EQ(take(p7).value(), reply(7));
  EXPECT_EQ(take(p8).value(), reply(8));

  // A second reply with the same id finds no call: logged, dropped.
  EXPECT_EQ(reg->resolve_call("7", reply(70)), ResolveStatus::NotFound);
  EXPECT_EQ(reg->resolve_call("99", CallReply(ConnectionClosed{})), ResolveStatus::NotFound);
  // After delivery the entry is gone and its channel is closed, so the handle reads Disconnected
  // rather than Empty.
  EXPECT_EQ(p7.try_recv().status, RecvStatus::Disconnected);
  const auto warn = testing::log_messages("WARN", log::kRegistryTarget);
  ASSERT_GE(warn.size(), 2u);
  // The reply appears in the warning as Ok(json) or as Err with the error's name.
  EXPECT_EQ(warn[warn.size() - 2], R"(duplicate requestID, 7 Ok({"a":70}))");
  EXPECT_EQ(warn.back(), "duplicate requestID, 99 Err(ConnectionClosed)");
}

TEST_F(Registry, ErrorsTravelAsReplies) {
  PendingReply p = reg->register_call("1");
  EXPECT_EQ(reg->resolve_call("1", CallReply(SdkError::protocol("1"))), ResolveStatus::Delivered);
  const CallReply item = take(p);
  ASSERT_FALSE(item.ok());
  EXPECT_TRUE(item.error().is_sdk(SdkError::Kind::ResponseProtocalError));
}

// A request that could not be sent ends its call with the send's error, once;
// a call already told that the connection closed, or unknown, is left alone.
TEST_F(Registry, FailCallEndsTheCallWithTheSendError) {
  PendingReply p = reg->register_call("1");
  reg->fail_call("1", Error::websocket("write failed"));
  EXPECT_EQ(reg->size(), 0u);
  const CallReply item = take(p);
  ASSERT_FALSE(item.ok());
  EXPECT_EQ(item.error().readable(), Error::websocket("write failed").readable());
  reg->fail_call("1", Error::websocket("again"));  // no entry any more: nothing happens
  EXPECT_EQ(p.try_recv().status, RecvStatus::Disconnected);

  PendingReply told = reg->register_call("2");
  // Cancellation already told call 2 ConnectionClosed, so the later fail_call adds no second item.
  reg->cancel_outstanding_calls();
  reg->fail_call("2", Error::websocket("late"));
  const CallReply closed = take(told);
  ASSERT_FALSE(closed.ok());
  EXPECT_TRUE(closed.error().is<ConnectionClosed>());
  EXPECT_EQ(told.try_recv().status, RecvStatus::Disconnected);
  EXPECT_EQ(reg->size(), 0u);
}

TEST_F(Registry, ASecondRegistrationReplacesTheFirst) {
  PendingReply first = reg->register_call("5");
  PendingReply second = reg->register_call("5");
  EXPECT_EQ(reg->size(), 1u);
  // The replaced handle's channel is closed at once.
  EXPECT_EQ(first.try_recv().status, RecvStatus::Disconnected);
  // Releasing the replaced call does not remove its successor's entry.
  first = PendingReply();
  EXPECT_EQ(reg->size(), 1u);
  EXPECT_EQ(reg->resolve_call("5", reply(5)), ResolveStatus::Delivered);
  EXPECT_EQ(take(second).value(), reply(5));
}

TEST_F(Registry, CallsThatStopWaitingLeaveNoEntry) {
  PendingReply sent_failed = reg->register_call("1");
  reg->deregister_call("1");
  EXPECT_EQ(sent_failed.try_recv().status, RecvStatus::Disconnected);
  reg->deregister_call("1");  // unknown now: nothing happens

  { PendingReply timed_out = reg->register_call("2"); }
  // Each of the thousand handles is a temporary dropped at once; a size of 0 shows each release
  // removed its entry.
  for (int i = 0; i < 1000; ++i) reg->register_call(std::to_string(100 + i));  // released at once
  EXPECT_EQ(reg->size(), 0u);

  // Their late replies are dropped without harm.
  EXPECT_EQ(reg->resolve_call("1", reply(1)), ResolveStatus::NotFound);
  EXPECT_EQ(reg->resolve_call("2", reply(2)), ResolveStatus::NotFound);
  PendingReply live = reg->register_call("3");
  EXPECT_EQ(reg->resolve_call("3", reply(3)), ResolveStatus::Delivered);
  EXPECT_EQ(take(live).value(), reply(3));
}

TEST_F(Registry, MovedPendingReplyKeepsItsEntry) {
  PendingReply a = reg->register_call("1");
  PendingReply b = std::move(a);
  EXPECT_EQ(reg->size(), 1u);
  PendingReply c = reg->register_call("2");
  c = std::move(b);  // "2" is given up, "1" lives on in c
  EXPECT_EQ(reg->size(), 1u);
  EXPECT_EQ(reg->resolve_call("1", reply(1)), ResolveStatus::Delivered);
  EXPECT_EQ(take(c).value(), reply(1));
}

TEST_F(Registry, CancelTellsEveryWaitingCallOnce) {
  PendingReply a = reg->register_call("1");
  PendingReply b = reg->register_call("2");
  { PendingReply gone = reg->register_call("3"); }
  reg->cancel_outstanding_calls();
  reg->cancel_outstanding_calls();  // a second cancel adds nothing
  EXPECT_EQ(reg->size(), 2u) << "entries stay until their calls let go";
  for (PendingReply* p : {&a, &b}) {
    const CallReply item = take(*p);
    ASSERT_FALSE(item.ok());
    EXPECT_TRUE(item.error().is<ConnectionClosed>());
    // Empty, not Disconnected: the entry still exists, so the channel stays open after its one
    // cancellation item.
    EXPECT_EQ(p->try_recv().status, RecvStatus::Empty);
  }
  // A reply that comes after the call was told is dropped; the entry goes.
  EXPECT_EQ(reg->resolve_call("1", reply(1)), ResolveStatus::NotFound);
  // The late resolve removed entry 1 and closed its channel.
  EXPECT_EQ(a.try_recv().status, RecvStatus::Disconnected);
  EXPECT_EQ(reg->size(), 1u);
  b = PendingReply();
  EXPECT_EQ(reg->size(), 0u);
}

TEST_F(Registry, WaitsEndAtOnceWhenNoReplyCanCome) {
  PendingReply p = reg->register_call("1");
  std::thread t([&] {
    // The sleep lets recv_for start waiting before the deregistration.
    std::this_thread::sleep_for(20ms);
    reg->deregister_call("1");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p.recv_for(std::chrono::hours(1)).status, RecvStatus::Disconnected);
  // An hour-long wait ending within ten seconds shows that closing the channel woke the receiver.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  t.join();

  // The registry's end closes every channel still open.
  PendingReply q = reg->register_call("2");
  reg.reset();
  EXPECT_EQ(q.recv_for(std::chrono::hours(1)).status, RecvStatus::Disconnected);
}

TEST_F(Registry, ReplyWakesAWaitingThread) {
  PendingReply p = reg->register_call("42");
  std::thread handler([&] {
    // The sleep lets the main thread block in recv_for before the reply arrives.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(reg->resolve_call("42", reply(42)), ResolveStatus::Delivered);
  });
  auto r = p.recv_for(testing::kDueWithin);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value->value(), reply(42));
  handler.join();
}

}  // namespace waiting_call_registry_test
}  // namespace tolva
