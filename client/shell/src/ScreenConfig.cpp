// The saved screen configuration at start-up.
#include <shell/ScreenConfig.h>
#include <shell/Talvora.h>

#include <clientdb/windowpos.h>
#include <mfc/monitor.h>

#include <cstdio>
#include <cstring>

tagScreensInfo _SavedScreensInfo{};
tagWindowPosInfo _StartWindowPosInfo[2]{};
int _nStartWindowPosCount = 0;
WINDOWPLACEMENT _wpMainFrame{};
WINDOWPLACEMENT _wpDualScreen{};
BYTE _bMainFrameFullScreen = 0;
BYTE _bDualScreenFullScreen = 0;
BYTE _bDualScreenShown = 0;
WINDOWPLACEMENT _wpMainFrameStart{};
WINDOWPLACEMENT _wpDualScreenStart{};
BYTE _bDualScreenShownStart = 0;
BYTE _bDualScreenFullScreenStart = 0;
BYTE _bDualScreenPlacementApplied = 0;

void CTalvoraApp::BuildScreensInfo(int nUserID) { BuildCurrentScreensInfo(m_ScreensInfo, nUserID); }

namespace {

bool SameScreens(const tagScreensInfo& a, const tagScreensInfo& b) {
    return a.MonitorCount == b.MonitorCount && a.ScreenWidth == b.ScreenWidth && a.ScreenHeight == b.ScreenHeight &&
           a.VirtualScreenWidth == b.VirtualScreenWidth && a.VirtualScreenHeight == b.VirtualScreenHeight &&
           a.VirtualScreenXPos == b.VirtualScreenXPos && a.VirtualScreenYPos == b.VirtualScreenYPos &&
           std::strncmp(a.BarStateProfileName, b.BarStateProfileName, sizeof a.BarStateProfileName) == 0;
}

void DefaultTable(int user) {
    std::memset(_StartWindowPosInfo, 0, sizeof _StartWindowPosInfo);
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    int x = cx >= 1024 ? (cx - 1024) / 2 : 0;
    int y = cy >= 768 ? (cy - 768) / 2 : 0;
    for (int i = 0; i < 2; ++i) {
        tagWindowPosInfo& r = _StartWindowPosInfo[i];
        r.WindowPosInfoID = -1;
        r.UserID = user;
        r.ScreensInfoID = -1;
        r.WindowType = i + 1;
        r.ShowHide = i == 0 ? 1 : 0;
        r.FullScreen = 0;
        r.WPLength = 44;
        r.WPFlag = 0;
        r.WPShowCmd = 1;
        r.WPMinXPos = r.WPMinYPos = r.WPMaxXPos = r.WPMaxYPos = -1;
        r.WPNormalXPos = x + 20 * i;
        r.WPNormalYPos = y + 20 * i;
        r.WPNormalWidth = 1024;
        r.WPNormalHeight = 768;
        r.MonitorCNT = 4;
        r.MonitorDBClk = -1;
    }
    _nStartWindowPosCount = 2;
}

// Reads the saved rows of a matching configuration; false for the defaults.
bool ReadSavedTable(CRSCtrlWindowPos& store, int user) {
    std::memset(_StartWindowPosInfo, 0, sizeof _StartWindowPosInfo);
    _nStartWindowPosCount = 0;
    if (!store.LoadWindowPosInfo(user, _SavedScreensInfo.ScreensInfoID, 1, &_StartWindowPosInfo[0])) return false;
    _nStartWindowPosCount = 1;
    if (store.LoadWindowPosInfo(user, _SavedScreensInfo.ScreensInfoID, 2, &_StartWindowPosInfo[1]))
        _nStartWindowPosCount = 2;
    else std::memset(&_StartWindowPosInfo[1], 0, sizeof _StartWindowPosInfo[1]);
    tagWindowPosInfo& main = _StartWindowPosInfo[0];
    if (main.WPShowCmd == 2) {  // saved minimised: back in its normal state
        main.WPShowCmd = 1;
        main.WPMinXPos = main.WPMinYPos = main.WPMaxXPos = main.WPMaxYPos = -1;
    }
    return true;
}

}  // namespace

void CTalvoraApp::LoadWindowPlacements() {
    CRSCtrlWindowPos store;
    store.SetDatabase(&m_dbSetup, _strSetupDBConnect);
    int user = _UserInfo.UserID;
    BuildScreensInfo(user);

    bool restored = false;
    if (!store.LoadScreensInfo(user, &_SavedScreensInfo)) {
        _SavedScreensInfo = m_ScreensInfo;
    } else if (SameScreens(_SavedScreensInfo, m_ScreensInfo)) {
        restored = ReadSavedTable(store, user);
    }
    if (!restored) DefaultTable(user);

    for (int i = 0; i < 2; ++i) {
        const tagWindowPosInfo& r = _StartWindowPosInfo[i];
        if (r.WindowType == 1) {
            _wpMainFrame = PlacementFromRecord(r);
            _bMainFrameFullScreen = r.FullScreen;
        } else if (r.WindowType == 2) {
            _wpDualScreen = PlacementFromRecord(r);
            if (_wpDualScreen.showCmd == 2) _wpDualScreen.showCmd = 1;
            _bDualScreenFullScreen = r.FullScreen;
            _bDualScreenShown = r.ShowHide;
        }
    }
    _wpMainFrameStart = _wpMainFrame;
    _wpDualScreenStart = _wpDualScreen;
    _bDualScreenShownStart = _bDualScreenShown;
    _bDualScreenFullScreenStart = _bDualScreenFullScreen;
    _bDualScreenPlacementApplied = _bDualScreenShown;
}
