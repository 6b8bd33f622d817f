// The view's side of the maker's NVR: opening the recorder and the chain of
// replies that learns its cameras, clock, recorded range, days and minutes;
// the play commands; the reply, failure, notification and stream dispatch
// with the stream gate.
//
// The SDK calls the handlers on two threads: replies and notifications on
// the UI thread through its notifier window, stream packets and the log
// search's entries at once on its receive thread. A frame goes straight into
// its tile's queue from the receive thread, under the gate's lock; whatever
// touches the view's state, the pages or windows is carried to the UI thread
// by posted messages, in the order it came.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/MainFrame.h>
#include <playershell/PcmWaveOut.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerTime.h>
#include <playershell/SegmentQuery.h>
#include <playershell/TalPlayerView.h>
#include <playershell/TileRules.h>
#include <playershell/Timelines.h>
#include <playershell/WaitingDlg.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playeradapters/DebugTrace.h>
#include <playeradapters/RifaControl.h>

#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <win/thread.h>
#include <win/time.h>
#include <zyvcodec/G711.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviFilePlayer.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviPlayback.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstring>

namespace {
CDebugTrace s_trace;
constexpr DWORD kResultNoVideo = 0xF000000A;
constexpr DWORD kResultUnknown = 0xF0000003;
constexpr DWORD kResultSocketClosed = 0xF1000001;
constexpr int kStatusConnecting = 2;

// Packs two neighbouring 32-bit mask words into the SDK's 64-bit value. A channel mask is four
// words long: callers pass mask for its first half and mask + 2 for its second, so an argument
// must point at two readable words.
ZYVI_UINT64 Half(const DWORD* words) { return ZYVI_UINT64{words[0], words[1]}; }

// Returns the fields by value and uses localtime_r, so two callers do not share the static buffer
// that plain localtime hands out. The fields are zeroed first, and month and year keep the C
// conventions: the caller adds 1 and 1900.
struct tm LocalFields(time_t t) {
    struct tm fields{};
    localtime_r(&t, &fields);
    return fields;
}
}  // namespace

// ---- results and their texts --------------------------------------------------------

UINT CTalPlayerView::ResultTextId(DWORD result) {
    if (result == kResultSocketClosed) return 398;
    // Twelve consecutive results map to consecutive string ids: 0xF0000001 gives 399 and
    // 0xF000000A gives 399 + 9 = 408. A result outside this run must have its own case below, or
    // it falls to 0, which means there is no text.
    if (result >= 0xF0000001 && result <= 0xF000000C) return 399 + (result - 0xF0000001);
    switch (result) {
    case 0xF000000F: return 411;
    case 0xF0000010: return 412;
    case 0xF0000011: return 413;
    case 0xF0000012:
    case 0xF000001F: return 414;
    default: return 0;
    }
}

// An unknown result gives an empty string. ShowFailureBox shows nothing for an empty text, so
// adding an id to ResultTextId is what makes a silent failure visible.
CString CTalPlayerView::ResultText(DWORD result) {
    CString text;
    if (const UINT id = ResultTextId(result)) text.LoadString(id);
    return text;
}

// The frame's own SDK object comes first and the process-wide singleton is the fallback. Callers
// still test the pointer before use.
CZyviSDK* CTalPlayerView::Sdk() const {
    if (CMainFrame* f = CMainFrame::Get())
        if (f->m_pSDK) return f->m_pSDK;
    return CSingleTone<CZyviSDK>::GetInstance();
}

// ---- the gate -------------------------------------------------------------------------

void CTalPlayerView::SetStreamAccepted() {
    // Opening leaves the generation as it is: a stream state posted while the gate was open before
    // stays valid as long as no close came in between.
    std::lock_guard<std::mutex> g(m_streamLock);
    m_bStreamAccepted = true;
}

// Closes the gate and raises the generation, which makes OnStreamState throw away a position
// posted by the old stream. With dropQueued the pictures already waiting in the tiles go too;
// without it they stay queued although no new playback frame gets in.
void CTalPlayerView::ClearStreamAccepted(bool dropQueued) {
    std::lock_guard<std::mutex> g(m_streamLock);
    m_bStreamAccepted = false;
    ++m_nStreamGeneration;
    if (!dropQueued || !m_pMonitors) return;
    // The queues are emptied while the lock is still held. Playback frames are forwarded under the
    // same lock, so none of the old stream can slip into a tile between the closing of the gate
    // and this loop.
    for (int i = 0; i < 16; ++i)
        if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->DropQueuedFrames();
}

// Arms the anchor: from now on video frames are dropped until one fits the target. It reads
// m_tPlayPosition as the place the play comes from, so it must run before the caller writes the
// new position there, as RequestNvrVideo and SeekTo do.
void CTalPlayerView::ExpectNewPosition(time_t target) {
    std::lock_guard<std::mutex> g(m_streamLock);
    // The go-to bit 0x10000 may be set on top of the command. Without the mask a backward play
    // with a pending go-to, 0x10002, would not be recognised as backward.
    const int control = m_nPlayControl & 0xFFFF;
    m_anchor.pending = true;
    m_anchor.backward = control == 2 || control == 4;
    m_anchor.target = target;
    m_anchor.from = m_tPlayPosition;
    m_anchor.tick = GetTickCount();
}

// Decides whether a frame is the first one of the new position. It must be a key frame close to
// the target, with the wider side in the direction of play: for target 1000 the times 999 to 1002
// fit when playing forward, and 998 to 1001 when playing backward.
bool talplayer::IsSeekAnchorFrame(time_t t, bool keyFrame, time_t target, time_t from, bool backward,
                                  DWORD waitedMs) {
    if (!keyFrame) return false;
    if (!backward ? (t >= target - 1 && t <= target + 2) : (t >= target - 2 && t <= target + 1)) return true;
    // After ten seconds a recording gap at the target is allowed for, and a key frame further on
    // is taken. Going forward from 5000 to target 1000, a key frame at 3000 now passes, but one at
    // 5001 is still refused because it may belong to the old position.
    if (waitedMs < 10000) return false;
    if (!backward) return t >= target && (from <= target || t < from);
    return t <= target && (from >= target || t > from);
}

// ---- stream packets (the SDK's receive thread) ------------------------------------------

int CTalPlayerView::OnNvrStream(int code, void* data) {
    // Returns 1 when the code is a stream code, even if the frame itself is then dropped by the
    // gate, and 0 when the code belongs to some other handler.
    switch (static_cast<DWORD>(code)) {
    case ZYVI_MSG_PLAYBACK_VIDEO_FRAME: OnNvrVideoFrame(data); return 1;
    case ZYVI_MSG_PLAYBACK_AUDIO_FRAME: OnNvrAudioFrame(data); return 1;
    case ZYVI_MSG_RECORD_VIDEO_SNAPSHOT:
    case ZYVI_MSG_THUMBNAIL_FRAME: OnSearchPictureFrame(static_cast<DWORD>(code), data); return 1;
    case ZYVI_MSG_FILE_VIDEO_FRAME: OnFileVideoFrame(data); return 1;
    case ZYVI_MSG_FILE_AUDIO_FRAME: OnFileAudioFrame(data); return 1;
    case ZYVI_MSG_BACKUP_START:
    case ZYVI_MSG_BACKUP_RANGE:
    case ZYVI_MSG_BACKUP_VIDEO_INDEX:
    case ZYVI_MSG_BACKUP_VIDEO_DATA:
    case ZYVI_MSG_BACKUP_AUDIO_INDEX:
    case ZYVI_MSG_BACKUP_AUDIO_DATA:
    case ZYVI_MSG_BACKUP_BLOCK_VIDEO:
    case ZYVI_MSG_BACKUP_BLOCK_AUDIO:
    case ZYVI_MSG_BACKUP_END: OnBackupPacket(code, data); return 1;
    default: return 0;
    }
}

void CTalPlayerView::OnNvrVideoFrame(const void* packet) { OnRecordedVideoFrame(packet, false); }

// A local file's frames: their times in the file's own zone, their tiles by
// the file's channels, within the file's range.
void CTalPlayerView::OnFileVideoFrame(const void* packet) {
    if (m_nPageTab == 1) OnRecordedVideoFrame(packet, true);
    // On the export tab every frame goes into the conversion, shown when the
    // page's preview is on.
    else if (m_nPageTab == 3 && m_pExportPage && m_pExportPage->IsConverting())
        OnRecordedVideoFrame(packet, true, m_pExportPage->IsPreviewChecked() ? 1 : 0, 1);
}

// One path for recorder and file frames. The flag file chooses the time zone, the channel masks
// and the range to test against. After that a frame must pass the gate, the range, the mask and
// the anchor, in this order, before it reaches its tile and leaves its time for the UI thread.
void CTalPlayerView::OnRecordedVideoFrame(const void* packet, bool file, int show, int exportFlag) {
    const auto* p = static_cast<const ZYVI_NVR_VIDEO_DATA*>(packet);
    if (!p || !p->pHeader) return;
    ZYVI_FRAME_HEADER h;
    std::memcpy(&h, p->pHeader, sizeof h);
    // The payload has its own pointer or, when that is null, lies directly behind the header in
    // the same block.
    const BYTE* data = p->pData ? static_cast<const BYTE*>(p->pData)
                                : static_cast<const BYTE*>(p->pHeader) + ZYVI_FRAME_HEADER_SIZE;
    const time_t t = file ? ::RecorderTimeToLocal(h.dwTime, m_fileZone.Zone, m_fileZone.Dst, m_fileZone.Correction,
                                                  m_pcZone.Correction)
                          : RecorderTimeToLocal(h.dwTime);
    const DWORD* masks = file ? m_fileInfo.masks : m_masks;
    // In m_query, element 1 is the start, element 2 the end and element 3 the length in seconds.
    // Code that moves the query has to keep all three in step.
    const time_t from = file ? m_fileInfo.start : m_query[1], to = file ? m_fileInfo.end : m_query[2];
    unsigned generation;
    int tile;
    {
        // The lock is held from the gate test to the forwarding, so that a close on the UI thread
        // falls either before the test or after the frame is queued, where dropQueued still finds
        // it.
        std::lock_guard<std::mutex> g(m_streamLock);
        if (!m_bStreamAccepted || !m_pMonitors) return;
        // Both ends of the range count as inside. Frames with time 0 or from outside the query are
        // dropped before the anchor is looked at, so they cannot clear it.
        if (t == 0 || t < from || t > to) return;
        // A channel outside the query has no tile: tested before its index,
        // which would name another channel's tile.
        if (!IsChannelInMask(h.wChannel, masks, masks + 2)) return;
        tile = ChannelToTileIndex(h.wChannel, masks, masks + 2);
        if (tile < 0 || tile > 15) return;
        // One anchor serves all tiles: until a frame fits, the frames of every channel are
        // dropped, and the first hit lets the following frames of all channels through. Type 0 is
        // what counts as a key frame here.
        if (m_anchor.pending) {
            if (!talplayer::IsSeekAnchorFrame(t, h.byType == 0, m_anchor.target, m_anchor.from, m_anchor.backward,
                                              GetTickCount() - m_anchor.tick))
                return;
            m_anchor.pending = false;
        }
        if (!exportFlag)
            m_pMonitors->ForwardVideoFrame(tile, static_cast<int>(h.dwCodec), static_cast<int>(h.dwLength), data, t,
                                           0, h.wMillisecond, h.wWidth, h.wHeight, h.byType, show, 0);
        // The generation is read under the lock, so it belongs to the stream that was accepted. If
        // the gate closes a moment later, the number no longer matches and OnStreamState ignores
        // this frame's position.
        generation = m_nStreamGeneration.load();
    }
    // Outside the lock: an export frame waits here for room in the tile's
    // queue (the tiles live as long as the view).
    if (exportFlag)
        m_pMonitors->ForwardVideoFrame(tile, static_cast<int>(h.dwCodec), static_cast<int>(h.dwLength), data, t, 0,
                                       h.wMillisecond, h.wWidth, h.wHeight, h.byType, show, 1);
    // This runs after m_streamLock is released. PostStreamState takes m_uiLock, and keeping the
    // two locks apart rules out a deadlock through opposite lock orders.
    PostStreamState(generation, t, tile, h.wFlags);
}

