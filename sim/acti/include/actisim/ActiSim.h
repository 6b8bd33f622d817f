// A simulated set of ACTi devices answering the UDP discovery request.
//
// Listens on UDP port 6005 (any address); every datagram that starts with
// the 8 characters "80503736" is answered from the source address with each
// configured reply, sent to the requester's address on the reply's port.
// Written from the wire format: a reply is "ACTi", 4 bytes not examined, a
// little-endian 32-bit payload length, then the payload (256 bytes to port
// 6005, 164 bytes to port 6006) with the model code at 24 (8), an address at
// 32 (16), the preferred address at 48 (16), the MAC at 80 (32) and the port
// at 148 (16-bit little-endian).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace actisim {

struct Device {
    std::string model;     // 8 characters, no dash, e.g. "ACM4200"
    std::string address;   // at payload offset 48 (may be empty)
    std::string address2;  // at payload offset 32
    std::string mac;
    uint16_t port = 80;
    bool answerLong = true;    // a 256-byte payload to port 6005
    bool answerShort = false;  // a 164-byte payload to port 6006
};

struct Reply {
    uint16_t toPort;
    std::string bytes;
};

// The bytes of one well-formed reply of the device (payload 256 or 164).
std::string BuildReply(const Device& device, int payloadLength);

class ActiSim {
public:
    ActiSim();
    ~ActiSim();
    ActiSim(const ActiSim&) = delete;
    ActiSim& operator=(const ActiSim&) = delete;

    void AddDevice(const Device& device);
    // Any datagram to send to the requester on that port after the devices'.
    void AddRawReply(uint16_t toPort, std::string bytes);

    // Answers in bursts of that many datagrams with a pause between them
    // (a receiver's socket buffer holds only so many); 0: all at once.
    void SetPacing(int burst, int pauseMicroseconds) {
        burst_ = burst;
        pauseUs_ = pauseMicroseconds;
    }

    // Binds port (6005 by default) on any address in the calling thread's
    // network namespace and starts answering.
    bool Start(std::string* why, uint16_t listenPort = 6005);
    void Stop();

    int Requests() const { return requests_.load(); }

private:
    void Run();
    std::vector<Reply> replies_;
    int fd_ = -1;
    int stopFd_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> requests_{0};
    int burst_ = 0;
    int pauseUs_ = 0;
};

}  // namespace actisim
