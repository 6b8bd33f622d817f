/*
 * Runs the media thread that reads the HTTP stream in chunks of up to 2048 bytes, cuts them into
 * complete parts and hands each one on as a video frame or as audio. HttpMediaThreadProc gives
 * each chunk to FeedMultipart, which appends it to the parser's buffer; Drain then takes out the
 * complete parts and calls DeliverHttpPart on the same thread, so a slow callback delays the next
 * read. Reset has to come before the first chunk. The loop follows the session's streaming and
 * paused flags, and clears streaming itself when the stream ends.
 */
#include "HttpMedia.h"

#include <mfc/afxinet.h>
#include <mfc/cstring.h>

#include <win/thread.h>
#include <win/wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Session.h"
#include "ThreadContext.h"

namespace {

constexpr char kBoundary[] = "--myboundary";
constexpr int kBoundaryLength = sizeof kBoundary - 1;
constexpr int kHeaderScan = 256;  // header bytes looked at after the boundary line

bool Begins(const unsigned char* p, int n, const char* text) {
    const int k = static_cast<int>(std::strlen(text));
    return n >= k && std::memcmp(p, text, static_cast<std::size_t>(k)) == 0;
}

int Number(const char* s) { return std::atoi(s); }

}  // namespace

int ScanPartHeader(const unsigned char* b, int length, PartInfo* info) {
    *info = PartInfo{};
    if (!Begins(b, length, kBoundary)) return PART_E_BOUNDARY;
    // The scan covers at most 12 + 2 + 256 = 270 bytes. Drain compares with the same sum to tell a
    // header still arriving from one that never ends, so the two must change together.
    const int limit = std::min(length, kBoundaryLength + 2 + kHeaderScan);
    int pos = kBoundaryLength + 2;
    int lineNo = 0;
    while (pos < limit) {
        const unsigned char* cr =
            static_cast<const unsigned char*>(std::memchr(b + pos, '\r', static_cast<std::size_t>(limit - pos)));
        // The CR may be the last byte received, so its line feed has to be inside the buffer
        // before it is looked at.
        if (!cr || cr + 1 >= b + length) return PART_E_SIZE;
        if (cr[1] != '\n') return PART_E_SIZE;
        const int lineLength = static_cast<int>(cr - (b + pos));
        if (lineLength == 0) {
            // pos is the CR of the empty line here, so the body begins at headerLength + 2.
            info->headerLength = pos;
            return PART_OK;
        }
        ++lineNo;
        char line[300];
        const int n = std::min(lineLength, static_cast<int>(sizeof line) - 1);
        std::memcpy(line, b + pos, static_cast<std::size_t>(n));
        line[n] = '\0';
        pos += lineLength + 2;
        const char* colon = std::strchr(line, ':');
        if (!colon || colon - line < 2) continue;
        // The value starts two characters after the colon and keeps at most 31.
        char value[32] = {};
        // A colon at the end of the line has no value behind it; the test keeps the copy from
        // starting past the terminator.
        if (colon + 2 <= line + n) zyv::Utf8CopyToField(value, colon + 2);
        if (line[0] == 'C') {
            if (lineNo == 1) {
                static const struct {
                    const char* type;
                    int kind;
                    const char* codec;
                } types[] = {{"image/mpeg4", PART_MPEG4, "mpeg4"},
                             {"image/jpeg", PART_JPEG, "jpeg"},
                             {"audio/wav", PART_ULAW, "g711u"}};
                bool known = false;
                for (const auto& t : types)
                    if (std::strncmp(value, t.type, std::strlen(t.type)) == 0) {
                        info->kind = t.kind;
                        zyv::Utf8CopyToField(info->codec, t.codec);
                        known = true;
                    }
                if (!known) return PART_E_TYPE;
            } else if (lineNo == 2) {
                const long v = std::strtol(value, nullptr, 10);
                if (v < 0 || v >= kPartBufferSize) return PART_E_LENGTH;
                info->bodyLength = static_cast<int>(v);
            }
            continue;
        }
        if (line[0] != 'X') continue;
        // Keys match by prefix, so X-TimeLocal has to be tested before X-Time, which would
        // otherwise take its lines and leave timeLocal 0.
        auto key = [&](const char* k) { return std::strncmp(line, k, std::strlen(k)) == 0; };
        if (key("X-Status")) info->status = Number(value);
        else if (key("X-Tag")) info->tag = Number(value);
        else if (key("X-Flags")) info->flags = Number(value);
        else if (key("X-Alarm")) info->alarm = Number(value);
        else if (key("X-Framerate")) info->frameRate = Number(value);
        else if (key("X-Resolution")) {
            zyv::Utf8CopyToField(info->resolution, value);
            // "704*480" gives width 704 and height 480; without a star both stay 0 and only the
            // text is kept.
            if (const char* star = std::strchr(value, '*')) {
                info->width = static_cast<int16_t>(std::atoi(value));
                info->height = static_cast<int16_t>(std::atoi(star + 1));
            }
        } else if (key("X-Audio")) info->audio = Number(value);
        else if (key("X-TimeLocal")) info->timeLocal = Number(value);
        else if (key("X-Time")) zyv::Utf8CopyToField(info->timeText, value);
        else if (key("X-Codec")) {
        } else if (key("X-Bitrate")) info->bitrate = Number(value);
    }
    return PART_E_SIZE;
}

