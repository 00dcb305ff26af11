/*
 * Finds the home directory from the user database, falling back to the environment. The lookup and
 * the precedence rule are separate overloads.
 */
#include "timeline/home_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tirelo {

std::string homeDirectory(const std::optional<UserRecordHome>& record,
                          const char* environmentHome) {
    if (record && record->pwDir != nullptr) {
        return record->pwDir;
    }
    return environmentHome != nullptr ? environmentHome : "";
}

std::string homeDirectory() {
    // getpwuid_r keeps the lookup free of shared static state, so concurrent requests are safe.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* result = nullptr;
    // ERANGE means the record did not fit. From 4096 bytes, eight doublings reach the 1048576
    // limit, after which the loop gives up.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    std::optional<UserRecordHome> record;
    if (result != nullptr) {
        record = UserRecordHome{result->pw_dir};
    }
    // The record's pointer refers into `buffer`, so the returned string must be built before this
    // function ends.
    return homeDirectory(record, std::getenv("HOME"));
}

} // namespace tirelo