// Leaves the play position and a tile's event bits for the UI thread, one
// message on its way at a time. Sixteen tiles' frames carry the same second
// and mostly the same bits: a frame that brings nothing the last message did
// not carry posts none unless kStreamStateRepeatMs have passed since it;
// its state goes with the next message.
void CTalPlayerView::PostStreamState(unsigned generation, time_t t, int tile, unsigned flags) {
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        StreamState& s = m_streamState;
        // The first frame of a new generation starts an empty state, so event bits collected for
        // the replaced stream do not reach the new stream's tiles.
        if (s.generation != generation) s = StreamState{generation};
        s.position = t;
        s.flags[tile] = flags;
        // The mask tells which entries of flags hold a value: tile 3 sets bit 8. The index must
        // lie between 0 and 15, which the caller has checked.
        s.flagsMask |= 1u << tile;
        if (!s.posted) {
            StreamState& sent = m_streamSent;
            const DWORD now = GetTickCount();
            const unsigned bit = 1u << tile;
            // A frame is news when the stream, the second or this tile's bits differ from what was
            // last sent, or when the repeat time is over. The unsigned difference survives the
            // wrap of the tick counter: 0x00000100 - 0xFFFFFF00 gives 0x200, that is 512 ms.
            const bool news = sent.generation != generation || sent.position != t || !(sent.flagsMask & bit) ||
                              sent.flags[tile] != flags || now - m_dwStreamSentTick >= kStreamStateRepeatMs;
            if (news) {
                post = s.posted = true;
                if (sent.generation != generation) sent = StreamState{generation};
                sent.position = s.position;
                // The message will carry whatever has gathered in s, including the bits of tiles
                // whose frames posted nothing. They are all noted as sent, otherwise those tiles'
                // next frames would count as news without need.
                for (int i = 0; i < 16; ++i)
                    if (s.flagsMask & (1u << i)) sent.flags[i] = s.flags[i];
                sent.flagsMask |= s.flagsMask;
                m_dwStreamSentTick = now;
            }
        }
    }
    if (!post) return;
    // Posting happens outside m_uiLock. If it fails, no message is on its way, so posted has to be
    // taken back below; left set, it would block further posts of this generation.
    if (::PostMessage(m_hWnd, WM_VIEW_STREAM_STATE, 0, 0)) {
        ++m_nStreamStatePosts;
        return;
    }
    std::lock_guard<std::mutex> g(m_uiLock);
    m_streamState.posted = false;
    m_streamSent.flagsMask = 0;  // the next frame tries again
}

void CTalPlayerView::OnNvrAudioFrame(const void* packet) {
    const auto* p = static_cast<const ZYVI_NVR_VIDEO_DATA*>(packet);
    // Sound only needs an open gate. Neither the query's range nor the seek anchor is tested here,
    // so after a go-to the sound does not wait for a key frame the way the pictures do.
    if (!p || !p->pHeader || !IsStreamAccepted()) return;
    ZYVI_FRAME_HEADER h;
    std::memcpy(&h, p->pHeader, sizeof h);
    if (!IsChannelInMask(h.wChannel, m_masks, m_masks + 2)) return;
    // The index serves only as a check that the channel belongs to one of the sixteen tiles; the
    // sound itself is not tied to a tile.
    const int tile = ChannelToTileIndex(h.wChannel, m_masks, m_masks + 2);
    if (tile < 0 || tile > 15) return;
    const BYTE* data = p->pData ? static_cast<const BYTE*>(p->pData)
                                : static_cast<const BYTE*>(p->pHeader) + ZYVI_FRAME_HEADER_SIZE;
    DecodeAudioFrame(static_cast<int>(h.dwCodec), static_cast<int>(h.dwLength), data);
}

// Turns one audio frame into 16-bit PCM, plays it and, if asked, hands a copy back. It returns 0
// for an empty frame or an unknown codec and leaves copy untouched then. The lock covers m_pcm,
// the work buffer that each call overwrites.
int CTalPlayerView::DecodeAudioFrame(int codecId, int size, const BYTE* data, std::vector<BYTE>* copy) {
    if (!data || size <= 0) return 0;
    std::lock_guard<std::mutex> g(m_audioLock);
    // A mu-law or A-law byte becomes one 16-bit sample, so 160 bytes in make 320 bytes out.
    m_pcm.resize(static_cast<size_t>(size) * 2);
    auto* out = reinterpret_cast<int16_t*>(m_pcm.data());
    switch (codecId) {
    case ZYV_CODEC_PCM_MULAW:
        for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>(ZyvMuLawToPcm(data[i]));
        break;
    case ZYV_CODEC_PCM_ALAW:
        for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>(ZyvALawToPcm(data[i]));
        break;
    case ZYV_CODEC_PCM_S16LE:
        // PCM needs no decoding, only whole samples: the mask cuts an odd last byte, so 321 bytes
        // become 320. The assign also replaces the doubled size set above.
        m_pcm.assign(data, data + (size & ~1));
        break;
    default: return 0;
    }
    // On tab 3 the sound is not played, but the caller still gets its copy.
    if (m_nPageTab != 3 && m_pWaveOut) m_pWaveOut->Write(m_pcm.data(), static_cast<DWORD>(m_pcm.size()));
    if (copy) copy->assign(m_pcm.begin(), m_pcm.end());
    return 1;
}

LRESULT CTalPlayerView::OnAudioChannel(WPARAM wParam, LPARAM lParam) {
    // wParam 0 with a positive channel in lParam starts that channel's sound, wParam 1 stops it.
    // The channel must be stored before StartNvrAudio, which builds its mask from m_nAudioChannel
    // and does nothing when that is 0.
    if (wParam == 0 && lParam > 0) {
        m_nAudioChannel = static_cast<int>(lParam);
        m_bAudioChange = true;
        SetVolume(m_nVolume);
        if (m_nRecorderType == RECORDER_NVR) StartNvrAudio();
    } else if (wParam == 1) {
        if (m_nRecorderType == RECORDER_NVR) StopNvrAudio();
        if (m_nRecorderType == RECORDER_RUVORO && m_pRuvoro) m_pRuvoro->DisableAudio();
    }
    return 0;
}

void CTalPlayerView::StartNvrAudio() {
    // Sound joins a running playback: without an open gate or a chosen channel no request goes
    // out. The request names the one channel, the query's range and the present play position,
    // with the times converted to the recorder's clock.
    if (!IsStreamAccepted() || m_nAudioChannel <= 0) return;
    DWORD mask[4] = {};
    MakeChannelMask(m_nAudioChannel, mask, mask + 2);
    const WORD zone = static_cast<WORD>(m_pcZone.Zone);
    const BYTE dst = static_cast<BYTE>(m_pcZone.Dst);
    const ZYVI_TIME start{static_cast<DWORD>(LocalTimeToRecorder(m_query[1])), zone, dst, 0};
    const ZYVI_TIME end{static_cast<DWORD>(LocalTimeToRecorder(m_query[2])), zone, dst, 0};
    const ZYVI_TIME at{static_cast<DWORD>(LocalTimeToRecorder(m_tPlayPosition)), zone, dst, 0};
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->GetPlaybackAudio(m_nSession, Half(mask), Half(mask + 2), start, end, at))
        CDebugTrace::Trace(s_trace, "ZyviPlaybackAudioStart Failed!");
}

void CTalPlayerView::StopNvrAudio() {
    if (!m_nAudioChannel) return;
    // The channel is cleared before the recorder is asked, so a second call returns at the top,
    // whether or not the first stop got through.
    m_nAudioChannel = 0;
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->PlaybackAudioStop(m_nSession)) CDebugTrace::Trace(s_trace, "ZyviPlaybackAudioStop Failed!");
}

LRESULT CTalPlayerView::OnStreamState(WPARAM, LPARAM) {
    StreamState s;
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        s = m_streamState;
        // Taking the state and emptying it happen under one lock. The empty state has no message
        // pending, so a frame that arrives while this handler is still drawing can post the next
        // one and is not lost.
        m_streamState = StreamState{s.generation};
    }
    // A position of a stream replaced since is no position any more.
    if (s.generation != m_nStreamGeneration.load() || !s.position) return 0;
    m_tPlayPosition = s.position;
    if (m_pControl) {
        m_pControl->Timeline().SetPosition(static_cast<int>(s.position));
        // The slider counts seconds from the start of the bar: position 36100 on a bar from 36000
        // sets it to 100. It is left alone while the user drags it, and the bar's end itself is
        // outside the range.
        if (!m_pControl->IsDragging() && s.position >= m_pControl->RangeStart() &&
            s.position < m_pControl->RangeEnd())
            m_pControl->SetSliderPos(static_cast<int>(s.position - m_pControl->RangeStart()));
        m_pControl->ShowPlayStatus(s.position);
    }
    if (m_pMonitors)
        for (int i = 0; i < 16; ++i)
            if (s.flagsMask & (1u << i))
                if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->SetVideoFlags(s.flags[i]);
    return 0;
}

// ---- replies --------------------------------------------------------------------------

