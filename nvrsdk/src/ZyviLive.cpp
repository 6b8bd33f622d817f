/*
 * Receives live video and audio over one connection each, joins packet fragments into whole frames
 * and passes them to the session. A connection logs in once it is connected; a start request then
 * enables its buffer, and arriving packets go through OnPacket into PutFragment, which tells when
 * a frame is complete. The frame is taken straight from the packet or copied out with ReadFrame,
 * checked against its own length and delivered. The ring, the byte count and the accept and
 * complete flags belong together and change under the buffer's lock.
 */
#include <zyvisdk/ZyviLive.h>

#include <win/thread.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviDigest.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviSDK.h>

#include <cstring>
#include <new>

// ---- frame assembly ------------------------------------------------------------------------------

CZyviLiveBuffer::CZyviLiveBuffer(BOOL video, DWORD ringSize, DWORD maxFrame) : m_bVideo(video), m_nMaxFrame(maxFrame) {
    m_ring.Create(ringSize);
}

// Disabling only refuses new fragments; what is already in the ring stays until Empty is called.
void CZyviLiveBuffer::Enable(BOOL on) {
    m_lock.Lock(1);
    m_bEnabled = on;
    m_lock.Unlock();
}

// With m_bAccept cleared, video starts again only at the next key frame, while audio starts at the
// next frame.
void CZyviLiveBuffer::Empty() {
    m_lock.Lock(1);
    m_ring.Clear();
    m_nCounted = 0;
    m_nAnnounced = 0;
    m_bAccept = FALSE;
    m_bComplete = FALSE;
    m_lock.Unlock();
}

// Drops the frame being assembled, with the lock already held by the caller. The frame's remaining
// fragments are then skipped, and for video so are the frames after it until a key frame.
void CZyviLiveBuffer::Abandon() {
    m_ring.TakeBack(m_nCounted);
    m_nCounted = 0;
    m_bAccept = FALSE;
    m_bComplete = FALSE;
}

// Adds one fragment and returns TRUE only when it completes a frame. The caller then takes the
// payload itself if *inPlace is set, or calls ReadFrame. The marker says whether the fragment is
// the first, a middle, the last or the only one.
BOOL CZyviLiveBuffer::PutFragment(BYTE marker, const BYTE* data, DWORD n, BOOL* inPlace) {
    if (inPlace) *inPlace = FALSE;
    m_lock.Lock(1);
    BOOL complete = FALSE;
    if (!m_bEnabled || !IsCreated()) {
        m_lock.Unlock();
        return FALSE;
    }
    const BOOL begins = marker == ZYVI_CONT_SINGLE || marker == ZYVI_CONT_FIRST;
    if (begins) {
        if (m_nCounted && !m_bComplete) {
            // An earlier frame never got its last fragment.
            m_ring.TakeBack(m_nCounted);
            m_bAccept = TRUE;
        }
        m_nCounted = 0;
        m_bComplete = FALSE;
        // Audio frames do not depend on each other, so each new one is accepted afresh. Video
        // keeps its earlier state unless a key frame begins.
        if (!m_bVideo) m_bAccept = TRUE;
        if (n < ZYVI_FRAME_HEADER_SIZE) {
            // Without its frame header the frame cannot be measured.
            m_bAccept = FALSE;
            m_nAnnounced = 0;
        } else {
            if (m_bVideo && ZyviFrameType(data) == 0) m_bAccept = TRUE;
            // The announced length leaves out the frame header, so each comparison adds it, in 64
            // bits: 0xFFFFFFFF plus the header size would wrap round to a small number in 32 bits
            // and pass.
            m_nAnnounced = ZyviFrameLength(data);
            // The announced length comes from the network: a frame that would not
            // fit the connection's frame buffer is refused here rather than copied
            // past its end later.
            if ((unsigned long long)m_nAnnounced + ZYVI_FRAME_HEADER_SIZE > m_nMaxFrame) {
                CConsole::Trace("Live Frame Too Large~ %u \n", m_nAnnounced);
                m_bAccept = FALSE;
            }
        }
        // Only the first fragment is measured here, not the whole frame. If room runs out later,
        // the Write below comes up short and the frame is dropped there.
        if (m_ring.GetFreeRoom() < n) {
            m_bAccept = FALSE;
            CConsole::Trace("Live Buffer Overflow~ \n");
        }
    }
    if (!m_bAccept) {
        CConsole::Trace("FRAME SKIP !!! \n");
        m_lock.Unlock();
        return FALSE;
    }
    if (m_bComplete) {
        // A fragment after the frame was complete, before the next frame begins.
        m_lock.Unlock();
        return FALSE;
    }
    if (inPlace && marker == ZYVI_CONT_SINGLE && m_nCounted == 0 && m_ring.GetUnread() == 0 &&
        (unsigned long long)n == (unsigned long long)m_nAnnounced + ZYVI_FRAME_HEADER_SIZE) {
        // The whole frame, with nothing older in the ring: the caller takes it
        // from where it lies. Writing it and reading it straight back out would
        // leave the ring empty, nothing counted and the frame after it
        // accepted, which is the state the beginning of this frame left.
        *inPlace = TRUE;
        m_lock.Unlock();
        return TRUE;
    }
    // When no earlier fragment of this frame is counted there is nothing to take back, and
    // refusing the rest is enough. Otherwise Abandon removes the counted bytes.
    if (m_ring.Write(data, n) != n) {
        if (m_nCounted == 0) m_bAccept = FALSE;
        else Abandon();
        m_lock.Unlock();
        return FALSE;
    }
    m_nCounted += n;
    // The end marker alone does not make a frame complete; the count must match exactly. With 1000
    // bytes announced, the fragments must add up to 1000 plus the header size, and a lost middle
    // fragment makes the frame fail here.
    if (marker == ZYVI_CONT_SINGLE || marker == ZYVI_CONT_LAST) {
        if ((unsigned long long)m_nCounted == (unsigned long long)m_nAnnounced + ZYVI_FRAME_HEADER_SIZE) {
            m_bComplete = TRUE;
            complete = TRUE;
        } else {
            Abandon();
        }
    } else if ((unsigned long long)m_nCounted > (unsigned long long)m_nAnnounced + ZYVI_FRAME_HEADER_SIZE) {
        // More bytes than announced: the frame can never be complete.
        Abandon();
    }
    m_lock.Unlock();
    return complete;
}

