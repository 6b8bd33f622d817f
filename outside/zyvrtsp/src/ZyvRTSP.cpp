#include "zyvrtsp/ZyvRTSP.h"

#include <zyvcodec/ZyvCodec.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

struct CZyvRTSP::Worker {
    std::thread thread;
    std::atomic<std::thread::id> id{};
    // stop ends the session (read by libavformat's interrupt callback);
    // restart asks for the next one; closing marks a Disconnect from another
    // thread, which waits for this one and which no restart overrides. They
    // start false and change under flags, so a stop asked for while the
    // thread moves on to its next session is never cleared by it.
    std::mutex flags;
    std::atomic<bool> stop{false};
    std::atomic<bool> restart{false};
    bool closing = false;
    std::atomic<int64_t> lastActivityMs{0};
    std::atomic<bool> timedOut{false};
    int timeoutMs = 5000;
};

namespace {

// A frame is handed on at this size even if its units keep coming.
constexpr size_t kMaxFrameBytes = 8u << 20;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string UrlEncode(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int VideoCodecId(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_MJPEG: return ZYV_CODEC_MJPEG;
    case AV_CODEC_ID_MPEG4: return ZYV_CODEC_MPEG4;
    case AV_CODEC_ID_H264: return ZYV_CODEC_H264;
    case AV_CODEC_ID_H263: return ZYV_CODEC_H263;
    case AV_CODEC_ID_MPEG2VIDEO: return ZYV_CODEC_MPEG2;
    default: return ZYV_CODEC_NONE;
    }
}

int AudioCodecId(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_MULAW: return ZYV_CODEC_PCM_MULAW;
    case AV_CODEC_ID_PCM_ALAW: return ZYV_CODEC_PCM_ALAW;
    case AV_CODEC_ID_ADPCM_G726: return ZYV_CODEC_G726;
    case AV_CODEC_ID_ADPCM_G726LE: return ZYV_CODEC_G726;  // RTP's packing: first code in the low bits
    case AV_CODEC_ID_AAC: return ZYV_CODEC_AAC;
    case AV_CODEC_ID_PCM_S16LE: return ZYV_CODEC_PCM_S16LE;
    default: return ZYV_CODEC_NONE;
    }
}

// Walks the Annex B units of a frame: f(type, unit, length) for each.
template <typename F>
void ForEachNal(const uint8_t* p, int n, F f) {
    int i = 0;
    auto next = [&](int from) {
        for (int k = from; k + 2 < n; ++k)
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) return k;
        return n;
    };
    i = next(0);
    while (i < n) {
        const int start = i + 3;
        int end = next(start);
        const int nextStart = end;
        while (end > start && p[end - 1] == 0) --end;  // zero of a four-byte start code
        if (start < end) f(p[start] & 0x1F, p + start, end - start);
        i = nextStart;
    }
}

// 1 key frame, 2 other.
int FrameFlag(int codecId, const uint8_t* p, int n) {
    if (codecId == ZYV_CODEC_H264) {
        bool key = false;
        ForEachNal(p, n, [&](int type, const uint8_t*, int) { key = key || type == 5 || type == 7; });
        return key ? 1 : 2;
    }
    if (codecId == ZYV_CODEC_MPEG4) {
        for (int k = 0; k + 4 < n; ++k) {
            if (p[k] != 0 || p[k + 1] != 0 || p[k + 2] != 1) continue;
            const uint8_t code = p[k + 3];
            if (code == 0xB0 || (code >= 0x20 && code <= 0x2F)) return 1;  // sequence or VOL header
            if (code == 0xB6) return (p[k + 4] >> 6) == 0 ? 1 : 2;         // I-VOP
        }
        return 2;
    }
    return 1;  // Motion-JPEG and the like: every frame stands alone
}

}  // namespace

CZyvRTSP::CZyvRTSP() = default;

CZyvRTSP::~CZyvRTSP() { Disconnect(); }

