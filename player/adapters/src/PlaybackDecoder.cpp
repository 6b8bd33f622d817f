/*
 * Decodes recorded audio to PCM, plays it and leaves it in the caller's buffer, and passes decoded
 * video pictures to the owner window. DecodeAudio brings codec codes into one numbering, finds a
 * channel slot, opens the renderer and codec when first needed, and mostly ends in Output. Video
 * takes two routes: DecodeIdisFrame lets the kit write straight into a buffer, while Truen
 * controls deliver pictures to OnDecodedPicture. There each picture is matched by timestamp to a
 * header stored earlier with QueuePts, under m_eventLock. Codec and renderer state lasts from
 * frame to frame, and Reset clears much of it.
 */
#include <playeradapters/DebugTrace.h>
#include <playeradapters/PlaybackDecoder.h>

#include <corrimat/Axis_Decoder.h>

#include <mfc/ctlsite.h>

#include <algorithm>
#include <cstring>

namespace {
CDebugTrace s_trace;

// Used while no kit is installed, so callers always get an object.
IIdisDecoderKit s_noIdisKit;
IIdisDecoderKit* s_pIdisKit = nullptr;

constexpr DWORD kMaxAudioFrame = 8192;
constexpr DWORD kWorkBytes = 16384;
constexpr DWORD kHead = 28;  // the head in front of some codecs' data
constexpr DWORD kPictureBytes = 0x12C0000;
// The control's picture rows are 3072 bytes apart whatever the picture width; a row of 720 pixels
// uses 2880 of them.
constexpr DWORD kTruenRowBytes = 3072;
constexpr int kTruenMax = 16;
// Window id of the first Truen control; the others count up from it, to 5115 for the sixteenth.
constexpr UINT kTruenFirstId = 5100;
// The decoded PCM of one frame: the biggest a path makes of 8,192 bytes
// (16 kbit/s G.726: eight samples a byte).
constexpr DWORD kPcmBytes = kMaxAudioFrame * 8 * 2;
}  // namespace

// The decoder keeps this pointer for its lifetime and finalises its handle through it, so a kit
// must be installed before the decoder is created and must outlive it.
IIdisDecoderKit* GetIdisDecoderKit() { return s_pIdisKit ? s_pIdisKit : &s_noIdisKit; }
void SetIdisDecoderKit(IIdisDecoderKit* kit) { s_pIdisKit = kit; }

// ---- buffers -------------------------------------------------------------------------------

CLockedBuffer::CLockedBuffer(DWORD capacity) : m_nCapacity(capacity), m_pData(new BYTE[capacity]()) {}

CLockedBuffer::~CLockedBuffer() { delete[] m_pData; }

// Adds data at the end, or fails and leaves the contents as they were. A failure for lack of room
// is remembered, and each later Append is refused until Clear.
BOOL CLockedBuffer::Append(const void* data, DWORD length, BOOL mayGrow) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_bOverflow) return FALSE;
    // Summed in 64 bits, since two DWORD lengths could wrap round and pass the capacity test.
    const uint64_t need = uint64_t(m_nLength) + length;
    if (need > m_nCapacity) {
        // Growth is a single doubling. With capacity 100 and length 90, adding 50 grows the buffer
        // to 200, but adding 120 would need 210 and counts as overflow.
        if (!mayGrow || need > uint64_t(m_nCapacity) * 2) {
            m_bOverflow = 1;
            return FALSE;
        }
        BYTE* grown = new BYTE[size_t(m_nCapacity) * 2]();
        std::memcpy(grown, m_pData, m_nLength);
        delete[] m_pData;
        // Growing replaces the block, so pointers into the old one end here.
        m_pData = grown;
        m_nCapacity *= 2;
    }
    if (length) std::memcpy(m_pData + m_nLength, data, length);
    m_nLength += length;
    return TRUE;
}