// Copies out the completed frame and returns its size, or 0 if none is complete or it does not
// fit. A frame that does not fit is taken out of the ring as well, so it cannot block the ones
// behind it.
DWORD CZyviLiveBuffer::ReadFrame(BYTE* destination, DWORD destinationSize) {
    m_lock.Lock(2);
    DWORD got = 0;
    if (m_bComplete && destination) {
        DWORD n = m_nCounted;
        if (n <= destinationSize && m_ring.GetUnread() >= n) {
            // Bytes of frames that were dropped before this one stay unread
            // only when a take-back could not reach them; skip them first.
            DWORD stale = m_ring.GetUnread() - n;
            while (stale) {
                BYTE scrap[256];
                // Skipped in pieces of up to 256 bytes: 600 stale bytes go as 256, 256 and 88.
                DWORD k = stale < sizeof scrap ? stale : (DWORD)sizeof scrap;
                m_ring.Read(scrap, k);
                stale -= k;
            }
            got = m_ring.Read(destination, n);
        } else {
            m_ring.TakeBack(n);
        }
        m_bComplete = FALSE;
        // The count stays set, so the frame after a complete frame is accepted.
        m_bAccept = TRUE;
        // A count left over here would look like an unfinished frame to the next first fragment,
        // which would then take bytes back from the ring.
        m_nCounted = 0;
    }
    m_lock.Unlock();
    return got;
}

// ---- common part of both connections ------------------------------------------------------------

CZyviLiveConn::CZyviLiveConn(CZyviSessionEntry* session, DWORD connectCode, DWORD closeCode)
    : m_pSession(session), m_dwConnectCode(connectCode), m_dwCloseCode(closeCode) {}

CZyviLiveConn::~CZyviLiveConn() { Close(); }

// Begins connecting and keeps the name and password for the login, which is sent later. TRUE only
// means the attempt has started; its outcome arrives in OnConnect. The fields are filled after any
// Close, because OnClose runs Forget, which empties them.
BOOL CZyviLiveConn::Start(const char* host, WORD port, const char* user, const char* password) {
    if (!IsValidObject()) return FALSE;
    if (HasSocket()) Close();
    m_bLoggedIn = 0;
    m_strAddress = host ? host : "";
    m_nLivePort = port;
    m_strUser = user ? user : "";
    m_strPassword = password ? password : "";
    if (!host || !Connect(host, port)) {
        Deliver(ZYVI_MSG_ERROR, m_dwConnectCode, (int)ZYVI_RESULT_CANNOT_OPEN);
        return FALSE;
    }
    return TRUE;
}

