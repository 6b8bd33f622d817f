// What the view gives the adapters of other makers' recorders, and the
// RUVORO recorder's connection, play control and backup through its adapter;
// the Rifatron results and NADATEL hooks, Truen pictures and the adapters'
// audio. What a library's thread hands the view goes over to the UI thread:
// frames into the tiles' queues under the stream lock, ready pictures into
// the tiles' slots, the position with the stream state.
#include <playershell/DialogPlayerBackupPage.h>
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/PlayerTime.h>
#include <playershell/TalPlayerView.h>
#include <playershell/WndPlayerMonitor.h>
#include <playershell/WndPlayerMonitorManager.h>

#include <playeradapters/DebugTrace.h>
#include <playeradapters/PlaybackDecoder.h>
#include <playeradapters/RifaControl.h>
#include <zyvcommon/Console.h>

#include <mfc/winuser.h>
#include <zyvisdk/ZyviTypes.h>

#include <algorithm>
#include <cstring>

#include <ctime>

time_t CTalPlayerView::RecorderTimeToLocal(time_t t, int zoneMinutes, int dstMinutes, int correction) const {
    return ::RecorderTimeToLocal(t, zoneMinutes, dstMinutes, correction, m_pcZone.Correction);
}

void CTalPlayerView::ForwardToTile(int tile, int codec, const BYTE* data, int length, int64_t position, int width,
                                   int height, int flag, int show) {
    if (!m_pMonitors || !data || length <= 0) return;
    m_pMonitors->ForwardVideoFrame(tile, codec, length, data, static_cast<time_t>(position), 0, 0, width, height, flag,
                                   show, 0);
}

void CTalPlayerView::UpdatePlayPosition(time_t t) {
    m_tPlayPosition = t;
    if (m_pControl) {
        m_pControl->TimelineSetPosition(t);
        m_pControl->ShowPlayStatus(t);
    }
}

namespace {
CDebugTrace s_adapterTrace;
}  // namespace

// A decoded picture's time on the UI thread: the play position, the control
// bar's timeline and, unless the user drags it, its slider.
void CTalPlayerView::FollowPicturePosition(time_t t) {
    m_tPlayPosition = t;
    if (!m_pControl) return;
    m_pControl->Timeline().SetPosition(static_cast<int>(t));
    if (m_pControl->Timeline().m_hWnd) m_pControl->Timeline().Invalidate(FALSE);
    if (!m_pControl->IsDragging()) m_pControl->PostSliderPos(static_cast<int>(t));
    m_pControl->ShowPlayStatus(t);
}