// Sets the length for data written directly into the block. It never grows the buffer: a length
// above the capacity marks overflow and keeps the old length, while one equal to it is allowed.
BOOL CLockedBuffer::SetLength(DWORD length) {
    std::lock_guard<std::mutex> g(m_lock);
    if (length > m_nCapacity) {
        m_bOverflow = 1;
        return FALSE;
    }
    m_nLength = length;
    return TRUE;
}

// Zeroes the whole capacity, not just the used part, and lifts the overflow mark. Capacity gained
// by growth is kept.
void CLockedBuffer::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    std::memset(m_pData, 0, m_nCapacity);
    m_nLength = 0;
    m_bOverflow = 0;
}

DWORD CLockedBuffer::GetCapacity() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nCapacity;
}
DWORD CLockedBuffer::GetLength() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nLength;
}
bool CLockedBuffer::IsOverflow() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_bOverflow != 0;
}
// Returns a copy made under the lock, so it stays valid when another thread appends or clears.
std::vector<BYTE> CLockedBuffer::Bytes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return std::vector<BYTE>(m_pData, m_pData + m_nLength);
}

void CVideoFrameBuffer::Clear() {
    CLockedBuffer::Clear();
    // Taken only after the base Clear has released it, because a std::mutex can't be locked twice
    // by the same thread.
    std::lock_guard<std::mutex> g(m_lock);
    std::memset(m_header, 0, sizeof m_header);
}

void CAudioFrameBuffer::Clear() {
    CLockedBuffer::Clear();
    m_bHasData = 0;
}

// ---- the Truen control -----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTVSDecodeControl, CWnd)

const CLSID CTVSDecodeControl::kClassId = {0xCA1B836A, 0x156F, 0x40BD, {0xA2, 0xF5, 0xF7, 0xAA, 0xBE, 0xFA, 0xD6, 0x92}};

// The control has no visible area; it needs a window only as a host. The result is FALSE where the
// control can't be created.
BOOL CTVSDecodeControl::CreateHidden(CWnd* owner, UINT id) {
    return CreateControl(kClassId, nullptr, WS_CHILD, CRect(0, 0, 0, 0), owner, id);
}

// ---- the decoder -----------------------------------------------------------------------------

CPlaybackDecoder::CPlaybackDecoder(HWND owner)
    : m_hOwner(owner),
      m_pictureBuffer(kPictureBytes, 0),
      m_spareBuffer(kPictureBytes, 0),
      m_pAudio(std::make_unique<CAxis_Decoder>()),
      m_work(kWorkBytes, 0),
      m_pcm(kPcmBytes, 0),
      m_pIdis(GetIdisDecoderKit()) {
    // Each channel has its own decoder because G.726 carries state from one frame to the next; the
    // other codecs share m_pAudio.
    for (Channel& c : m_channels) c.decoder = std::make_unique<CAxis_Decoder>();
    m_picture.pData = m_pictureBuffer.data();
    m_nIdisHandle = m_pIdis->Initialise(16);
}

// The Truen controls go first, then the kit's handle and the AAC decoder if open; the renderer is
// closed last, after everything that could feed it.
CPlaybackDecoder::~CPlaybackDecoder() {
    DestroyTruenDecoders();
    if (m_nIdisHandle) m_pIdis->Finalise(m_nIdisHandle);
    if (m_bAacOpen) m_pAudio->CloseAACDecoder();
    m_pAudio->EndAudioRender();
}

ULONG CPlaybackDecoder::AddRef() { return ++m_nRef; }

ULONG CPlaybackDecoder::Release() {
    // The count is copied because the member no longer exists after the delete.
    const ULONG n = --m_nRef;
    if (n == 0) delete this;
    return n;
}

