#include "system/wait_set.h"

#include <sys/epoll.h>

#include <cerrno>

namespace tirelo {

Result<WaitSet> WaitSet::make() {
    Descriptor set(::epoll_create1(EPOLL_CLOEXEC));
    if (!set) {
        return Failure{"cannot make a wait set: " + errorText(errno)};
    }
    return WaitSet(std::move(set));
}

Status WaitSet::add(int fd) {
    epoll_event event{};
    event.events = EPOLLIN; // a hang-up and an error are always reported
    event.data.fd = fd;
    if (::epoll_ctl(set_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        return Failure{"cannot wait on a descriptor: " + errorText(errno)};
    }
    return {};
}

void WaitSet::remove(int fd) {
    // Fails only for a descriptor that is not in the set, which leaves nothing to remove.
    (void)::epoll_ctl(set_.get(), EPOLL_CTL_DEL, fd, nullptr);
}

} // namespace tirelo