// Succeeds only if Send took the whole packet, header included.
BOOL CZyviLiveConn::SendPacket(DWORD command, const BYTE* payload, unsigned n) {
    CZyviPacketWriter w(command, n);
    if (!w.IsValid()) return FALSE;
    if (n) w.PutBytes(0, payload, n);
    return Send(w.Data(), (int)w.Size()) == (int)w.Size();
}

// The payload is two 16-byte digests, the user name's first and the password's second. The local
// copy is wiped after sending.
BOOL CZyviLiveConn::SendLogin() {
    BYTE digests[32];
    ZyviDigest(m_strUser, digests, 16);
    ZyviDigest(m_strPassword, digests + 16, 16);
    BOOL ok = SendPacket(ZyviCmd::LiveLogin, digests, sizeof digests);
    memset(digests, 0, sizeof digests);
    return ok;
}

// A failed connect is reported and no login follows. The optional delay blocks the calling thread;
// the derived class then decides how its login is sent.
void CZyviLiveConn::OnConnect(int error) {
    if (error != 0) {
        Deliver(ZYVI_MSG_ERROR, m_dwConnectCode, error);
        return;
    }
    if (m_nLoginDelayMs) Sleep(m_nLoginDelayMs);
    OnLoginDelayOver();
}

// An ordinary close, with error 0, is not reported. In both cases the login data is dropped, so
// connecting again takes a new Start.
void CZyviLiveConn::OnClose(int error) {
    m_bLoggedIn = 0;
    Forget();
    if (error != 0) Deliver(ZYVI_MSG_ERROR, m_dwCloseCode, error);
}

void CZyviLiveConn::OnLoginReply(DWORD status) {
    if (status == ZYVI_STATUS_OK) {
        // Set before the sender is woken, so that it finds this connection logged in.
        m_bLoggedIn = 1;
        Deliver(ZYVI_MSG_REPLY, m_dwConnectCode, 1);
        // Requests that waited for this connection go out now.
        if (m_pSession && m_pSession->GetControl()) m_pSession->GetControl()->WakeSender();
    } else {
        Deliver(ZYVI_MSG_ERROR, m_dwConnectCode, (int)status);
    }
}

void CZyviLiveConn::Deliver(DWORD kind, DWORD code, int result, void* data, int length) {
    if (m_pSession) m_pSession->Notify(kind, code, result, data, length);
}

// A missing session or control connection counts as closing, so frames are no longer delivered
// then.
BOOL CZyviLiveConn::IsSessionClosing() const {
    CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
    return !c || c->IsClosing();
}

// ---- live video ------------------------------------------------------------------------------

namespace {
// Gives the message code that reports a control function's result; 0 means unknown, and such
// replies are ignored.
DWORD ControlCodeOf(DWORD function) {
    switch (function) {
    case 1: return ZYVI_MSG_LIVE_CONTROL_PANTILT;
    case 3: return ZYVI_MSG_LIVE_CONTROL_FOCUS;
    case 2: return ZYVI_MSG_LIVE_CONTROL_ZOOM;
    case 5: return ZYVI_MSG_LIVE_CONTROL_PRESET;
    case 6: return ZYVI_MSG_LIVE_CONTROL_RELAY;
    case 4: return ZYVI_MSG_LIVE_CONTROL_IRIS;
    case 7: return ZYVI_MSG_LIVE_CONTROL_TOUR;
    default: return 0;
    }
}
// Reads the i-th 32-bit argument, or 0 if the block does not reach that far: with 10 bytes, words
// 0 and 1 are read and word 2 is 0. The copy avoids any need for alignment.
DWORD ArgWord(const BYTE* args, unsigned argSize, unsigned i) {
    DWORD v = 0;
    if (args && argSize >= (i + 1) * 4) memcpy(&v, args + i * 4, 4);
    return v;
}
}  // namespace