// Prepares for a new stream. The renderer is left open. With keepAssignment false, a slot loses
// its camera unless a Truen control still holds a handle there.
void CPlaybackDecoder::Reset(BOOL keepAssignment) {
    for (Channel& c : m_channels) {
        if (!keepAssignment) {
            if (c.handle == 0) c.camera = 0;
            std::memset(c.words, 0, sizeof c.words);
        }
        c.flag = 0;
        // Start flag and G.726 mode are dropped even when assignments are kept, so SetChannelAudio
        // has to be called again before 0x60004 frames decode.
        c.audioStarted = 0;
        c.g726Mode = 0;
        c.g726Ready = false;
    }
    {
        // OnDecodedPicture fills the same buffer under this lock.
        std::lock_guard<std::mutex> g(m_eventLock);
        std::fill(m_pictureBuffer.begin(), m_pictureBuffer.end(), 0);
    }
    m_nPlayCommand = 0;
    // Makes OpenCodec open anew on the next frame, which may then bring a different codec.
    m_bCodecOpen = false;
    if (m_bAacOpen) m_pAudio->CloseAACDecoder();
    m_bAacOpen = false;
    m_pAudio->ClearAACDecoder();
    m_work.assign(kWorkBytes, 0);
}

void CPlaybackDecoder::SetVolume(int volume) {
    // Values outside 0 to 100 are ignored, not clamped.
    if (volume >= 0 && volume <= 100) m_pAudio->SetVolume(static_cast<DWORD>(volume));
}

void CPlaybackDecoder::SetPlayCommand(int command) {
    m_nPlayCommand = command;
    m_bCommandChanged = true;
}

// Closes the renderer and opens it at 8000 Hz, 16 bits, mono. If that fails, m_bRenderOpen is
// false and OpenRender tries again with the next frame.
void CPlaybackDecoder::RestartAudioRender() {
    m_pAudio->EndAudioRender();
    m_bRenderOpen = m_pAudio->BeginAudioRender(8000, 16, 1) != 0;
    if (m_bRenderOpen) {
        m_nRenderRate = 8000;
        m_nRenderBits = 16;
    }
}

// Supplies what 0x60004 frames need before they can be decoded: a nonzero start flag and a mode of
// 1007 or 751. It claims a slot for the camera if it has none, and does nothing when none is free.
void CPlaybackDecoder::SetChannelAudio(int camera, WORD mode, DWORD started) {
    const int slot = SlotOf(camera);
    if (slot < 0) return;
    m_channels[slot].g726Mode = mode;
    m_channels[slot].audioStarted = started;
}

// Camera 0 marks a slot without a camera, so it is never reported as found. Unlike SlotOf, this
// claims nothing.
int CPlaybackDecoder::ChannelOfCamera(int camera) const {
    for (int i = 0; i < 16; ++i)
        if (camera && m_channels[i].camera == camera) return i;
    return -1;
}

int CPlaybackDecoder::SlotOf(int camera) {
    for (int i = 0; i < 16; ++i)
        if (m_channels[i].camera == camera) return i;
    // The second pass starts only when no slot holds the camera, which keeps a camera from getting
    // two. A slot with a Truen handle isn't given away even if its camera is 0.
    for (int i = 0; i < 16; ++i)
        if (m_channels[i].camera == 0 && m_channels[i].handle == 0) {
            m_channels[i].camera = static_cast<BYTE>(camera);
            return i;
        }
    return -1;
}

// The first successful caller fixes rate, bits and channels; while the renderer is open, later
// calls return true without looking at their arguments.
bool CPlaybackDecoder::OpenRender(DWORD rate, WORD bits, int channels) {
    if (m_bRenderOpen) return true;
    if (!m_pAudio->BeginAudioRender(rate, bits, channels)) return false;
    m_bRenderOpen = true;
    m_nRenderRate = rate;
    m_nRenderBits = bits;
    return true;
}

// The arguments count only while m_bCodecOpen is false. Reset clears that flag, and so does the
// 0xB0003 branch before each frame.
bool CPlaybackDecoder::OpenCodec(int codec, int bitRate) {
    if (m_bCodecOpen) return true;
    m_bCodecOpen = m_pAudio->OpenCodecAudio(static_cast<CodecID>(codec), bitRate, 8000) != 0;
    return m_bCodecOpen;
}

