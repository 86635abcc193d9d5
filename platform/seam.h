#pragma once
// A seam is a small interface to something outside the process (clock, secret store, ...).
// Each has one implementation per platform and fakes for tests; a SeamSlot holds the one
// in use, which a test may replace for its own duration.
#include <atomic>

namespace orvane {

template <class Interface>
class SeamSlot {
 public:
  using PlatformDefault = Interface& (*)();
  explicit constexpr SeamSlot(PlatformDefault platformDefault)
      : platformDefault_(platformDefault) {}

  Interface& get() const {
    Interface* replacement = replacement_.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : platformDefault_();
  }
  // nullptr restores the platform's own implementation.
  void replace(Interface* replacement) {
    replacement_.store(replacement, std::memory_order_release);
  }

 private:
  PlatformDefault platformDefault_;
  std::atomic<Interface*> replacement_{nullptr};
};

}  // namespace orvane