void CTalPlayerView::OnNvrReply(int code, void* data) {
    const DWORD c = static_cast<DWORD>(code);
    // Entries that come on the receive thread take the detour through WM_VIEW_LOG_ENTRIES. On the
    // UI thread the case further down handles them directly; both ways end in OnLogSearchResult.
    if (c == ZYVI_MSG_LOG_SEARCH && GetCurrentThreadId() != m_uiThread) {
        // The entries are valid only during this call: a copy goes over.
        std::vector<ZYVI_EVENT_ENTRY>* copy = nullptr;
        // With no list the null pointer itself is posted: OnLogSearchResult takes null as the end
        // of the results, so it has to arrive like any other part, after the parts posted before
        // it.
        if (const auto* list = static_cast<const CZyviEventArray*>(data)) {
            copy = new std::vector<ZYVI_EVENT_ENTRY>(list->GetData(), list->GetData() + list->GetSize());
        }
        // A successful post hands the copy to OnLogEntries, which frees it. After a failed post
        // nobody else will, so it is deleted here.
        if (!::PostMessage(m_hWnd, WM_VIEW_LOG_ENTRIES, 0, reinterpret_cast<LPARAM>(copy))) {
            CDebugTrace::Trace(s_trace, "Log search result lost. Entries=%d", copy ? (int)copy->size() : 0);
            delete copy;
        }
        return;
    }
    switch (c) {
    case ZYVI_MSG_SYSTEM: m_bQueryInProgress = false; break;
    case ZYVI_MSG_CONNECT: OnLoginReply(data); break;
    case ZYVI_MSG_DISCONNECT: OnDisconnectReply(); break;
    case ZYVI_MSG_CAMERA_INFORMATION: OnCameraInfoReply(data); break;
    case ZYVI_MSG_SERVER_TIME_INFORMATION: OnServerTimeReply(data); break;
    // The status is the pointer value itself. It must not be dereferenced.
    case ZYVI_MSG_PLAYBACK_BUFFER_STATUS: OnBufferStatus(static_cast<DWORD>(reinterpret_cast<uintptr_t>(data))); break;
    case ZYVI_MSG_LOG_SEARCH: {
        std::vector<ZYVI_EVENT_ENTRY> copy;
        if (const auto* list = static_cast<const CZyviEventArray*>(data))
            copy.assign(list->GetData(), list->GetData() + list->GetSize());
        OnLogSearchResult(data ? &copy : nullptr);
        break;
    }
    case ZYVI_MSG_RECORD_VIDEO_RANGE: OnRecordRangeReply(data); break;
    case ZYVI_MSG_TIMELINE_VIDEO_SEARCH: OnTimelineSearchResult(data); break;
    case ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH:
    case ZYVI_MSG_PLAYBACK_VIDEO_MODE: SetStreamAccepted(); break;
    case ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH_STOP:
    case ZYVI_MSG_BACKUP_DATA_STOP: ClearStreamAccepted(); break;
    case ZYVI_MSG_BACKUP_DATA: SetStreamAccepted(); break;  // the part's stream comes
    case ZYVI_MSG_PLAYBACK_VIDEO: OnNvrVideoStarted(); break;
    case ZYVI_MSG_PLAYBACK_VIDEO_STOP:
        // The stop is confirmed, so pictures still waiting in the tiles are thrown away too and
        // the pending mark set by StopNvrVideo is taken back.
        ClearStreamAccepted(true);
        m_bStopPending = false;
        break;
    case ZYVI_MSG_PLAYBACK_VIDEO_CONTROL: OnNvrControlReply(); break;
    case ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH: OnRecordMonthReply(static_cast<const ZYVI_RECORD_MONTH*>(data)); break;
    case ZYVI_MSG_RECORD_VIDEO_RANGE_DAY: OnRecordDayReply(static_cast<const ZYVI_RECORD_DAY*>(data)); break;
    default: break;
    }
}

LRESULT CTalPlayerView::OnLogEntries(WPARAM, LPARAM l) {
    // The unique_ptr takes over the copy made in OnNvrReply and frees it on return. It may hold
    // null, which is passed on as the end of the list.
    std::unique_ptr<std::vector<ZYVI_EVENT_ENTRY>> entries(reinterpret_cast<std::vector<ZYVI_EVENT_ENTRY>*>(l));
    OnLogSearchResult(entries.get());
    return 0;
}

void CTalPlayerView::OnNvrControlReply() {
    CDebugTrace::Trace(s_trace, "Playback Control ----- CMD=0x%08X \n", (unsigned)m_nPlayControl.load());
    // The recorder has taken over the command, so what arrives now belongs to it and the gate
    // opens again. In state 0x100 the gate is left as it is.
    if (m_nPlayControl != 0x100) SetStreamAccepted();
    // The go-to has been answered. If the bit stayed, later code would take the go-to for still
    // outstanding.
    m_nPlayControl = m_nPlayControl & ~0x10000;
}

void CTalPlayerView::ShowFailureBox(const CString& text) {
    if (text.IsEmpty()) return;
    ::PostMessage(m_hWnd, 0x1210, static_cast<WPARAM>(-1), 0);
    ::MessageBox(m_hWnd, text, "", MB_OK | MB_TOPMOST);
}

// Each case either returns, when the failure is expected or dealt with here, or breaks to the
// message box at the end. The flag box can still hold the message back, and so does a result
// without a text.
void CTalPlayerView::OnNvrFailure(int code, int result, void*) {
    const DWORD c = static_cast<DWORD>(code), r = static_cast<DWORD>(result);
    CString text = ResultText(r);
    bool box = true;
    switch (c) {
    case ZYVI_MSG_BACKUP_DATA:
        // The backup run shows its own end; a refused part is dropped and the
        // run goes on.
        if (m_pBackupRun && m_bBackupRunning) {
            m_pBackupRun->OnPartRefused();
            // A refused part can also be the last one, so the run's state is read again afterwards
            // and the page is told only if the run has really ended.
            m_bBackupRunning = m_pBackupRun->GetState() == kBackupRunning;
            if (!m_bBackupRunning && m_pBackupPage) m_pBackupPage->OnNvrRunEnded();
        }
        return;
    case ZYVI_MSG_CONNECT: {
        // This is read before OnDisconnectReply, which ends the waiting. Only a user who was
        // visibly waiting for the connection gets the message box.
        const bool waiting = m_pWaiting && m_pWaiting->m_hWnd && m_pWaiting->IsWindowVisible();
        OnDisconnectReply();
        if (m_pRemote && m_nPageTab == 0) m_pRemote->HandleReply(1, result);
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) page->HandleSearchReply(1, r);
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->HandleSearchReply(1, r);
        if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->SyncWithView(1);
        // Results with none of the top four bits set are plain socket errors: 10061 is 0x274D and
        // gets the socket text, while 0xF0000003 keeps the text looked up above.
        if (!(r & 0xF0000000)) text = GetSocketErrorText(result);
        box = waiting;
        break;
    }
    case ZYVI_MSG_SYSTEM:
        if (r != kResultSocketClosed) return;
        CDebugTrace::Trace(s_trace, "Disconnected by Server");
        EndWaiting();
        ForgetDevice();
        // After a lost connection the pictures and marks are cleared and the page in front is told
        // with -1, where a refused connect reports 1.
        ClearMonitorsAndTimeline();
        if (m_pRemote && m_nPageTab == 0) m_pRemote->HandleReply(-1, result);
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) page->HandleSearchReply(-1, r);
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->HandleSearchReply(-1, r);
        if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->SyncWithView(1);
        break;
    case ZYVI_MSG_PLAYBACK_CONNECT: EndWaiting(); break;
    case ZYVI_MSG_THUMBNAIL_FRAME:
        // Status 2: the recorder has sent the last thumbnail.
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->HandleSearchReply(code, r);
        return;
    case ZYVI_MSG_RECORD_VIDEO_SNAPSHOT:
        // No picture at that moment: the timeline search asks the next camera.
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) page->HandleSearchReply(code, r);
        return;
    case ZYVI_MSG_CAMERA_INFORMATION:
        // Camera details are not essential: the chain goes on to the recorder's clock as if the
        // reply had come.
        RequestServerTime();
        return;
    case ZYVI_MSG_LOG_SEARCH:
        if (r != kResultNoVideo && r != kResultUnknown) break;
        // While a day is being loaded, an empty result is simply the end of that load.
        // ApplyRecordRange finishes it with what has arrived so far, and no box appears.
        if (m_bRangeRequestPending) {
            ApplyRecordRange();
            return;
        }
        // Nothing recorded in the timeline search's period: it says so itself.
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) {
            page->AddLogSearchResults(nullptr, 0, true);
            return;
        }
        if (m_nPageTab == 0) {
            m_bQueryInProgress = false;
            // This sleep holds the UI thread, so it is capped: a command wait of 800 ms becomes
            // 500.
            Sleep(m_nCommandWaitMs > 500 ? 500 : m_nCommandWaitMs);
            ClearMonitorsAndTimeline();
        }
        break;
    case ZYVI_MSG_PLAYBACK_VIDEO: {
        const int control = m_nPlayControl & 0xFFFF;
        // The refused start is tried one second further in the direction of play, so that a query
        // ending at this spot can move on to the neighbouring stretch. If MoveQueryToTime has
        // asked for one, there is nothing to report.
        const time_t t = m_tPlayPosition + ((control == 1 || control == 3) ? 1 : -1);
        if (MoveQueryToTime(t)) return;
        // The gate's state is saved before it is closed below; the box appears only when no stream
        // was being accepted at the time of the refusal.
        const bool accepted = IsStreamAccepted();
        EndWaiting();
        box = !accepted;
        m_nPlayControl = 0x100;
        ClearStreamAccepted();
        break;
    }
    case ZYVI_MSG_FILE_VIDEO_FRAME:
        // The end of a local file's play.
        if (r != 3 && r != 4) break;
        if (m_nPageTab == 3) {
            m_nPlayControl = 0x100;
            FinishExportAtFileEnd();
            ClearStreamAccepted();
            return;
        }
        if (m_nPageTab == 0 || m_nPageTab == 1) {
            if (m_pControl) {
                // Result 3 means the play ran into the beginning, so the slider goes to 0. Result
                // 4 is the other end, and the slider stays where the last frame put it.
                if (r == 3 && m_nPageTab != 3) m_pControl->SetSliderPos(0);
                m_pControl->SetPlayDirection(0x100);
            }
            m_nPlayControl = 0x100;
            ClearStreamAccepted();
            return;
        }
        break;
    case ZYVI_MSG_PLAYBACK_VIDEO_FRAME:
        if (r != 3 && r != 4) break;
        {
            // The play ran out of the query, with 3 at the beginning and 4 at the end. One second
            // beyond that edge is tried first: if the control bar's window reaches further,
            // MoveQueryToTime fetches the next stretch and the play goes on.
            const time_t t = m_tPlayPosition + (r == 3 ? -1 : 1);
            if (MoveQueryToTime(t)) return;
            if (m_nPageTab == 0 || m_nPageTab == 1) {
                // There is no further stretch, so the position is pinned to the edge that was
                // reached. The slider is relative and takes 0 or the query's length, where the
                // position takes the absolute start or end.
                m_tPlayPosition = r == 3 ? m_query[1] : m_query[2];
                if (m_pControl) {
                    m_pControl->SetSliderPos(r == 3 ? 0 : m_query[3]);
                    m_pControl->SetPlayDirection(0x100);
                }
                m_nPlayControl = 0x100;
                ClearStreamAccepted();
                return;
            }
        }
        break;
    case ZYVI_MSG_RECORD_VIDEO_RANGE_MONTH:
        // A channel without recordings in this month is a normal answer: the round goes on with
        // the next channel, and channel 0 after the last one ends it.
        if (r == kResultNoVideo) RequestMonthOfChannel(NextQueryChannel(m_nMonthChannel));
        return;
    case ZYVI_MSG_RECORD_VIDEO_RANGE_DAY:
        if (r == kResultNoVideo) RequestDayOfChannel(NextQueryChannel(m_nDayChannel));
        return;
    case ZYVI_MSG_PLAYBACK_AUDIO_FRAME:
        if (r == 3 || r == 4) return;
        break;
    case ZYVI_MSG_DIGITAL_INPUT_INFORMATION:
    case ZYVI_MSG_DIGITAL_OUTPUT_INFORMATION:
    case ZYVI_MSG_AUDIO_INPUT_INFORMATION:
    case ZYVI_MSG_AUDIO_OUTPUT_INFORMATION:
    case ZYVI_MSG_DEVICE_INFORMATION:
    case ZYVI_MSG_EVENT_NOTIFY_FILTER:
    case ZYVI_MSG_EVENT:
    case ZYVI_MSG_CAMERA_INFO_CHANGED:
    case ZYVI_MSG_DIGITAL_INPUT_INFO_CHANGED:
    case ZYVI_MSG_DIGITAL_OUTPUT_INFO_CHANGED:
    case ZYVI_MSG_AUDIO_INPUT_INFO_CHANGED:
    case ZYVI_MSG_AUDIO_OUTPUT_INFO_CHANGED:
    case ZYVI_MSG_RECORD_VIDEO_RANGE:
    case ZYVI_MSG_THUMBNAIL_VIDEO_SEARCH_STOP:
    case ZYVI_MSG_PLAYBACK_VIDEO_STOP:
    case ZYVI_MSG_PLAYBACK_VIDEO_CONTROL:
    case ZYVI_MSG_PLAYBACK_VIDEO_MODE:
    case ZYVI_MSG_TIMELINE_AUDIO_SEARCH:
    case ZYVI_MSG_PLAYBACK_AUDIO:
    case ZYVI_MSG_PLAYBACK_AUDIO_STOP:
    case ZYVI_MSG_BACKUP_DATA_STOP:
    case ZYVI_MSG_FILE_VIDEO_INDEX:
    case ZYVI_MSG_FILE_AUDIO_INDEX: return;
    default: break;
    }
    if (box) ShowFailureBox(text);
}