// Common end of most decoding paths: it plays the PCM if wanted and stores it. Null or empty PCM
// isn't an error: the buffer stays empty, is marked as having data, and the result is 1.
int CPlaybackDecoder::Output(const BYTE* pcm, DWORD length, CAudioFrameBuffer* buffer, bool render) {
    if (render && m_bPlayThrough && pcm && length) m_pAudio->SetBuffer(const_cast<BYTE*>(pcm), length);
    // Growth isn't allowed here, so PCM longer than the caller's buffer fails with 0, although it
    // has already gone to the renderer.
    const BOOL appended = !pcm || !length || buffer->Append(pcm, length, FALSE);
    buffer->SetHasData(1);
    if (!appended || !buffer->SetLength(length)) {
        CDebugTrace::Trace(s_trace, "[Decoder] SetBufferSize failed!!");
        return 0;
    }
    return 1;
}

// Returns 0 for bad arguments, frames over 8192 bytes, unknown codecs and decoding failures. A
// result of 1 doesn't promise sound: it also covers codes that are skipped and frames that arrive
// while no renderer can be opened.
int CPlaybackDecoder::DecodeAudio(const ZYVI_FRAME_HEADER* descriptor, const BYTE* data, CAudioFrameBuffer* buffer,
                                  BOOL playThrough, BOOL remap) {
    if (!descriptor || !data || !buffer || descriptor->dwLength > kMaxAudioFrame) return 0;
    m_bPlayThrough = playThrough != 0;
    buffer->Clear();
    const DWORD size = descriptor->dwLength;
    DWORD code = descriptor->dwCodec;
    // The G.726 of the 8-kHz recorders by its sample-rate field, and the
    // other families' codes in the decoder's numbering.
    int g726Rate = 0;
    bool unknown = false;
    // With remap set, codes from another numbering are translated to those the switch below knows;
    // 0x10007, for example, becomes 0xC0002 and is decoded as A-law.
    if (remap) {
        if (code == 0x1100B) {
            // Code 0x1100B needs the descriptor's width field, which holds a rate here: 16000 goes
            // to the G.726 call further down, 24000 and 32000 become codes of their own, and other
            // values are unknown.
            const WORD rate = descriptor->wWidth;  // the sample rate field at 28
            if (rate == 16000) g726Rate = 16000;
            else if (rate == 24000) code = 0xC0004;
            else if (rate == 32000) code = 0xC0005;
            else unknown = true;
        } else {
            switch (code) {
            case 0x10006: code = 0xC0001; break;
            case 0x10007: code = 0xC0002; break;
            case 0x30003: code = 0x90001; break;
            case 0x3000D: code = 0xC0003; break;
            case 0x3000E: code = 0xC0004; break;
            case 0x3000F: code = 0xC0005; break;
            case 0x30012: code = 0xA0005; break;
            default: break;
            }
        }
    }
    // These codes are accepted without decoding; the caller gets 1 and an empty buffer.
    if (code == 1 || code == 0x10001 || code == 0x10003 || code == 0x20001 || code == 0x50001) return 1;
    if (unknown) {
        CDebugTrace::Trace(s_trace, "[Decoder] Unknown audio codec. CodecInfo=0x%08X \n", static_cast<unsigned>(code));
        return 0;
    }

    const int camera = descriptor->wChannel & 0xFF;
    const int slot = SlotOf(camera);
    if (slot < 0) return 0;  // all sixteen channels taken
    Channel& ch = m_channels[slot];
    BYTE* in = const_cast<BYTE*>(data);
    // Length behind the 28-byte head: a frame of 188 bytes leaves 160. Shorter frames give 0,
    // where a plain subtraction would wrap round.
    const DWORD headed = size > kHead ? size - kHead : 0;

    // An FFmpeg codec: opened once, decoded into the decoder's own buffer.
    auto ffmpeg = [&](int codec, int bitRate, bool render) -> int {
        // A missing renderer reports 1 and leaves the buffer empty, whereas a codec that won't
        // open reports 0.
        if (!OpenRender(8000, 16, 1)) return 1;
        if (!OpenCodec(codec, bitRate)) return 0;
        int bytes = 0;
        BYTE* pcm = m_pAudio->DecodeAudio(in, static_cast<int>(size), &bytes);
        // A decoder may take in a frame without giving PCM yet; that counts as a success with an
        // empty buffer.
        if (!pcm || bytes <= 0) return Output(nullptr, 0, buffer, render);
        return Output(pcm, static_cast<DWORD>(bytes), buffer, render);
    };
    if (g726Rate == 16000) return ffmpeg(0x1100B, 16000, true);

    switch (code) {
    case 0x30001: return ffmpeg(0x10006, 64000, true);
    case 0x80001: return ffmpeg(0x10005, 64000, true);
    case 0x80002: return ffmpeg(0x1100B, 40000, true);
    case 0x80003: return ffmpeg(0x1100B, 32000, true);
    case 0x80004: return ffmpeg(0x1100B, 24000, true);
    case 0x80005:
    case 0xC0003: return ffmpeg(0x1100B, 16000, true);
    case 0xC0004: return ffmpeg(0x1100B, 24000, true);
    case 0xC0005: return ffmpeg(0x1100B, 32000, true);
    case 0xB0003: {
        // Opened for every frame; the samples are kept, not played.
        if (!OpenRender(8000, 16, 1)) return 1;
        // Clearing the flag forces OpenCodec to open the codec again for this frame.
        m_bCodecOpen = false;
        if (!OpenCodec(0x10006, 64000)) return 0;
        int bytes = 0;
        BYTE* pcm = m_pAudio->DecodeAudio(in, static_cast<int>(size), &bytes);
        return Output(pcm, pcm && bytes > 0 ? static_cast<DWORD>(bytes) : 0, buffer, false);
    }
    case 0x40001:
    case 0x60001:
    case 0xC0001:
    case 0xC0002: {
        if (!OpenRender(8000, 16, 1)) return 1;
        int bytes = 0;
        // 0x40001 is decoded from the first byte, while the other three have a 28-byte head that
        // must be skipped.
        if (code == 0x40001) m_pAudio->G711Decode(in, static_cast<int>(size), m_pcm.data(), &bytes);
        else if (code == 0xC0002) m_pAudio->G711ALawDecode(in + kHead, static_cast<int>(headed), m_pcm.data(), &bytes);
        else m_pAudio->G711uLawDecode(in + kHead, static_cast<int>(headed), m_pcm.data(), &bytes);
        // A negative count is raised to 0, since as a DWORD it would turn into a huge length.
        return Output(m_pcm.data(), static_cast<DWORD>(std::max(bytes, 0)), buffer, true);
    }
    case 0x60004: {
        if (!ch.audioStarted) return 0;
        if (!OpenRender(8000, 16, 1)) return 1;
        // Set up only for a new or changed mode. Doing it for each frame would discard the
        // adaptive state that G.726 needs from the frame before.
        if (!ch.g726Ready || ch.g726ReadyMode != ch.g726Mode) {
            if (ch.g726Mode == 1007) ch.decoder->G726_Init(24, 3);
            else if (ch.g726Mode == 751) ch.decoder->G726_Init(32, 3);
            else return 0;
            ch.g726Ready = true;
            ch.g726ReadyMode = ch.g726Mode;
        }
        int bytes = 0;
        ch.decoder->G726Decode(in + kHead, static_cast<int>(headed), m_pcm.data(), static_cast<int>(m_pcm.size()),
                               &bytes);
        return Output(m_pcm.data(), static_cast<DWORD>(std::max(bytes, 0)), buffer, true);
    }
    case 0x60005: {
        // The first frame opens the AAC decoder and tells the rate and channel count for the
        // renderer, with 8000 Hz and mono where it gives 0. If set-up fails, the decoder is closed
        // again so that the next frame can retry.
        if (!m_bAacOpen) {
            m_pAudio->OpenAACDecoder();
            tagAACDecoderInfo info{};
            if (!m_pAudio->InitAACDecoder(&info, 1, 8000, in + kHead, headed)) {
                m_pAudio->CloseAACDecoder();
                return 0;
            }
            m_bAacOpen = true;
            if (!OpenRender(info.nSampleRate ? info.nSampleRate : 8000, 16,
                            static_cast<int>(info.nChannels ? info.nChannels : 1)))
                return 1;
        }
        // The AAC decoder may be open while the renderer failed; such frames are passed over with
        // 1.
        if (!m_bRenderOpen) return 1;
        tagAACFrameInfo fi{};
        BYTE* out = m_work.data();
        m_pAudio->DoAACDecoder(&out, &fi, in + kHead, headed);
        if (fi.error) return 0;  // a decoder error drops the frame
        return Output(m_work.data(), m_pAudio->AACFrameBytes(&fi), buffer, true);
    }
    case 0x70001:
    case 0x70002:
    case 0x70003:
    case 0x70004:
    case 0x70005:
    case 0x70006: {
        static const DWORD kRates[3] = {12000, 22000, 48000};
        // Two groups of three codes share the rates, the first with 8 bits and the second with 16.
        // 0x70005 gives 4 % 3 = 1, so 22000 Hz at 16 bits.
        const DWORD rate = kRates[(code - 0x70001) % 3];
        const WORD bits = code >= 0x70004 ? 16 : 8;
        if (!OpenRender(rate, bits, 1)) return 1;
        CDebugTrace::Trace(s_trace, "Frame Size : %d Zirizo Audio Sec : %d : %d\n", static_cast<int>(size),
                           static_cast<int>(descriptor->dwTime), static_cast<int>(descriptor->wMillisecond));
        return Output(data, size, buffer, true);
    }
    case 0x90001: {
        // Played straight from the decoder; the buffer is left empty.
        if (!OpenRender(8000, 16, 1)) return 1;
        // Set up once and kept between frames, because the decoder builds on earlier samples.
        if (!m_bG723Ready) {
            m_pAudio->G723_24Init();
            m_bG723Ready = true;
        }
        int bytes = 0;
        m_pAudio->G72XDecode(in, static_cast<int>(size), m_pcm.data(), static_cast<int>(m_pcm.size()), &bytes);
        if (bytes > 0 && m_bPlayThrough) m_pAudio->SetBuffer(m_pcm.data(), static_cast<DWORD>(bytes));
        return 1;
    }
    case 0xA0001:
    case 0xA0002:
    case 0xA0003:
    case 0xA0004:
    case 0xA0005:
        if (!OpenRender(8000, 16, 1)) return 1;
        // The data is already PCM and goes through unchanged.
        return Output(data, size, buffer, true);
    default:
        CDebugTrace::Trace(s_trace, "[Decoder] Unknown audio codec. CodecInfo=0x%08X \n", static_cast<unsigned>(code));
        return 0;
    }
}