int ParsePartHeader(const unsigned char* buffer, int length, PartInfo* info) {
    const int rc = ScanPartHeader(buffer, length, info);
    if (rc != PART_OK) return rc;
    // The first 2 is the empty line's CR LF, the second the one after the body: a header length of
    // 100 and a body of 500 need exactly 604 bytes.
    return length == info->headerLength + 2 + info->bodyLength + 2 ? PART_OK : PART_E_SIZE;
}

// Forgets the bytes and the half-read part of an earlier stream, so that they cannot be joined to
// the first bytes of a new one.
void CMultipartParser::Reset(PartHandler handler) {
    m_handler = handler;
    m_length = 0;
    m_need = 0;
    m_info = PartInfo{};
}

void CMultipartParser::Resync() {
    // Skip to the next boundary after the first byte (or keep a tail that may
    // begin one).
    m_need = 0;
    // Starting at 1 leaves the present boundary behind, so each call shortens the buffer and
    // Drain's loop comes to an end.
    for (int i = 1; i + kBoundaryLength <= m_length; ++i) {
        if (std::memcmp(m_buffer + i, kBoundary, kBoundaryLength) == 0) {
            std::memmove(m_buffer, m_buffer + i, static_cast<std::size_t>(m_length - i));
            m_length -= i;
            return;
        }
    }
    // Up to 11 bytes are kept, one less than the boundary's 12, since a boundary split between two
    // chunks may have begun there.
    const int keep = std::min(m_length, kBoundaryLength - 1);
    std::memmove(m_buffer, m_buffer + m_length - keep, static_cast<std::size_t>(keep));
    m_length = keep;
}

