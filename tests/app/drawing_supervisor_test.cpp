// The drawing service kept going: a service that dies is started again, a lost drawing is asked
// for again after growing waits and given up past the last, a service that cannot start ends the
// supervision. Driven against stand-in services whose other end the test holds, with short waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/drawing/drawing_answer.h"
#include "app/drawing/drawing_reply.h"
#include "app/drawing/drawing_supervisor.h"
#include "support/polling.h"
#include "system/channel.h"
#include "system/sealed_file.h"

namespace tirelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Passes every message, with its descriptor, between `socket` and `other` until either closes.
[[noreturn]] void relay(int socket, int other) {
    for (;;) {
        pollfd ready[] = {{socket, POLLIN, 0}, {other, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) {
            continue;
        }
        for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
            if (ready[from].revents == 0) {
                continue;
            }
            Result<std::optional<Message>> got =
                receiveMessage(ready[from].fd, largestRequest + largestReply);
            if (!got || !*got || !sendMessage(ready[to].fd, (*got)->bytes, (*got)->file.get())) {
                ::_exit(0);
            }
        }
    }
}

// Stand-in services, started as every drawing service is: each is a process that says it is
// ready (or, told later, leaves that to the test) and then passes what comes between its socket
// and an end the test holds; or a start fails as told.
struct StandIns {
    std::deque<Descriptor> services; // the test's end of each service started, oldest first
    std::deque<Failure> failures;    // the next starts to fail
    bool toldLater = false;          // started without waiting: the test says whether it is ready
    int starts = 0;

    ServiceStarter starter() {
        return [this]() -> Result<DrawingService> {
            ++starts;
            if (!failures.empty()) {
                Failure failure = failures.front();
                failures.pop_front();
                return failure;
            }
            Result<Channel> channel = makeChannel();
            if (!channel) {
                return channel.error();
            }
            const int kept = channel->one.get();
            const bool saysReady = !toldLater;
            const auto readiness = toldLater ? DrawingService::Readiness::toldLater
                                             : DrawingService::Readiness::awaited;
            Result<DrawingService> service = DrawingService::start(
                [kept, saysReady](int socket) {
                    // Holds nothing but its two ends, so that the test's closing of an older
                    // stand-in's end reaches that one alone.
                    const int movedSocket = ::fcntl(socket, F_DUPFD, 10);
                    const int movedKept = ::fcntl(kept, F_DUPFD, 10);
                    if (movedSocket < 0 || movedKept < 0 || ::dup2(movedSocket, 3) < 0 ||
                        ::dup2(movedKept, 4) < 0 ||
                        (saysReady && !sendMessage(3, encodeReply(std::nullopt, "ready")))) {
                        ::_exit(1);
                    }
                    ::syscall(SYS_close_range, 5U, ~0U, 0U);
                    relay(3, 4);
                },
                readiness);
            if (service) {
                services.push_back(std::move(channel->other));
            }
            return service;
        };
    }
    int latest() const { return services.back().get(); }
};

// Waits until `fd` has something to read; false after the (stretched) limit.
bool readable(int fd, std::chrono::milliseconds limit = 5s) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, static_cast<int>(testing::stretched(limit).count())) == 1;
}

// The request the stand-in service received, or nothing.
std::optional<std::string> requestAt(int service) {
    if (!readable(service)) {
        return std::nullopt;
    }
    Result<std::optional<Message>> got = receiveMessage(service, largestRequest + 1);
    if (!got || !*got) {
        return std::nullopt;
    }
    return (*got)->bytes;
}

void answerWith(int service, Code code, const std::string& text) {
    ASSERT_TRUE(sendMessage(service, encodeReply(code, text)));
}

void answerWithDrawing(int service) {
    DrawingAnswer answer;
    answer.language = "en";
    Result<Descriptor> file = makeSealedFile("answer", encodeAnswer(answer).joined());
    ASSERT_TRUE(file) << file.reason();
    ASSERT_TRUE(sendMessage(service, encodeReply(std::nullopt, ""), file->get()));
}

// Steps the supervisor until it gives an outcome; nullopt when none came within the limit.
std::optional<Result<DrawingAnswer>> outcomeOf(DrawingSupervisor& supervisor,
                                               std::chrono::milliseconds limit = 5s) {
    const auto end = Clock::now() + testing::stretched(limit);
    while (Clock::now() < end) {
        if (readable(supervisor.descriptor(), 50ms)) {
            if (std::optional<Result<DrawingAnswer>> outcome = supervisor.step()) {
                return outcome;
            }
        }
    }
    return std::nullopt;
}

