#pragma once

// A watchdog for tests whose failure mode is a hang: if the guarded work has not finished when
// the deadline passes, the whole test program stops with a message naming what was running.
// It is a guard against hanging, not a measure of speed, so the limits are generous.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace tirelo::testing {

class Deadline {
  public:
    Deadline(std::chrono::seconds limit, std::string what) : what_(std::move(what)) {
        watchdog_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "deadline of %lld s passed while: %s\n",
                             static_cast<long long>(limit.count()), what_.c_str());
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        watchdog_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Names the step now running, for the message.
    void now(std::string what) {
        std::lock_guard lock(mutex_);
        what_ = std::move(what);
    }

  private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::string what_;
    std::thread watchdog_;
};

// Long enough for the slowest sanitizer build on a busy machine; a hang never ends.
inline constexpr std::chrono::seconds hangLimit{60};

} // namespace tirelo::testing
