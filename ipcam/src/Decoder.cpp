
/*
 * Decodes camera frames into pictures and mu-law audio into 16-bit samples, using session records
 * from a fixed table. Open or Open_Jpeg claims a record and creates its codecs and header parser,
 * the decode methods work through m_pRecord, and Close releases everything. The table's lock
 * covers claiming and releasing but not decoding, so a caller must not close a decoder while
 * another thread is decoding with it. The GetVideo queries need no open record: they parse the
 * given frame with a temporary parser.
 */
#include <mfc/msgbox.h>

#include <zyvcodec/G711.h>

#include <mutex>
#include <new>

#include "JpegDecoder.h"
#include "Mpeg4Decoder.h"
#include "StreamHeader.h"
#include "vendrilac/VendrilacDecoder.h"

namespace {

constexpr int kRecords = 132;
constexpr int kColorYuy2 = 3;
constexpr int kAudioDecode = 2;  // direction of an audio codec state
constexpr int kAudioUlaw = 11;   // codec of an audio codec state

}  // namespace

// The mu-law decoder of a record: one of a library-wide table of audio states.
class CUlawCodec {
public:
    int Open();
    void Close();
    // Each input byte becomes one 16-bit sample, so out must have room for length shorts.
    void Decode(const unsigned char* in, int length, short* out) const {
        for (int i = 0; i < length; ++i) out[i] = static_cast<short>(ZyvMuLawToPcm(in[i]));
    }

private:
    int m_nState = -1;
};

namespace {

struct AudioState {
    int direction, codec, inUse;
};
std::mutex g_audioLock;
// Static storage starts zeroed, so every state begins as free.
AudioState g_audio[kRecords];

}  // namespace

// Takes the first free state and keeps its index. A codec that already holds one is refused, since
// overwriting the index would leave the old state in use for good.
int CUlawCodec::Open() {
    std::lock_guard<std::mutex> lock(g_audioLock);
    if (m_nState >= 0) return VDEC_E_AUDIO_OPEN;
    for (int i = 0; i < kRecords; ++i) {
        if (g_audio[i].inUse) continue;
        g_audio[i] = {kAudioDecode, kAudioUlaw, 1};
        m_nState = i;
        return 0;
    }
    return VDEC_E_AUDIO_NO_STATE;
}

void CUlawCodec::Close() {
    std::lock_guard<std::mutex> lock(g_audioLock);
    if (m_nState >= 0) g_audio[m_nState] = {};
    m_nState = -1;
}

// The record owns everything its pointers refer to, and Release deletes it. An all-zero record is
// a free one.
struct DecoderSession {
    CMpeg4Decoder* mpeg4;
    CUlawCodec* audio;
    CStreamHeaderParser* parser;
    int type;
    // While either is 0, the size is taken from a parsed frame.
    int width, height;
    // Set by the first accepted MPEG-4 key frame; until then P frames are refused.
    int keyFrameSeen;
    int open;
    CJpegDecoder* jpeg;  // stands where the JPEG library's properties block stood
};

namespace {

struct DecoderLibrary {
    DecoderSession records[kRecords] = {};
    int count = 0;
    std::mutex lock;
};

// Created on first use and never deleted, so decoders destroyed during program exit can still lock
// the table and release their records.
DecoderLibrary& Decoders() {
    static DecoderLibrary* d = new DecoderLibrary();
    return *d;
}

// The caller holds the table lock. A half-built record is accepted too, because unset pointers are
// null. The final assignment clears open and type, which is what makes ClaimRecord see the record
// as free.
void Release(DecoderSession& r) {
    if (r.mpeg4) r.mpeg4->Destroy();
    delete r.mpeg4;
    delete r.jpeg;
    // This takes the audio lock while the table lock is held. Open nests them in the same order,
    // and reversing it anywhere could deadlock.
    if (r.audio) r.audio->Close();
    delete r.audio;
    delete r.parser;
    r = DecoderSession{};
}

// Read and written under the table lock; it limits the message box to one per process.
bool g_xvidReported = false;

// The first free record, marked open with its type (under the lock).
DecoderSession* ClaimRecord(DecoderLibrary& L, int type) {
    for (auto& rec : L.records)
        if (!rec.open && !rec.type) {
            rec.open = 1;
            rec.type = type;
            return &rec;
        }
    return nullptr;
}

}  // namespace

CVendrilacDecoder::CVendrilacDecoder() { Decoders(); }