BOOL CZyvRTSP::Connect(const char* address, WORD port, const char* user, const char* password, const char* path) {
    if (!address || !*address || port == 0) return FALSE;
    if (m_worker && std::this_thread::get_id() == m_worker->id) {
        // From inside a callback: the next session runs on this thread.
        m_strAddress = address;
        m_wPort = port;
        m_strUser = user ? user : "";
        m_strPassword = password ? password : "";
        m_strPath = path ? path : "";
        std::lock_guard<std::mutex> lock(m_worker->flags);
        if (m_worker->closing) return TRUE;  // the Disconnect under way wins: no next session
        m_worker->restart = true;
        m_worker->stop = true;
        return TRUE;
    }
    Disconnect();
    m_strAddress = address;
    m_wPort = port;
    m_strUser = user ? user : "";
    m_strPassword = password ? password : "";
    m_strPath = path ? path : "";
    // The worker is this client's before its thread runs: a session that
    // fails at once calls back, and a Connect from that callback must find
    // its own worker (else it would start a second one, and the first,
    // replaced with its thread still running, would end the process).
    m_worker = std::make_unique<Worker>();
    Worker* raw = m_worker.get();
    try {
        raw->thread = std::thread([this, raw] { Run(raw); });
    } catch (...) {
        m_worker.reset();
        return FALSE;
    }
    return TRUE;
}

void CZyvRTSP::Disconnect() {
    if (!m_worker) return;
    const bool own = std::this_thread::get_id() == m_worker->id;
    {
        std::lock_guard<std::mutex> lock(m_worker->flags);
        m_worker->restart = false;
        m_worker->stop = true;
        m_worker->closing = m_worker->closing || !own;
    }
    if (own) return;
    if (m_worker->thread.joinable()) m_worker->thread.join();
    m_worker.reset();
}

void CZyvRTSP::Run(Worker* w) {
    w->id = std::this_thread::get_id();
    for (;;) {
        RunSession(w);
        std::lock_guard<std::mutex> lock(w->flags);
        if (!w->restart.load()) break;
        w->restart = false;
        w->stop = false;
    }
}