// Takes parts off the front of the buffer until fewer than 12 bytes, an unfinished header or an
// unfinished body is left. m_need survives between calls, so a header is not scanned again for
// each chunk while its body is still coming in.
void CMultipartParser::Drain(StreamSession* session) {
    for (;;) {
        if (m_need == 0) {
            if (m_length < kBoundaryLength) return;
            const int rc = ScanPartHeader(m_buffer, m_length, &m_info);
            if (rc == PART_E_SIZE && m_length < kBoundaryLength + 2 + kHeaderScan) return;  // more header to come
            if (rc != PART_OK) {
                Resync();
                continue;
            }
            m_need = m_info.headerLength + 2 + m_info.bodyLength + 2;
        }
        if (m_length < m_need) return;
        const int need = m_need;
        const bool ends = m_buffer[need - 2] == '\r' && m_buffer[need - 1] == '\n';
        // The second scan fills m_info afresh and checks that the announced lengths add up to
        // need.
        if (!ends || ParsePartHeader(m_buffer, need, &m_info) != PART_OK) {
            Resync();  // a part cut short: its successor began inside the announced body
            continue;
        }
        // Set after ParsePartHeader, which clears the whole PartInfo first.
        m_info.deliveredLength = need;
        // The handler gets a pointer into m_buffer that holds only during the call, because the
        // memmove below overwrites the part.
        if (m_handler) m_handler(session, m_buffer, need, m_info);
        std::memmove(m_buffer, m_buffer + need, static_cast<std::size_t>(m_length - need));
        m_length -= need;
        m_need = 0;
    }
}

int CMultipartParser::FeedMultipart(StreamSession* session, const unsigned char* bytes, int count) {
    if (!bytes || count < 1 || count > kStreamReadSize) return PART_E_INPUT;
    while (count > 0) {
        // The buffer is never full at this point, so n is at least 1; a chunk larger than the free
        // space goes in by turns, with Drain making room in between.
        const int n = std::min(count, kPartBufferSize - m_length);
        std::memcpy(m_buffer + m_length, bytes, static_cast<std::size_t>(n));
        m_length += n;
        bytes += n;
        count -= n;
        Drain(session);
        if (m_length == kPartBufferSize) m_length = 0;  // nothing fits: start again
    }
    return PART_OK;
}

bool CHttpStream::Open(const char* host, int port, const char* user, const char* password, const char* path,
                       int sessionIndex) {
    // "tft_", the longest int and the terminator take 16 bytes, so the name is not cut.
    char agent[32];
    std::snprintf(agent, sizeof agent, "tft_%d", sessionIndex);
    return m_get.Open(agent, host, port, user, password, path, "VideoMode", "2");
}

void CHttpStream::Abort() { m_get.Abort(); }

bool CHttpStream::Close() {
    m_get.Close();
    return true;
}

int CHttpStream::Read(unsigned char* buffer, int count) { return m_get.Read(buffer, count); }

// Sends a second request over the stream's connection while the stream's own request stays open.
// The result mixes two number ranges, HTTP status and client error, and the caller has to tell
// them apart.
int CHttpStream::SendPauseRequest(int pause) {
    CHttpConnection* connection = m_get.Connection();
    if (!connection || !m_get.IsOpen()) return 0;
    int result = 0;
    // Declared outside the try so that the clean-up below runs after success and failure alike; it
    // stays null when OpenRequest throws.
    CHttpFile* request = nullptr;
    try {
        request = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, pause ? "/vb.htm?pause=1" : "/vb.htm?pause=0",
                                          nullptr, 1, nullptr, "HTTP/1.1", INTERNET_FLAG_EXISTING_CONNECT);
        request->SendRequest();
        DWORD status = 0;
        request->QueryInfoStatusCode(status);
        result = static_cast<int>(status);
    } catch (CInternetException* e) {
        result = static_cast<int>(e->m_dwError);
        e->Delete();
    }
    if (request) request->Close();
    delete request;
    return result;
}

void AssembleAudioBlocks(StreamSession& s, const unsigned char* chunk, int length) {
    if (!chunk || length <= 0 || (!s.audioCb && !s.audioExCb)) return;
    const int block = s.audioBlockSize;
    if (block < kAudioSmallBuffer) return;
    // Piece by piece: the buffer never holds more than one block.
    while (length > 0 && s.audioBuffer && s.streaming) {
        // audioFill carries over between calls. With a block of 2500 bytes and chunks of 1024, two
        // chunks fill 2048 bytes, the third gives 452 to complete the block, and its other 572
        // begin the next one.
        const int n = std::min(block - s.audioFill, length);
        std::memcpy(s.audioBuffer + s.audioFill, chunk, static_cast<std::size_t>(n));
        s.audioFill += n;
        chunk += n;
        length -= n;
        if (s.audioFill < block) break;
        s.audioFill = 0;
        // audioExCb is called only when audioCb is not set. The block carries the session's
        // frameTime, not a time of its own.
        if (s.audioCb) s.audioCb(s.key, s.user, s.frameTime, s.audioBuffer, block);
        else if (s.audioExCb)
            s.audioExCb(s.key, s.audioBuffer, static_cast<unsigned>(block), LocalSystemTime(s.frameTime), s.user, 0);
    }
}