CVendrilacDecoder::~CVendrilacDecoder() { Close(); }

int CVendrilacDecoder::Open(int type, int width, int height, int audio) {
    if (type != VDEC_MPEG4 && type != VDEC_JPEG) return VDEC_E_BAD_TYPE;
    DecoderLibrary& L = Decoders();
    if (L.count >= kRecords) return VDEC_E_NO_RECORD;
    std::lock_guard<std::mutex> lock(L.lock);
    DecoderSession* r = ClaimRecord(L, type);
    if (!r) return VDEC_E_NO_RECORD;
    int rc = 0;
    if (type == VDEC_MPEG4) {
        r->mpeg4 = new (std::nothrow) CMpeg4Decoder();
        if (!r->mpeg4) rc = VDEC_E_NO_DECODER;
        // A failed initialisation is only reported and does not set rc; the result of Create
        // decides whether Open goes on.
        if (rc == 0 && !CMpeg4Decoder::InitXvid() && !g_xvidReported) {
            g_xvidReported = true;
            MessageBox(nullptr, "xvid_global() failed", "Error", MB_OK | MB_TOPMOST);
        }
        if (rc == 0) rc = r->mpeg4->Create(width, height, kColorYuy2);
    } else {
        delete r->jpeg;
        r->jpeg = new (std::nothrow) CJpegDecoder();
        if (!r->jpeg || !r->jpeg->Ready()) rc = VDEC_E_NO_DECODER;
    }
    // Only the value 1 adds audio. Otherwise DecodeAudio later returns VDEC_E_NO_AUDIO.
    if (rc == 0 && audio == 1) {
        r->audio = new (std::nothrow) CUlawCodec();
        rc = r->audio ? r->audio->Open() : VDEC_E_NO_DECODER;
    }
    if (rc == 0) {
        r->parser = new (std::nothrow) CStreamHeaderParser();
        if (!r->parser) rc = VDEC_E_NO_DECODER;
    }
    // Once a step fails, the later ones are skipped and the record is released here. m_pRecord and
    // the count change only after full success.
    if (rc != 0) {
        Release(*r);
        return rc;
    }
    r->width = width;
    r->height = height;
    m_pRecord = r;
    ++L.count;
    return 0;
}

int CVendrilacDecoder::Open_Jpeg(int type) {
    if (type != 1 && type != 2) return VDEC_E_BAD_TYPE;
    DecoderLibrary& L = Decoders();
    if (L.count >= kRecords) return VDEC_E_NO_RECORD;
    std::lock_guard<std::mutex> lock(L.lock);
    DecoderSession* r = ClaimRecord(L, type);
    if (!r) return VDEC_E_NO_RECORD;
    // The record's width and height stay 0, so the first decoded frame sets them.
    r->jpeg = new (std::nothrow) CJpegDecoder();
    r->parser = new (std::nothrow) CStreamHeaderParser();
    if (!r->jpeg || !r->jpeg->Ready() || !r->parser) {
        Release(*r);
        return VDEC_E_NO_DECODER;
    }
    m_pRecord = r;
    ++L.count;
    return 0;
}

int CVendrilacDecoder::Close() {
    // A second Close finds no record and returns VDEC_E_NOT_OPEN without lowering the count again.
    if (!m_pRecord) return VDEC_E_NOT_OPEN;
    DecoderLibrary& L = Decoders();
    std::lock_guard<std::mutex> lock(L.lock);
    Release(*m_pRecord);
    m_pRecord = nullptr;
    if (L.count > 0) --L.count;
    return 0;
}

int CVendrilacDecoder::IsOpen() { return m_pRecord ? m_pRecord->open : 0; }