// A Truen decoder control's picture. On the remote tab an open search page
// takes it (its thumbnail, else its preview). Otherwise it is its camera's,
// in the query window (remote and backup tabs) or the local file's (local
// and export tabs), in the play direction: the position follows it, and by
// its format it is drawn in the camera's tile (on the backup and export
// tabs only with their preview checked) and, on the export tab, written into
// the AVI export.
LRESULT CTalPlayerView::OnTruenPicture(WPARAM w, LPARAM l) {
    const auto* d = reinterpret_cast<const ZYVI_FRAME_HEADER*>(w);
    const auto* picture = reinterpret_cast<const PLAYBACK_PICTURE*>(l);
    if (!d || !picture) {
        CDebugTrace::Trace(s_adapterTrace, "Truen picture refused: no frame or no picture.\n");
        return 0;
    }
    if (!IsStreamAccepted()) return 0;
    if (m_nPageTab == 0) {
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage())
            return page->OnThumbnailDecoded(*d, *picture), 0;
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) return page->OnPreviewDecoded(*d, *picture), 0;
    }
    const bool file = m_nPageTab == 1 || m_nPageTab == 3;
    const DWORD* masks = file ? m_fileInfo.masks : m_masks;
    const time_t t = file ? ::RecorderTimeToLocal(d->dwTime, m_fileZone.Zone, m_fileZone.Dst, m_fileZone.Correction,
                                                  m_pcZone.Correction)
                          : RecorderTimeToLocal(d->dwTime);
    const time_t from = file ? m_fileInfo.start : m_query[1], to = file ? m_fileInfo.end : m_query[2];
    if (t < from || t > to) return 0;
    const int mode = m_nPlayControl.load() & 0xFFFF;
    if ((mode == 1 || mode == 3) && t < m_tPlayPosition) return 0;
    if ((mode == 2 || mode == 4) && t > m_tPlayPosition) return 0;
    // The camera's tile; a camera outside the masks has none.
    if (!IsChannelInMask(d->wChannel, masks, masks + 2)) {
        CDebugTrace::Trace(s_adapterTrace, "Truen picture refused: channel %u outside the cameras.\n",
                           static_cast<unsigned>(d->wChannel));
        return 0;
    }
    const int tile = ChannelToTileIndex(d->wChannel, masks, masks + 2);
    if (tile < 0 || tile > 15) return 0;
    // Formats 2 and 257 are pictures (shown with flags 1 and 3); a malformed
    // one moves nothing.
    const DWORD kind = picture->dwKind;
    const bool draw = kind == 2 || kind == 257;
    const BITMAPINFOHEADER& h = picture->header;
    const int width = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (draw && (h.biSize != 40 || h.biBitCount != 32 || width <= 0 || rows <= 0 || !picture->pData ||
                 static_cast<uint64_t>(width) * rows * 4 > kPictureBufferSize ||
                 picture->dwDataSize < static_cast<uint64_t>(width) * rows * 4)) {
        CDebugTrace::Trace(s_adapterTrace, "Truen picture refused: %d x %d, %u bits, %u bytes.\n", width, rows,
                           static_cast<unsigned>(h.biBitCount), static_cast<unsigned>(picture->dwDataSize));
        return 0;
    }
    FollowPicturePosition(t);
    if (!draw) {
        if (kind != 1 && kind != 258 && kind != 259 && kind != 0xFFFF)
            CConsole::Trace("Not defined video data format!! \n");
        return 0;
    }
    const bool preview = m_nPageTab == 0 || m_nPageTab == 1 ||
                         (m_nPageTab == 2 && m_pBackupPage && m_pBackupPage->IsPreviewChecked()) ||
                         (m_nPageTab == 3 && m_pExportPage && m_pExportPage->IsPreviewChecked());
    if (preview) {
        SetTileVideoFlags(tile, d->wFlags);
        RenderFrame(tile, h, picture->pData, t, kind == 2 ? 1 : 3);
    }
    if (m_nPageTab == 3 && m_pExportPage && m_pExportPage->IsConverting())
        m_pExportPage->FrameWriter().Write(h, picture->pData, t, d->wMillisecond);
    return 0;
}

// Any thread: the adapters move the position themselves on the UI thread.
void CTalPlayerView::RenderFrame(int tile, const BITMAPINFOHEADER& header, const BYTE* pixels, int64_t t, int show) {
    if (!show) return;
    HandOverPicture(tile, header, pixels, static_cast<time_t>(t), m_nStreamGeneration.load());
}

void CTalPlayerView::HandOverPicture(int tile, const BITMAPINFOHEADER& header, const BYTE* pixels, time_t t,
                                     unsigned generation) {
    const int w = header.biWidth, h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (tile < 0 || tile > 15 || !pixels || w <= 0 || h <= 0 || header.biBitCount != 32 ||
        static_cast<DWORD>(w) * h * 4 > kPictureBufferSize)
        return;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    bool post = false;
    {
        std::lock_guard<std::mutex> g(m_readyLock);
        ReadyPicture& r = m_ready[tile];
        r.full = true;
        r.generation = generation;
        r.t = t;
        r.header = header;
        r.pixels.assign(pixels, pixels + bytes);
        if (!m_bReadyPosted) post = m_bReadyPosted = true;
    }
    if (post && (!m_hWnd || !::PostMessage(m_hWnd, WM_VIEW_READY_PICTURES, 0, 0))) {
        std::lock_guard<std::mutex> g(m_readyLock);
        m_bReadyPosted = false;
    }
}