// Steps the supervisor until `done` holds.
bool stepUntil(DrawingSupervisor& supervisor, const std::function<bool()>& done) {
    return testing::waitUntil([&] {
        if (readable(supervisor.descriptor(), 0ms)) {
            EXPECT_FALSE(supervisor.step()) << "an outcome nobody asked for";
        }
        return done();
    });
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class Supervision : public ::testing::Test {
  protected:
    DrawingSupervisor start(DrawingSupervisor::Waits waits = {0ms, 20ms, 40ms}) {
        Result<DrawingSupervisor> supervisor =
            DrawingSupervisor::start(standIns.starter(), err, std::move(waits));
        if (!supervisor) {
            ADD_FAILURE() << supervisor.reason();
            std::abort();
        }
        return std::move(supervisor).value();
    }
    StandIns standIns;
    std::ostringstream err;
};

TEST_F(Supervision, AServiceThatDiesWhileIdleIsStartedAgainAtOnceAndDraws) {
    DrawingSupervisor supervisor = start();
    standIns.services.front().reset(); // the service dies
    ASSERT_TRUE(stepUntil(supervisor, [&] { return standIns.starts == 2; }));
    EXPECT_EQ(err.str(),
              "tirelo-widgets: the drawing service ended (status 0); starting it again\n");

    ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
    ASSERT_TRUE(requestAt(standIns.latest()));
    answerWithDrawing(standIns.latest());
    const std::optional<Result<DrawingAnswer>> outcome = outcomeOf(supervisor);
    ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->reason() : "no outcome");
    EXPECT_EQ((*outcome)->language, "en");
}

// Services started without waiting (the desktop's): a drawing asked for at once is answered once
// the service is ready; the first that cannot start ends the supervision, as a start that waited
// would have; one started later that cannot is handled as a failed start.
TEST_F(Supervision, AServiceStartedWithoutWaitingTakesADrawingAtOnceAndSaysWhetherItStarted) {
    const std::string noFonts = "fonts not found (/f/Inter-Regular.otf): install fonts-inter";
    standIns.toldLater = true;
    {
        DrawingSupervisor supervisor = start();
        ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
        ASSERT_TRUE(requestAt(standIns.latest())) << "sent before the service is ready";
        ASSERT_TRUE(sendMessage(standIns.latest(), encodeReply(std::nullopt, "ready")));
        answerWithDrawing(standIns.latest());
        const std::optional<Result<DrawingAnswer>> outcome = outcomeOf(supervisor);
        ASSERT_TRUE(outcome && *outcome) << (outcome ? outcome->reason() : "no outcome");

        standIns.services.back().reset(); // dies while idle; the next cannot open its fonts
        ASSERT_TRUE(stepUntil(supervisor, [&] { return standIns.starts == 2; }));
        answerWith(standIns.latest(), Code::fonts, noFonts);
        ASSERT_TRUE(stepUntil(supervisor, [&] {
            return err.str().find(noFonts + "; keeping the previous pictures") != std::string::npos;
        })) << err.str();
        EXPECT_FALSE(supervisor.ended());
    }
    DrawingSupervisor first = start();
    ASSERT_TRUE(first.request({}, DrawingSink::Takes::pixels));
    answerWith(standIns.latest(), Code::fonts, noFonts);
    ASSERT_TRUE(stepUntil(first, [&] { return first.ended().has_value(); }));
    EXPECT_EQ(*first.ended(), "cannot start drawing: " + noFonts);
    EXPECT_FALSE(first.pending());
}

TEST_F(Supervision, ALostDrawingIsAskedForAgainAfterGrowingWaitsThenGivenUp) {
    struct Case {
        const char* name;
        Code fault;
        std::string reason;
        bool newService; // the drawing goes to a service started anew
    };
    const Case cases[] = {
        {"its process killed", Code::killed, "the drawing process was killed (signal 9)", false},
        {"a font changed", Code::fonts, "the font file /f/Inter-Regular.otf changed", true},
        // A stand-in ends when its end is closed.
        {"the service gone", Code::gone, "the drawing service ended (status 0)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err.str("");
        DrawingSupervisor supervisor = start();
        const DrawingOptions options{.widgets = {"budget"}, .scale = 3};
        ASSERT_TRUE(supervisor.request(options, DrawingSink::Takes::pixels));
        EXPECT_FALSE(supervisor.request(options, DrawingSink::Takes::pixels)) << "one at a time";
        std::vector<Clock::duration> waited;
        auto lostAt = Clock::now();
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::optional<std::string> asked = requestAt(standIns.latest());
            ASSERT_TRUE(asked) << "attempt " << attempt;
            EXPECT_TRUE(asked->starts_with(encodeRequest(options))) << "the same drawing";
            if (attempt > 0) {
                waited.push_back(Clock::now() - lostAt);
            }
            if (c.fault == Code::gone) {
                standIns.services.back().reset();
            } else {
                answerWith(standIns.latest(), c.fault, c.reason);
            }
            lostAt = Clock::now();
            if (attempt < 3) {
                // Asked again of the same service, or of the one started in place of it.
                const std::size_t services = c.newService ? attempt + 2 : 1;
                ASSERT_TRUE(stepUntil(supervisor, [&] {
                    return standIns.services.size() == services && readable(standIns.latest(), 0ms);
                }));
            }
        }
        const std::optional<Result<DrawingAnswer>> outcome = outcomeOf(supervisor);
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->reason(), c.reason);
        EXPECT_FALSE(supervisor.pending());
        EXPECT_GE(waited.at(1), 20ms);
        EXPECT_GE(waited.at(2), 40ms);
        EXPECT_EQ(standIns.starts, c.newService ? 4 : 1);
        const std::string& said = c.reason;
        EXPECT_EQ(linesOf(err.str()), (std::vector<std::string>{
                                          "tirelo-widgets: " + said + "; drawing again",
                                          "tirelo-widgets: " + said + "; drawing again in 20 ms",
                                          "tirelo-widgets: " + said + "; drawing again in 40 ms",
                                      }));
        standIns = StandIns{};
    }
}

