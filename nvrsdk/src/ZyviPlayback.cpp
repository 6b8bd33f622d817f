/*
 * Runs the playback connection of a session: it connects, logs in with the session's key, and
 * turns incoming packets into messages for the session. OnPacket sorts packets by command; stream
 * and backup data pieces are gathered in a video or an audio accumulator and copied to a matching
 * frame buffer once the last piece is in. Complete frames go to the session through Deliver or,
 * for video and audio on newer versions, to the pacer. The control connection is told of activity
 * and of a successful login. Start must come first, since it sets the key that OnConnect sends.
 */
#include <zyvisdk/ZyviPlayback.h>

#include <win/thread.h>
#include <zyvcommon/Console.h>
#include <zyvisdk/ZyviControl.h>
#include <zyvisdk/ZyviPacer.h>
#include <zyvisdk/ZyviSDK.h>

#include <cstring>
#include <new>

CZyviPlaybackConn::CZyviPlaybackConn(CZyviSessionEntry* session) : m_pSession(session) {
    m_videoAcc.Create(ZYVI_PLAYBACK_VIDEO_BUFFER);
    m_audioAcc.Create(ZYVI_PLAYBACK_AUDIO_BUFFER);
    // Either allocation may fail and leave null, so the code that fills these buffers tests the
    // pointer first.
    m_pVideoFrame = new (std::nothrow) BYTE[ZYVI_PLAYBACK_VIDEO_BUFFER];
    m_pAudioFrame = new (std::nothrow) BYTE[ZYVI_PLAYBACK_AUDIO_BUFFER];
    Reset();
}

CZyviPlaybackConn::~CZyviPlaybackConn() {
    // The socket is closed before the buffers its packets are assembled in are freed.
    Close();
    Reset();
    delete[] m_pVideoFrame;
    delete[] m_pAudioFrame;
}

// Clears the port, key, frame buffers, index lists and login flag but not the accumulators, which
// Start empties itself.
void CZyviPlaybackConn::Reset() {
    m_nPort = 0;
    m_nKey = 0;
    if (m_pVideoFrame) memset(m_pVideoFrame, 0, ZYVI_PLAYBACK_VIDEO_BUFFER);
    if (m_pAudioFrame) memset(m_pAudioFrame, 0, ZYVI_PLAYBACK_AUDIO_BUFFER);
    ClearIndexLists();
    m_bLoggedIn = 0;
}

void CZyviPlaybackConn::ClearIndexLists() {
    m_videoIndex.clear();
    m_audioIndex.clear();
}

// TRUE means only that Connect succeeded. Login is confirmed later, when OnPacket receives the
// login answer. A null host is reported to the session in the same way as a failed connect.
BOOL CZyviPlaybackConn::Start(const char* host, WORD port, WORD key) {
    if (!IsValidObject()) return FALSE;
    if (HasSocket()) Close();
    Reset();
    // Set after Reset, which zeroes both, and before Connect, because OnConnect sends the key.
    m_nPort = port;
    m_nKey = key;
    m_videoAcc.Clear();
    m_audioAcc.Clear();
    if (!host || !Connect(host, port)) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_PLAYBACK_CONNECT, (int)ZYVI_RESULT_CANNOT_OPEN);
        return FALSE;
    }
    return TRUE;
}

void CZyviPlaybackConn::OnConnect(int error) {
    if (error != 0) {
        Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_PLAYBACK_CONNECT, error);
        return;
    }
    // Blocks the calling thread for the configured time before the login packet goes out.
    if (m_nLoginDelayMs) Sleep(m_nLoginDelayMs);
    CZyviPacketWriter w(ZyviCmd::PlaybackLogin, 4);
    if (!w.IsValid()) return;
    w.Put16(0, 0);
    w.Put16(2, m_nKey);
    Send(w.Data(), (int)w.Size());
}

void CZyviPlaybackConn::OnClose(int error) {
    // The login flag drops on every close, but only a close with an error is reported to the
    // session.
    m_bLoggedIn = 0;
    if (error != 0) Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_PLAYBACK_DISCONNECT, error);
}

// Does nothing without a session. The data passed here often lies in this object's own buffers,
// which the next frame overwrites.
void CZyviPlaybackConn::Deliver(DWORD kind, DWORD code, int result, void* data, int length) {
    if (m_pSession) m_pSession->Notify(kind, code, result, data, length);
}

BOOL CZyviPlaybackConn::IsSessionClosing() const {
    CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
    // A missing session or control counts as closing, so callers that test this stay silent in
    // that case too.
    return !c || c->IsClosing();
}

DWORD CZyviPlaybackConn::GetVersion() const {
    CZyviControl* c = m_pSession ? m_pSession->GetControl() : nullptr;
    return c ? c->GetVersion() : 0;
}

