// The view's side of the remote page's search sub-pages: the recorded
// pictures they ask for (a snapshot at a moment), the timeline search's
// results and stops, and the hand-over of the pictures from the SDK's
// receive thread to the UI thread.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>

#include <playeradapters/DebugTrace.h>
#include <playeradapters/PlaybackDecoder.h>
#include <playeradapters/RifaControl.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviPayload.h>
#include <zyvisdk/ZyviSDK.h>
#include <zyvisdk/ZyviTypes.h>

#include <cstring>
#include <memory>

namespace {
CDebugTrace s_trace;
}  // namespace

void CTalPlayerView::SetTimelineSearchPage(CDialogPlayerTimelineSearch* page) { m_pTimelineSearch = page; }

CDialogPlayerTimelineSearch* CTalPlayerView::TimelineSearchPage() const {
    return m_nPageTab == 0 ? m_pTimelineSearch : nullptr;
}

IPlayerQueryPage* CTalPlayerView::GetTimelineSearchPage() { return TimelineSearchPage(); }

void CTalPlayerView::SetThumbnailSearchPage(CDialogPlayerThumbnailSearch* page) { m_pThumbnailSearch = page; }

CDialogPlayerThumbnailSearch* CTalPlayerView::ThumbnailSearchPage() const {
    return m_nPageTab == 0 ? m_pThumbnailSearch : nullptr;
}

IPlayerQueryPage* CTalPlayerView::GetThumbnailSearchPage() { return ThumbnailSearchPage(); }

// One picture every interval seconds of the channel from start (PC time)
// for length seconds; the recorder sends them as stream 0x30004 once it
// accepted the search. A Rifatron recorder's come the same way from its
// adapter (5033).
int CTalPlayerView::StartThumbnailSearch(int channel, time_t start, int length, int interval, int last) {
    if (interval <= 0 || length <= 0) return 0;
    if (m_nRecorderType == RECORDER_RIFATRON) {
        SetStreamAccepted();
        CRifaControl* rifa = GetRifaControl();
        if (!rifa || rifa->Sdk()->ThumbnailSearch(m_nSession, RIFA_DATETIME::FromTime(start),
                                                 RIFA_DATETIME::FromTime(start + length), 0,
                                                 channel, interval, last) != RIFA_OK)
            CDebugTrace::Trace(s_trace, "ThumbnailSearch Failed!");
        return 1;
    }
    if (m_nRecorderType != RECORDER_NVR) return 1;
    CZyviSDK* sdk = Sdk();
    if (!sdk) return 0;
    // The pictures come on the playback connection, the acceptance on the
    // control one: the gate opens now so that the first are not lost.
    SetStreamAccepted();
    ZYVI_TIME at{static_cast<DWORD>(LocalTimeToRecorder(start)), static_cast<WORD>(m_pcZone.Zone),
                 static_cast<BYTE>(m_pcZone.Dst), 0};
    if (!sdk->GetThumbnailVideoSearch(m_nSession, static_cast<unsigned>(channel), at, static_cast<unsigned>(interval),
                                      static_cast<unsigned>(length / interval), static_cast<unsigned>(last))) {
        CDebugTrace::Trace(s_trace, "GetThumbnailVideoSearch Failed!");
        return 0;
    }
    return 1;
}

int CTalPlayerView::StopThumbnailSearch() {
    ClearStreamAccepted();
    if (m_nRecorderType == RECORDER_RIFATRON) {
        if (CRifaControl* rifa = GetRifaControl()) rifa->Sdk()->ThumbnailSearchStop(m_nSession);
        return 1;
    }
    if (m_nRecorderType != RECORDER_NVR) return 1;
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->ThumbnailVideoSearchStop(m_nSession)) {
        CDebugTrace::Trace(s_trace, "ZyviThumbnailVideoSearchStop Failed!");
        return 0;
    }
    return 1;
}

