// The camera's multipart media stream over HTTP: the stream connection with
// its pause and resume requests, the part splitter, the media thread, and the
// delivery of video frames and audio blocks (the latter shared with RTSP).
#pragma once

#include <win/types.h>

#include <cstdint>

#include "LongGet.h"

struct StreamSession;

enum PartKind : int { PART_NONE = 0, PART_MPEG4 = 1, PART_JPEG = 2, PART_ULAW = 11 };

enum MultipartResult : int {
    PART_OK = 0,
    PART_E_INPUT = -171,     // no bytes, or a count outside 1..2048
    PART_E_BOUNDARY = -172,  // does not begin with "--myboundary"
    PART_E_TYPE = -173,      // unknown content type
    PART_E_LENGTH = -174,    // body length 196,608 or more (or negative)
    PART_E_SIZE = -175,      // the bytes are not exactly one complete part
};

struct PartInfo {
    char codec[8];
    char timeText[20];
    char resolution[12];
    int kind;
    int tag;
    int frameRate;
    int alarm;
    int flags;
    int status;
    int audio;
    int bitrate;
    int headerLength;  // offset of the empty line that ends the headers
    int bodyLength;
    int deliveredLength;
    int16_t width, height;
    int timeLocal;
};

constexpr int kPartBufferSize = 0x30000;
constexpr int kStreamReadSize = 2048;
constexpr int kAudioChunk = 1024;  // audio bytes taken from one part

// Reads the headers of the part at the buffer's start: 0 with the header
// length and body length set once the empty line is in, PART_E_SIZE when it
// is not in yet, or the part's fault.
int ScanPartHeader(const unsigned char* buffer, int length, PartInfo* info);
// 0 when the buffer holds exactly one complete part.
int ParsePartHeader(const unsigned char* buffer, int length, PartInfo* info);

using PartHandler = void (*)(StreamSession* session, const unsigned char* part, int length, const PartInfo& info);

// Cuts the stream into parts by their content length. Bytes that are no part
// (garbage, a part cut short) are skipped up to the next boundary.
class CMultipartParser {
public:
    CMultipartParser() = default;
    CMultipartParser(const CMultipartParser&) = delete;
    CMultipartParser& operator=(const CMultipartParser&) = delete;

    void Reset(PartHandler handler);
    // -171 without bytes or with a count outside 1..2048, else 0.
    int FeedMultipart(StreamSession* session, const unsigned char* bytes, int count);

private:
    void Drain(StreamSession* session);
    void Resync();

    PartHandler m_handler = nullptr;
    unsigned char m_buffer[kPartBufferSize];
    int m_length = 0;
    PartInfo m_info = {};
    int m_need = 0;  // bytes of the whole part once its header is read, else 0
};

class CHttpStream {
public:
    CHttpStream() = default;
    CHttpStream(const CHttpStream&) = delete;
    CHttpStream& operator=(const CHttpStream&) = delete;

    // Sends the stream request under a session "tft_<index>" with the cookie
    // VideoMode=2; false when it was not answered 200.
    bool Open(const char* host, int port, const char* user, const char* password, const char* path, int sessionIndex);
    // Ends a read blocked on another thread; the objects stay until Close.
    void Abort();
    bool Close();
    // Bytes read, 0 at the end or when no request is open, -1 on a failed read.
    int Read(unsigned char* buffer, int count);
    // GET "/vb.htm?pause=1" (or 0) on the stream's connection: the HTTP status,
    // the client's error number, or 0 when the stream is not open.
    int SendPauseRequest(int pause);

private:
    CLongGet m_get;  // HTTP session, connection and request of the stream
};

void DeliverHttpPart(StreamSession* session, const unsigned char* part, int length, const PartInfo& info);
// Gathers audio chunks into blocks of the session's block size.
void AssembleAudioBlocks(StreamSession& session, const unsigned char* chunk, int length);
DWORD WINAPI HttpMediaThreadProc(LPVOID context);