LRESULT CTalPlayerView::OnReadyPictures(WPARAM, LPARAM) {
    ReadyPicture taken[16];
    {
        std::lock_guard<std::mutex> g(m_readyLock);
        for (int i = 0; i < 16; ++i) {
            if (!m_ready[i].full) continue;
            std::swap(taken[i], m_ready[i]);
            m_ready[i].full = false;
        }
        m_bReadyPosted = false;
    }
    // The backup tab shows its pictures only with the preview checked.
    if (m_nPageTab == 2 && m_pBackupPage && !m_pBackupPage->IsPreviewChecked()) return 0;
    for (int i = 0; i < 16; ++i) {
        const ReadyPicture& r = taken[i];
        // A picture of a stream replaced since is dropped.
        if (!r.full || r.generation != m_nStreamGeneration.load()) continue;
        CWndPlayerMonitor* tile = m_pMonitors ? m_pMonitors->GetMonitor(i) : nullptr;
        if (tile && tile->ShowReadyPicture(r.header, r.pixels.data(), r.pixels.size(), r.t)) ++m_nRenderedFrames;
    }
    return 0;
}

// An adapter's stream left the query window: its play pauses.
LRESULT CTalPlayerView::OnAdapterPause(WPARAM family, LPARAM) {
    m_bAdapterPausePosted = false;
    if (static_cast<int>(family) != m_nRecorderType) return 0;
    if (family == RECORDER_IDIS) {
        IdisPlaybackControl(0x100, m_nPlaySpeed, 0);
    } else if (family == RECORDER_NADATEL) {
        m_nadatel.ControlPlayback(0, m_nPlaySpeed, ViewCameraMask());
        m_nPlayControl = 0x100;
    }
    if (m_pControl) m_pControl->ResetButtonBitmaps();
    return 0;
}

void CTalPlayerView::DayTimelineAddEventMark(int camera, time_t t, int kind, int state) {
    if (m_pRemote) m_pRemote->DayTimeline().AddEventMark(camera, t, kind, state);
}

void CTalPlayerView::DayTimelineRedraw() {
    if (m_pRemote) m_pRemote->DayTimeline().Redraw();
}

void CTalPlayerView::SetTileSize(int tile, int width, int height) {
    if (CWndPlayerMonitor* m = m_pMonitors ? m_pMonitors->GetMonitor(tile) : nullptr) m->SetFrameSize(width, height);
}

void CTalPlayerView::SetTileVideoFlags(int tile, unsigned flags) {
    if (CWndPlayerMonitor* m = m_pMonitors ? m_pMonitors->GetMonitor(tile) : nullptr) m->SetVideoFlags(flags);
}

DWORD CTalPlayerView::ViewCameraMask() const {
    DWORD mask = 0;
    for (int c = 1; c <= 16; ++c)
        if (IsChannelInMask(c, m_masks, m_masks + 2)) mask |= 1u << (c - 1);
    return mask;
}

int CTalPlayerView::CameraTile(int camera) const {
    if (camera < 1 || !IsChannelInMask(camera, m_masks, m_masks + 2)) return -1;
    return ChannelToTileIndex(camera, m_masks, m_masks + 2);
}

int CTalPlayerView::TakeAudioChange() { return m_bAudioChange.exchange(false) ? m_nAudioChannel : 0; }

time_t CTalPlayerView::GetRuvoroLastBackupTime() const {
    return m_pBackupPage ? m_pBackupPage->GetLastRuvoroTime() : 0;
}

IPlayerQueryPage* CTalPlayerView::GetRemotePage() { return m_pRemote; }
IPlayerBackupPage* CTalPlayerView::GetBackupPage() { return m_pBackupPage; }
IPlayerControlBar* CTalPlayerView::GetControlBar() { return m_pControl.get(); }

void CTalPlayerView::ShowMessage(UINT stringId) {
    CString text;
    text.LoadString(stringId);
    ::MessageBox(m_hWnd, text, "", MB_OK | MB_TOPMOST);
}

// ---- the RUVORO recorder ----------------------------------------------------------------

BOOL CTalPlayerView::ConnectRuvoro(const char* address, const char* user, const char* password, int controlPort,
                                   int dataPort) {
    if (!m_pRuvoro) return FALSE;
    m_nRecorderType = RECORDER_RUVORO;
    // The adapter searches today's month and day first.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    if (m_pRemote) {
        m_pRemote->SetDayTimelineChannels(m_masks, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        m_pRemote->SetSelectedDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    }
    RUVORO_CONNECT_INFO info;
    info.address = address ? address : "";
    info.userId = user ? user : "";
    info.password = password ? password : "";
    info.controlPort = static_cast<WORD>(controlPort);
    info.dataPort = static_cast<WORD>(dataPort);
    const BOOL ok = m_pRuvoro->Connect(info);
    info.password = CString();
    return ok;
}