// Builds the kit's parameters from the frame header, which must hold at least 32 bytes, since byte
// 31 is read.
BYTE CPlaybackDecoder::DecodeIdisFrame(const BYTE* header, CVideoFrameBuffer* buffer) {
    if (!header || !buffer) return 0;
    buffer->Clear();
    // Reads little-endian at any alignment: 10 0E 00 00 gives 0x0E10 = 3600. The top byte is
    // widened before its shift, so a value of 0x80 or more doesn't run into the sign bit of an
    // int.
    auto u32 = [&](int at) { return static_cast<DWORD>(header[at] | header[at + 1] << 8 | header[at + 2] << 16 |
                                                       static_cast<DWORD>(header[at + 3]) << 24); };
    auto u16 = [&](int at) { return static_cast<WORD>(header[at] | header[at + 1] << 8); };
    IDIS_DECOMPRESS_PARAM p{};
    p.dwSize = 32;
    p.dwHeaderSize = u32(4);
    p.dwHeader8 = u32(8);
    p.wHeader18 = header[18];
    p.wTwo = 2;
    p.pOutput = buffer->Data();
    p.wHeader12 = u16(12);
    p.wHeader14 = u16(14);
    p.byHeader17 = header[17];
    p.byHeader29 = header[29];
    p.byHeader30 = header[30];
    p.byHeader31 = header[31];
    // The kit writes its picture straight into the buffer's data.
    const int r = m_pIdis->Decompress(m_nIdisHandle, p);
    // Only the low byte of the kit's result is returned: -1 becomes 255, and 256 becomes 0.
    return static_cast<BYTE>(r & 0xFF);
}

