#pragma once

// Confining a process to the files it needs, on Linux with Landlock: it may read beneath some
// folders and make, write, rename and remove files in others; every other file stays out of
// reach, even if a hostile input found a fault in a decoder.

#include <filesystem>
#include <string>
#include <vector>

namespace tirelo {

struct ConfinementPlan {
    // Folders (or files) the process may read beneath. Paths that do not exist are left out.
    std::vector<std::filesystem::path> readable;
    // Folders where the process may read, make, write, rename and remove files. Each must exist.
    std::vector<std::filesystem::path> writable;
    // False confines writing and executing only, and leaves reading as it was: for a process
    // that reads no untrusted file itself and whose children add their own reading limits.
    bool restrictReads = true;
    // False leaves files as they were altogether (`readable` and `writable` are not used); the
    // network and signals are confined all the same.
    bool restrictFiles = true;
};

enum class ConfinementState {
    confined,    // the rules are in force for this thread and everything it starts
    unsupported, // the kernel has no Landlock (too old, or not enabled)
    refused,     // the kernel or a container's filter refused; the process runs unconfined
};

struct ConfinementResult {
    ConfinementState state = ConfinementState::unsupported;
    int abi = 0;        // the kernel's Landlock version, 0 without Landlock
    std::string detail; // why it is not confined

    bool confined() const { return state == ConfinementState::confined; }
    // One line for --verbose: "confined with Landlock (version 3)", "running unconfined: ...".
    std::string describe() const;
};

// Sets PR_SET_NO_NEW_PRIVS, then restricts the calling thread (and every thread and process it
// starts afterwards) to `plan`. Where the kernel can, it also forbids binding and connecting TCP
// sockets (Landlock version 4) and signals and abstract UNIX sockets beyond the process and
// those it starts (version 6). Call it while no other thread runs. Never throws.
ConfinementResult confineProcess(const ConfinementPlan& plan);

} // namespace tirelo