void CTalPlayerView::OnNvrNotify(int code, void* data) {
    // Events are looked at only while no stream is being accepted, so a running playback is not
    // disturbed by them.
    if (static_cast<DWORD>(code) != ZYVI_MSG_EVENT || !data || IsStreamAccepted()) return;
    // The record is read by offset, the time at byte 0 and the kind at byte 8. Copying with memcpy
    // avoids any demand on the alignment of the buffer.
    DWORD time, kind;
    std::memcpy(&time, data, 4);
    std::memcpy(&kind, static_cast<const BYTE*>(data) + 8, 4);
    if (kind == 0x10009) {
        // The recorded range is asked anew, but only to learn it: with this flag cleared, the
        // range reply does not start a log search.
        m_bSearchAfterRange = false;
        if (CZyviSDK* sdk = Sdk()) sdk->GetRecordVideoRange(m_nSession);
    } else if (kind >= 0x20001 && kind <= 0x2000C) {
        const time_t t = RecorderTimeToLocal(time);
        // The events in this run push the end of the recorded range forward. An older time is
        // ignored, so the end does not move back here.
        if (t && t >= m_lastRecord) m_lastRecord = t;
    }
}

// ---- opening a recorder ---------------------------------------------------------------

int CTalPlayerView::OpenDevice(const tagDeviceSelectInfo& select, const DWORD mask1[2], const DWORD mask2[2]) {
    // The old session is cleared first, as the new selection would otherwise be lost with it.
    // Masks, camera block and tile layout are set before the connect, because the replies of the
    // new session already look channels up in them. A refused connect is reported by
    // ConnectDevice, so the result here is 1 either way.
    ResetSession();
    m_select = select;
    SetChannelMasks(mask1[0], mask1[1], mask2[0], mask2[1]);
    const tagPlayerCameraBlock block = MakeCameraBlock(select);
    ApplyCameraInfo(block);
    if (m_pMonitors)
        for (uint32_t i = 0; i < block.ChannelCount; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(static_cast<int>(i)))
                tile->SetCameraInfo(reinterpret_cast<const BYTE*>(block.DeviceName), &block.Cameras[i]);
    ApplyTileLayout();
    if (!ConnectDevice(select.DeviceID)) return 1;
    // The waiting box runs for at most 60 seconds. If it is still up then, OnWaitTimeout drops the
    // connection. The three kinds tested here get no such box.
    if (m_nRecorderType != RECORDER_NADATEL && m_nRecorderType != RECORDER_INTELLIX &&
        m_nRecorderType != RECORDER_RUVORO)
        ShowWaiting(WAIT_CONNECT, 60000);
    return 1;
}

int CTalPlayerView::ConnectDevice(int deviceId) {
    CMainFrame* f = CMainFrame::Get();
    if (!f) return 0;
    // Only a connect that succeeded opens the device; a refused one says so
    // at once instead of after the connect's long wait.
    if (!f->ConnectDevice(deviceId)) {
        CString text;
        text.LoadString(344);
        // The device is reset before the box opens. The box runs its own message loop, and
        // handlers called from it should find the view already without a device.
        ResetDevice();
        ::MessageBox(m_hWnd, text, "", MB_OK | MB_TOPMOST);
        return 0;
    }
    // Session and recorder type come from the frame, which owns the connection. The type decides
    // the branch in nearly every play command, so it must be set before one is sent.
    m_nSession = f->m_nSession;
    m_select.Session = m_nSession;
    m_select.Open = 1;
    m_nRecorderType = f->m_nRecorderType;
    return 1;
}

// The login starts a chain in which each reply asks for the next item: cameras, clock, recorded
// range, the month's days and then the last day's log. Without a session the chain stops here.
void CTalPlayerView::OnLoginReply(const void* record) {
    if (record) std::memcpy(m_login, record, sizeof m_login);
    else std::memset(m_login, 0, sizeof m_login);
    if (CMainFrame* f = CMainFrame::Get()) m_nSession = f->m_nSession;
    if (m_nSession <= 0) return;
    if (CZyviSDK* sdk = Sdk()) sdk->GetCameraInfo(m_nSession);
}

void CTalPlayerView::OnCameraInfoReply(const void* data) {
    if (const auto* list = static_cast<const CZyviChannelInfoArray*>(data)) {
        for (int i = 0; i < list->GetSize(); ++i) {
            const ZYVI_CHANNEL_INFO& cam = list->GetData()[i];
            CDebugTrace::Trace(s_trace, "Camera[%d]: No=%u, Name=%.32s, Model=%u, Channel=%u, URL=%.255s, Port=%u", i,
                               (unsigned)cam.dwChannel, cam.szName, (unsigned)cam.dwModel,
                               (unsigned)cam.dwDeviceChannel, cam.szAddress, (unsigned)cam.dwValues[0]);
            if (cam.dwChannel == 0) continue;
            for (uint32_t k = 0; k < m_select.CameraCount && k < 16; ++k) {
                tagSelectCamera& sel = m_select.Cameras[k];
                // The recorder's list is matched by the device channel, not by its position, and
                // fills in name and model of the chosen cameras. Entries that match no selection
                // may still set a tile's model below if the query's mask contains their channel.
                if (sel.CameraNumber != static_cast<int32_t>(cam.dwDeviceChannel)) continue;
                std::memset(sel.Name, 0, sizeof sel.Name);
                std::memcpy(sel.Name, cam.szName, sizeof cam.szName);
                sel.ModelID = static_cast<int32_t>(cam.dwModel);
            }
            if (!IsChannelInMask(static_cast<int>(cam.dwDeviceChannel), m_masks, m_masks + 2)) continue;
            const int tile = ChannelToTileIndex(static_cast<int>(cam.dwDeviceChannel), m_masks, m_masks + 2);
            if (tile >= 0 && tile < 16) m_cameraBlock.Cameras[tile].ModelID = static_cast<int32_t>(cam.dwModel);
        }
    }
    // The next link of the chain is asked for even when the list was empty or missing.
    RequestServerTime();
}

// Without forSearch only the clock is requested, and its reply asks for the range. With forSearch,
// as from StartPlayback, the range request goes out at once behind it, and m_bRangeAskedWithTime
// keeps the time reply from asking a second time.
void CTalPlayerView::RequestServerTime(bool forSearch) {
    UpdateLocalTimeZone();
    m_bRangeAskedWithTime = false;
    CZyviSDK* sdk = Sdk();
    if (!sdk) return;
    if (!sdk->GetServerTimeInformation(m_nSession)) {
        CDebugTrace::Trace(s_trace, "GetServerTimeInformation Failed!");
        return;
    }
    if (!forSearch) return;
    // Only the time reply decides whether the range reply searches: without
    // one (a failed time request) the range reply starts nothing.
    m_bSearchAfterRange = false;
    m_bRangeAskedWithTime = sdk->GetRecordVideoRange(m_nSession) != 0;
    // A known server time makes the range reply start the log search.
    if (m_bRangeAskedWithTime && m_bServerTimeKnown && m_nPageTab == 0 && sdk->LogSearchStop(m_nSession)) {
        m_bLogStopQueued = true;
        m_nLogStopTick = GetTickCount64();
    }
}

void CTalPlayerView::OnServerTimeReply(const void* record) {
    if (!record) return;
    // The record is read by offset: zone at 0, daylight saving at 4, correction at 8 and the
    // recorder's present time at 12.
    const BYTE* p = static_cast<const BYTE*>(record);
    int16_t zone, dst;
    int32_t correction;
    uint32_t now;
    std::memcpy(&zone, p, 2);
    std::memcpy(&dst, p + 4, 2);
    std::memcpy(&correction, p + 8, 4);
    std::memcpy(&now, p + 12, 4);
    // The daylight-saving minutes travel in one byte.
    dst = static_cast<int16_t>(dst & 0xFF);
    m_recorderZone.Zone = zone;
    m_recorderZone.Dst = dst;
    m_recorderZone.Correction = correction;
    // Extra is how far the recorder's clock is ahead of the PC's, in seconds: recorder 1000
    // against PC 1010 gives -10. The subtraction is done in 64 bits because the recorder's time is
    // unsigned.
    m_recorderZone.Extra = static_cast<int32_t>(static_cast<int64_t>(now) - static_cast<int64_t>(time(nullptr)));
    // The first clock reply after a connect only marks the clock as known, so the range reply goes
    // on to the calendar. Later ones come from a started query and make the range reply search the
    // log.
    if (m_bServerTimeKnown) {
        m_bSearchAfterRange = true;
    } else {
        m_bServerTimeKnown = true;
        m_bSearchAfterRange = false;
    }
    // The range request is already under way from RequestServerTime, so it is not sent again.
    if (m_bRangeAskedWithTime) {
        m_bRangeAskedWithTime = false;
        return;
    }
    if (CZyviSDK* sdk = Sdk()) sdk->GetRecordVideoRange(m_nSession);
}