// Adds one Truen control, in the slot numbered m_nTruen. Beyond sixteen, or when the control can't
// be created, nothing changes.
void CPlaybackDecoder::CreateTruenDecoder() {
    if (m_nTruen >= kTruenMax) return;
    auto* control = new CTVSDecodeControl;
    if (!control->CreateHidden(CWnd::FromHandle(m_hOwner), kTruenFirstId + static_cast<UINT>(m_nTruen))) {
        // The control is not installed here: no decoder is counted.
        delete control;
        CDebugTrace::Trace(s_trace, "[Decoder] Truen decoder control is not available.");
        return;
    }
    Channel& ch = m_channels[m_nTruen];
    LONG handle = 0;
    // Method 2 returns the handle that the later calls take as their first argument; its own last
    // argument counts from 1.
    control->InvokeHelper(2, DISPATCH_METHOD, VT_I4, &handle, reinterpret_cast<const BYTE*>(VTS_BOOL VTS_BOOL VTS_I4),
                          FALSE, FALSE, static_cast<LONG>(m_nTruen + 1));
    control->InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4 VTS_I4), handle,
                          18L);
    control->InvokeHelper(5, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4), handle);
    // The slot is filled after the set-up calls, and the handle stored here is the key by which
    // OnDecodedPicture finds the channel.
    ch.truen = control;
    ch.handle = handle;
    ch.picture.clear();
    ++m_nTruen;
}