int CVendrilacDecoder::DecodeVideo(unsigned char* data, int length, unsigned char* picture, int* frameType) {
    if (!m_pRecord || !m_pRecord->open) return VDEC_E_NOT_OPEN;
    DecoderSession& r = *m_pRecord;
    if (!picture || !frameType) return VDEC_E_BAD_TYPE;
    int codec = 0, type = 0, width = 0, height = 0;
    // The parser reads codec, frame type and size from the frame itself; the checks below compare
    // them with the record before any codec runs.
    const int rc = r.parser->Parse(data, length, &codec, &type, &width, &height);
    if (rc != 0) return rc;
    if (r.width == 0 || r.height == 0) {
        r.width = width;
        r.height = height;
    }
    if (r.type == VDEC_MPEG4) {
        if (!r.mpeg4) return VDEC_E_NO_DECODER;
        if (codec != VDEC_MPEG4) return VDEC_E_UNKNOWN;
        // Type 2 is a P frame, which builds on earlier pictures and is useless without a key
        // frame. The caller gets the frame type even when the frame is refused.
        if (type == 2) {
            *frameType = 2;
            if (!r.keyFrameSeen) return VDEC_E_NO_KEY_FRAME;
        } else {
            // Refuses a size change before a decoder writes to the picture: a record opened at
            // 640x480 returns VDEC_E_SIZE for a 320x240 key frame, and keyFrameSeen stays as it
            // was.
            if (width != r.width || height != r.height) return VDEC_E_SIZE;
            *frameType = 1;
            r.keyFrameSeen = 1;
        }
        const int decoded = r.mpeg4->Decode(data, length, picture);
        // Only these two codes reach the caller; any other decoder result is returned as 0.
        return decoded == VDEC_E_SIZE || decoded == VDEC_E_NO_HEADER ? decoded : 0;
    }
    if (r.type == VDEC_JPEG) {
        if (codec != VDEC_JPEG) return VDEC_E_UNKNOWN;
        if (width != r.width || height != r.height) return VDEC_E_SIZE;
        *frameType = 1;
        return r.jpeg->Decode(data, length, picture, r.width, r.height);
    }
    return 0;
}

// Works like the JPEG branch of DecodeVideo, but looks at neither the record's type nor the
// frame's codec, and passes the stored size on without comparing it with the frame's.
int CVendrilacDecoder::Decode_Jpeg(unsigned char* data, int length, unsigned char* picture, int* frameType) {
    if (!m_pRecord || !m_pRecord->open) return VDEC_E_NOT_OPEN;
    DecoderSession& r = *m_pRecord;
    if (!picture || !frameType) return VDEC_E_BAD_TYPE;
    int width = 0, height = 0;
    const int rc = r.parser->Parse(data, length, nullptr, nullptr, &width, &height);
    if (rc != 0) return rc;
    if (r.width == 0 || r.height == 0) {
        r.width = width;
        r.height = height;
    }
    *frameType = 1;
    // A record without a JPEG decoder returns 0 and leaves the picture untouched.
    if (!r.jpeg) return 0;
    return r.jpeg->Decode(data, length, picture, r.width, r.height);
}

// The samples buffer needs length shorts: 1024 input bytes fill 2048 bytes of output.
int CVendrilacDecoder::DecodeAudio(unsigned char* data, int length, short* samples) {
    if (!m_pRecord || !m_pRecord->open) return VDEC_E_NOT_OPEN;
    if (!m_pRecord->audio) return VDEC_E_NO_AUDIO;
    if (!data || !samples || length < 0) return VDEC_E_BAD_TYPE;
    m_pRecord->audio->Decode(data, length, samples);
    return 0;
}

int CVendrilacDecoder::GetVideoInfo(unsigned char* data, int length, int* codec, int* frameType, int* width,
                                    int* height) {
    if (!data || !codec || !frameType || !width || !height) return VDEC_E_BAD_TYPE;
    CStreamHeaderParser p;
    int c = 0, t = 0, w = 0, h = 0;
    const int rc = p.Parse(data, length, &c, &t, &w, &h);
    // The outputs are written only after a successful parse, so callers keep their old values on
    // an error.
    if (rc == 0) {
        *codec = c;
        *frameType = t;
        *width = w;
        *height = h;
    }
    return rc;
}

int CVendrilacDecoder::GetVideoCodec(unsigned char* data, int length, int* codec) {
    if (!data || !codec) return VDEC_E_BAD_TYPE;
    // Placeholders for the values the caller did not ask for; they are never read.
    int t, w, h;
    return GetVideoInfo(data, length, codec, &t, &w, &h);
}

int CVendrilacDecoder::GetVideoFrameType(unsigned char* data, int length, int* frameType) {
    if (!data || !frameType) return VDEC_E_BAD_TYPE;
    int c, w, h;
    return GetVideoInfo(data, length, &c, frameType, &w, &h);
}

int CVendrilacDecoder::GetVideoResolution(unsigned char* data, int length, int* width, int* height) {
    if (!data || !width || !height) return VDEC_E_BAD_TYPE;
    int c, t;
    return GetVideoInfo(data, length, &c, &t, width, height);
}