TEST_F(Supervision, AFaultThatAskingAgainWouldNotMendIsGivenAtOnce) {
    for (const Code fault : {Code::failed, Code::timeLimit, Code::malformed, Code::notConfined}) {
        SCOPED_TRACE(static_cast<int>(fault));
        DrawingSupervisor supervisor = start();
        ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
        ASSERT_TRUE(requestAt(standIns.latest()));
        answerWith(standIns.latest(), fault, "why");
        const std::optional<Result<DrawingAnswer>> outcome = outcomeOf(supervisor);
        ASSERT_TRUE(outcome && !*outcome);
        EXPECT_EQ(outcome->reason(), "why");
        EXPECT_FALSE(readable(standIns.latest(), 100ms)) << "asked again";
        EXPECT_EQ(err.str(), "");
        standIns = StandIns{};
    }
}

TEST_F(Supervision, AServiceThatCannotStartSeveralTimesInARowEndsIt) {
    DrawingSupervisor supervisor = start({0ms, 10ms, 30ms});
    standIns.failures = {{Code::gone, "no more processes"},
                         {Code::gone, "no more processes"},
                         {Code::gone, "no more processes"}};
    ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
    ASSERT_TRUE(requestAt(standIns.latest()));
    standIns.services.back().reset();
    const auto died = Clock::now();
    ASSERT_TRUE(stepUntil(supervisor, [&] { return supervisor.ended().has_value(); }))
        << "the drawing is neither given nor given up: it ends with the supervision";
    EXPECT_GE(Clock::now() - died, 40ms);
    EXPECT_EQ(*supervisor.ended(),
              "cannot start the drawing service (3 times in a row): no more processes");
    EXPECT_FALSE(supervisor.request({}, DrawingSink::Takes::pixels));
    EXPECT_EQ(linesOf(err.str()),
              (std::vector<std::string>{
                  "tirelo-widgets: the drawing service ended (status 0); drawing again",
                  "tirelo-widgets: cannot start the drawing service: no more processes; trying "
                  "again in 10 ms",
                  "tirelo-widgets: cannot start the drawing service: no more processes; trying "
                  "again in 30 ms",
              }));
}

TEST_F(Supervision, AStartThatSucceedsAfterFailuresCountsTheNextFailuresAnew) {
    DrawingSupervisor supervisor = start({0ms, 10ms, 10ms});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        standIns.failures = {{Code::gone, "busy"}, {Code::gone, "busy"}};
        standIns.services.back().reset();
        const int before = standIns.starts;
        ASSERT_TRUE(stepUntil(supervisor, [&] { return standIns.starts == before + 3; }));
        EXPECT_FALSE(supervisor.ended());
    }
}

// Fonts that cannot be opened will not mend by starting again at once: the drawing is given up
// with the reason, nothing ends, and the next drawing starts a service again.
TEST_F(Supervision, AServiceThatCannotOpenItsFontsGivesTheDrawingUpAndGoesOn) {
    DrawingSupervisor supervisor = start();
    const std::string damaged = "the font file /f/Inter-Regular.otf is damaged (cut short): "
                                "reinstall the Debian package fonts-inter";
    ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
    ASSERT_TRUE(requestAt(standIns.latest()));
    standIns.failures = {{Code::fonts, damaged}, {Code::fonts, damaged}};
    answerWith(standIns.latest(), Code::fonts, "the font file /f/Inter-Regular.otf changed");
    const std::optional<Result<DrawingAnswer>> outcome = outcomeOf(supervisor);
    ASSERT_TRUE(outcome && !*outcome);
    EXPECT_EQ(outcome->reason(), damaged);
    EXPECT_EQ(standIns.starts, 2);

    // Still broken at the next drawing; mended at the one after.
    for (const bool mended : {false, true}) {
        SCOPED_TRACE(mended);
        ASSERT_TRUE(supervisor.request({}, DrawingSink::Takes::pixels));
        if (mended) {
            ASSERT_TRUE(stepUntil(supervisor, [&] { return standIns.services.size() == 2; }));
            ASSERT_TRUE(requestAt(standIns.latest()));
            answerWithDrawing(standIns.latest());
        }
        const std::optional<Result<DrawingAnswer>> next = outcomeOf(supervisor);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->ok(), mended) << (next->ok() ? "" : next->reason());
    }
    EXPECT_FALSE(supervisor.ended());
    EXPECT_EQ(linesOf(err.str()),
              (std::vector<std::string>{"tirelo-widgets: the font file /f/Inter-Regular.otf "
                                        "changed; drawing again"}));
}

} // namespace
} // namespace tirelo
