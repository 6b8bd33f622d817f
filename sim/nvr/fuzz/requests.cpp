// Feeds arbitrary bytes to a control or live connection of the simulated
// recorder, logged in first when the input's first byte is odd, and reads
// every answer until the recorder closes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "nvrsim/Digest.h"
#include "nvrsim/NvrSim.h"
#include "nvrsim/Wire.h"

namespace {

nvrsim::NvrSim& Sim() {
    static nvrsim::NvrSim* sim = [] {
        nvrsim::NvrSimConfig c;
        c.password = "4321";
        c.channelCount = 8;
        c.records = {{1, 1000, 90000}, {2, 50000, 200000}};
        c.recordsPerPacket = 3;
        auto* s = new nvrsim::NvrSim(c);
        if (!s->Start()) std::abort();
        return s;
    }();
    return *sim;
}

std::vector<std::uint8_t> LoginPacket(std::uint32_t code) {
    auto u = nvrsim::LoginDigest("admin");
    auto p = nvrsim::LoginDigest("4321");
    std::vector<std::uint8_t> payload(u.begin(), u.end());
    payload.insert(payload.end(), p.begin(), p.end());
    return nvrsim::BuildPacket(code, 0, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    auto kind = static_cast<nvrsim::NvrSim::ConnectionKind>((data[0] >> 1) % 3);
    std::vector<std::uint8_t> in;
    if (data[0] & 1)
        in = LoginPacket(kind == nvrsim::NvrSim::ConnectionKind::Control ? nvrsim::cmd::kLogin
                                                                         : nvrsim::cmd::kLiveLogin);
    in.insert(in.end(), data + 1, data + size);
    if (!Sim().AdoptConnection(sv[1], kind)) {
        close(sv[0]);
        return 0;
    }
    std::thread writer([&] {
        std::size_t off = 0;
        while (off < in.size()) {
            ssize_t w = send(sv[0], in.data() + off, in.size() - off, MSG_NOSIGNAL);
            if (w <= 0) break;
            off += static_cast<std::size_t>(w);
        }
        shutdown(sv[0], SHUT_WR);
    });
    // Every answer must be a whole, well-formed packet.
    nvrsim::PacketScanner scanner;
    std::vector<nvrsim::Packet> out;
    std::uint8_t buf[65536];
    while (true) {
        ssize_t r = recv(sv[0], buf, sizeof buf, 0);
        if (r <= 0) break;
        scanner.Feed(buf, static_cast<std::size_t>(r), out);
    }
    writer.join();
    close(sv[0]);
    // The recorder's side of this connection is gone before the next input:
    // what it allocated is freed by then.
    Sim().WaitFor([](const nvrsim::NvrSimStats& st) { return st.open == 0; });
    if (scanner.DroppedBytes() != 0 || scanner.Buffered() != 0) std::abort();
    for (const auto& p : out)
        if (p.payload.size() != p.header.length) std::abort();
    return 0;
}
