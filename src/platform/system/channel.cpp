#include "system/channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tirelo {
namespace {

// Room for a few descriptors, so that a message carrying more than one is noticed (and its
// descriptors closed) instead of cut silently.
constexpr std::size_t descriptorRoom = 4;

// Closes every descriptor a message brought, except the one kept in `kept`.
int takeDescriptors(msghdr& message, int& count) {
    int kept = -1;
    count = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        const std::size_t inHeader = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < inHeader; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (++count == 1) {
                kept = fd;
            } else {
                ::close(fd);
            }
        }
    }
    return kept;
}

} // namespace

Result<Channel> makeChannel() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return Failure{errorText(errno)};
    }
    return Channel{Descriptor(ends[0]), Descriptor(ends[1])};
}

Status sendMessage(int socket, std::string_view bytes, int file) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (file >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &file, sizeof file);
    }
    ssize_t sent = 0;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent < 0) {
        return Failure{errorText(errno)};
    }
    if (static_cast<std::size_t>(sent) != bytes.size()) {
        return Failure{"message cut"};
    }
    return {};
}

Result<std::optional<Message>> receiveMessage(int socket, std::size_t largest) {
    // One byte more than allowed tells a message that is too long from one that just fits.
    std::string bytes(largest + 1, '\0');
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(descriptorRoom * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got < 0 && errno == ECONNRESET) {
        // The other end closed with a message of ours unread (it ended meanwhile).
        return std::optional<Message>{};
    }
    if (got < 0) {
        return Failure{errorText(errno)};
    }
    int count = 0;
    Descriptor file(takeDescriptors(message, count));
    if (got == 0 && count == 0) {
        return std::optional<Message>{}; // SOCK_SEQPACKET: end of stream
    }
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        static_cast<std::size_t>(got) > largest) {
        return Failure{"message too long"};
    }
    if (count > 1) {
        return Failure{"message with more than one descriptor"};
    }
    bytes.resize(static_cast<std::size_t>(got));
    return std::optional<Message>{Message{std::move(bytes), std::move(file)}};
}

} // namespace tirelo