void CZyviPlaybackConn::OnPacket(const ZYVI_PACKET_HEADER* h, unsigned available) {
    const unsigned n = ZyviPayloadLength(h);
    // The whole payload must be present, as the handlers read it without checking again.
    if (available < ZYVI_HEADER_SIZE + n) return;
    const DWORD status = ZyviStatus(h);
    CZyviControl* control = m_pSession ? m_pSession->GetControl() : nullptr;
    switch (ZyviCommand(h)) {
    case 0x05020002:
        if (status == ZYVI_STATUS_OK) {
            m_bLoggedIn = 1;
            if (!IsSessionClosing()) Deliver(ZYVI_MSG_REPLY, ZYVI_MSG_PLAYBACK_CONNECT, 1);
            // Done even while the session is closing; only the message to the session is held back
            // then.
            if (control) {
                control->ReleasePendingRequest();
                control->WakeSender();
            }
        } else if (!IsSessionClosing()) {
            Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_PLAYBACK_CONNECT, (int)status);
        }
        break;
    case 0x05030001:
        if (status == ZYVI_STATUS_OK && control) control->MarkAlive();
        OnStreamFrame(kThumbnail, h);
        break;
    case 0x05030002:
        if (status == ZYVI_STATUS_OK && control) control->MarkAlive();
        OnStreamFrame(kVideo, h);
        break;
    case 0x05030003: OnStreamFrame(kAudio, h); break;
    case 0x05030004:
        // In backup packets the status field holds the kind of record, not a result, so activity
        // is noted without testing it. The contents are used only while a backup is running.
        if (control) control->MarkAlive();
        if (control && control->IsBackupRunning()) OnBackup(h);
        break;
    default: break;
    }
}

void CZyviPlaybackConn::OnSnapshotPacket(const ZYVI_PACKET_HEADER* h) { OnStreamFrame(kSnapshot, h); }

void CZyviPlaybackConn::OnStreamFrame(FrameKind kind, const ZYVI_PACKET_HEADER* h) {
    // Indexed by FrameKind, so the order here must follow that enumeration.
    static const DWORD kCodes[] = {ZYVI_MSG_THUMBNAIL_FRAME, ZYVI_MSG_PLAYBACK_VIDEO_FRAME,
                                   ZYVI_MSG_PLAYBACK_AUDIO_FRAME, ZYVI_MSG_RECORD_VIDEO_SNAPSHOT};
    const DWORD code = kCodes[kind];
    const DWORD status = ZyviStatus(h);
    const BOOL paced = GetVersion() >= ZYVI_VERSION_1_8;
    CPBControl* pacer = m_pSession ? m_pSession->GetPacer() : nullptr;
    if (status != ZYVI_STATUS_OK) {
        if (kind == kVideo && paced) {
            // On paced video, status 3 and 4 become end reasons 1 and 2 for the pacer. Other bad
            // statuses are dropped without a message, unlike on the unpaced path below.
            if (pacer && (status == 3 || status == 4)) pacer->EndReached(status == 3 ? 1 : 2);
            return;
        }
        if (!IsSessionClosing()) Deliver(ZYVI_MSG_ERROR, code, (int)status);
        return;
    }
    const BOOL audio = kind == kAudio;
    CZyviLockedBuffer& acc = audio ? m_audioAcc : m_videoAcc;
    BYTE* frame = audio ? m_pAudioFrame : m_pVideoFrame;
    const DWORD frameSize = audio ? ZYVI_PLAYBACK_AUDIO_BUFFER : ZYVI_PLAYBACK_VIDEO_BUFFER;
    const BYTE marker = h->continuation;
    // Starts a new frame and discards any unfinished one. Thumbnails, video and snapshots share
    // the video accumulator, so a first piece of one kind also drops a partial frame of another.
    if (marker == ZYVI_CONT_SINGLE || marker == ZYVI_CONT_FIRST) acc.Clear();
    acc.Append(ZyviPayload(h), ZyviPayloadLength(h), FALSE);
    if (!ZyviIsLastPacket(marker)) return;
    if (!frame) {
        acc.Clear();
        return;
    }
    DWORD got = acc.ReadAll(frame, frameSize, TRUE);
    if (got < ZYVI_FRAME_HEADER_SIZE) return;
    // Computed in 64 bits because a length field close to 0xFFFFFFFF would wrap to a small sum in
    // 32 bits and let a short frame pass. The test above comes first so that the length is read
    // from a header that has fully arrived.
    if ((unsigned long long)got < (unsigned long long)ZYVI_FRAME_HEADER_SIZE + ZyviFrameLength(frame)) return;
    if (IsSessionClosing()) return;
    // Only video and audio are paced; thumbnails and snapshots go straight to the session on any
    // version.
    if ((kind == kVideo || kind == kAudio) && paced && pacer) {
        if (kind == kVideo) pacer->TakeVideoFrame(frame, got);
        else pacer->TakeAudioFrame(frame, got);
        return;
    }
    Deliver(ZYVI_MSG_STREAM, code, 1, frame, (int)got);
}