void CTalPlayerView::RuvoroPlay(int command) {
    if (!m_pRuvoro) return;
    const DWORD mask = ViewCameraMask();
    switch (command) {
    case 1: m_pRuvoro->PlayForward(mask, 0, m_tPlayPosition, m_nPlaySpeed, 0); break;
    case 2: m_pRuvoro->PlayBackward(mask, 0, m_tPlayPosition, m_nPlaySpeed, 0); break;
    case 3: m_pRuvoro->StepForward(mask, 0, 0); break;
    case 4: m_pRuvoro->StepBackward(mask, 0, 0); break;
    default: break;
    }
}

BOOL CTalPlayerView::StartRuvoroBackup(int camera, time_t start, time_t end, const char* path, bool videoView) {
    if (!m_pRuvoro || m_nRecorderType != RECORDER_RUVORO || m_nPageTab != 2 || !path) return FALSE;
    if (!m_pBackupPage) return FALSE;
    const DWORD mask = 1u << (camera - 1);
    CString name;
    name.Format("Camera %d", camera);
    auto stop = [this, mask]() {
        if (m_pRuvoro) m_pRuvoro->Pause(mask, 0, m_tPlayPosition);
    };
    if (!m_pBackupPage->BeginPart(path, m_select.Name, (const char*)name, camera, start, end, videoView, stop))
        return FALSE;
    m_pRuvoro->SetBackupChannel(camera);
    m_pRuvoro->PlayChannelAt(mask, 0, start);
    return TRUE;
}

// ---- the Rifatron recorder ------------------------------------------------------------

namespace {
time_t RifaKeyTime(const RifaKey& k, bool end) {
    struct tm t {};
    t.tm_year = k.year - 1900;
    t.tm_mon = k.month - 1;
    t.tm_mday = k.day < 1 ? 1 : k.day;
    t.tm_hour = k.hour < 0 ? (end ? 23 : 0) : k.hour;
    t.tm_min = end ? 59 : 0;
    t.tm_sec = end ? 59 : 0;
    t.tm_isdst = -1;
    return mktime(&t);
}

// A timeline list of segments as the NVR's log entries.
std::vector<ZYVI_EVENT_ENTRY> RifaEntries(const std::vector<RIFA_SEGMENT>& segments) {
    std::vector<ZYVI_EVENT_ENTRY> out;
    out.reserve(segments.size());
    for (const RIFA_SEGMENT& g : segments) {
        ZYVI_EVENT_ENTRY e{};
        e.time.dwTime = g.time;
        e.time.wZone = g.zone;
        e.time.byDst = g.dst;
        e.dwCode = g.code;
        e.byChannel = static_cast<BYTE>(g.camera & 0xFF);
        out.push_back(e);
    }
    return out;
}
}  // namespace

std::vector<ZYVI_EVENT_ENTRY> CTalPlayerView::RifaHourEntries(int session, int year, int month, int day, int first,
                                                              int last, DWORD cameras) const {
    CRifaControl* rifa = GetRifaControl();
    RifaSession* s = rifa ? rifa->FindSession(session) : nullptr;
    if (!s) return {};
    const DWORD zone[3] = {static_cast<DWORD>(m_pcZone.Zone), static_cast<DWORD>(m_pcZone.Dst), 0};
    std::vector<RIFA_SEGMENT> segments;
    CRifaTimelineBuilder builder(zone, &segments);
    for (int h = first < 0 ? 0 : first; h <= last && h < 24; ++h) {
        const int at = s->dates.Find(RifaKey{year, month, day, h});
        if (at >= 0) builder.AddChannelRecords(s->dates.At(at), cameras, false, 0, 0);
    }
    return RifaEntries(segments);
}

void CTalPlayerView::MarkRifaMonth(int year, int month) {
    CRifaControl* rifa = GetRifaControl();
    RifaSession* s = rifa ? rifa->FindSession(m_nSession) : nullptr;
    for (int d = 1; d <= 31; ++d) {
        RifaKey key;
        key.year = year;
        key.month = month;
        key.day = d;
        m_dayFlags[d - 1] = s && s->dates.Contains(key) ? 1 : 0;
    }
    ApplyRecordMonth(year, month, 1);
}

