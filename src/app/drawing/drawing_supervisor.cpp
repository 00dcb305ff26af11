/*
 * Carries one drawing at a time through restarts of the service that draws it. The wait set joins
 * the retry timer and the service's socket, so the caller waits on one descriptor and then calls
 * step(). A due timer starts a service if there is none and sends the unsent drawing; a readable
 * socket brings either the first readiness message or an answer. Failures worth another try arm
 * the timer again instead of sleeping, and the others go back to the caller.
 */
#include "app/drawing/drawing_supervisor.h"

#include <poll.h>

#include <algorithm>
#include <utility>

#include "app/commands/commands.h"

namespace tirelo {
namespace {

// Polls without waiting. A closed other end counts as readable too, which is how the end of the
// service gets noticed.
bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

// " in 5 s", or nothing for a wait of none.
std::string inTime(std::chrono::milliseconds wait) {
    if (wait.count() == 0) {
        return "";
    }
    if (wait.count() % 1000 == 0) {
        return " in " + std::to_string(wait.count() / 1000) + " s";
    }
    return " in " + std::to_string(wait.count()) + " ms";
}

} // namespace

// Only the address of `err` is kept, so the stream must outlive the supervisor.
DrawingSupervisor::DrawingSupervisor(ServiceStarter starter, std::ostream& err, Waits waits,
                                     WaitSet waitSet, ReloadTimer timer)
    : starter_(std::move(starter)), err_(&err), waits_(std::move(waits)),
      waitSet_(std::move(waitSet)), timer_(std::move(timer)) {}

Result<DrawingSupervisor> DrawingSupervisor::start(ServiceStarter starter, std::ostream& err,
                                                   Waits waits) {
    // nextWait() indexes up to size() - 1, which would wrap around on an empty list.
    if (waits.empty()) {
        waits.emplace_back(0);
    }
    Result<WaitSet> waitSet = WaitSet::make();
    if (!waitSet) {
        return waitSet.error();
    }
    Result<ReloadTimer> timer = ReloadTimer::make();
    if (!timer) {
        return timer.error();
    }
    if (Status added = waitSet->add(timer->descriptor()); !added) {
        return added.error();
    }
    Result<DrawingService> service = starter();
    if (!service) {
        return service.error();
    }
    if (Status added = waitSet->add(service->descriptor()); !added) {
        return added.error();
    }
    DrawingSupervisor supervisor(std::move(starter), err, std::move(waits),
                                 std::move(waitSet).value(), std::move(timer).value());
    supervisor.service_.emplace(std::move(service).value());
    // A service still awaiting its first message has proved nothing yet; takeReady() sets this
    // later.
    supervisor.everReady_ = !supervisor.service_->awaitingReady();
    return supervisor;
}

bool DrawingSupervisor::request(const DrawingOptions& options, DrawingSink::Takes takes) {
    if (asked_ || ended_) {
        return false;
    }
    asked_ = Asked{options, takes};
    if (service_ && service_->request(options, takes)) {
        asked_->sent = true;
        return true;
    }
    // No service, or one that ended while nothing was asked of it: step() starts one at once.
    if (Status armed = retryAfter(std::chrono::milliseconds(0)); !armed) {
        asked_.reset();
        say(armed.reason());
        return false;
    }
    return true;
}

std::optional<Result<DrawingAnswer>> DrawingSupervisor::step() {
    if (ended_) {
        return std::nullopt;
    }
    if (readable(timer_.descriptor())) {
        // Drained before attempt(), which may arm the timer again; draining afterwards could
        // swallow that new expiry.
        timer_.drain();
        if (std::optional<Result<DrawingAnswer>> outcome = attempt()) {
            return outcome;
        }
    }
    if (service_ && readable(service_->descriptor())) {
        return service_->awaitingReady() ? takeReady() : readAnswer();
    }
    return std::nullopt;
}

std::optional<Result<DrawingAnswer>> DrawingSupervisor::takeReady() {
    const Status ready = service_->takeReady();
    if (ready) {
        everReady_ = true;
        failedStarts_ = 0;
        return std::nullopt;
    }
    (void)endService(); // already ended: out of the wait set
    // `ready` owns this failure, so it stays valid after the service is gone.
    const Failure& failure = ready.error();
    if (asked_) {
        asked_->sent = false; // to the next service
    }
    if (!everReady_) {
        // The first service could not start: what a start that waits would have said at once.
        ended_ = "cannot start drawing: " + failure.reason;
        asked_.reset();
        return std::nullopt;
    }
    return startFailed(failure);
}

// Also runs with a live service, when a drawing's child was killed or a send failed: then it only
// sends again.
std::optional<Result<DrawingAnswer>> DrawingSupervisor::attempt() {
    if (!service_) {
        Result<DrawingService> started = starter_();
        if (!started) {
            return startFailed(started.error());
        }
        if (Status added = waitSet_.add(started->descriptor()); !added) {
            return startFailed(added.error());
        }
        service_.emplace(std::move(started).value());
        // A service told later leaves failedStarts_ as it is, so starts that fail only in their
        // first message still add up.
        if (!service_->awaitingReady()) {
            everReady_ = true;
            failedStarts_ = 0;
        }
    }
    if (!asked_ || asked_->sent) {
        return std::nullopt;
    }
    if (service_->request(asked_->options, asked_->takes)) {
        asked_->sent = true;
        return std::nullopt;
    }
    return lost({Code::gone, "the drawing service " + endService()});
}

// Reached both when no process could be started and when one started but then reported that it
// cannot serve. A drawing asked for stays in asked_ while another start is planned.
std::optional<Result<DrawingAnswer>> DrawingSupervisor::startFailed(const Failure& failure) {
    const std::string& reason = failure.reason;
    const auto givenUp =
        [this, &failure](const std::string& why) -> std::optional<Result<DrawingAnswer>> {
        // With no drawing to answer for, the error stream is the only place to report it.
        if (!asked_) {
            say(why + "; keeping the previous pictures");
            return std::nullopt;
        }
        asked_.reset();
        return Result<DrawingAnswer>(Failure{failure.code, why});
    };
    if (failure.code == Code::fonts) {
        // The service started but cannot open its faces: starting it again at once would fail
        // the same way until the fonts are mended. The next drawing asked for tries again.
        return givenUp(reason);
    }
    if (++failedStarts_ >= waits_.size()) {
        ended_ = "cannot start the drawing service (" + std::to_string(failedStarts_) +
                 " times in a row): " + reason;
        asked_.reset();
        return std::nullopt;
    }
    const std::chrono::milliseconds wait = waits_[failedStarts_];
    say("cannot start the drawing service: " + reason + "; trying again" + inTime(wait));
    if (Status armed = retryAfter(wait); !armed) {
        return givenUp(armed.reason());
    }
    return std::nullopt;
}

std::optional<Result<DrawingAnswer>> DrawingSupervisor::readAnswer() {
    Result<DrawingAnswer> answer = service_->finish();
    note_ = service_->note();
    if (!asked_ || !asked_->sent) {
        // Nothing asked: only the service's end can come.
        if (!answer && answer.code() == Code::gone) {
            // The wait is the same in the message and on the timer because troubles_ grows only
            // afterwards.
            say("the drawing service " + endService() + "; starting it again" + inTime(nextWait()));
            if (Status armed = retryAfter(nextWait()); !armed) {
                say(armed.reason());
            }
            ++troubles_;
        }
        return std::nullopt;
    }
    if (answer) {
        asked_.reset();
        // Only a delivered drawing resets the waits; a new service that merely starts does not.
        troubles_ = 0;
        return answer;
    }
    switch (answer.code()) {
    case Code::gone:
        return lost({Code::gone, "the drawing service " + endService()});
    case Code::fonts:
        // The service's faces are no longer their files: a new service opens them again.
        (void)endService();
        return lost(answer.error());
    case Code::killed:
        // The service outlives its killed child, so it is kept and asked again.
        return lost(answer.error());
    default:
        asked_.reset();
        return answer;
    }
}

// Needs a drawing in asked_. Its own attempts decide when to give up, while troubles_, shared
// across drawings, sets the wait. From a fresh state the default waits ask again after 0, 1, 5 and
// 30 s, and the fifth loss is returned to the caller.
std::optional<Result<DrawingAnswer>> DrawingSupervisor::lost(const Failure& failure) {
    const std::string& reason = failure.reason;
    if (asked_->attempts >= waits_.size()) {
        asked_.reset();
        return Result<DrawingAnswer>(failure);
    }
    const std::chrono::milliseconds wait = nextWait();
    ++troubles_;
    ++asked_->attempts;
    asked_->sent = false;
    say(reason + "; drawing again" + inTime(wait));
    if (Status armed = retryAfter(wait); !armed) {
        asked_.reset();
        return Result<DrawingAnswer>(armed.error());
    }
    return std::nullopt;
}

std::chrono::milliseconds DrawingSupervisor::nextWait() const {
    // Past the end of the list the last wait repeats: with the default four, troubles_ of 3 or
    // more gives 30 s.
    return waits_[std::min(troubles_, waits_.size() - 1)];
}

Status DrawingSupervisor::retryAfter(std::chrono::milliseconds wait) {
    // The timer takes a point in time, so a zero wait is due at once and the next step() acts on
    // it.
    return timer_.arm(std::chrono::system_clock::now() + wait);
}

std::string DrawingSupervisor::endService() {
    // Comes before end(), which resets the socket and with it the descriptor to remove.
    waitSet_.remove(service_->descriptor());
    const std::string how = service_->end();
    service_.reset();
    // end() says nothing when the process was already reaped, so the callers' sentences get "is
    // gone" instead.
    return how.empty() ? "is gone" : how;
}

void DrawingSupervisor::say(const std::string& line) {
    *err_ << programName << ": " << oneLine(line) << '\n' << std::flush;
}

} // namespace tirelo
