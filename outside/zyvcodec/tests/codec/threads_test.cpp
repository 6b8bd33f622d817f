// A decoder closed and opened again on one thread while another decodes
// with it (a plug-in closes a stopped channel's decoder on the manager's
// thread while the channel's queue thread is decoding).
#include <zyvtest/ScratchFolder.h>
#include <gtest/gtest.h>
#include <zyvcodec/ZyvCodec.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::vector<BYTE> KeyFrame() {
    const std::string dir = zyvtest::NewScratchFolder("zyv-codec");
    if (dir.empty()) return {};
    const std::string f = dir + "/one.h264";
    const std::string cmd =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
        "-frames:v 1 -c:v libx264 -tune zerolatency -bf 0 -f h264 " +
        f;
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(f, std::ios::binary);
    std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), {}};
    std::remove(f.c_str());
    rmdir(dir.c_str());
    return bytes;
}

TEST(CodecThreads, CloseAndOpenWhileAnotherThreadDecodes) {
    const std::vector<BYTE> frame = KeyFrame();
    ASSERT_FALSE(frame.empty()) << "ffmpeg could not make the clip";
    CZyvCodec codec;
    ASSERT_TRUE(codec.Open(ZYV_CODEC_H264, nullptr));
    ASSERT_TRUE(codec.Decode(frame.data(), static_cast<int>(frame.size())));
    std::atomic<bool> done{false};
    std::atomic<int> decoded{0}, lost{0};
    std::thread decoder([&] {
        while (!done.load()) {
            // A decode that reports a picture hands it over, closed meanwhile or not.
            CZyvPicturePtr made;
            if (codec.Decode(frame.data(), static_cast<int>(frame.size()), &made)) {
                ++decoded;
                if (!made) {
                    ++lost;
                } else {
                    EXPECT_EQ(made->GetWidth(), 320);
                }
            }
            if (CZyvPicturePtr p = codec.GetLastDecode()) {
                EXPECT_EQ(p->GetWidth(), 320);
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        codec.Close();
        EXPECT_EQ(codec.GetCodecID(), 0);
        ASSERT_TRUE(codec.Open(ZYV_CODEC_H264, nullptr));
        std::this_thread::yield();
    }
    done = true;
    decoder.join();
    EXPECT_EQ(lost.load(), 0) << "of " << decoded.load() << " decoded";
    EXPECT_TRUE(codec.Decode(frame.data(), static_cast<int>(frame.size())));
}

}  // namespace