CZyviLiveVideoConn::CZyviLiveVideoConn(CZyviSessionEntry* session)
    : CZyviLiveConn(session, ZYVI_MSG_LIVE_CONNECT, ZYVI_MSG_LIVE_DISCONNECT) {
    // May be null when memory is short; OnFrame tests for that. The ring buffer is made only at
    // the first start request.
    m_pFrame = new (std::nothrow) BYTE[ZYVI_LIVE_VIDEO_FRAME];
}

CZyviLiveVideoConn::~CZyviLiveVideoConn() {
    // Closed here and not only in the base destructor, which runs after these buffers are gone and
    // no longer reaches this class's overrides.
    Close();
    delete m_pBuffer;
    delete[] m_pFrame;
}

void CZyviLiveVideoConn::OnLoginDelayOver() {
    // The login goes through the control connection's queue, so it is sent in
    // order with the requests queued before it.
    CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
    if (c) c->PushRequest(ZyviCmd::LiveLogin);
}

void CZyviLiveVideoConn::Forget() {
    m_strAddress.Empty();
    m_nLivePort = 0;
    m_strUser.Empty();
    m_strPassword.Empty();
    // OnFrame uses the buffer under this lock, so it cannot be deleted in the middle of a
    // fragment.
    m_bufferLock.Lock(1);
    delete m_pBuffer;
    m_pBuffer = nullptr;
    m_bufferLock.Unlock();
    memset(m_dwRequested, 0, sizeof m_dwRequested);
}

// Builds and sends the packet for one command. Arguments are 32-bit words and missing ones count
// as 0. FALSE means an unknown command or a failed send.
BOOL CZyviLiveVideoConn::SendRequest(DWORD command, const BYTE* args, unsigned argSize) {
    using namespace ZyviCmd;
    BYTE p[16] = {};
    switch (command) {
    case LiveLogin: return SendLogin();
    case LiveClose: return SendPacket(LiveClose, nullptr, 0);
    case LiveVideoStart: {
        m_bufferLock.Lock(1);
        if (!m_pBuffer) {
            m_pBuffer = new (std::nothrow) CZyviLiveVideoBuffer(HWND(), m_pSession ? m_pSession->GetId() : 0);
            if (m_pBuffer && !m_pBuffer->IsCreated()) {
                delete m_pBuffer;
                m_pBuffer = nullptr;
            }
        }
        for (unsigned i = 0; i < 4; ++i) {
            DWORD w = ArgWord(args, argSize, i);
            // m_dwRequested gathers the channels of all starts so far, while the packet carries
            // only those of this request.
            m_dwRequested[i] |= w;
            ZyviPut32(p + i * 4, w);
        }
        // Enabled before the request is sent, since fragments arriving while the buffer is
        // disabled would be refused.
        if (m_pBuffer) m_pBuffer->Enable(TRUE);
        m_bufferLock.Unlock();
        return SendPacket(LiveVideoStart, p, 16);
    }
    case LiveVideoStop: {
        m_bufferLock.Lock(1);
        DWORD left = 0;
        for (unsigned i = 0; i < 4; ++i) {
            DWORD w = ArgWord(args, argSize, i);
            m_dwRequested[i] &= ~w;
            left |= m_dwRequested[i];
            ZyviPut32(p + i * 4, w);
        }
        // The buffer serves all channels, so it is shut only when none is left: with 0x0F
        // requested, stopping 0x03 leaves 0x0C and frames keep coming. Disabling comes before
        // emptying so that nothing new enters in between.
        if (!left && m_pBuffer) {
            m_pBuffer->Enable(FALSE);
            m_pBuffer->Empty();
        }
        m_bufferLock.Unlock();
        return SendPacket(LiveVideoStop, p, 16);
    }
    case LiveControl: {
        for (unsigned i = 0; i < 3; ++i) ZyviPut32(p + i * 4, ArgWord(args, argSize, i));
        // The fourth argument goes out as 16 bits; the packet's last two bytes stay zero.
        ZyviPut16(p + 12, (WORD)ArgWord(args, argSize, 3));
        return SendPacket(LiveControl, p, 16);
    }
    case LiveRelayStatus: {
        ZyviPut32(p, ArgWord(args, argSize, 0));
        // The same value is expected back in the reply, where OnPacket ignores any other kind.
        ZyviPut32(p + 4, 1);
        return SendPacket(LiveRelayStatus, p, 12);
    }
    default: return FALSE;
    }
}