void CTalPlayerView::OnRecordRangeReply(const void* record) {
    if (!record) return;
    ZYVI_RECORD_RANGE range;
    std::memcpy(&range, record, sizeof range);
    // The conversion uses the zone and clock difference stored by OnServerTimeReply, which is why
    // the clock is asked before the range.
    m_firstRecord = RecorderTimeToLocal(range.start.dwTime);
    m_lastRecord = RecorderTimeToLocal(range.end.dwTime);
    CDebugTrace::Trace(s_trace, "************** RECODE RANGE: %s(CV:%s) ~ %s(CV:%s) TZ=%d, DST=%d \n",
                       (const char*)FormatLocalTime(range.start.dwTime, "%H:%M:%S"),
                       (const char*)FormatLocalTime(m_firstRecord, "%H:%M:%S"),
                       (const char*)FormatLocalTime(range.end.dwTime, "%H:%M:%S"),
                       (const char*)FormatLocalTime(m_lastRecord, "%H:%M:%S"), m_recorderZone.Zone,
                       m_recorderZone.Dst);
    if (m_pRemote && m_nPageTab == 0) m_pRemote->ShowRecordRange(m_firstRecord, m_lastRecord);
    if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->ShowRecordRange(m_firstRecord, m_lastRecord);
    // This reply has two uses. For a started query it begins the log search over the query's
    // period; for the first range after a connect it sets up the calendar with the day of the last
    // recording.
    if (m_bSearchAfterRange) {
        if (m_nPageTab == 0) {
            if (m_nRecorderType != RECORDER_NVR || !RequestLogSearch(m_query[1], 2, m_query[2] - m_query[1]))
                CDebugTrace::Trace(s_trace, "GetTimelineVideoSearch Failed!");
        }
    } else if (!m_bFirstRangeHandled) {
        std::memset(m_dayFlags, 0, sizeof m_dayFlags);
        const int channel = NextQueryChannel(0);
        if (channel && m_lastRecord) {
            const struct tm last = LocalFields(m_lastRecord);
            m_browseYear = m_selYear = last.tm_year + 1900;
            m_browseMonth = m_selMonth = last.tm_mon + 1;
            m_browseDay = m_selDay = last.tm_mday;
            if (m_pRemote) m_pRemote->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
            if (m_pBackupPage) m_pBackupPage->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
            // Clearing this flag makes ApplyRecordMonth load the selected day's log once all
            // channels have reported the month.
            m_bCalendarApplied = false;
            RequestMonthOfChannel(channel);
        }
    }
    m_bFirstRangeHandled = true;
}

void CTalPlayerView::RequestMonthOfChannel(int channel) {
    // The month is asked channel by channel, each reply requesting the next. Channel 0 means that
    // no channel is left: the collected days are shown and the calendar is enabled.
    if (!channel) {
        ApplyRecordMonth(m_browseYear, m_browseMonth, 1);
        return;
    }
    m_nMonthChannel = channel;
    if (CZyviSDK* sdk = Sdk())
        if (!sdk->GetRecordVideoRangeMonth(m_nSession, static_cast<unsigned char>(channel),
                                           static_cast<unsigned short>(m_browseYear),
                                           static_cast<unsigned char>(m_browseMonth)))
            CDebugTrace::Trace(s_trace, "GetRecordVideoRangeMonth Failed!");
}

void CTalPlayerView::RequestRecordMonth(int year, int month) {
    m_browseYear = year;
    m_browseMonth = month;
    m_browseDay = 1;
    if (m_nRecorderType != RECORDER_NVR) return;
    // The old month's days are cleared and the empty month is shown disabled at once, so the user
    // cannot pick a day from half-filled flags while the channels report one after the other.
    std::memset(m_dayFlags, 0, sizeof m_dayFlags);
    ApplyRecordMonth(year, month, 0);
    RequestMonthOfChannel(NextQueryChannel(0));
}

void CTalPlayerView::OnRecordMonthReply(const ZYVI_RECORD_MONTH* r) {
    if (!r) return;
    if (r->byChannel == 0) {
        CDebugTrace::Trace(s_trace, "Error occurred. Received Channel=%u", (unsigned)r->byChannel);
        return;
    }
    // A reply for a month the user has already left is dropped. Its days would otherwise be mixed
    // into the month now shown, and its chain would go on beside the new one.
    if (r->wYear != m_browseYear || r->byMonth != m_browseMonth) {
        CDebugTrace::Trace(s_trace, "Error occurred. RequestMonth: %04u-%02u, RecvMonth: %04u-%02u",
                           (unsigned)m_browseYear, (unsigned)m_browseMonth, (unsigned)r->wYear, (unsigned)r->byMonth);
        return;
    }
    // Days are only ever added here, so a day counts as recorded when at least one channel has it:
    // a recording on the 5th sets m_dayFlags[4].
    for (int d = 0; d < 31; ++d)
        if (r->byDays[d] == 1) m_dayFlags[d] = 1;
    RequestMonthOfChannel(NextQueryChannel(r->byChannel));
}

void CTalPlayerView::ApplyRecordMonth(int year, int month, int enable) {
    // Only the page in front gets the month. On the first pass after a connect the calendar is not
    // enabled yet, since the flag is still false; the selected day is loaded first.
    if (m_pRemote && m_nPageTab == 0) {
        m_pRemote->ShowCalendarMonth(year, month, m_dayFlags, 31);
        if (m_bCalendarApplied) m_pRemote->EnableCalendar(enable != 0);
    }
    if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) {
        page->ShowCalendarMonth(year, month, m_dayFlags, 31);
        if (m_bCalendarApplied) page->EnableCalendar(enable != 0);
    }
    if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) {
        page->ShowCalendarMonth(year, month, m_dayFlags, 31);
        if (m_bCalendarApplied) page->EnableCalendar(enable != 0);
    }
    if (m_pBackupPage && m_nPageTab == 2) {
        m_pBackupPage->ShowCalendarMonth(year, month, m_dayFlags, 31);
        if (m_bCalendarApplied) m_pBackupPage->EnableCalendar(enable != 0);
    }
    if (m_bCalendarApplied) return;
    m_bCalendarApplied = true;
    // With this cleared, the end of the day load chooses the period that ends at the last
    // recording.
    m_bRecordRangeApplied = false;
    LoadDayRecords(m_selYear, m_selMonth, m_selDay);
}

void CTalPlayerView::SelectDay(int year, int month, int day) {
    // Day -1 stands for the last recorded day of the month, found by searching the flags from 31
    // downwards. With no recorded day the old selection stays.
    if (day == -1) {
        day = 0;
        for (int d = 31; d >= 1 && !day; --d)
            if (m_dayFlags[d - 1]) day = d;
        if (!day) return;
    }
    m_browseYear = m_selYear = year;
    m_browseMonth = m_selMonth = month;
    m_browseDay = m_selDay = day;
    if (m_pRemote) m_pRemote->SetSelectedDay(year, month, day);
    if (m_pBackupPage) m_pBackupPage->SetSelectedDay(year, month, day);
    ShowWaiting(7, 0);  // processing
    LoadDayRecords(year, month, day);
}

void CTalPlayerView::LoadDayRecords(int year, int month, int day) {
    if (m_pRemote && m_nPageTab == 0) m_pRemote->SetDayTimelineChannels(m_masks, year, month, day);
    if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->SetDayTimelineChannels(m_masks, year, month, day);
    if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->SetDayTimelineChannels(m_masks, year, month, day);
    // This flag must be set before the search starts. It is what makes OnLogSearchResult treat the
    // entries as the day's records and not as the results of a query.
    m_bRangeRequestPending = true;
    m_dayEntries.clear();
    // The day is searched from its local midnight over 86400 seconds, which RequestLogSearch sends
    // as 1440 minutes.
    if (m_nRecorderType == RECORDER_NVR && year > 0)
        RequestLogSearch(talplayer::LocalDayStart(year, month, day), 2, 86400);
    if (m_nRecorderType == RECORDER_IDIS) IdisLoadDay(year, month, day);
    // The whole day, hour by hour; the end arrives as the adapter's result.
    if (m_nRecorderType == RECORDER_RIFATRON && year > 0)
        if (CRifaControl* rifa = GetRifaControl()) rifa->SearchDate(m_nSession, year, month, day, -1, m_masks[0]);
}

void CTalPlayerView::RequestRecordDay(int year, int month, int day) {
    ShowWaiting(WAIT_RECEIVING, 15000);
    m_selYear = year;
    m_selMonth = month;
    m_selDay = day;
    if (m_pRemote) m_pRemote->SetSelectedDay(year, month, day);
    if (m_pBackupPage) m_pBackupPage->SetSelectedDay(year, month, day);
    // These start values are chosen so that the first reply replaces both: any second of the day
    // is below 0x7FFFFFFF, and any end after midnight is above 0. ShowDaySpan recognises them when
    // no channel had recordings.
    m_daySpanStart = 0x7FFFFFFF;
    m_daySpanEnd = 0;
    if (m_nRecorderType == RECORDER_NVR) RequestDayOfChannel(NextQueryChannel(0));
    if (m_nRecorderType == RECORDER_RIFATRON) {
        MarkRifaMonth(year, month);
        SelectDay(year, month, day);
    }
}

void CTalPlayerView::RequestDayOfChannel(int channel) {
    // As with the month, channel 0 ends the round, and the span gathered over the channels is
    // shown.
    if (!channel) {
        ShowDaySpan();
        m_bSearchAfterRange = false;
        return;
    }
    m_nDayChannel = channel;
    if (CZyviSDK* sdk = Sdk())
        if (!sdk->GetRecordVideoRangeDay(m_nSession, static_cast<unsigned char>(channel),
                                         static_cast<unsigned short>(m_browseYear),
                                         static_cast<unsigned char>(m_browseMonth),
                                         static_cast<unsigned char>(m_selDay)))
            CDebugTrace::Trace(s_trace, "GetRecordVideoRangeDay Failed!");
}

void CTalPlayerView::OnRecordDayReply(const ZYVI_RECORD_DAY* r) {
    if (!r) return;
    if (r->byChannel == 0) {
        CDebugTrace::Trace(s_trace, "Error occurred. Received Channel=%u", (unsigned)r->byChannel);
        return;
    }
    // Times are counted in seconds of the day: 08:30:15 is 8 * 3600 + 30 * 60 + 15 = 30615. Over
    // all channels the earliest start and the latest end are kept, so the span may contain gaps.
    const int start = r->byStartHour * 3600 + r->byStartMinute * 60 + r->byStartSecond;
    const int end = r->byEndHour * 3600 + r->byEndMinute * 60 + r->byEndSecond;
    if (start < m_daySpanStart) m_daySpanStart = start;
    if (end > m_daySpanEnd) m_daySpanEnd = end;
    RequestDayOfChannel(NextQueryChannel(r->byChannel));
}

