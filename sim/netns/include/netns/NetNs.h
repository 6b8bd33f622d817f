// Two private network namespaces joined by a veth pair, for tests that
// broadcast: whatever a test sends there never reaches a real network.
//
// Needs the right to create namespaces (root) and the ip program; Create
// says why when it cannot. A thread enters a namespace with Enter (a network
// namespace is per thread); sockets belong to the namespace of the thread
// that creates them, and threads inherit the namespace of their creator.
#pragma once

#include <memory>
#include <string>

namespace netns {

class VethPair {
public:
    enum Side { A = 0, B = 1 };

    // Both namespaces up, each end of the pair in its own one with its address
    // (10.231.7.1/24 on A, 10.231.7.2/24 on B), loopback up, and on both sides a
    // default route over the pair, so the limited broadcast 255.255.255.255
    // goes out over it. Null with the reason in why when it cannot be made.
    static std::unique_ptr<VethPair> Create(std::string* why);
    ~VethPair();
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    const std::string& Address(Side side) const { return address_[side]; }
    const std::string& Name(Side side) const { return name_[side]; }

    // Moves the calling thread into a namespace until the guard ends (then back
    // to where it was).
    class Guard {
    public:
        Guard(Guard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
        ~Guard();
        bool ok() const { return fd_ >= 0; }

    private:
        friend class VethPair;
        explicit Guard(int fd) : fd_(fd) {}
        int fd_;
    };
    Guard Enter(Side side) const;

private:
    VethPair() = default;
    std::string name_[2];
    std::string address_[2];
    bool made_[2] = {false, false};
};

}  // namespace netns