// Handles one received packet, ignoring it if its payload is not all there. Replies are passed on
// with result 1 on success, or as an error with the status itself.
void CZyviLiveVideoConn::OnPacket(const ZYVI_PACKET_HEADER* h, unsigned available) {
    const unsigned n = ZyviPayloadLength(h);
    if (available < ZYVI_HEADER_SIZE + n) return;
    const BYTE* p = ZyviPayload(h);
    const DWORD status = ZyviStatus(h);
    switch (ZyviCommand(h)) {
    case 0x04020006: OnLoginReply(status); break;
    case 0x04020002:
        Deliver(status == ZYVI_STATUS_OK ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_VIDEO,
                status == ZYVI_STATUS_OK ? 1 : (int)status);
        break;
    case 0x04020003:
        Deliver(status == ZYVI_STATUS_OK ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_VIDEO_STOP,
                status == ZYVI_STATUS_OK ? 1 : (int)status);
        break;
    case 0x04020007: {
        // The reply repeats the control function in its second word. A reply too short to hold it
        // gives 0, which has no message code.
        DWORD function = n >= 8 ? ZyviGet32(p + 4) : 0;
        DWORD code = ControlCodeOf(function);
        if (code)
            Deliver(status == ZYVI_STATUS_OK ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, code,
                    status == ZYVI_STATUS_OK ? 1 : (int)status);
        break;
    }
    case 0x04020008: {
        if (n < 12) break;
        DWORD kind = ZyviGet32(p + 4);
        if (kind != 1) break;
        if (status == ZYVI_STATUS_OK) {
            // Delivered from a member, so the data outlives this call but is overwritten by the
            // next relay reply.
            m_relay.wRelay = (WORD)ZyviGet32(p);
            m_relay.byState = (BYTE)ZyviGet32(p + 8);
            m_relay.byZero = 0;
            Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_LIVE_STATUS_RELAY, 1, &m_relay, (int)sizeof m_relay);
        } else {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_STATUS_RELAY, (int)status);
        }
        break;
    }
    case 0x04030001: OnFrame(h); break;
    case ZyviCmd::LiveNotify:
        Deliver(status == ZYVI_STATUS_OK ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_NOTIFY,
                status == ZYVI_STATUS_OK ? 1 : (int)status);
        break;
    default: break;
    }
}

void CZyviLiveVideoConn::OnFrame(const ZYVI_PACKET_HEADER* h) {
    // In frame packets the status field carries the channel number.
    const DWORD channel = ZyviStatus(h);
    if (channel < 1 || channel > 128) return;
    // One 32-bit word covers 128 channels, so channels 1, 33, 65 and 97 share bit 0.
    m_dwReceived = m_dwReceived | (1u << ((channel - 1) % 32));
    m_bufferLock.Lock(1);
    CZyviLiveVideoBuffer* b = m_pBuffer;
    const BYTE* payload = ZyviPayload(h);
    const DWORD n = ZyviPayloadLength(h);
    BOOL inPlace = FALSE;
    if (b && m_pFrame && b->PutFragment(h->continuation, payload, n, &inPlace)) {
        // A frame that came whole in this packet is handed on from the packet
        // (the receive thread's own bytes, untouched until the next read);
        // any other from the frame buffer it is copied into.
        BYTE* frame = inPlace ? const_cast<BYTE*>(payload) : m_pFrame;
        const DWORD got = inPlace ? n : b->ReadFrame(m_pFrame, ZYVI_LIVE_VIDEO_FRAME);
        // Released before delivery, so a start, stop or close that needs the lock does not have to
        // wait for the receiver.
        m_bufferLock.Unlock();
        // Also catches a ReadFrame that returned 0, and a frame whose size disagrees with its own
        // header.
        if (got >= ZYVI_FRAME_HEADER_SIZE && got == ZYVI_FRAME_HEADER_SIZE + ZyviFrameLength(frame) &&
            !IsSessionClosing())
            Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_LIVE_VIDEO_FRAME, 1, frame, (int)got);
        return;
    }
    m_bufferLock.Unlock();
}

// ---- live audio ------------------------------------------------------------------------------

