// The remote page's search buttons and what it does when a search sub-page
// ends.
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogPlayerThumbnailSearch.h>
#include <playershell/DialogPlayerTimelineSearch.h>
#include <playershell/TalPlayerView.h>
#include <playershell/resource.h>

#include <win/thread.h>

#include <algorithm>
#include <memory>

namespace {
// Runs the timeline and thumbnail searches as modal sub-pages and takes the moment chosen there
// back to playback. Both stop what is playing and store the page's query first, since the view is
// what the sub-page works with. Once it closes, the page's controls are refilled from the view's
// query, and on OK playback starts in the way the recorder family needs.
CTalPlayerView* SearchView() { return CTalPlayerView::Get(); }
int SearchFamily() { return SearchView() ? SearchView()->GetRecorderType() : 0; }
}  // namespace

void CDialogPlayerRemotePage::ShowSearchButtons(int state) {
    const int f = SearchFamily();
    // The IDIS and RUVORO recorders have no searches; NADATEL and Intellix
    // recorders no thumbnail search.
    const bool offered = f != 6 && f != 9;
    // State 3 disables both buttons. A state outside 0 to 4 changes only whether they are visible.
    const bool on = state >= 0 && state <= 4 && offered && state != 3;
    if (CWnd* timeline = GetDlgItem(IDC_RP_TIMELINE_SEARCH)) {
        timeline->ShowWindow(offered ? SW_SHOW : SW_HIDE);
        if (state >= 0 && state <= 4) timeline->EnableWindow(on);
    }
    if (CWnd* thumbnails = GetDlgItem(IDC_RP_THUMBNAIL_SEARCH)) {
        thumbnails->ShowWindow(offered ? SW_SHOW : SW_HIDE);
        if (state >= 0 && state <= 4) thumbnails->EnableWindow(on);
        if (f == 4 || f == 5) thumbnails->EnableWindow(FALSE);
    }
}

// Copies the view's query back into the controls. A start of 0 or less counts as no query, and a
// length the box does not offer leaves its selection alone: 1800 selects item 1, while 900 changes
// nothing.
void CDialogPlayerRemotePage::ApplyQuery() {
    CTalPlayerView* v = SearchView();
    if (!v || v->m_query[1] <= 0) return;
    SetTimeRange(v->m_query[1], v->m_query[2]);
    const int length = v->m_query[3];
    if (length == 600 || length == 1800 || length == 3600) SetDuration(length == 600 ? 0 : length == 1800 ? 1 : 2);
}

void CDialogPlayerRemotePage::OnTimelineSearch() {
    CTalPlayerView* v = SearchView();
    if (!v) return;
    StopPlayback();
    if (!StoreQuery()) return;
    auto page = std::make_unique<CDialogPlayerTimelineSearch>(v);
    v->SetTimelineSearchPage(page.get());
    const int result = static_cast<int>(page->DoModal());
    // The view holds a bare pointer to the page, so it is cleared before the page is destroyed.
    // The results are read before that too.
    v->SetTimelineSearchPage(nullptr);
    const time_t chosen = page->GetChosenTime();
    const int scale = page->GetScaleIndex();
    page.reset();
    OnTimelineSearchEnded(result, chosen, scale);
}

void CDialogPlayerRemotePage::OnTimelineSearchEnded(int result, time_t t, int scale) {
    CTalPlayerView* v = SearchView();
    if (!v) return;
    ShowDeviceAndCameras(v->m_select.Name, v->m_masks);
    const int f = SearchFamily();
    // Past one-hour scales the play takes the hour from the moment on.
    if (result == IDOK && scale > 2 && (f == 3 || f == 4 || f == 5)) {
        // The hour is moved back if it would pass the end of the query. With a query ending at
        // 12:00, a moment of 11:30 gives 11:00 to 12:00, while 09:15 gives 09:15 to 10:15.
        const time_t end = std::min<time_t>(t + 3600, v->m_query[2]);
        v->SetCurrentQuery(v->m_query[0], static_cast<int>(end - 3600), static_cast<int>(end), 3600, v->m_query[4]);
    }
    // Runs after a cancel as well, so the controls match the view's query however the search
    // ended.
    ApplyQuery();
    if (result != IDOK) return;
    if (f == 3) {
        Sleep(v->CommandWait());
        v->RefreshControlBarChannels();
        v->ApplyTileLayout();
        v->BeginSearch(t, true);
    } else if (f == 4) {
        v->RefreshControlBarChannels();
        v->Nadatel().Seek(v->m_masks[0], v->m_masks[1], t);
        v->Nadatel().MarkRecordedTime(v->m_query[1], v->m_query[2]);
        v->PlayForward();
    }
}

void CDialogPlayerRemotePage::OnThumbnailSearch() {
    CTalPlayerView* v = SearchView();
    if (!v) return;
    StopPlayback();
    if (!StoreQuery()) return;
    auto page = std::make_unique<CDialogPlayerThumbnailSearch>(v);
    if (!m_thumbnailFolder.IsEmpty()) page->SetPictureFolder(m_thumbnailFolder);
    v->SetThumbnailSearchPage(page.get());
    const int result = static_cast<int>(page->DoModal());
    v->SetThumbnailSearchPage(nullptr);
    const time_t chosen = static_cast<time_t>(page->GetChosenTime());
    page.reset();
    ShowDeviceAndCameras(v->m_select.Name, v->m_masks);
    ApplyQuery();
    if (result != IDOK) return;
    if (SearchFamily() == 3) {
        Sleep(v->CommandWait());
        v->BeginSearch(chosen, true);
    } else if (SearchFamily() == 1) {
        v->m_bPlayFromSearch = true;
        // Both values must be in the view before OnStartPlayback, which ends by calling the view's
        // StartPlayback. It also reads the query again from the controls that ApplyQuery has just
        // filled.
        v->m_tGoto = chosen;
        OnStartPlayback();
    }
}