void CZyviPlaybackConn::OnBackup(const ZYVI_PACKET_HEADER* h) {
    const DWORD sub = ZyviStatus(h);
    const BYTE* p = ZyviPayload(h);
    const unsigned n = ZyviPayloadLength(h);
    if (IsSessionClosing()) return;
    switch (sub) {
    case 5: OnBackupIndex(m_videoIndex, TRUE, ZYVI_MSG_BACKUP_VIDEO_INDEX, h); break;
    case 6: OnBackupData(m_videoAcc, m_pVideoFrame, ZYVI_PLAYBACK_VIDEO_BUFFER, ZYVI_MSG_BACKUP_VIDEO_DATA, h); break;
    case 7: OnBackupIndex(m_audioIndex, FALSE, ZYVI_MSG_BACKUP_AUDIO_INDEX, h); break;
    case 8: OnBackupData(m_audioAcc, m_pAudioFrame, ZYVI_PLAYBACK_AUDIO_BUFFER, ZYVI_MSG_BACKUP_AUDIO_DATA, h); break;
    case 9: Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_BACKUP_END, 1); break;
    case 12: {
        // Zero-filled so that a short payload gives zero fields. The result is kept in a member
        // because its address is handed to the session.
        BYTE b[12] = {};
        memcpy(b, p, n < 12 ? n : 12);
        m_backupStart.wChannel = ZyviGet16(b);
        m_backupStart.dwVideo = ZyviGet32(b + 4);
        m_backupStart.dwAudio = ZyviGet32(b + 8);
        Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_BACKUP_START, 1, &m_backupStart);
        break;
    }
    case 13: {
        BYTE b[20] = {};
        memcpy(b, p, n < 20 ? n : 20);
        m_backupRange.wChannel = ZyviGet16(b);
        for (int i = 0; i < 4; ++i) m_backupRange.dw[i] = ZyviGet32(b + 4 + 4 * i);
        Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_BACKUP_RANGE, 1, &m_backupRange);
        break;
    }
    // Block data is passed on directly from the received packet, without being gathered into a
    // frame.
    case 14: Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_BACKUP_BLOCK_VIDEO, 1, (void*)p, (int)n); break;
    case 15: Deliver(ZYVI_MSG_STREAM, ZYVI_MSG_BACKUP_BLOCK_AUDIO, 1, (void*)p, (int)n); break;
    default: Deliver(ZYVI_MSG_ERROR, ZYVI_MSG_BACKUP_UNKNOWN, (int)sub); break;
    }
}

void CZyviPlaybackConn::OnBackupData(CZyviLockedBuffer& acc, BYTE* frame, DWORD frameSize, DWORD code,
                                     const ZYVI_PACKET_HEADER* h) {
    const BYTE marker = h->continuation;
    if (marker == ZYVI_CONT_SINGLE || marker == ZYVI_CONT_FIRST) acc.Clear();
    acc.Append(ZyviPayload(h), ZyviPayloadLength(h), FALSE);
    // Unlike stream frames, the data is not checked for a frame header or length; anything but an
    // empty result is delivered.
    if (!ZyviIsLastPacket(marker) || !frame) return;
    DWORD got = acc.ReadAll(frame, frameSize, TRUE);
    if (got) Deliver(ZYVI_MSG_STREAM, code, 1, frame, (int)got);
}

void CZyviPlaybackConn::OnBackupIndex(CZyviIndexList& list, BOOL video, DWORD code, const ZYVI_PACKET_HEADER* h) {
    const BYTE* p = ZyviPayload(h);
    // The division rounds down, so an incomplete entry at the end of the payload is ignored.
    const unsigned count = ZyviPayloadLength(h) / ZYVI_INDEX_ENTRY_SIZE;
    for (unsigned i = 0; i < count; ++i) {
        ZYVI_FRAME_HEADER e;
        ZyviGetFrameHeader(p + i * ZYVI_INDEX_ENTRY_SIZE, &e);
        if (e.wChannel < 1 || e.wChannel > 128) continue;
        if (video) e.dwOffset = 0;
        list.push_back(e);
    }
    if (list.empty()) return;
    Deliver(ZYVI_MSG_STREAM, code, 1, &list);
    // Emptied after delivery so that the next packet's message holds only its own entries. The
    // receiver is given the list itself, not a copy.
    list.clear();
}