int CZyvRTSP::RunSession(Worker* w) {
    w->timeoutMs = m_timeoutMs.load();
    w->timedOut = false;
    w->lastActivityMs = NowMs();

    const bool tunnel = m_wHttpTunnelPort != 0;
    std::string url = "rtsp://";
    if (!m_strUser.empty()) url += UrlEncode(m_strUser) + ":" + UrlEncode(m_strPassword) + "@";
    url += m_strAddress + ":" + std::to_string(tunnel ? m_wHttpTunnelPort : m_wPort) + "/";
    url += m_strPath.size() && m_strPath[0] == '/' ? m_strPath.substr(1) : m_strPath;

    AVFormatContext* fc = avformat_alloc_context();
    if (!fc) {
        OnConnect(ERR_CONNECT);
        return ERR_CONNECT;
    }
    fc->interrupt_callback.callback = [](void* opaque) -> int {
        auto* wk = static_cast<Worker*>(opaque);
        if (wk->stop.load()) return 1;
        if (NowMs() - wk->lastActivityMs.load() > wk->timeoutMs) {
            wk->timedOut = true;
            return 1;
        }
        return 0;
    };
    fc->interrupt_callback.opaque = w;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", tunnel ? "http" : (m_bRtpOverTcp ? "tcp" : "udp"), 0);
    av_dict_set(&opts, "allowed_media_types", "video+audio", 0);
    const int opened = avformat_open_input(&fc, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (opened < 0) {
        // avformat_open_input frees the context on failure.
        OnConnect(ERR_CONNECT);
        return ERR_CONNECT;
    }

    int vIndex = -1, aIndex = -1;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVCodecParameters* cp = fc->streams[i]->codecpar;
        if (cp->codec_type == AVMEDIA_TYPE_VIDEO && vIndex < 0 && VideoCodecId(cp->codec_id)) vIndex = int(i);
        if (cp->codec_type == AVMEDIA_TYPE_AUDIO && aIndex < 0 && AudioCodecId(cp->codec_id)) aIndex = int(i);
    }
    m_connected = true;
    OnConnect(ERR_NONE);

    bool videoOn = false, audioOn = false;
    if (!w->stop && m_video.load()) {
        if (vIndex >= 0) videoOn = true;
        OnVideoStart(vIndex >= 0 ? ERR_NONE : ERR_NO_MEDIA);
    }
    const bool audioAsked = m_audio.load();
    if (!w->stop && audioAsked) {
        if (aIndex >= 0) audioOn = true;
        OnAudioStart(aIndex >= 0 ? ERR_NONE : ERR_NO_MEDIA);
    }

    const AVCodecParameters* vcp = vIndex >= 0 ? fc->streams[vIndex]->codecpar : nullptr;
    const AVCodecParameters* acp = aIndex >= 0 ? fc->streams[aIndex]->codecpar : nullptr;
    const int vCodec = vcp ? VideoCodecId(vcp->codec_id) : 0;
    const int aCodec = acp ? AudioCodecId(acp->codec_id) : 0;
    int64_t firstPts = AV_NOPTS_VALUE;
    std::vector<uint8_t> buf, au;
    int64_t auPts = AV_NOPTS_VALUE;
    auto flushVideo = [&] {
        if (au.empty()) return;
        const AVStream* st = fc->streams[vIndex];
        DWORD ts = 0;
        if (auPts != AV_NOPTS_VALUE) {
            if (firstPts == AV_NOPTS_VALUE) firstPts = auPts;
            ts = DWORD(av_rescale_q(auPts - firstPts, st->time_base, AVRational{1, 1000}));
        }
        const int flag = FrameFlag(vCodec, au.data(), int(au.size()));
        BYTE* data = au.data();
        int size = int(au.size());
        // Key frames carry the stream headers the camera gave in its
        // session description, so a decoder can start on any of them.
        if (flag == 1 && (vCodec == ZYV_CODEC_H264 || vCodec == ZYV_CODEC_MPEG4) && vcp->extradata_size > 0) {
            buf.assign(vcp->extradata, vcp->extradata + vcp->extradata_size);
            buf.insert(buf.end(), au.begin(), au.end());
            data = buf.data();
            size = int(buf.size());
        }
        if (vCodec == ZYV_CODEC_H264)
            ForEachNal(au.data(), int(au.size()), [&](int type, const uint8_t* u, int n) {
                if (type == 6) OnRecvSEI(const_cast<BYTE*>(u), n);
            });
        OnRecvVideo(data, size, vCodec, flag, ts, vcp->width, vcp->height);
        au.clear();
    };
    AVPacket* pkt = av_packet_alloc();
    int reason = ERR_NONE;

    while (pkt && !w->stop.load()) {
        w->lastActivityMs = NowMs();
        const int r = av_read_frame(fc, pkt);
        if (r < 0) {
            if (w->stop.load()) break;
            reason = w->timedOut.load() ? ERR_TIMEOUT : (r == AVERROR_EOF ? ERR_ENDED : ERR_BROKEN);
            break;
        }
        // Audio switched on or off while the session runs.
        const bool audioWanted = m_audio.load();
        if (audioWanted && !audioOn && aIndex >= 0) {
            audioOn = true;
            OnAudioStart(ERR_NONE);
        } else if (!audioWanted && audioOn) {
            audioOn = false;
            OnAudioStop(ERR_NONE);
        }
        if (pkt->stream_index == vIndex && videoOn && m_video.load() && pkt->size > 0) {
            // The camera's packets may each carry one slice of a picture: the
            // units of one timestamp make one frame. A unit without a time
            // (the first ones, before the sender's clock is known) belongs to
            // the frame around it.
            const bool newTime = pkt->pts != AV_NOPTS_VALUE && auPts != AV_NOPTS_VALUE && pkt->pts != auPts;
            if (!au.empty() && (vCodec == ZYV_CODEC_MJPEG || newTime || au.size() > kMaxFrameBytes)) flushVideo();
            if (au.empty() || auPts == AV_NOPTS_VALUE) auPts = pkt->pts;
            au.insert(au.end(), pkt->data, pkt->data + pkt->size);
            if (vCodec == ZYV_CODEC_MJPEG) flushVideo();
        } else if (pkt->stream_index == aIndex && audioOn && pkt->size > 0) {
            OnRecvAudio(pkt->data, pkt->size, aCodec, acp->sample_rate, acp->ch_layout.nb_channels);
        }
        av_packet_unref(pkt);
        // A read the timeout ended may still hand out what the demuxer held
        // back from before; the camera has sent nothing for the timeout all
        // the same, and another wait would double it.
        if (w->timedOut.load() && !w->stop.load()) {
            reason = ERR_TIMEOUT;
            break;
        }
    }
    if (reason != ERR_NONE && videoOn) flushVideo();  // the last frame the camera sent
    av_packet_free(&pkt);
    avformat_close_input(&fc);
    m_connected = false;
    if (videoOn) OnVideoStop(reason);
    if (audioOn) OnAudioStop(reason);
    if (reason != ERR_NONE) OnDisconnect(reason);
    return reason;
}