void CTalPlayerView::OnRifaNotify(int type, const RIFA_RESULT* r) {
    // Types outside the table change nothing.
    if (type < 1 || type > 38 || !r) return;
    CRifaControl* rifa = GetRifaControl();
    const bool ok = r->result == RIFA_OK;
    switch (type) {
    case 1: {
        if (!ok || !rifa) {
            OnNvrFailure(1, 1, nullptr);
            return;
        }
        std::memset(m_login, 0, sizeof m_login);
        EndWaiting();
        RIFA_DEVICE_INFO info{};
        if (rifa->Sdk()->GetDeviceInfo(r->session, &info) != RIFA_OK) {
            OnNvrFailure(1, 1, nullptr);
            return;
        }
        m_nSession = r->session;
        UpdateLocalTimeZone();
        m_recorderZone = m_pcZone;
        rifa->SetZone(m_pcZone.Zone, m_pcZone.Dst);
        rifa->StartDateSearch(r->session);
        return;
    }
    case 12: {
        if (!ok || !rifa) return;
        RifaSession* s = rifa->FindSession(r->session);
        if (!s || s->dates.GetCount() == 0) return;
        const RifaKey head = s->dates.GetHead(), tail = s->dates.GetTail();
        SetRecordRange(RifaKeyTime(head, false), RifaKeyTime(tail, true));
        if (m_pRemote) m_pRemote->ShowRecordRange(m_firstRecord, m_lastRecord);
        if (m_pBackupPage) m_pBackupPage->ShowRecordRange(m_firstRecord, m_lastRecord, 1);
        m_browseYear = tail.year;
        m_browseMonth = tail.month;
        MarkRifaMonth(tail.year, tail.month);
        SelectDay(tail.year, tail.month, tail.day);
        return;
    }
    case 28:
    case 29: {
        if (!ok || !rifa) return;
        RifaSession* s = rifa->FindSession(r->session);
        // A play's hour comes only after a play searched one.
        if (!s || (type == 29 && m_rifaKey[0] < 0)) return;
        // The day's hours (28), or the hour of the play's search key (29).
        const RifaKey day = type == 28 ? RifaKey{m_selYear, m_selMonth, m_selDay, -1}
                                       : RifaKey{m_rifaKey[0], m_rifaKey[1], m_rifaKey[2], -1};
        const std::vector<ZYVI_EVENT_ENTRY> entries =
            type == 28 ? RifaHourEntries(r->session, day.year, day.month, day.day, 0, 23, ViewCameraMask())
                       : RifaHourEntries(r->session, day.year, day.month, day.day, m_rifaKey[3], m_rifaKey[3],
                                         ViewCameraMask());
        if (type == 28) EndWaiting();
        if (!entries.empty()) OnLogSearchResult(&entries);
        if (type == 29) {
            const int next = m_rifaKey[3] + 1;
            const time_t nextStart = RifaKeyTime(RifaKey{day.year, day.month, day.day, next}, false);
            if (next <= 23 && nextStart < m_query[2]) {
                m_rifaKey[3] = next;
                rifa->SearchDate(r->session, day.year, day.month, day.day, next, m_masks[0]);
                return;
            }
        }
        OnLogSearchResult(nullptr);
        if (type == 28 && m_pRemote) m_pRemote->UpdateControls(1);
        return;
    }
    case 19: PlayRifaBlockAt(m_tPlayPosition); return;
    case 21: RepeatPlayControl(); return;
    case 31:
        // The thumbnail search is complete: its page may play.
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage()) page->EnablePlayButton();
        return;
    case 33:
    case 34:
    case 35:
    case 37:
    case 38:
        // The backup page takes its results.
        if (m_nPageTab == 2 && m_pBackupPage && m_pBackupPage->m_hWnd)
            ::SendMessage(m_pBackupPage->m_hWnd, WM_RIFA_RESULT, reinterpret_cast<WPARAM>(r), 0);
        return;
    default: return;
    }
}

// The data callback's blocks (data mode 0) are taken as the adapter's
// message thread announces them, so its queue never holds more than it
// allows. The frames the player plays come as window messages (data mode 1);
// the blocks carry nothing the view shows.
int CTalPlayerView::TakeRifaBlocks() {
    CRifaControl* rifa = GetRifaControl();
    int taken = 0;
    while (rifa && rifa->TakeQueued()) ++taken;
    return taken;
}

