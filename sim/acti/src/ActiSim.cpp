/*
 * Replies are built in full when a device is added, and a background thread sends the whole stored
 * list, in the order added, for each request it accepts. That thread reads the list and the pacing
 * without a lock, so set both before Start. A pipe wakes the thread when Stop is called.
 */
#include "actisim/ActiSim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace actisim {
namespace {

// Longer text is cut at the width; shorter text leaves the payload's zero bytes after it.
void Put(std::string& payload, size_t offset, const std::string& text, size_t width) {
    memcpy(&payload[offset], text.data(), text.size() < width ? text.size() : width);
}

}  // namespace

std::string BuildReply(const Device& d, int payloadLength) {
    std::string payload(payloadLength, '\0');
    Put(payload, 24, d.model, 8);
    // One byte less than the 16-byte field, so a zero always ends the text.
    Put(payload, 32, d.address2, 15);
    Put(payload, 48, d.address, 15);
    Put(payload, 80, d.mac, 31);
    payload[148] = (char)(d.port & 0xFF);
    payload[149] = (char)(d.port >> 8);
    // The explicit size keeps the zero bytes, where a plain C string would end after \x01.
    std::string head("ACTi\x01\x00\x00\x00", 8);
    // Lowest byte first: 256 becomes 00 01 00 00.
    for (int i = 0; i < 4; ++i) head.push_back((char)((uint32_t)payloadLength >> (8 * i)));
    return head + payload;
}

ActiSim::ActiSim() = default;

ActiSim::~ActiSim() { Stop(); }

void ActiSim::AddDevice(const Device& d) {
    if (d.answerLong) replies_.push_back({6005, BuildReply(d, 256)});
    if (d.answerShort) replies_.push_back({6006, BuildReply(d, 164)});
}

void ActiSim::AddRawReply(uint16_t toPort, std::string bytes) { replies_.push_back({toPort, std::move(bytes)}); }

bool ActiSim::Start(std::string* why, uint16_t listenPort) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) {
        if (why) *why = "socket";
        return false;
    }
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(listenPort);
    if (bind(fd_, (sockaddr*)&a, sizeof(a)) != 0) {
        if (why) *why = std::string("bind: ") + strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    if (pipe(stopFd_) != 0) {
        if (why) *why = "pipe";
        close(fd_);
        fd_ = -1;
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Joins before closing, so Run never polls a closed descriptor; a burst under way is sent to its
// end first. A repeated call finds nothing to do.
void ActiSim::Stop() {
    if (thread_.joinable()) {
        char c = 1;
        if (write(stopFd_[1], &c, 1) != 1) {}
        thread_.join();
    }
    for (int* fd : {&fd_, &stopFd_[0], &stopFd_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void ActiSim::Run() {
    char buf[2048];
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        // Checked before recvfrom, which would block if only the pipe had woken poll.
        if (p[1].revents) return;
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
        if (n < 8 || memcmp(buf, "80503736", 8) != 0) continue;
        requests_.fetch_add(1);
        int sent = 0;
        for (const Reply& r : replies_) {
            // With a burst of 2 and five replies, it pauses before the third and the fifth.
            if (burst_ > 0 && sent > 0 && sent % burst_ == 0) usleep(pauseUs_);
            ++sent;
            sockaddr_in to = from;
            to.sin_port = htons(r.toPort);
            sendto(fd_, r.bytes.data(), r.bytes.size(), 0, (sockaddr*)&to, sizeof(to));
        }
    }
}

}  // namespace actisim
