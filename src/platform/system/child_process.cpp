#include "system/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>

#include "system/descriptor.h"

namespace tirelo {
namespace {

[[noreturn]] void answerAndExit(const std::function<std::string()>& work, int channel) {
    int status = 1;
    try {
        status = writeAll(channel, work()) ? 0 : 1;
    } catch (...) {
        status = 1;
    }
    ::_exit(status);
}

enum class Ending { endOfAnswer, readFailed, timedOut, stopRequested };

Ending readAnswer(int channel, const ChildLimits& limits, std::string& answer) {
    const auto deadline = std::chrono::steady_clock::now() + limits.timeLimit;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Ending::timedOut;
        }
        pollfd ready[] = {{channel, POLLIN, 0}, {limits.stopDescriptor, POLLIN, 0}};
        const int count =
            ::poll(ready, limits.stopDescriptor >= 0 ? 2 : 1, static_cast<int>(left.count() + 1));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return Ending::readFailed;
        }
        if (count == 0) {
            continue; // the deadline is checked above
        }
        if (limits.stopDescriptor >= 0 && (ready[1].revents & POLLIN)) {
            return Ending::stopRequested;
        }
        if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::read(channel, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return Ending::readFailed;
            }
            if (got == 0) {
                return Ending::endOfAnswer;
            }
            answer.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
}

} // namespace

Result<std::string> runInChild(const std::function<std::string()>& work,
                               const ChildLimits& limits) {
    Result<Pipe> channel = makePipe();
    if (!channel) {
        return Failure{"cannot start: " + channel.reason()};
    }
    // The child must not write out what this process has buffered so far a second time.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        return Failure{"cannot start: " + errorText(errno)};
    }
    if (child == 0) {
        channel->read.reset();
        answerAndExit(work, channel->write.get());
    }
    channel->write.reset();

    std::string answer;
    const Ending ending = readAnswer(channel->read.get(), limits, answer);
    if (ending != Ending::endOfAnswer) {
        ::kill(child, SIGKILL);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    switch (ending) {
    case Ending::timedOut:
        return Failure{"stopped after " + std::to_string(limits.timeLimit.count() / 1000) + " s"};
    case Ending::stopRequested:
        return Failure{"stopped on request"};
    case Ending::readFailed:
        return Failure{"its answer could not be read"};
    case Ending::endOfAnswer:
        break;
    }
    if (WIFSIGNALED(status)) {
        return Failure{"stopped by signal " + std::to_string(WTERMSIG(status))};
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return Failure{"stopped without an answer"};
    }
    return answer;
}

} // namespace tirelo