void CPlaybackDecoder::DestroyTruenDecoders() {
    for (Channel& ch : m_channels) {
        if (ch.truen && ch.truen->m_hWnd) {
            // The release calls need both a live window and a valid handle, and they must come
            // before DestroyWindow takes the control away.
            if (ch.handle > 0) {
                ch.truen->InvokeHelper(6, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4),
                                       ch.handle);
                ch.truen->InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_I4),
                                       ch.handle);
            }
            ch.truen->DestroyWindow();
        }
        delete ch.truen;
        ch.truen = nullptr;
        // With the handle gone, SlotOf may give the slot to a camera again if it has none.
        ch.handle = 0;
        std::memset(ch.words, 0, sizeof ch.words);
        ch.picture.clear();
    }
    m_nTruen = 0;
}

// Stores the header of a frame under its timestamp, so that it can be joined to the picture when
// that comes out. Entries must be queued before their picture arrives, or the picture finds no
// match.
void CPlaybackDecoder::QueuePts(int channel, DWORD pts, const ZYVI_FRAME_HEADER& descriptor) {
    if (channel < 0 || channel >= 16) return;
    std::lock_guard<std::mutex> g(m_eventLock);
    m_channels[channel].pts.push_back(PtsEntry{pts, descriptor});
}

size_t CPlaybackDecoder::PtsCount(int channel) const {
    if (channel < 0 || channel >= 16) return 0;
    std::lock_guard<std::mutex> g(m_eventLock);
    return m_channels[channel].pts.size();
}