CZyviLiveAudioConn::CZyviLiveAudioConn(CZyviSessionEntry* session)
    : CZyviLiveConn(session, ZYVI_MSG_LIVE_AUDIO_CONNECT, ZYVI_MSG_LIVE_AUDIO_DISCONNECT) {
    // Unlike video, the audio buffer exists from construction to destruction and is only emptied
    // in Forget, so OnPacket uses the pointer without a lock around it.
    m_pBuffer = new (std::nothrow) CZyviLiveAudioBuffer(HWND(), session ? session->GetId() : 0);
    m_pFrame = new (std::nothrow) BYTE[ZYVI_LIVE_AUDIO_FRAME];
}

CZyviLiveAudioConn::~CZyviLiveAudioConn() {
    Close();
    delete m_pBuffer;
    delete[] m_pFrame;
}

// Audio sends its login directly on this connection, not through the control connection's queue as
// video does.
void CZyviLiveAudioConn::OnLoginDelayOver() { SendLogin(); }

void CZyviLiveAudioConn::Forget() {
    m_strAddress.Empty();
    m_nLivePort = 0;
    m_strUser.Empty();
    m_strPassword.Empty();
    if (m_pBuffer) m_pBuffer->Empty();
}

BOOL CZyviLiveAudioConn::SendRequest(DWORD command, const BYTE* args, unsigned argSize) {
    using namespace ZyviCmd;
    BYTE p[4] = {};
    WORD channel = 0;
    // The channel is the first 16 bits of the arguments, or 0 if they are missing.
    if (args && argSize >= 2) memcpy(&channel, args, 2);
    ZyviPut16(p, channel);
    switch (command) {
    case LiveLogin: return SendLogin();
    case LiveAudioClose:
    // Both close commands send the same packet, and only while connected; otherwise the result is
    // FALSE.
    case LiveClose: return IsConnected() ? SendPacket(LiveClose, nullptr, 0) : FALSE;
    case LiveAudioStart:
        if (m_pBuffer) m_pBuffer->Enable(TRUE);
        return SendPacket(LiveAudioStart, p, 4);
    case LiveAudioStop:
        if (m_pBuffer) {
            // No channel mask is kept for audio, so any stop shuts the buffer at once.
            m_pBuffer->Enable(FALSE);
            m_pBuffer->Empty();
        }
        return SendPacket(LiveAudioStop, p, 4);
    default: return FALSE;
    }
}

void CZyviLiveAudioConn::OnPacket(const ZYVI_PACKET_HEADER* h, unsigned available) {
    const unsigned n = ZyviPayloadLength(h);
    if (available < ZYVI_HEADER_SIZE + n) return;
    const BYTE* p = ZyviPayload(h);
    const DWORD status = ZyviStatus(h);
    switch (ZyviCommand(h)) {
    case 0x04020006: OnLoginReply(status); break;
    case 0x04020004:
        Deliver(status == ZYVI_STATUS_OK ? ZYVI_MSG_REPLY : ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_AUDIO,
                status == ZYVI_STATUS_OK ? 1 : (int)status);
        break;
    case 0x04020005:
        // On success the stopped channel travels as a number in the data pointer itself. It is not
        // an address and must not be dereferenced.
        if (status == ZYVI_STATUS_OK)
            Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_LIVE_AUDIO_STOP, 1, (void*)(uintptr_t)(n >= 2 ? ZyviGet16(p) : 0));
        else Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_LIVE_AUDIO_STOP, (int)status);
        break;
    case 0x04030002: {
        BOOL inPlace = FALSE;
        if (m_pBuffer && m_pFrame && m_pBuffer->PutFragment(h->continuation, p, n, &inPlace)) {
            // The ring holds up to 320 KiB but the frame buffer 32 KiB: ReadFrame
            // refuses a frame that does not fit instead of writing past it (and
            // the buffer refuses one announcing more before it is taken in place).
            BYTE* frame = inPlace ? const_cast<BYTE*>(p) : m_pFrame;
            const DWORD got = inPlace ? n : m_pBuffer->ReadFrame(m_pFrame, ZYVI_LIVE_AUDIO_FRAME);
            if (got >= ZYVI_FRAME_HEADER_SIZE && got == ZYVI_FRAME_HEADER_SIZE + ZyviFrameLength(frame) &&
                !IsSessionClosing())
                Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_LIVE_AUDIO_FRAME, 1, frame, (int)got);
        }
        break;
    }
    default: break;
    }
}
