#include "system/confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "system/descriptor.h"

namespace tirelo {
namespace {

// Rights newer than the oldest headers we build with; the kernel tells which it knows.
constexpr std::uint64_t accessTruncate = 1ULL << 14; // version 3
constexpr std::uint64_t accessIoctlDev = 1ULL << 15; // version 5

constexpr std::uint64_t readRights = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// What a writable folder grants: its files may be read, made, written, truncated, renamed
// within it and removed. Never directories, links, devices, sockets or FIFOs, and no renames
// across folders (REFER stays denied).
constexpr std::uint64_t writeRights = LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                                      accessTruncate;

// Network rights (version 4) and scopes (version 6), named here for headers older than them.
constexpr std::uint64_t netBindTcp = 1ULL << 0;
constexpr std::uint64_t netConnectTcp = 1ULL << 1;
constexpr std::uint64_t scopeAbstractUnixSocket = 1ULL << 0;
constexpr std::uint64_t scopeSignal = 1ULL << 1;

// landlock_ruleset_attr as of version 6; older kernels are given its leading fields only.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
    std::uint64_t scoped = 0;
};

std::size_t attributesSize(int abi) {
    if (abi >= 6) {
        return sizeof(RulesetAttributes);
    }
    return abi >= 4 ? 2 * sizeof(std::uint64_t) : sizeof(std::uint64_t);
}

// Every file-system right the kernel of `abi` knows; all of them are denied unless a rule grants.
std::uint64_t handledRights(int abi) {
    std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1; // version 1: bits 0 to 12
    if (abi >= 2) {
        rights |= LANDLOCK_ACCESS_FS_REFER;
    }
    if (abi >= 3) {
        rights |= accessTruncate;
    }
    if (abi >= 5) {
        rights |= accessIoctlDev;
    }
    return rights;
}

int landlockVersion() {
    const long version =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? -errno : static_cast<int>(version);
}

// Grants `rights` beneath `path`; a file gets only the rights that apply to files.
// Returns 0, or the errno of the failure.
int addRule(int ruleset, const std::filesystem::path& path, std::uint64_t rights) {
    Descriptor target(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!target) {
        return errno;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        rights &= LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE | accessTruncate |
                  LANDLOCK_ACCESS_FS_EXECUTE;
    }
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = target.get();
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
        return errno;
    }
    return 0;
}

ConfinementResult refusedBecause(int abi, const std::string& what, int error) {
    return ConfinementResult{ConfinementState::refused, abi, what + ": " + errorText(error)};
}

} // namespace

std::string ConfinementResult::describe() const {
    switch (state) {
    case ConfinementState::confined:
        return "confined with Landlock (version " + std::to_string(abi) + ")";
    case ConfinementState::unsupported:
        return "running unconfined: " + detail;
    case ConfinementState::refused:
        return "running unconfined: " + detail;
    }
    return "running unconfined";
}

ConfinementResult confineProcess(const ConfinementPlan& plan) {
    // Without it, an unprivileged process may not restrict itself; it also stops set-user-id
    // programs from gaining rights, which this program never needs.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return refusedBecause(0, "cannot set no-new-privileges", errno);
    }
    const int abi = landlockVersion();
    if (abi <= 0) {
        const int error = -abi;
        if (error == ENOSYS || error == EOPNOTSUPP) {
            return ConfinementResult{ConfinementState::unsupported, 0,
                                     "the kernel offers no Landlock"};
        }
        return refusedBecause(0, "Landlock is not available", error);
    }

    std::uint64_t handled = 0;
    if (plan.restrictFiles) {
        handled = plan.restrictReads ? handledRights(abi) : handledRights(abi) & ~readRights;
    } else if (abi < 4) {
        return ConfinementResult{ConfinementState::unsupported, abi,
                                 "the kernel's Landlock cannot confine the network"};
    }
    RulesetAttributes attributes;
    attributes.handledAccessFs = handled;
    // No rule grants a port: TCP binding and connecting are denied.
    attributes.handledAccessNet = abi >= 4 ? netBindTcp | netConnectTcp : 0;
    attributes.scoped = abi >= 6 ? scopeAbstractUnixSocket | scopeSignal : 0;
    const long created =
        ::syscall(SYS_landlock_create_ruleset, &attributes, attributesSize(abi), 0);
    if (created < 0) {
        return refusedBecause(abi, "cannot create the Landlock rules", errno);
    }
    Descriptor ruleset(static_cast<int>(created));

    if (plan.restrictFiles && plan.restrictReads) {
        for (const std::filesystem::path& path : plan.readable) {
            const int error = addRule(ruleset.get(), path, readRights & handled);
            if (error == ENOENT || error == ENOTDIR) {
                continue; // nothing there to read
            }
            if (error != 0) {
                return refusedBecause(abi, "cannot grant reading " + path.string(), error);
            }
        }
    }
    for (const std::filesystem::path& path :
         plan.restrictFiles ? plan.writable : std::vector<std::filesystem::path>{}) {
        const std::uint64_t rights =
            (writeRights | (plan.restrictReads ? readRights : 0)) & handled;
        if (const int error = addRule(ruleset.get(), path, rights); error != 0) {
            return refusedBecause(abi, "cannot grant writing " + path.string(), error);
        }
    }
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0) {
        return refusedBecause(abi, "the kernel refused the Landlock rules", errno);
    }
    return ConfinementResult{ConfinementState::confined, abi, {}};
}

} // namespace tirelo