// Takes a picture from a Truen control, turns it into a bitmap and sends it to the owner with the
// header queued under the same timestamp. Without a matching entry, nothing is sent.
void CPlaybackDecoder::OnDecodedPicture(LONG key, DWORD pts, const DWORD* info, const BYTE* pixels) {
    std::lock_guard<std::mutex> g(m_eventLock);
    // A pending reset costs one picture: the flag is taken, the channels' picture memory is
    // released, and this picture is dropped. Swapping with an empty vector frees the memory, which
    // clear() wouldn't.
    if (m_bResetPictures.exchange(false)) {
        for (Channel& ch : m_channels) std::vector<BYTE>().swap(ch.picture);
        return;
    }
    if (!info || !pixels || info[0] != 44 || info[2] != 18) return;
    static const int kSizes[8][2] = {{720, 480}, {720, 240}, {352, 480}, {352, 240},
                                     {720, 576}, {720, 288}, {352, 576}, {352, 288}};
    const DWORD code = info[3];
    // Keeps the index inside the table of eight sizes; code 5, for instance, means 720 x 288.
    if (code > 7) return;
    const int w = kSizes[code][0], h = kSizes[code][1];
    std::fill(m_pictureBuffer.begin(), m_pictureBuffer.end(), 0);
    const size_t row = static_cast<size_t>(w) * 4;
    // A bitmap with positive height is stored bottom row first, so source row 0 goes to the last
    // row. At 352 pixels wide, 1408 of each 3072 source bytes are copied.
    for (int y = 0; y < h; ++y)
        std::memcpy(m_pictureBuffer.data() + static_cast<size_t>(h - 1 - y) * row,
                    pixels + static_cast<size_t>(y) * kTruenRowBytes, std::min<size_t>(row, kTruenRowBytes));
    m_picture.dwKind = 2;
    m_picture.header = BITMAPINFOHEADER{};
    m_picture.header.biSize = 40;
    m_picture.header.biWidth = w;
    m_picture.header.biHeight = h;
    m_picture.header.biPlanes = 1;
    m_picture.header.biBitCount = 32;
    m_picture.header.biSizeImage = static_cast<DWORD>(w * h * 4);
    m_picture.dwDataSize = m_picture.header.biSizeImage;
    m_picture.pData = m_pictureBuffer.data();

    Channel* ch = nullptr;
    for (Channel& c : m_channels)
        if (c.truen && c.handle == key) ch = &c;
    if (!ch) return;
    // Play modes 1 and 3 run forward in time; the others are treated as backward, which decides
    // below which entries are out of date.
    const bool forward = m_nPlayMode == 1 || m_nPlayMode == 3;
    const int count = static_cast<int>(ch->pts.size());
    for (size_t i = 0; i < ch->pts.size();) {
        const PtsEntry& e = ch->pts[i];
        CDebugTrace::Trace(s_trace, "*** Sync PTS [%d/%d] Stream=%d, List=%d \n", static_cast<int>(i), count,
                           static_cast<int>(pts), static_cast<int>(e.pts));
        if (e.pts == pts) {
            // The owner gets a copy of the header, valid during the call. SendMessage returns once
            // the message has been handled, and m_eventLock is held throughout, so the handler
            // must not call QueuePts, PtsCount or Reset, which take the same lock.
            ZYVI_FRAME_HEADER descriptor = e.descriptor;
            ::SendMessage(m_hOwner, WM_PLAYBACK_PICTURE, reinterpret_cast<WPARAM>(&descriptor),
                          reinterpret_cast<LPARAM>(&m_picture));
            ch->pts.erase(ch->pts.begin() + static_cast<long>(i));
            return;
        }
        // Entries the stream has already passed are dropped. At pts 100 going forward, 90 is
        // removed and 110 stays; going backward it is the other way round.
        if ((forward && e.pts < pts) || (!forward && e.pts > pts)) {
            ch->pts.erase(ch->pts.begin() + static_cast<long>(i));
            // The index stays put because the erase has moved the next entry into this place.
            continue;
        }
        ++i;
    }
}
