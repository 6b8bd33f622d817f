// Any bytes as what an RTSP peer sends: replies and interleaved frames, a
// session description, RTP and RTCP packets, and the depacketisers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RtspWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at < size) {
        const auto* p = data + at;
        int channel = 0;
        const unsigned char* payload = nullptr;
        size_t length = 0;
        long used = rtsp::ParseInterleaved(p, size - at, &channel, &payload, &length);
        if (used < 0) {
            rtsp::Reply reply;
            used = rtsp::ParseReply(text.data() + at, size - at, &reply);
            if (used > 0) {
                rtsp::Sdp sdp;
                if (rtsp::ParseSdp(reply.body, &sdp))
                    for (const auto& m : sdp.media) rtsp::ResolveControl(reply.contentBase, m.control);
                rtsp::AuthorizationLine(reply.authenticate, "user", "password", "DESCRIBE", "rtsp://h/");
            }
        }
        if (used <= 0) break;
        at += static_cast<size_t>(used);
    }
    rtsp::Sdp sdp;
    rtsp::ParseSdp(text, &sdp);
    // The whole input as packets of the three kinds.
    std::vector<unsigned char> packet(data, data + size);
    rtsp::RtpPacket rtp;
    rtsp::RtcpHasBye(packet.data(), packet.size());
    if (rtsp::ParseRtp(packet.data(), packet.size(), &rtp)) {
        static rtsp::Mp4vAssembler mp4v;
        static rtsp::JpegAssembler jpeg;
        std::string frame;
        mp4v.Add(rtp, &frame);
        jpeg.Add(rtp, &frame);
    }
    return 0;
}