void CTalPlayerView::ShowDaySpan() {
    EndWaiting();
    {
        // Packs seconds of the day with the hour in the lowest byte, then the minute, then the
        // second: 30615 becomes 8, 30 and 15, that is 0x0F1E08.
        auto pack = [](int s) {
            return static_cast<unsigned>((s / 3600) | (((s / 60) % 60) << 8) | ((s % 60) << 16));
        };
        const unsigned start = m_daySpanStart == 0x7FFFFFFF ? 0 : pack(m_daySpanStart);
        const unsigned end = m_daySpanEnd ? pack(m_daySpanEnd) : 0;
        if (m_pRemote && m_nPageTab == 0) m_pRemote->ShowDayRecordSpan(start, end, m_daySpanStart < m_daySpanEnd);
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage())
            page->ShowDayRecordSpan(start, end, m_daySpanStart < m_daySpanEnd);
        if (m_pBackupPage && m_nPageTab == 2)
            m_pBackupPage->ShowDayRecordSpan(start, end, m_daySpanStart < m_daySpanEnd);
    }
    // Once the span is known the day's log is loaded, which fills the pages' timelines.
    if (m_nRecorderType == RECORDER_NVR) LoadDayRecords(m_selYear, m_selMonth, m_selDay);
}

void CTalPlayerView::ApplyRecordRange() {
    // Ends a day load, whether through the end of the list, an empty result or the timeout. The
    // flag is cleared first, so later log results go to the query again.
    m_bRangeRequestPending = false;
    time_t end = 0;
    // Only the first load after the calendar was set up passes the last recording as the period's
    // end. Later loads pass 0 and leave m_tPeriodEnd as it is.
    if (!m_bRecordRangeApplied) {
        m_bRecordRangeApplied = true;
        end = m_lastRecord;
    }
    if (end) m_tPeriodEnd = end;
    if (m_pRemote && m_nPageTab == 0) m_pRemote->SelectPeriodEndingAt(end);
    if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->SelectPeriodEndingAt(end);
    if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->SelectPeriodEndingAt(end);
    EndWaiting();
}

// ---- searching ------------------------------------------------------------------------

BOOL CTalPlayerView::RequestLogSearch(time_t start, int kind, int lengthSeconds) {
    // TRUE only means that the recorder took the request; the entries arrive later through
    // OnLogSearchResult. A start of 0, a kind with an empty low word or another recorder type is
    // refused before anything is sent.
    if (start <= 0 || (kind & 0xFFFF) == 0 || m_nRecorderType != RECORDER_NVR) return FALSE;
    CZyviSDK* sdk = Sdk();
    if (!sdk) return FALSE;
    // The recorder is given its time after the stop; a stop queued ahead
    // with the time request has used some of it up already.
    const DWORD wait = m_nCommandWaitMs / 3;
    if (m_bLogStopQueued) {
        m_bLogStopQueued = false;
        const ULONGLONG gone = GetTickCount64() - m_nLogStopTick;
        // With a command wait of 900 ms the pause is 300 ms; if the queued stop went out 120 ms
        // ago, 180 ms remain to sleep.
        if (gone < wait) Sleep(static_cast<DWORD>(wait - gone));
    } else {
        sdk->LogSearchStop(m_nSession);
        Sleep(wait);
    }
    ZYVI_TIME at{static_cast<DWORD>(LocalTimeToRecorder(start)), static_cast<WORD>(m_pcZone.Zone),
                 static_cast<BYTE>(m_pcZone.Dst), 0};
    // The length travels as whole minutes in 16 bits, so the rest is cut off: 3659 seconds are
    // sent as 60 minutes.
    if (!sdk->GetLogSearch(m_nSession, at, static_cast<unsigned short>(kind),
                           static_cast<unsigned short>(lengthSeconds / 60))) {
        CDebugTrace::Trace(s_trace, "GetLogSearch Failed!");
        return FALSE;
    }
    return TRUE;
}

void CTalPlayerView::StopLogSearch() {
    if (CZyviSDK* sdk = Sdk()) sdk->LogSearchStop(m_nSession);
}

void CTalPlayerView::OnLogSearchResult(const std::vector<ZYVI_EVENT_ENTRY>* entries) {
    // The results go to one of three receivers, tested in this order: a day being loaded, the
    // timeline search page, or the started query. Null entries mark the end of the list for each
    // of them.
    if (m_bRangeRequestPending) {
        // Parts of the day are appended as they come. The end runs ApplyRecordRange before the
        // pages get their null, so the period is chosen by the time they see the end.
        if (entries) m_dayEntries.insert(m_dayEntries.end(), entries->begin(), entries->end());
        else ApplyRecordRange();
        if (m_pRemote && m_nPageTab == 0)
            m_pRemote->ShowTimelineResult(entries ? entries->data() : nullptr,
                                          entries ? static_cast<int>(entries->size()) : 0);
        if (m_pBackupPage && m_nPageTab == 2)
            m_pBackupPage->ShowTimelineResult(entries ? entries->data() : nullptr,
                                              entries ? static_cast<int>(entries->size()) : 0);
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage())
            page->ShowTimelineResult(entries ? entries->data() : nullptr,
                                     entries ? static_cast<int>(entries->size()) : 0);
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage())
            page->ShowTimelineResult(entries ? entries->data() : nullptr,
                                     entries ? static_cast<int>(entries->size()) : 0);
        return;
    }
    if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) {
        page->AddLogSearchResults(entries ? entries->data() : nullptr, entries ? static_cast<int>(entries->size()) : 0,
                                  !entries);
        return;
    }
    // The query window's search: its marks go to the control bar's
    // timeline, which starts the playback at the end of the list.
    if (entries) m_queryEntries.insert(m_queryEntries.end(), entries->begin(), entries->end());
    if (m_pControl)
        m_pControl->OnSearchResult(entries ? entries->data() : nullptr, entries ? static_cast<int>(entries->size()) : 0);
}

void CTalPlayerView::RefreshControlBarChannels() {
    const int f = m_nRecorderType;
    // Other recorder types leave the control bar as it is. For the listed ones the bar is set to
    // exactly the query's start and length, with the position at the start.
    if (!m_pControl || !(f == 1 || f == 3 || f == 4 || f == 5 || f == 6 || f == 9)) return;
    m_pControl->SetPlayRange(m_query[1], m_query[3], m_masks, m_query[1]);
}

void CTalPlayerView::PreviousPeriod() { MovePeriod(-1); }
void CTalPlayerView::NextPeriod() { MovePeriod(1); }

void CTalPlayerView::MovePeriod(int direction) {
    // A second press is ignored while a move is under way. For the NVR the mark falls when
    // OnNvrVideoStarted reports the new stream.
    if (m_bRefreshInProgress || m_nPageTab != 0 || m_query[3] <= 0) return;
    ShowWaiting(WAIT_RECEIVING, 10000);
    SetTimer(301, 2500, nullptr);
    m_bRefreshInProgress = true;
    ClearMonitors(false);
    SetAllTileStatus(kStatusConnecting);
    m_nPlayControl = 0;
    m_nPlaySpeed = 1;
    // Start and end shift by the query's own length: 10:00 to 11:00 with direction -1 becomes 9:00
    // to 10:00. The length stays the same.
    m_query[1] += direction * m_query[3];
    m_query[2] += direction * m_query[3];
    if (m_nRecorderType == RECORDER_NADATEL) return MoveNadatelPeriod();
    if (m_nRecorderType == RECORDER_RIFATRON) {
        m_tPlayPosition = m_query[1];
        m_bRefreshInProgress = false;
        RefreshControlBarChannels();
        StartPlayback();
        return;
    }
    if (m_nRecorderType != RECORDER_NVR) return;
    // The running video must be stopped before the moved query is requested, so here only the stop
    // is sent and timer 302 is set half a second ahead.
    StopNvrVideo();
    SetTimer(302, 500, nullptr);
}

void CTalPlayerView::BeginSearch(time_t gotoTime, bool timelineFirst) {
    if (m_nRecorderType == RECORDER_RUVORO) {
        // The recorder's play request starts the stream; no timeline search first.
        if (!m_pRuvoro || !m_pRuvoro->IsConnected()) return;
        SetAllTileStatus(kStatusConnecting);
        if (m_pRemote && m_nPageTab == 0) m_pRemote->UpdateControls(3);
        RefreshControlBarChannels();
        m_tPlayPosition = gotoTime;
        m_nPlayControl = 1;
        m_pRuvoro->ResetPlayState();
        m_pRuvoro->StartNoDataTimer();
        m_pRuvoro->SeekTo(ViewCameraMask(), 0, gotoTime, 1, m_nPlaySpeed);
        return;
    }
    if (CMainFrame* f = CMainFrame::Get()) m_nSession = f->m_nSession;
    if (m_nSession <= 0) return;
    SetAllTileStatus(kStatusConnecting);
    if (m_pRemote && m_nPageTab == 0) m_pRemote->UpdateControls(3);
    // The target is left in m_tGoto for the request that will follow, perhaps only after the log
    // search. RequestNvrVideo uses it once and clears the flag.
    m_bPlayFromSearch = true;
    m_tGoto = gotoTime;
    if (timelineFirst) {
        m_queryEntries.clear();
        if (m_nRecorderType != RECORDER_NVR || !RequestLogSearch(m_query[1], 2, m_query[2] - m_query[1]))
            CDebugTrace::Trace(s_trace, "GetTimelineVideoSearch Failed!");
        return;
    }
    m_nPlayControl = 1;
    RequestNvrVideo(0);
}

// ---- the end of a connection ----------------------------------------------------------

void CTalPlayerView::OnDisconnectReply() {
    EndWaiting();
    ForgetDevice();
}

void CTalPlayerView::ForgetDevice() {
    // Ending the SDK's session from inside one of its own deliveries would
    // free the notifier delivering it: the frame ends the connection after.
    CMainFrame* f = CMainFrame::Get();
    // The message carries the recorder type and the session, because ResetDevice below may run
    // before the frame gets to it.
    if (f && f->m_bConnected && f->m_hWnd)
        ::PostMessage(f->m_hWnd, WM_PLAYER_ENDCONNECTION, static_cast<WPARAM>(f->m_nRecorderType),
                      static_cast<LPARAM>(f->m_nSession));
    ResetDevice();
}

void CTalPlayerView::OnWaitTimeout() {
    KillTimer(200);
    // The kind and the visibility are read before the box is closed, since the text and the
    // connect branch below depend on them.
    const int kind = GetWaitingKind();
    const bool visible = m_pWaiting && m_pWaiting->m_hWnd && m_pWaiting->IsWindowVisible();
    if (kind != 0 && visible) {
        m_pWaiting->Close();
        static const UINT kTexts[] = {0, 344, 345, 346, 347, 348};
        CString text;
        // Kinds 1 to 5 index the table, so kind 2 gives string 345; any other kind gets 349. Entry
        // 0 only keeps the indexes aligned.
        text.LoadString(kind >= 1 && kind <= 5 ? kTexts[kind] : 349);
        if (kind == WAIT_CONNECT) {
            if (CMainFrame* f = CMainFrame::Get()) f->DisconnectDevice();
            ResetDevice();
            if (m_pRemote && m_nPageTab == 0) m_pRemote->SyncWithView(1);
            if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->SyncWithView(1);
        }
        ::MessageBox(m_hWnd, text, "", MB_OK | MB_TOPMOST);
    }
    // A day load that got no end in time is finished with the entries that did arrive, so the page
    // is not left waiting.
    if (m_bRangeRequestPending) ApplyRecordRange();
}

