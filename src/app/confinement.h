#pragma once

// Confining the program to the files it needs, on Linux with Landlock: once the outputs are open
// and the fonts are loaded, the process may read the data folder and the fonts, and make, write,
// rename and remove files in its output folder; every other file stays out of reach, even if a
// hostile data file found a fault in a decoder.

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

// Loads, once, what drawing would otherwise open lazily outside the granted folders: the font
// configuration with fontconfig's cache, every face we use, and the local time zone. Call it
// before confineProcess(); throws FontsMissing like the first drawing would.
void prepareForConfinement();

// What drawing reads after prepareForConfinement(): the Inter font folder and each fallback
// face's file (opened when a text first needs it).
std::vector<std::filesystem::path> fontFolders();

// Sets PR_SET_NO_NEW_PRIVS, then restricts the calling thread (and every thread and process it
// starts afterwards) to `plan`. Call it while no other thread runs. Never throws.
ConfinementResult confineProcess(const ConfinementPlan& plan);

// Confines a process that draws the widgets from the data files in `dataFolder` into files in
// `out` (which must exist): reading the data folder and the fonts, writing in `out`. Calls
// prepareForConfinement() first.
ConfinementResult confineDrawing(const std::filesystem::path& dataFolder,
                                 const std::filesystem::path& out);

} // namespace tirelo
