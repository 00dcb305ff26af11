#pragma once

// Keeps the drawing service of `watch` and `desktop` going: a service that dies is started again,
// and a drawing that was lost on the way (its process killed, the service gone, a font file
// changed under it) is asked for again, at once and then after a growing wait (1 s, 5 s, 30 s).
// Only a service that could not be started several times in a row ends the supervision. Each
// thing that happened is said in one line on the error stream, with what is done about it.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/drawing/drawing_service.h"
#include "system/reload_timer.h"
#include "system/wait_set.h"

namespace tirelo {

// Starts a drawing service; its failure's code says why it could not (Code::fonts when its
// faces cannot be opened).
using ServiceStarter = std::function<Result<DrawingService>()>;

class DrawingSupervisor {
  public:
    // The waits before each new attempt, the first at once; past the last, a lost drawing is
    // given up and a service that cannot start ends the supervision.
    using Waits = std::vector<std::chrono::milliseconds>;
    static Waits defaultWaits() {
        using std::chrono::seconds;
        return {seconds(0), seconds(1), seconds(5), seconds(30)};
    }

    // Starts the service once; fails (without trying again) when it cannot.
    static Result<DrawingSupervisor> start(ServiceStarter starter, std::ostream& err,
                                           Waits waits = defaultWaits());

    // Readable when there is something for step() to do; the same descriptor throughout.
    int descriptor() const { return waitSet_.descriptor(); }

    // Asks for one drawing. False when one is under way or the supervision has ended.
    bool request(const DrawingOptions& options, DrawingSink::Takes takes);
    bool pending() const { return asked_.has_value(); }

    // Does what came on descriptor(): reads an answer, starts the service again, asks again.
    // Returns the drawing asked for once it came, or why it failed for good (a fault that asking
    // again would not mend, or one that lasted through every wait); nullopt while it is still
    // under way or nothing was asked. Never blocks for long: the waits run on a timer.
    std::optional<Result<DrawingAnswer>> step();

    // Why the supervision ended (the service could not be started once more than there are
    // waits, in a row); nullopt while it goes on. Nothing is drawn after it ends.
    const std::optional<std::string>& ended() const { return ended_; }

    // What the last answer said besides its pictures (see DrawingService::note()).
    const std::string& note() const { return note_; }
    // The drawing process now; -1 while there is none.
    pid_t process() const { return service_ ? service_->process() : -1; }

  private:
    struct Asked {
        DrawingOptions options;
        DrawingSink::Takes takes;
        bool sent = false;        // to the service now running
        std::size_t attempts = 0; // how many times it was asked again
    };

    DrawingSupervisor(ServiceStarter starter, std::ostream& err, Waits waits, WaitSet waitSet,
                      ReloadTimer timer);

    // Starts the service when there is none, then sends the drawing asked for when it is not.
    std::optional<Result<DrawingAnswer>> attempt();
    std::optional<Result<DrawingAnswer>> startFailed(const Failure& failure);
    std::optional<Result<DrawingAnswer>> readAnswer();
    // The first message of a service started without waiting: ready, or it could not start.
    std::optional<Result<DrawingAnswer>> takeReady();
    // The drawing asked for was lost: asked again after the next wait, or given up.
    std::optional<Result<DrawingAnswer>> lost(const Failure& failure);
    std::chrono::milliseconds nextWait() const;
    // step() attempts again once `wait` has passed.
    Status retryAfter(std::chrono::milliseconds wait);
    // Ends and reaps the service; says how it ended ("was killed (signal 9)").
    std::string endService();
    void say(const std::string& line);

    ServiceStarter starter_;
    std::ostream* err_;
    Waits waits_;
    WaitSet waitSet_;
    ReloadTimer timer_;
    std::optional<DrawingService> service_;
    std::optional<Asked> asked_;
    // Failures since the last drawing answered: the next wait grows with them.
    std::size_t troubles_ = 0;
    std::size_t failedStarts_ = 0;
    bool everReady_ = false; // a service has said it is ready
    std::optional<std::string> ended_;
    std::string note_;
};

} // namespace tirelo
