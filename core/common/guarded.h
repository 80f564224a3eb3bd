#pragma once
// Guarded<T>: a value behind a lock of its own. Every access goes through
// lock(), which holds the lock for as long as the returned handle lives:
//
//   Guarded<std::optional<std::string>> aupt;
//   aupt.lock()->reset();                 // one statement under the lock
//   { auto held = aupt.lock(); ... }      // several, same lock
//
// Share it with std::shared_ptr where another thread needs it too.
#include <mutex>
#include <utility>

namespace tolva {

template <class T>
class Guarded {
 public:
  // The value with its lock held; movable, not copyable.
  template <class V>
  class Handle {
   public:
    V& operator*() const { return *value_; }
    V* operator->() const { return value_; }
    V& get() const { return *value_; }

   private:
    friend class Guarded;
    Handle(std::mutex& mu, V& value) : lock_(mu), value_(&value) {}
    std::unique_lock<std::mutex> lock_;
    V* value_;
  };

  Guarded() = default;
  template <class... Args>
  explicit Guarded(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Handle<T> lock() { return Handle<T>(mu_, value_); }
  Handle<const T> lock() const { return Handle<const T>(mu_, value_); }

  // A copy of the value, taken under the lock.
  T copy() const {
    std::lock_guard lk(mu_);
    return value_;
  }
  // Replaces the value under the lock; the previous one is released after the
  // lock is given up.
  void replace(T value) {
    {
      std::lock_guard lk(mu_);
      std::swap(value_, value);
    }
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

}  // namespace tolva
