#pragma once
// Time as the program sees it. Tests replace the clock, so no test sleeps.
#include <chrono>

namespace kestra {

class Clock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~Clock() = default;
  virtual time_point now() = 0;
  virtual void sleep_until(time_point when) = 0;
};

class SystemClock final : public Clock {
 public:
  time_point now() override;
  void sleep_until(time_point when) override;
};

// Virtual time: moves only when somebody sleeps or advances it.
class FakeClock final : public Clock {
 public:
  time_point now() override { return now_; }
  void sleep_until(time_point when) override {
    if (when > now_) now_ = when;
  }
  void advance(duration d) { now_ += d; }

 private:
  time_point now_{std::chrono::hours(1)};
};

}  // namespace kestra
