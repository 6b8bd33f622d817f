// The instant player's requests: recorded video of one camera around an
// event, opened in the playback view as the remote page opens a recorder.
//
// A request counts only from the client's process or from the process of the
// instant player's window, and only for the user the player runs for; the
// camera must be one the user's panel offers. The frame copies it and opens
// it after the sender's call has returned (a frame still without its view
// takes nothing yet); once the recorder is open (its record range known) the
// period around the event plays.
#include <playershell/InstantPlayback.h>

#include <playershell/MainFrame.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playershell/TreePanelRules.h>
#include <playeradapters/DebugTrace.h>

#include <win/message.h>
#include <win/window.h>

#include <algorithm>
#include <cstring>

namespace talplayer {

namespace {

constexpr size_t kRequest = 44;  // the request inside the record
constexpr size_t kEventTime = kRequest + 264, kDeviceID = kRequest + 276, kCamera = kRequest + 536,
                 kUserID = kRequest + 1068;
constexpr size_t kPreSeconds = 8132, kPostSeconds = 8136;
constexpr int kWaitRounds = 600;  // of 100 ms: the recorder's connect has its own 60 s wait
const char kInstantPlayerTitle[] = "Zyvora Instant Player";

int32_t At(const void* data, size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const BYTE*>(data) + offset, sizeof v);
    return v;
}

CDebugTrace s_trace;

}  // namespace

bool ReadInstantPlayRecord(const void* data, size_t size, InstantPlayRequest* out) {
    if (!data || size != kInstantPlayRecordSize || !out) return false;
    InstantPlayRequest r;
    r.UserID = At(data, kUserID);
    r.DeviceID = At(data, kDeviceID);
    r.Camera = At(data, kCamera);
    r.EventTime = At(data, kEventTime);
    r.PreSeconds = At(data, kPreSeconds);
    r.PostSeconds = At(data, kPostSeconds);
    if (r.DeviceID <= 0 || r.Camera < 1 || r.Camera > 64 || r.EventTime <= 0) return false;
    *out = r;
    return true;
}

void InstantPlayPeriod(const InstantPlayRequest& r, time_t* start, time_t* end) {
    const time_t pre = std::clamp(r.PreSeconds, 0, 3600), post = std::clamp(r.PostSeconds, 0, 3600);
    time_t before = pre, after = post;
    if (before + after > 3600) {
        // An hour at most, shared as asked.
        before = pre * 3600 / (pre + post);
        after = 3600 - before;
    }
    *start = r.EventTime - before;
    *end = r.EventTime + std::max<time_t>(after, 1);
}

bool InstantPlayReadsRecordRange(int recorderType) { return recorderType == RECORDER_NVR; }

}  // namespace talplayer

BOOL CMainFrame::OnCopyData(CWnd*, COPYDATASTRUCT* cds) {
    if (!cds || cds->dwData != CD_INSTANTPLAYREQUEST) return FALSE;
    const DWORD sender = zyv::CurrentSenderProcessId();
    const HWND instantPlayer = ::FindWindow(nullptr, talplayer::kInstantPlayerTitle);
    const bool fromInstantPlayer = instantPlayer && sender && zyv::WindowProcessId(instantPlayer) == sender;
    if (!PlayerApp() || !(fromInstantPlayer || PlayerApp()->IsFromClient())) {
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback refused: not from the instant player");
        return FALSE;
    }
    talplayer::InstantPlayRequest r;
    if (!talplayer::ReadInstantPlayRecord(cds->lpData, cds->cbData, &r)) {
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback refused: a record of %u bytes", (unsigned)cds->cbData);
        return FALSE;
    }
    if (r.UserID != PlayerApp()->m_caches.m_user.UserID) {
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback refused: user %d is not the player's", r.UserID);
        return FALSE;
    }
    if (!GetView() || m_bClosing) return FALSE;  // not yet, or no more: the sender may try again
    m_instantPlay = r;
    PostMessage(WM_PLAYER_INSTANTPLAY, 0, 0);
    return TRUE;
}

LRESULT CMainFrame::OnInstantPlay(WPARAM, LPARAM) {
    const talplayer::InstantPlayRequest r = m_instantPlay;
    CTalPlayerView* view = GetView();
    if (!view || !PlayerApp() || m_bClosing) return 0;
    talplayer::PlayerCaches& caches = PlayerApp()->m_caches;
    // Only a camera the user's panel offers for playback.
    bool offered = false;
    int model = 0;
    for (const talplayer::PanelDevice& d : talplayer::ListPanelDevices(1, caches))
        if (d.deviceId == r.DeviceID) {
            model = d.modelId;
            for (const auto& c : d.cameras) offered = offered || c.number == r.Camera;
        }
    tagDeviceSelectInfo select;
    DWORD mask[4];
    if (!offered || !talplayer::BuildSelection(caches, r.DeviceID, {r.Camera}, &select, mask, nullptr) ||
        select.CameraCount == 0) {
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback refused: device %d camera %d is not offered",
                           r.DeviceID, r.Camera);
        return 0;
    }
    if (!talplayer::InstantPlayReadsRecordRange(RecorderTypeFromModelId(model))) {
        // Its period would never start: said at once instead of after the wait.
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback refused: device %d (model 0x%x) reports no record range",
                           r.DeviceID, model);
        return 0;
    }
    if (IsIconic()) ShowWindow(SW_RESTORE);
    ::SetForegroundWindow(m_hWnd);
    KillTimer(PLAYER_TIMER_INSTANTPLAY);
    m_nInstantPlayRounds = 0;
    CDebugTrace::Trace(talplayer::s_trace, "Instant playback: device %d camera %d around %d", r.DeviceID, r.Camera,
                       (int)r.EventTime);
    if (CDialogPlayerRemotePage* page = view->RemotePage()) page->ShowDeviceAndCameras(select.Name, mask);
    view->ApplyTileLayout();
    view->OpenDevice(select, mask, mask + 2);
    std::memset(select.Password, 0, sizeof select.Password);
    if (view->m_nSession <= 0 && !m_bConnected) return 0;  // refused: the view said so
    SetTimer(PLAYER_TIMER_INSTANTPLAY, 100, nullptr);
    return 0;
}

void CMainFrame::PlayInstantPeriodWhenOpen() {
    CTalPlayerView* view = GetView();
    if (!view || !m_bConnected) {
        KillTimer(PLAYER_TIMER_INSTANTPLAY);
        return;
    }
    if (!view->m_bRecordRangeApplied || view->m_bRangeRequestPending) {
        if (++m_nInstantPlayRounds < talplayer::kWaitRounds) return;
        KillTimer(PLAYER_TIMER_INSTANTPLAY);
        CDebugTrace::Trace(talplayer::s_trace, "Instant playback: the recorder did not open");
        return;
    }
    KillTimer(PLAYER_TIMER_INSTANTPLAY);
    time_t start = 0, end = 0;
    talplayer::InstantPlayPeriod(m_instantPlay, &start, &end);
    if (CDialogPlayerRemotePage* page = view->RemotePage()) page->SetTimeRange(start, end);
    view->ClearMonitorsAndTimeline();
    view->SetCurrentQuery(0, static_cast<int>(start), static_cast<int>(end), static_cast<int>(end - start), 0);
    view->RefreshControlBarChannels();
    view->ApplyTileLayout();
    view->StartPlayback();
}
