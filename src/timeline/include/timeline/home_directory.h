#pragma once

#include <optional>
#include <string>

namespace tirelo {

// What the user database says about the current user's home directory: no record at all is
// nullopt; a record whose home field is null holds a null `pwDir`.
struct UserRecordHome {
    const char* pwDir = nullptr;
};

// The home directory by precedence: the user database record's home field when the record and
// the field exist (an empty text included), else the environment's home (nullptr counts as
// empty). Pure, so tests can feed it fake records.
std::string homeDirectory(const std::optional<UserRecordHome>& record, const char* environmentHome);

// The home directory of the real user, looked up afresh on every call
// (getpwuid(getuid()) first, then the environment's HOME).
std::string homeDirectory();

} // namespace tirelo