int CTalPlayerView::RequestSnapshot(int channel, time_t t) {
    ResetPlaybackDecoder();
    CZyviSDK* sdk = Sdk();
    if (!sdk) return 0;
    ZYVI_TIME at{static_cast<DWORD>(LocalTimeToRecorder(t)), static_cast<WORD>(m_pcZone.Zone),
                 static_cast<BYTE>(m_pcZone.Dst), 0};
    if (!sdk->GetRecordVideoSnapshot(m_nSession, static_cast<unsigned char>(channel), at)) {
        CDebugTrace::Trace(s_trace, "GetRecordVideoSnapshot Failed!");
        return 0;
    }
    return 1;
}

int CTalPlayerView::StopTimelineSearch() {
    CZyviSDK* sdk = Sdk();
    if (!sdk || !sdk->TimelineVideoSearchStop(m_nSession)) {
        CDebugTrace::Trace(s_trace, "TimelineVideoSearchStop Failed!");
        return 0;
    }
    return 1;
}

// The timeline search's entries (null at the end), on the UI thread: to the
// open timeline search, else to the control bar's timeline.
void CTalPlayerView::OnTimelineSearchResult(const void* list) {
    const auto* a = static_cast<const CZyviSearchArray*>(list);
    if (CDialogPlayerTimelineSearch* page = TimelineSearchPage()) {
        page->AddTimelineSearchResults(a ? a->GetData() : nullptr, a ? static_cast<int>(a->GetSize()) : 0, !a);
        return;
    }
    if (!m_pControl) return;
    if (!a) {
        m_pControl->OnSearchResult(nullptr, 0);
        return;
    }
    for (const ZYVI_SEARCH_ENTRY& e : *a) {
        ZYVI_FRAME_HEADER h;
        ZyviGetFrameHeader(e.bytes, &h);
        m_pControl->Timeline().AddMark(h.wChannel, h.wFlags, static_cast<int>(RecorderTimeToLocal(h.dwTime)));
    }
}

// A recorded picture of a search page (a snapshot), on the receive thread:
// its header and data are copied and carried to the UI thread.
void CTalPlayerView::OnSearchPictureFrame(DWORD code, const void* packet) {
    const auto* p = static_cast<const ZYVI_NVR_VIDEO_DATA*>(packet);
    if (!p || !p->pHeader || !p->pData) return;
    // Thumbnails only of an accepted search: a stopped one's stragglers go.
    if (code == ZYVI_MSG_THUMBNAIL_FRAME && !IsStreamAccepted()) return;
    ZYVI_FRAME_HEADER h;
    std::memcpy(&h, p->pHeader, sizeof h);
    auto* copy = new (std::nothrow) SearchPicture;
    if (!copy) return;
    copy->code = code;
    copy->header = h;
    try {
        const BYTE* data = static_cast<const BYTE*>(p->pData);
        copy->data.assign(data, data + h.dwLength);
    } catch (const std::bad_alloc&) {
        delete copy;
        return;
    }
    if (!::PostMessage(m_hWnd, WM_VIEW_SEARCH_PICTURE, 0, reinterpret_cast<LPARAM>(copy))) {
        CDebugTrace::Trace(s_trace, "Search picture lost. Channel=%d", (int)h.wChannel);
        delete copy;
    }
}

LRESULT CTalPlayerView::OnSearchPicture(WPARAM, LPARAM l) {
    std::unique_ptr<SearchPicture> picture(reinterpret_cast<SearchPicture*>(l));
    if (!picture) return 0;
    if (picture->code == ZYVI_MSG_RECORD_VIDEO_SNAPSHOT)
        if (CDialogPlayerTimelineSearch* page = TimelineSearchPage())
            page->AddPreviewFrame(picture->header, picture->data.data());
    // No thumbnail page open (Escape ended it): the pictures are dropped.
    if (picture->code == ZYVI_MSG_THUMBNAIL_FRAME && IsStreamAccepted())
        if (CDialogPlayerThumbnailSearch* page = ThumbnailSearchPage())
            page->OnThumbnailFrame(picture->header, picture->data.data());
    return 0;
}