// ---- the NADATEL recorder ----------------------------------------------------------------

// The record log and day map of t's day; that day's midnight, broken down.
struct tm CTalPlayerView::LoadNadatelDay(time_t t) {
    struct tm l {};
    localtime_r(&t, &l);
    l.tm_hour = l.tm_min = l.tm_sec = 0;
    l.tm_isdst = -1;
    const time_t day = mktime(&l);
    m_nadatel.LoadDayRecordLog(day, day + 86400);
    m_nadatel.ShowDayRecordMap();
    return l;
}

void CTalPlayerView::OnNadatelConnected(int result) {
    if (!result) {
        EndWaiting();
        if (m_pRemote) m_pRemote->UpdateControls(0);
        return;
    }
    m_select.Open = 1;
    AdoptFrameRecorderType();
    m_nRecorderType = RECORDER_NADATEL;
    EndWaiting();
    SetRecordRange(0, 0);
    ShowNadatelRecordRange();
    ShowNadatelMonth(m_lastRecord);
    const struct tm l = LoadNadatelDay(m_lastRecord);
    m_browseYear = m_selYear = l.tm_year + 1900;
    m_browseMonth = m_selMonth = l.tm_mon + 1;
    m_browseDay = m_selDay = l.tm_mday;
    if (m_pRemote) {
        m_pRemote->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
        m_pRemote->UpdateControls(1);
    }
    if (m_pBackupPage) m_pBackupPage->SetSelectedDay(m_selYear, m_selMonth, m_selDay);
}

void CTalPlayerView::ShowNadatelRecordRange() {
    time_t first = 0, last = 0;
    m_nadatel.GetRecordRange(&first, &last);
    SetRecordRange(first, last);
    if (m_pRemote) m_pRemote->ShowRecordRange(first, last);
    if (m_pBackupPage) m_pBackupPage->ShowRecordRange(first, last, 1);
}

void CTalPlayerView::ShowNadatelMonth(time_t t) {
    std::memset(m_dayFlags, 0, sizeof m_dayFlags);
    m_nadatel.SearchMonth(t);
    struct tm l {};
    localtime_r(&t, &l);
    m_browseYear = l.tm_year + 1900;
    m_browseMonth = l.tm_mon + 1;
    if (m_pRemote) m_pRemote->ShowCalendarMonth(m_browseYear, m_browseMonth, m_dayFlags, 31);
    if (m_pBackupPage) m_pBackupPage->ShowCalendarMonth(m_browseYear, m_browseMonth, m_dayFlags, 31);
}

// The query window moved: the recorder stops, the range and the new
// window's day are read again and the play starts there; until a frame of
// the new window comes, the old window's frames are dropped, not paused on.
void CTalPlayerView::MoveNadatelPeriod() {
    m_bRefreshInProgress = false;
    m_bNadatelRestart = true;
    m_nadatel.ControlPlayback(0, m_nPlaySpeed, ViewCameraMask());
    ShowNadatelRecordRange();
    LoadNadatelDay(m_query[1]);
    RefreshControlBarChannels();
    StartPlayback();
    EndWaiting();
}

void CTalPlayerView::StartNadatelPlayback() {
    m_nadatel.Seek(m_masks[0], 0, m_query[1]);
    m_nadatel.MarkRecordedTime(m_query[1], m_query[2]);
    SetStreamAccepted();
}

void CTalPlayerView::ResetPlaybackDecoder() {
    if (m_pDecoder) m_pDecoder->Reset(FALSE);
}

void CTalPlayerView::SetViewPlayState(int state) {
    if (m_pRemote && m_nPageTab == 0) m_pRemote->UpdateControls(state);
    if (m_pBackupPage && m_nPageTab == 2) m_pBackupPage->UpdateControls(state);
}

// The adapter's thread: a packet in the SDK's stream form.
void CTalPlayerView::OnNvrStream(DWORD code, const ZYVI_FRAME_HEADER& d, const BYTE* data) {
    ZYVI_NVR_VIDEO_DATA packet{};
    packet.pHeader = const_cast<ZYVI_FRAME_HEADER*>(&d);
    packet.pData = const_cast<BYTE*>(data);
    OnNvrStream(static_cast<int>(code), &packet);
}

