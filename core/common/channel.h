#pragma once
// Channels between threads: many senders, one receiver, FIFO. A send fails only
// when the receiver is gone; a receive reports Disconnected once every sender
// is gone and the queue is empty. Waiting receivers wake at once on a send or
// on the last sender's release.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tolva {

enum class RecvStatus { Value, Empty, Timeout, Disconnected };

template <class T>
struct RecvResult {
  RecvStatus status;
  std::optional<T> value;
  bool ok() const { return status == RecvStatus::Value; }
};

namespace detail {

template <class T>
struct ChannelState {
  std::mutex mu;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;

  explicit ChannelState(std::size_t cap) : capacity(cap) {}
};

}  // namespace detail

inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lk(s_->mu);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { reset(); }

  void reset() {
    if (!s_) return;
    {
      std::lock_guard lk(s_->mu);
      --s_->senders;
    }
    s_->readable.notify_all();
    s_.reset();
  }

  explicit operator bool() const { return s_ != nullptr; }

  // Queues a value; blocks while a bounded channel is full. False when the
  // receiver is gone (the value is dropped).
  bool send(T value) const {
    if (!s_) return false;
    {
      std::unique_lock lk(s_->mu);
      s_->writable.wait(lk, [&] { return !s_->receiver_alive || s_->queue.size() < s_->capacity; });
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
    }
    s_->readable.notify_one();
    return true;
  }

  // Like send, but fails instead of waiting when a bounded channel is full.
  bool try_send(T value) const {
    if (!s_) return false;
    {
      std::lock_guard lk(s_->mu);
      if (!s_->receiver_alive || s_->queue.size() >= s_->capacity) return false;
      s_->queue.push_back(std::move(value));
    }
    s_->readable.notify_one();
    return true;
  }

  bool receiver_alive() const {
    if (!s_) return false;
    std::lock_guard lk(s_->mu);
    return s_->receiver_alive;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  explicit operator bool() const { return s_ != nullptr; }

  // Drops the receiving end and everything still queued; later sends fail.
  void close() {
    if (!s_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lk(s_->mu);
      s_->receiver_alive = false;
      dropped.swap(s_->queue);
    }
    s_->writable.notify_all();
    s_.reset();
  }

  RecvResult<T> try_recv() { return take(std::chrono::steady_clock::time_point::min(), RecvStatus::Empty); }

  // Waits until a value arrives or every sender is gone.
  RecvResult<T> recv() { return take(std::chrono::steady_clock::time_point::max(), RecvStatus::Timeout); }

  template <class Rep, class Period>
  RecvResult<T> recv_for(std::chrono::duration<Rep, Period> d) {
    const auto now = std::chrono::steady_clock::now();
    const auto max_wait = std::chrono::steady_clock::time_point::max() - now;
    if (d >= max_wait) return recv();
    return take(now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d), RecvStatus::Timeout);
  }

  RecvResult<T> recv_until(std::chrono::steady_clock::time_point deadline) { return take(deadline, RecvStatus::Timeout); }

  // Waits like recv(), then moves up to `max` queued values, oldest first, to
  // the end of `out` in one step. Value when at least one was moved,
  // Disconnected once every sender is gone and the queue is empty.
  RecvStatus recv_batch(std::vector<T>& out, std::size_t max) {
    return take_queued([&](std::deque<T>& queue) {
      const std::size_t n = std::min(std::max<std::size_t>(max, 1), queue.size());
      for (std::size_t i = 0; i < n; ++i) {
        out.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    });
  }

  // Waits like recv() until a value arrives or every sender is gone, then
  // takes every queued value at once, in order, into `out` (emptied first):
  // one lock and one wake-up for a whole burst. Value when `out` holds at
  // least one; Disconnected when nothing is left and no sender remains.
  RecvStatus recv_all(std::deque<T>& out) {
    out.clear();
    return take_queued([&](std::deque<T>& queue) { out.swap(queue); });
  }

  std::size_t size() const {
    std::lock_guard lk(s_->mu);
    return s_->queue.size();
  }

 private:
  // Waits for a value or the last sender's end, then lets `move` take from
  // the queue under the lock.
  template <class Move>
  RecvStatus take_queued(Move move) {
    if (!s_) return RecvStatus::Disconnected;
    std::unique_lock lk(s_->mu);
    s_->readable.wait(lk, [&] { return !s_->queue.empty() || s_->senders == 0; });
    if (s_->queue.empty()) return RecvStatus::Disconnected;
    move(s_->queue);
    const bool bounded = s_->capacity != kUnbounded;
    lk.unlock();
    if (bounded) s_->writable.notify_all();
    return RecvStatus::Value;
  }

  RecvResult<T> take(std::chrono::steady_clock::time_point deadline, RecvStatus on_expiry) {
    if (!s_) return {RecvStatus::Disconnected, std::nullopt};
    std::unique_lock lk(s_->mu);
    auto ready = [&] { return !s_->queue.empty() || s_->senders == 0; };
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      s_->readable.wait(lk, ready);
    } else if (deadline != std::chrono::steady_clock::time_point::min()) {
      s_->readable.wait_until(lk, deadline, ready);
    }
    if (!s_->queue.empty()) {
      RecvResult<T> r{RecvStatus::Value, std::move(s_->queue.front())};
      s_->queue.pop_front();
      const bool bounded = s_->capacity != kUnbounded;
      lk.unlock();
      if (bounded) s_->writable.notify_one();
      return r;
    }
    if (s_->senders == 0) return {RecvStatus::Disconnected, std::nullopt};
    return {on_expiry, std::nullopt};
  }

  std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity = kUnbounded) {
  auto s = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace tolva
