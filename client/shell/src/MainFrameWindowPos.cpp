// Where the frame, the second screen, the map viewer and the player stood:
// stored per user and per screens configuration when the client closes.
#include <shell/MainFrame.h>
#include <shell/ScreenConfig.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include <clientdb/windowpos.h>

#include <cstring>

void CMainFrame::BuildScreensInfo(int nUserID) { BuildCurrentScreensInfo(m_ScreensInfo, nUserID); }

namespace {

// The screens configuration id of the logged-in user's current monitors,
// added or rewritten in the store; -1 when the store cannot be reached.
int ScreensId(CMainFrame* f, CRSCtrlWindowPos& store) {
    CTalvoraApp* app = TalvoraApp();
    if (app) store.SetDatabase(&app->m_dbSetup, _strSetupDBConnect);
    f->BuildScreensInfo(_UserInfo.UserID);
    int id = store.GetScreensInfoID(_UserInfo.UserID);
    if (id == -1) {
        store.AddScreensInfo(&f->m_ScreensInfo);
        id = store.GetScreensInfoID(_UserInfo.UserID);
    } else {
        f->m_ScreensInfo.ScreensInfoID = id;
        store.UpdateScreensInfo(&f->m_ScreensInfo);
    }
    return id;
}

void FillPlacement(tagWindowPosInfo& r, const WINDOWPLACEMENT& wp) {
    PlacementToRecord(wp, r);
    r.MonitorCNT = 4;
    r.MonitorDBClk = -1;
}

}  // namespace

void CMainFrame::SaveWindowPositions() {
    CRSCtrlWindowPos store;
    int id = ScreensId(this, store);
    const int user = _UserInfo.UserID;
    std::memset(m_WindowPosInfo, 0, sizeof m_WindowPosInfo);
    for (int i = 0; i < 4; ++i) {
        m_WindowPosInfo[i].WindowPosInfoID = -1;
        m_WindowPosInfo[i].UserID = user;
        m_WindowPosInfo[i].ScreensInfoID = id;
        m_WindowPosInfo[i].WindowType = i + 1;
    }
    tagWindowPosInfo& main = m_WindowPosInfo[0];
    main.ShowHide = 1;
    main.FullScreen = m_bFrameFullScreen ? 1 : 0;
    FillPlacement(main, _wpMainFrame);
    tagWindowPosInfo& dual = m_WindowPosInfo[1];
    dual.ShowHide = _bDualScreenShown;
    dual.FullScreen = _bDualScreenFullScreen;
    FillPlacement(dual, _wpDualScreen);
    m_nWindowPosCount = 2;
    if (m_bSiteMapStarted) {
        m_WindowPosInfo[2] = m_SiteMapPlacement;
        m_WindowPosInfo[2].ScreensInfoID = id;
        m_WindowPosInfo[2].WindowType = 3;
    }
    if (m_bPlayerStarted) {
        m_WindowPosInfo[3] = m_PlayerPlacement;
        m_WindowPosInfo[3].ScreensInfoID = id;
        m_WindowPosInfo[3].WindowType = 4;
    }
    for (int i = 0; i < 4; ++i) {
        if (i == 2 && !m_bSiteMapStarted) continue;
        if (i == 3 && !m_bPlayerStarted) continue;
        store.DeleteWindowPosInfo(user, id, i + 1);
        store.AddWindowPosInfo(&m_WindowPosInfo[i]);
    }
}

void CMainFrame::StorePlacementRecord(tagWindowPosInfo* p) {
    if (!p) return;
    CRSCtrlWindowPos store;
    int id = ScreensId(this, store);
    // Placements are stored for the user logged in here, whoever the record names.
    p->UserID = _UserInfo.UserID;
    p->ScreensInfoID = id;
    if (store.HasWindowPosInfo(p->UserID, id, p->WindowType)) store.UpdateWindowPosInfo(p);
    else store.AddWindowPosInfo(p);
}

LRESULT CMainFrame::OnWindowPosInfo(WPARAM, LPARAM lParam) {
    // lParam points into this process: from another one it is only a number.
    if (zyv::CurrentSenderProcessId() != 0) return 0;
    StorePlacementRecord(reinterpret_cast<tagWindowPosInfo*>(lParam));
    return 0;
}