// The adapter's thread. The frame goes into its tile's queue under the
// stream lock, as the SDK's frames do; pausing is the UI thread's.
void CTalPlayerView::PlayNadatelFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) {
    if (!data || !d.dwLength) return;
    if ((m_nPlayControl.load() & 0xFFFF) == 0x100 || m_bRefreshInProgress) return;
    const time_t t = m_nadatel.AdjustForDaylightSaving(static_cast<time_t>(d.dwTime) - m_nadatel.GetTimeOffset());
    unsigned generation;
    int tile;
    {
        std::lock_guard<std::mutex> g(m_streamLock);
        const bool inWindow = t >= m_query[1] && t <= m_query[2];
        // After a move of the window: the old window's frames still coming.
        if (m_bNadatelRestart && !inWindow) return;
        m_bNadatelRestart = false;
        const bool inside = inWindow && t > m_firstRecord && t < m_lastRecord;
        if (!inside) {
            if (m_hWnd && !m_bAdapterPausePosted.exchange(true))
                ::PostMessage(m_hWnd, WM_VIEW_ADAPTER_PAUSE, RECORDER_NADATEL, 0);
            return;
        }
        if (!m_pMonitors || !IsChannelInMask(d.wChannel, m_masks, m_masks + 2)) return;
        tile = ChannelToTileIndex(d.wChannel, m_masks, m_masks + 2);
        if (tile < 0 || tile > 15) return;
        m_pMonitors->ForwardVideoFrame(tile, static_cast<int>(d.dwCodec), static_cast<int>(d.dwLength), data, t, 0,
                                       d.wMillisecond, d.wWidth, d.wHeight, d.byType, 1, 0);
        generation = m_nStreamGeneration.load();
    }
    PostStreamState(generation, t, tile, d.wFlags);
}

void CTalPlayerView::DecodeTruenFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data, int audio) {
    if (audio) {
        DWORD size = 0, value = 0;
        BYTE key = 0;
        DecodeAdapterAudio(d.dwCodec, data, &size, &value, &key, d.dwLength);
        return;
    }
    InvokeTruenChannel(d.wChannel);
}

// A backup's frame with the preview on: tile 0.
void CTalPlayerView::ShowNadatelBackupFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) {
    if (!data || !d.dwLength || !m_pMonitors) return;
    const time_t t = m_nadatel.AdjustForDaylightSaving(static_cast<time_t>(d.dwTime) - m_nadatel.GetTimeOffset());
    m_pMonitors->ForwardVideoFrame(0, static_cast<int>(d.dwCodec), static_cast<int>(d.dwLength), data, t, 0,
                                   d.wMillisecond, d.wWidth, d.wHeight, d.byType, 1, 0);
}

bool CTalPlayerView::IsBackupPartRunning() const { return m_pBackupPage && !m_pBackupPage->IsCompleted(); }

// ---- Truen pictures and the adapters' audio ------------------------------------------------

int CTalPlayerView::InvokeTruenChannel(int key) {
    // The decoder's Truen slots take a channel only with a control, and the
    // control is installed nowhere here: the picture cannot be decoded.
    (void)key;
    CConsole::Trace("~~~Truen Decoding Error!!!!!!!! \n");
    return 0;
}

int CTalPlayerView::DecodeAdapterAudio(DWORD codec, const BYTE* data, DWORD* size, DWORD* value, BYTE* key,
                                       DWORD length) {
    if (!m_pDecoder || !data || !length) return 0;
    // The adapters' threads take turns at the decoder.
    std::lock_guard<std::mutex> g(m_audioLock);
    CAudioFrameBuffer buffer;
    ZYVI_FRAME_HEADER d{};
    d.dwCodec = codec;
    d.dwLength = length;
    if (!m_pDecoder->DecodeAudio(&d, data, &buffer, m_nPageTab != 3, TRUE)) {
        CDebugTrace::Trace(s_adapterTrace, "ERROR - Decode Failed \n");
        return 0;
    }
    if (size) *size = buffer.GetLength();
    if (value) *value = buffer.HasData();
    if (buffer.HasData() == 1) {
        if (key) *key = 1;
        return 1;
    }
    return 0;
}