void DeliverHttpPart(StreamSession* session, const unsigned char* part, int, const PartInfo& info) {
    if (!session || !session->streaming) return;
    StreamSession& s = *session;
    const unsigned char* body = part + info.headerLength + 2;
    // Audio returns before frameTime and lastReceiveTime are set, so its blocks bear the time of
    // the latest video part. Bytes beyond 1024 in one part are dropped.
    if (info.kind == PART_ULAW) {
        AssembleAudioBlocks(s, body, std::min(info.bodyLength, kAudioChunk));
        return;
    }
    int frameType = 0;
    if (info.kind == PART_MPEG4) {
        // The first start code decides: 00 00 01 01 opens a video object, as at a key frame, while
        // 00 00 01 B6 opens a picture directly and counts as a P frame. Other bodies, and those
        // under 4 bytes, are dropped.
        if (info.bodyLength >= 4 && body[0] == 0 && body[1] == 0 && body[2] == 1 && body[3] == 0x01)
            frameType = VENDRILAC_FRAME_KEY;
        else if (info.bodyLength >= 4 && body[0] == 0 && body[1] == 0 && body[2] == 1 && body[3] == 0xB6)
            frameType = VENDRILAC_FRAME_P;
        else {
            std::fputs("unknown frame type\n", stderr);
            return;
        }
    } else if (info.kind == PART_JPEG) {
        frameType = VENDRILAC_FRAME_KEY;
    } else {
        return;
    }
    s.frameTime = info.timeLocal;
    s.lastReceiveTime = NowSeconds();
    // A frame too large for the buffer is dropped whole, though the times above already count it
    // as received.
    if (!s.frameBuffer || info.bodyLength > kFrameBufferSize) return;
    std::memcpy(s.frameBuffer, body, static_cast<std::size_t>(info.bodyLength));
    DeliverVideo(s, info.bodyLength, frameType);
}

DWORD WINAPI HttpMediaThreadProc(LPVOID param) {
    auto* ctx = static_cast<ThreadContext*>(param);
    StreamSession& s = *ctx->session;
    if (ctx->stream && ctx->parser) {
        ctx->parser->Reset(&DeliverHttpPart);
        InterlockedExchange(&s.paused, 0);
        // The same size as FeedMultipart's upper limit, so no read is refused for its length.
        unsigned char buf[kStreamReadSize];
        int n = ctx->stream->Read(buf, kStreamReadSize);
        while (s.streaming && n > 0 && !ctx->HandedOver()) {
            // While paused nothing is read; the bytes in hand are fed on resuming.
            if (s.paused) {
                Sleep(50);
                continue;
            }
            ctx->parser->FeedMultipart(&s, buf, n);
            // The handler has run callbacks since the last test; without this one, a stopped
            // session would go into another blocking read.
            if (!s.streaming || ctx->HandedOver()) break;
            n = ctx->stream->Read(buf, kStreamReadSize);
        }
        // The camera closed the stream or a read failed: reported once (the
        // session is no longer streaming, so the watchdog stays quiet).
        if (!ctx->HandedOver() && InterlockedExchange(&s.streaming, 0) == 1) {
            InterlockedExchange(&s.paused, 0);
            ReportSessionClosed(s);
        }
    }
    // Reached on each path, also when the context has no stream or parser.
    FinishThread(ctx);
    return 0;
}