// ---- tiles ----------------------------------------------------------------------------

void CTalPlayerView::SetAllTileStatus(int code) {
    for (uint32_t i = 0; i < m_cameraBlock.ChannelCount && i < 16; ++i) SetTileStatus(static_cast<int>(i), code);
}

void CTalPlayerView::ApplyTileLayout() {
    if (!m_pMonitors) return;
    const int n = CountChannelsInMask(m_masks, m_masks + 2);
    // The smallest grid that holds the cameras is chosen: 1 camera gives 1 tile, 2 to 4 give 4, 5
    // to 9 give 9, and 10 or more give 16. No camera at all gives 16 as well.
    m_pMonitors->SetDivision(n == 0 || n >= 10 ? 16 : n >= 5 ? 9 : n >= 2 ? 4 : 1);
}

void CTalPlayerView::ClearMonitors(bool keepTimeline) {
    // The gate is closed and the queues are emptied before the pictures are cleared; otherwise a
    // late frame could draw the old picture again.
    ClearStreamAccepted(true);
    if (m_pMonitors)
        for (int i = 0; i < 16; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->ClearPicture(FALSE);
    if (m_pControl) m_pControl->ResetControls();
    if (!keepTimeline) {
        m_queryEntries.clear();
        m_tPlayPosition = 0;
        if (m_pControl) m_pControl->Timeline().Clear();
    }
}

void CTalPlayerView::ClearMonitorsAndTimeline() {
    ClearStreamAccepted(true);
    if (m_pMonitors) {
        const int n = CountChannelsInMask(m_masks, m_masks + 2);
        // Only the tiles in use are cleared, or all sixteen when the mask is empty.
        for (int i = 0; i < (n ? n : 16) && i < 16; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->ClearPicture(FALSE);
        m_pMonitors->Invalidate(FALSE);
    }
    m_queryEntries.clear();
    m_tPlayPosition = 0;
    if (m_pControl) {
        m_pControl->Timeline().Clear();
        m_pControl->ResetControls();
    }
}

// ---- play control ---------------------------------------------------------------------

void CTalPlayerView::SendPlayControl(unsigned control, unsigned speed, time_t position, unsigned channel, bool trace) {
    CZyviSDK* sdk = Sdk();
    // Positions inside the view are local times, and the conversion to the recorder's clock
    // happens here, so callers must not convert first. With trace off a failed command leaves no
    // line in the log.
    const time_t at = LocalTimeToRecorder(position);
    ZYVI_TIME t{static_cast<DWORD>(at), static_cast<WORD>(m_pcZone.Zone), static_cast<BYTE>(m_pcZone.Dst), 0};
    if ((!sdk || !sdk->PlaybackVideoControl(m_nSession, control, speed, t, channel)) && trace)
        CDebugTrace::Trace(s_trace, "PlaybackControl Failed!! Control=0x%08X, Speed=0x%08X, GotoTime=%010u", control,
                           speed, (unsigned)at);
}

void CTalPlayerView::StartPlayback() {
    SetAllTileStatus(kStatusConnecting);
    if (m_pRemote && m_nPageTab == 0) m_pRemote->UpdateControls(3);
    m_nAudioChannel = 0;
    // For the NVR no picture is requested here. The clock and range requests go out, the range
    // reply starts the log search, and the play follows at the end of its list.
    if (m_nRecorderType == RECORDER_NVR) RequestServerTime(true);
    if (m_nRecorderType == RECORDER_IDIS) {
        const time_t at = m_bPlayFromSearch ? m_tGoto : m_query[1];
        m_bPlayFromSearch = false;
        IdisPlayFrom(at, 0x10001, m_nPlaySpeed);
    }
    if (m_nRecorderType == RECORDER_NADATEL) StartNadatelPlayback();
    if (m_nRecorderType == RECORDER_INTELLIX) StartIntellixPlayback();
    if (m_nRecorderType == RECORDER_RIFATRON) StartRifaSearch();
}

// The query's events onto the timeline, then its pictures from the start.
void CTalPlayerView::StartIntellixPlayback() {
    // A query that starts outside the recorded range is refused with a message before the running
    // stream is stopped, and the page is made ready for a new query.
    if (m_query[1] < m_firstRecord || m_query[1] > m_lastRecord) {
        CString text;
        text.LoadString(193);
        AfxMessageBox(text, MB_OK);
        if (m_pRemote) m_pRemote->OnNewQuery();
        return;
    }
    // Sound is switched on only for a single camera.
    m_intellix.SetAudioOn(CountChannelsInMask(m_masks, m_masks + 2) == 1);
    m_nPlayControl = 1;
    m_intellix.StopStream(m_nRecorderHandle);
    m_intellix.SearchEventLog(m_nRecorderHandle, m_query[1], m_query[2]);
    m_intellix.PlaySearchStream(m_nRecorderHandle, m_query[1], m_query[2], 1, static_cast<int>(m_masks[0]), 1);
}

int CTalPlayerView::RequestNvrVideo(int noWaiting) {
    // Closes the gate and empties the queues before the new request, so that nothing of the old
    // stream is left when OnNvrVideoStarted opens it again. A result of 0 means the request was
    // not sent.
    ClearStreamAccepted(true);
    const time_t start = LocalTimeToRecorder(m_query[1]), end = LocalTimeToRecorder(m_query[2]);
    time_t at = m_query[1];
    if (m_bPlayFromSearch) {
        m_bPlayFromSearch = false;
        at = m_tGoto;
    }
    // The anchor gets the local time and must be armed before the next lines overwrite the old
    // play position. Only afterwards is the variable converted for the recorder.
    ExpectNewPosition(at);
    m_bAudioStarted = false;
    m_tPlayPosition = m_query[1];
    if (!noWaiting) ShowWaiting(WAIT_RECEIVING, 0);
    at = LocalTimeToRecorder(at);
    const WORD zone = static_cast<WORD>(m_pcZone.Zone);
    const BYTE dst = static_cast<BYTE>(m_pcZone.Dst);
    CZyviSDK* sdk = Sdk();
    if (!sdk) return 0;
    return sdk->GetPlaybackVideo(m_nSession, Half(m_masks), Half(m_masks + 2), ZYVI_TIME{(DWORD)start, zone, dst, 0},
                                 ZYVI_TIME{(DWORD)end, zone, dst, 0}, ZYVI_TIME{(DWORD)at, zone, dst, 0});
}

void CTalPlayerView::OnNvrVideoStarted() {
    EndWaiting();
    m_bRefreshInProgress = false;
    SetStreamAccepted();
    if (m_pControl) m_pControl->SetPlayState(4);
    // The video request carries only the range and the position. Direction and speed follow with
    // this command; the go-to bit is removed because the request has already named the position.
    if (m_nPageTab == 0) SendPlayControl(m_nPlayControl & ~0x10000, m_nPlaySpeed, m_tPlayPosition, 0, true);
    // One camera: its sound plays, once.
    if (CountChannelsInMask(m_masks, m_masks + 2) == 1 && !m_bAudioStarted) {
        m_bAudioStarted = true;
        m_nAudioChannel = NextQueryChannel(0);
        StartNvrAudio();
    }
}

void CTalPlayerView::PlayForward() {
    if (m_nRecorderType == RECORDER_IDIS) return IdisPlaybackControl(1, m_nPlaySpeed, 0);
    m_nPlayControl = 1;
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 0) return ReissueRifaControl();
    if (m_nRecorderType == RECORDER_RIFATRON && (m_nPageTab == 1 || m_nPageTab == 3)) return RifaFileControl(1);
    if (m_nRecorderType == RECORDER_RUVORO) return RuvoroPlay(1);
    if (m_nRecorderType == RECORDER_NADATEL) return m_nadatel.ControlPlayback(1, m_nPlaySpeed, ViewCameraMask());
    if (m_nRecorderType != RECORDER_NVR) return;
    // The gate stays closed until the recorder answers the command, so pictures still coming from
    // the old direction do not reach the tiles. OnNvrControlReply opens it.
    ClearStreamAccepted();
    if (m_nPageTab == 0) SendPlayControl(1, m_nPlaySpeed, m_tPlayPosition, 0, true);
}

void CTalPlayerView::PlayBackward() {
    if (m_nRecorderType == RECORDER_IDIS) return IdisPlaybackControl(2, m_nPlaySpeed, 0);
    m_nPlayControl = 2;
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 0) return ReissueRifaControl();
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 1) return RifaFileControl(2);
    if (m_nRecorderType == RECORDER_RUVORO) return RuvoroPlay(2);
    if (m_nRecorderType == RECORDER_NADATEL) return m_nadatel.ControlPlayback(2, m_nPlaySpeed, ViewCameraMask());
    if (m_nRecorderType != RECORDER_NVR) return;
    ClearStreamAccepted();
    if (m_nPageTab == 0) SendPlayControl(2, m_nPlaySpeed, m_tPlayPosition, 0, true);
}

void CTalPlayerView::StepForward() {
    if (m_nRecorderType == RECORDER_IDIS) return IdisPlaybackControl(3, m_nPlaySpeed, 0);
    if (m_nRecorderType == RECORDER_RIFATRON && (m_nPageTab == 0 || m_nPageTab == 1)) {
        m_nPlayControl = 3;
        return m_nPageTab == 0 ? ReissueRifaControl() : RifaFileControl(3);
    }
    if (m_nRecorderType == RECORDER_RUVORO) {
        m_nPlayControl = 3;
        return RuvoroPlay(3);
    }
    if (m_nRecorderType != RECORDER_NVR) return;
    // A step whose picture has not come yet is not repeated.
    if (!IsStreamAccepted() && m_nPlayControl == 3) return;
    OpenGateForStep(3);
    int channel = 0;
    if (m_pMonitors) {
        // The step goes to one camera: the only tile when one is shown, otherwise the selected
        // one. Without such a tile channel 0 is sent.
        const int index = m_pMonitors->GetDivision() == 1 ? 0 : m_pMonitors->GetSelected();
        if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(index)) channel = tile->GetChannel();
    }
    if (m_nPageTab == 0) SendPlayControl(3, m_nPlaySpeed, m_tPlayPosition, static_cast<unsigned>(channel), true);
}

void CTalPlayerView::StepBackward() {
    if (m_nRecorderType == RECORDER_IDIS) return IdisPlaybackControl(4, m_nPlaySpeed, 0);
    if (m_nRecorderType == RECORDER_RIFATRON && (m_nPageTab == 0 || m_nPageTab == 1)) {
        m_nPlayControl = 4;
        return m_nPageTab == 0 ? ReissueRifaControl() : RifaFileControl(4);
    }
    if (m_nRecorderType == RECORDER_RUVORO) {
        m_nPlayControl = 4;
        return RuvoroPlay(4);
    }
    if (m_nRecorderType != RECORDER_NVR) return;
    // As with the forward step, a second step waits until the first has its picture.
    if (!IsStreamAccepted() && m_nPlayControl == 4) return;
    OpenGateForStep(4);
    if (m_nPageTab == 0) SendPlayControl(4, m_nPlaySpeed, m_tPlayPosition, 0, true);
}

