#pragma once

// Messages between processes over a SOCK_SEQPACKET socket: each message arrives whole or not at
// all, and may carry one descriptor (a memory file with a drawing). The receiver bounds what it
// takes: a message longer than it asked for, or one carrying other descriptors, is refused and
// whatever came with it closed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "system/descriptor.h"

namespace tirelo {

struct Message {
    std::string bytes;
    Descriptor file; // invalid when none came
};

// A connected pair of sockets whose ends close on exec.
struct Channel {
    Descriptor one;
    Descriptor other;
};
Result<Channel> makeChannel();

// Sends `bytes` (and `file` when it is not -1) as one message, resuming after interruptions.
Status sendMessage(int socket, std::string_view bytes, int file = -1);

// Receives one message of at most `largest` bytes, waiting for it. nullopt when the other end
// has closed (with or without a message of ours unread). A message that was cut, or one carrying
// anything but a single descriptor, is a failure, and its descriptors are closed.
Result<std::optional<Message>> receiveMessage(int socket, std::size_t largest);

} // namespace tirelo
