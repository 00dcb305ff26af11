#pragma once

// Waiting for something that another process or thread does: poll, with limits that stretch
// under the sanitizers, never a fixed sleep.

#include <chrono>
#include <functional>
#include <thread>

namespace tirelo::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TIRELO_TESTS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TIRELO_TESTS_SANITIZED 1
#endif
#endif

// Every limit in the tests is written for a plain build; sanitizer builds run the program
// several times slower and get this many times as long.
#ifdef TIRELO_TESTS_SANITIZED
inline constexpr int sanitizerSlowdown = 4;
#else
inline constexpr int sanitizerSlowdown = 1;
#endif

inline std::chrono::milliseconds stretched(std::chrono::milliseconds limit) {
    return limit * sanitizerSlowdown;
}

// Polls `done` every 10 ms until it holds or the (stretched) `limit` has passed; says whether
// it held.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + stretched(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return done();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace tirelo::testing
