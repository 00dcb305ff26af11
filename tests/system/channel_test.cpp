/*
 * Exercises a two-ended channel that carries messages, each with at most one file descriptor.
 * Normal traffic goes through sendMessage() and receiveMessage(), while sendWithDescriptors()
 * builds messages by hand so that the receiver also meets ones it has to refuse. The tests tell
 * three outcomes of a receive apart: a message, a clean end (success holding nothing) and a
 * refusal with a reason.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "system/channel.h"

namespace tirelo {
namespace {

// Counts this process's open descriptors. The listing itself holds one open while it runs, so the
// number is only good for comparing with another call's.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Sends `bytes` with every descriptor of `files` in one message, as no sender of the program
// does.
void sendWithDescriptors(int socket, const std::string& bytes, const std::vector<int>& files) {
    iovec part{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // CMSG_SPACE counts the header and the padding after the data, so it sizes the buffer;
    // CMSG_LEN below leaves out the final padding and goes in the header. With no files there is
    // still room for a bare header.
    std::vector<char> control(CMSG_SPACE(files.size() * sizeof(int)));
    message.msg_control = control.data();
    // Must be set before CMSG_FIRSTHDR, which gives null when the length is too small for a
    // header.
    message.msg_controllen = control.size();
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(files.size() * sizeof(int));
    if (!files.empty())
        std::memcpy(CMSG_DATA(header), files.data(), files.size() * sizeof(int));
    ASSERT_EQ(::sendmsg(socket, &message, 0), static_cast<ssize_t>(bytes.size()));
}

TEST(Channel, CarriesWholeMessagesWithOneDescriptorThatClosesOnExec) {
    Result<Channel> channel = makeChannel();
    ASSERT_TRUE(channel);
    const Descriptor file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(sendMessage(channel->one.get(), "first"));
    ASSERT_TRUE(sendMessage(channel->one.get(), "second", file.get()));
    // An empty message that carries a file has to arrive as a message and not be taken for the end
    // of the channel.
    ASSERT_TRUE(sendMessage(channel->one.get(), "", file.get()));

    Result<std::optional<Message>> first = receiveMessage(channel->other.get(), 5);
    ASSERT_TRUE(first && *first) << first.reason();
    EXPECT_EQ((*first)->bytes, "first"); // exactly as long as allowed
    EXPECT_FALSE((*first)->file);

    for (const char* bytes : {"second", ""}) {
        Result<std::optional<Message>> got = receiveMessage(channel->other.get(), 100);
        ASSERT_TRUE(got && *got) << got.reason();
        EXPECT_EQ((*got)->bytes, bytes);
        struct stat sent {};
        struct stat received {};
        ASSERT_EQ(::fstat(file.get(), &sent), 0);
        ASSERT_EQ(::fstat((*got)->file.get(), &received), 0);
        // Both ends are in this process, so the received descriptor is a second one for the same
        // file. Device and inode together show that it is the same file, whatever its number.
        EXPECT_EQ(received.st_ino, sent.st_ino);
        EXPECT_EQ(received.st_dev, sent.st_dev);
        // Close-on-exec belongs to a descriptor, not to the open file, so it does not travel with
        // the message: the flag on `file` says nothing about the received one.
        EXPECT_TRUE(::fcntl((*got)->file.get(), F_GETFD) & FD_CLOEXEC);
    }

    channel->one.reset();
    // The messages sent before were all taken above, so what remains to be read is the end itself.
    Result<std::optional<Message>> end = receiveMessage(channel->other.get(), 100);
    ASSERT_TRUE(end) << end.reason();
    EXPECT_FALSE(*end) << "the other end closed";
}

// A message longer than asked for, or carrying more than one descriptor, is refused whole, and
// every descriptor that came with it is closed.
TEST(Channel, RefusesLongMessagesAndExtraDescriptorsAndClosesThem) {
    struct Case {
        const char* name;
        std::string bytes;
        int descriptors;
        std::string reason;
    };
    // The limit passed below is 5 bytes, so "123456" is one too many. Six descriptors with only
    // two bytes also give "message too long": overflowing the room for descriptors has the same
    // reason as overflowing the bytes, while two descriptors fit and get a reason of their own.
    const Case cases[] = {
        {"one byte too long", "123456", 0, "message too long"},
        {"too long, with a descriptor", std::string(100'000, 'x'), 1, "message too long"},
        {"two descriptors", "12", 2, "message with more than one descriptor"},
        {"more descriptors than there is room for", "12", 6, "message too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Channel> channel = makeChannel();
        ASSERT_TRUE(channel);
        std::vector<Descriptor> files;
        std::vector<int> numbers;
        for (int i = 0; i < c.descriptors; ++i) {
            files.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            numbers.push_back(files.back().get());
        }
        sendWithDescriptors(channel->one.get(), c.bytes, numbers);
        // Counted after sending: `files` keeps the originals open through both counts, and
        // descriptors still in flight are not in the process's table. A higher count after the
        // receive can therefore only come from a descriptor it left open.
        const std::size_t before = openDescriptors();
        Result<std::optional<Message>> got = receiveMessage(channel->other.get(), 5);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.reason(), c.reason);
        EXPECT_EQ(openDescriptors(), before) << "a descriptor that came was left open";
    }
}

TEST(Channel, SendingToAClosedEndFailsWithoutASignal) {
    Result<Channel> channel = makeChannel();
    ASSERT_TRUE(channel);
    // Writing to a socket whose peer is gone raises SIGPIPE by default, which would end the whole
    // test program. Reaching the checks below shows that the failure came back as a status
    // instead.
    channel->other.reset();
    const Status sent = sendMessage(channel->one.get(), "hello");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.reason(), "Broken pipe");
}

} // namespace
} // namespace tirelo
