#pragma once

// The drawing service of `watch` and `desktop`: a process that never reads the data files
// itself. At start it loads the fonts and draws the built-in sample once in memory, so that every
// face and cache a drawing needs is warm, then gives up writing files. It keeps one child forked
// ahead and waiting. A request goes to that child, which only then opens the data folder (once,
// as it is at that moment), confines itself to it and the fonts with Landlock, reads through the
// opened folder, draws, and answers with a sealed memory file of its own making; the service
// hands that file on, reaps the child without waiting for it and forks the next one at once.
//
// The asking process only reads answers to requests it made, checks every size before it
// allocates, and never blocks on the service for long: a drawing that outlasts its time limit
// is killed, and closing the service ends it and its child within a second.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>

#include "app/drawing/drawing_answer.h"
#include "base/result.h"
#include "system/channel.h"
#include "system/child_process.h"
#include "system/descriptor.h"
#include "timeline/data_files.h"

namespace tirelo {

struct DrawingServiceSettings {
    DataFolder folder;
    // Past it a drawing is killed (sanitizer builds are slow).
    std::chrono::milliseconds timeLimit{120'000};
    bool verbose = false; // say how the drawing is confined, once, on the error stream
};

// What runs in the drawing process on its end of the socket, and never returns: it says "ready"
// (or why it cannot serve) in a first reply, then answers each request.
using DrawingServer = std::function<void(int socket)>;

class DrawingService {
  public:
    // Whether start() waits for the drawing process's first message, which says whether it is
    // ready, or returns at once and leaves that message to takeReady().
    enum class Readiness { awaited, toldLater };

    // Forks the drawing process, which runs `server` on its end of the socket; call it while the
    // process has a single thread. Fails when no process can be started (Code::gone). Awaited,
    // it also fails when the process started but cannot open its fonts (Code::fonts) or be
    // confined (Code::notConfined). Told later, it returns while the process loads its fonts: a
    // drawing may be asked for at once, and takeReady() reads whether it could start.
    static Result<DrawingService> start(const DrawingServer& server,
                                        Readiness readiness = Readiness::awaited);

    DrawingService(DrawingService&& other) noexcept;
    DrawingService& operator=(DrawingService&&) = delete;
    // Ends the drawing process (and its child) and reaps it: within a second at most.
    ~DrawingService() { (void)end(); }
    // Ends it now as the destructor does, and says how it ended ("was killed (signal 9)",
    // "ended (status 0)"); empty when it is not this process's child or has ended before.
    std::string end();

    // True until the first message of a process started with its readiness told later is read:
    // readable descriptor() then means takeReady(), not finish().
    bool awaitingReady() const { return awaitingReady_; }
    // Reads that first message: the process is ready, or it could not start, is ended, and the
    // failure says why (Code::fonts, Code::notConfined), or how it ended without a word
    // (Code::gone, "the drawing process crashed (signal 11)").
    Status takeReady();

    // Asks for one drawing (one started with its readiness told later may be asked before it is
    // ready). False when the drawing process is gone or a drawing is under way.
    bool request(const DrawingOptions& options, DrawingSink::Takes takes);
    // Readable when an answer (or anything else) has come.
    int descriptor() const { return socket_.get(); }
    bool pending() const { return pending_; }
    // Reads what came on descriptor(): the answer to the request under way, or, when none is,
    // discards what came unasked. Waits for the answer if it has not come yet. A failure's code
    // says why, its reason starting with the words given here: timeLimit ("stopped after N s"),
    // killed ("the drawing process was killed (signal N)", "... crashed (signal N)"),
    // notConfined ("not confined: ..."), tooLarge ("answer too large"), malformed ("malformed
    // answer: ..."), gone ("the drawing process is gone"), fonts ("the font file F changed",
    // "... could not be read": a face the service holds is no longer its file), or the
    // drawing's own (failed: "cannot draw ...").
    Result<DrawingAnswer> finish();
    // What the last answer said besides its pictures: how the first drawing was confined, with
    // `verbose`; else empty.
    const std::string& note() const { return note_; }
    // The process id of the drawing process (for tests and figures); -1 once it has ended.
    pid_t process() const { return process_ ? process_->pid() : -1; }

  private:
    DrawingService(Descriptor socket, ChildProcess process)
        : socket_(std::move(socket)), process_(std::move(process)) {}

    Descriptor socket_;
    std::optional<ChildProcess> process_;
    bool awaitingReady_ = false;
    bool pending_ = false;
    std::string note_;
};

// The drawing process itself, serving on `socket` until its other end closes. Never returns.
[[noreturn]] void serveDrawings(int socket, const DrawingServiceSettings& settings);

// Serves drawings in the forked process itself (`watch`, which forks it while it is small).
DrawingServer servedHere(const DrawingServiceSettings& settings);
// Serves drawings as `program drawing-service`, a fresh program image that shares nothing with
// the asking process but its socket (`desktop`, whose process holds the desktop toolkit).
DrawingServer servedBy(const std::filesystem::path& program,
                       const DrawingServiceSettings& settings);

} // namespace tirelo