// A step from a still picture (paused, or after a step): the recorder sends
// nothing but the step's one picture, and that picture can come on the
// stream connection before the control's answer, which would otherwise open
// the gate too late and lose it. From a running play the gate waits for the
// answer, so the replaced stream's pictures stay out.
void CTalPlayerView::OpenGateForStep(int control) {
    // The previous command is read before it is overwritten, since it decides whether the gate
    // opens at once or waits.
    const int before = m_nPlayControl & 0xFFFF;
    m_nPlayControl = control;
    if (before == 0 || before == 0x100 || before == 3 || before == 4)
        SetStreamAccepted();
    else
        ClearStreamAccepted();
}

int CTalPlayerView::CanStepFrames() const {
    return m_pMonitors && (m_pMonitors->GetDivision() == 1 || m_pMonitors->IsZoomed()) ? 1 : 0;
}

void CTalPlayerView::SetPlaySpeed(int speed) {
    m_nPlaySpeed = speed;
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 0) ReissueRifaControl();
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 1) RifaFileSpeed(speed);
    if (m_nRecorderType == RECORDER_RUVORO && m_pRuvoro && m_nPageTab == 0) {
        m_pRuvoro->ChangeSpeed(ViewCameraMask(), 0, speed, (m_nPlayControl & 0xFFFF) == 2 ? 2 : 1);
        return;
    }
    // A new speed is sent as the present command again, with the present position. Failures are
    // not traced.
    if (m_nRecorderType == RECORDER_NVR && m_nPageTab == 0)
        SendPlayControl(static_cast<unsigned>(m_nPlayControl.load()), static_cast<unsigned>(speed), m_tPlayPosition, 0,
                        false);
    if (m_pControl) m_pControl->ShowModeAndSpeed(m_nPlayControl & 0xFFFF, speed);
}

void CTalPlayerView::SeekTo(time_t t) {
    if (m_nRecorderType == RECORDER_IDIS) {
        m_tPlayPosition = t;
        // The low word keeps the present command and 0x10000 marks the go-to, so a backward play,
        // 2, is sent as 0x10002 and goes on backward from the new place.
        return IdisPlaybackControl((m_nPlayControl.load() & 0xFFFF) | 0x10000, m_nPlaySpeed, t);
    }
    // Rifatron: a file goes at once; remote play is paused first and the
    // go-to follows on timer 16.
    if (m_nRecorderType == RECORDER_RIFATRON && m_nPageTab == 1) return RifaFileGoto(t);
    if (m_nRecorderType == RECORDER_RIFATRON) {
        m_nPlayControl = m_nPlayControl | 0x10000;
        m_tPlayPosition = t;
        if (m_nPageTab == 0) ReissueRifaControl();
        return;
    }
    if (m_nRecorderType == RECORDER_RUVORO && m_pRuvoro) {
        if (m_pMonitors)
            for (int i = 0; i < 16; ++i)
                if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->DropQueuedFrames();
        m_tPlayPosition = t;
        const int command = m_nPlayControl & 0xFFFF;
        m_pRuvoro->SeekTo(ViewCameraMask(), 0, t, command == 2 ? 2 : (command == 0x100 ? 0x100 : 1), m_nPlaySpeed);
        return;
    }
    // The order matters for the NVR: the gate closes and the queues are emptied, the recorder gets
    // its pause, the tiles are told to wait for a key frame, and the anchor is armed with the old
    // position still in place. Only then is the new position stored and sent.
    ClearStreamAccepted(true);
    Sleep(m_nCommandWaitMs);
    if (m_pMonitors)
        for (int i = 0; i < 16; ++i)
            if (CWndPlayerMonitor* tile = m_pMonitors->GetMonitor(i)) tile->SkipUntilKeyFrame();
    m_nPlayControl = m_nPlayControl | 0x10000;
    ExpectNewPosition(t);
    m_tPlayPosition = t;
    if (m_nPageTab != 0) return;
    // A target outside the query cannot be reached with a command to the running stream. The query
    // has to move there, which stops the video and requests it anew.
    if (t < m_query[1] || t > m_query[2]) {
        MoveQueryToTime(t);
        return;
    }
    SendPlayControl(0x10000, static_cast<unsigned>(m_nPlaySpeed), t, 0, true);
}

bool CTalPlayerView::MoveQueryToTime(time_t t) {
    // The control bar's window may be wider than the query's (zoomed out):
    // the query moves inside it.
    if (m_nRecorderType != RECORDER_NVR || !m_pControl || m_query[3] <= 0) return false;
    // When the bar and the query cover the same range there is nowhere to move, and the caller
    // handles the end of the play itself.
    const int barStart = m_pControl->RangeStart(), barEnd = m_pControl->RangeEnd();
    if (barStart == m_query[1] && barEnd == m_query[2]) return false;
    int start, length;
    // Below scale index 3 the query becomes the whole bar. From 3 on it is one hour of it: with a
    // bar from 36000 and a target of 40000 the piece starting at 39600 is chosen.
    if (m_pControl->ScaleIndex() < 3) {
        start = barStart;
        length = barEnd - barStart;
    } else {
        start = 0;
        length = 3600;
        // Both ends of a piece count, so 39600 fits the piece that ends there and the one that
        // starts there. Leaving out the current piece makes a play that reached its end go on in
        // the neighbour.
        for (int s = barStart; s < barEnd; s += 3600)
            if (t >= s && t <= s + 3600 && s != m_query[1]) {
                start = s;
                break;
            }
        if (!start) return false;
    }
    // Command and speed are saved because StopNvrVideo sets them back to 0 and 1. They are
    // restored before the new request, and OnNvrVideoStarted sends them to the recorder.
    const int control = m_nPlayControl & ~0x10000, speed = m_nPlaySpeed;
    StopNvrVideo();
    Sleep(m_nCommandWaitMs);
    m_query[1] = start;
    m_query[2] = start + length;
    m_query[3] = length;
    // The new stream should start at the target and not at the start of the moved query.
    m_bPlayFromSearch = true;
    m_tGoto = t;
    m_nPlayControl = control;
    m_nPlaySpeed = speed;
    Sleep(m_nCommandWaitMs);
    RequestNvrVideo(1);
    return true;
}

int CTalPlayerView::StopNvrVideo() {
    // The gate closes before the stop is sent, so whatever still arrives until the recorder obeys
    // is dropped. Command and speed fall back to their defaults; a caller that wants to go on must
    // save them first.
    ClearStreamAccepted(true);
    m_nPlaySpeed = 1;
    m_nPlayControl = 0;
    m_bStopPending = true;
    if (m_pControl) {
        m_pControl->ResetControls();
        m_pControl->SetPlayState(0);
    }
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->PlaybackVideoStop(m_nSession)) {
        CDebugTrace::Trace(s_trace, "ZyviPlaybackVideoStop Failed!");
        return 0;
    }
    return 1;
}

void CTalPlayerView::DisconnectPlayback() {
    if (m_nRecorderType != RECORDER_NVR) return;
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->PlaybackDisconnect(m_nSession))
        CDebugTrace::Trace(s_trace, "PlaybackDisconnect Failed!! Session=%d", m_nSession);
}

void CTalPlayerView::SetVolume(int volume) {
    if (volume < 0 || volume > 100) return;
    // The value is kept even when no output can take it now; OnAudioChannel applies it again when
    // a channel is switched on. Values outside 0 to 100 change nothing.
    m_nVolume = volume;
    // The NVR's sound plays through the view's own wave output: the volume
    // goes there, where it is heard.
    if ((m_nRecorderType == RECORDER_NVR || m_nRecorderType == RECORDER_RUVORO) && (m_nPageTab == 0 || m_nPageTab == 1) &&
        m_pWaveOut)
        m_pWaveOut->SetVolume(volume);
}

// ---- pictures outside the tiles --------------------------------------------------------

int CTalPlayerView::MapCodecId(DWORD recorderCodec) {
    // Two recorder codes can lead to the same decoder id. A code not listed is passed on
    // unchanged, so a value that is already a decoder id goes through as it is.
    switch (recorderCodec) {
    case 0xA0001:
    case 0xC0002: return 13;
    case 0xA0002:
    case 0xC0001: return 8;
    case 0xA0003: return 28;
    default: return static_cast<int>(recorderCodec);
    }
}

int CTalPlayerView::GetDecodedBitmap(BITMAPINFOHEADER* header, std::vector<BYTE>* pixels) {
    CZyvPicturePtr picture = m_pictureCodec.GetLastDecode();
    if (!picture || !header || !pixels) return 0;
    const int w = picture->GetWidth(), h = picture->GetHeight();
    if (w <= 0 || h <= 0) return 0;
    // Four bytes per pixel without padding: 640 by 480 needs 1,228,800 bytes. The vector is
    // resized here, so the caller may pass it empty.
    pixels->assign(static_cast<size_t>(w) * h * 4, 0);
    // Rows top first, as the recorder's decoder hands them: the search pages
    // turn them into the bottom-up rows of their bitmaps.
    CZyvColorSpace converter;
    if (!converter.ToBGRA(*picture, pixels->data(), w * 4, w, h, FALSE)) return 0;
    std::memset(header, 0, sizeof *header);
    header->biSize = 40;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biSizeImage = static_cast<DWORD>(w) * 4 * static_cast<DWORD>(h);
    return 1;
}

int CTalPlayerView::DecodeFrameToBitmap(DWORD recorderCodec, int size, const BYTE* data, BITMAPINFOHEADER* header,
                                        BYTE* pixels, int decodeTwice) {
    // Returns 0 for bad arguments, a codec that cannot be opened or a picture that is too large.
    // It returns 1 without touching header or pixels when the decoder gave no picture, so callers
    // cannot take 1 alone as proof of one.
    if (!data || !header || !pixels || size <= 0) return 0;
    const int id = MapCodecId(recorderCodec);
    // The decoder stays open from call to call and is opened anew only when the codec changes, so
    // it keeps its state between frames of the same kind.
    if (!m_pictureCodec.IsOpen() || m_pictureCodec.GetCodecID() != id) {
        const int params[2] = {0, 0};
        if (!m_pictureCodec.Open(id, params)) return 0;
    }
    // The same frame can be fed in an extra time for these two ids. That call's result is ignored;
    // the one below decides whether there is a picture.
    if (decodeTwice && (id == 13 || id == 28)) m_pictureCodec.Decode(data, size);
    if (!m_pictureCodec.Decode(data, size)) return 1;
    BITMAPINFOHEADER h{};
    if (!GetDecodedBitmap(&h, &m_pictureWork)) return 1;
    // The callers' buffers hold a picture of kPictureBufferSize bytes at most;
    // a larger camera's picture is refused rather than written past them.
    if (h.biSizeImage > kPictureBufferSize || m_pictureWork.size() > kPictureBufferSize) {
        CDebugTrace::Trace(s_trace, "Picture too large for the buffer. Width=%d, Height=%d", (int)h.biWidth,
                           (int)h.biHeight);
        return 0;
    }
    std::memcpy(pixels, m_pictureWork.data(), m_pictureWork.size());
    *header = h;
    return 1;
}
