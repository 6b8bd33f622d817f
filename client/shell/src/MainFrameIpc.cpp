// The main frame's messages and WM_COPYDATA records with the player, the map
// viewer, the instant player and the discovery helpers.
//
// A record from another program is taken only from the process that owns the
// window it names in wParam (and, for the player's and the map viewer's
// records, only from the window they announced), and only with exactly its
// size; it is copied before use and never kept.
#include <shell/MainFrame.h>

#include <devices/DialogDeviceManager.h>
#include <shell/Programs.h>
#include <shell/UserCache.h>
#include <wendabri/Wendabri.h>
#include <zyvcommon/Console.h>

#include <win/window.h>

#include <cstring>

// The player's and the map viewer's handles are null until OnPlayerCreated or OnSiteMapCreated
// accepts a window, and PostClientClosing clears them again. OnCopyData compares senders with
// them. The instant player's handle is different: InstantPlayerWindow looks it up anew on each
// call.
HWND _hPlayerWnd{};
BYTE _bPlayerRunning = 0;
HWND _hSiteMapWnd{};
BYTE _bSiteMapRunning = 0;
HWND _hInstantPlayerWnd{};
BYTE _bProgramLocked = 0;

// Wipes the whole field in place, so callers pass their own copy and keep the original record
// intact.
void ClearDeviceInfoPassword(tagDeviceInfo* p) {
    if (p) memset(p->Password, 0, sizeof(p->Password));
}

namespace {

HWND SenderWindow(CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : HWND{}; }

// The size each record of a partner must have.
bool ExpectedSize(ULONG_PTR code, DWORD* size) {
    // An unknown code returns false and leaves *size alone. The three placement codes share one
    // record size. CD_UPNPSEARCHEND carries no data, hence its size of 0.
    switch (code) {
    case CD_VIDEOOPTION: *size = CD_VIDEOOPTION_SIZE; return true;
    case CD_WINDOWPOSINFO:
    case CD_SITEMAPPLACEMENT:
    case CD_PLAYERPLACEMENT: *size = CD_WINDOWPOSINFO_SIZE; return true;
    case CD_INSTANTPLAYREQUEST: *size = CD_INSTANTPLAYREQUEST_SIZE; return true;
    case CD_CAMERADISCOVERED: *size = sizeof(tagDiscoveredCameraInfo); return true;
    case CD_UPNPDEVICE: *size = sizeof(tagUPnPDeviceInfo); return true;
    case CD_UPNPSEARCHEND: *size = 0; return true;
    default: return false;
    }
}

// Looks the instant player's window up by its title.
HWND FindInstantPlayer() { return ::FindWindow(nullptr, INSTANT_PLAYER_TITLE); }

}  // namespace

// The checks run from cheap to specific: known code, sender, exact size, then the announced window
// for the records that need it. Each path ends in the base class handler, whose result is
// returned, so the sender cannot tell from it whether a record was used.
BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pcds) {
    if (!pcds) return CMDIFrameWnd::OnCopyData(pWnd, pcds);
    DWORD size = 0;
    if (!ExpectedSize(pcds->dwData, &size)) return CMDIFrameWnd::OnCopyData(pWnd, pcds);  // no effect here
    const HWND hSender = SenderWindow(pWnd);
    if (!zyv::SenderOwnsWindow(hSender)) {
        CConsole::Trace("WM_COPYDATA %u refused: the sender does not own window %u\n", (unsigned)pcds->dwData,
                        HwndToValue(hSender));
        return CMDIFrameWnd::OnCopyData(pWnd, pcds);
    }
    // A null data pointer is accepted only for the record of size 0; the others are read below and
    // need one.
    if (pcds->cbData != size || (size && !pcds->lpData)) {
        CConsole::Trace("WM_COPYDATA %u refused: %u bytes instead of %u\n", (unsigned)pcds->dwData,
                        (unsigned)pcds->cbData, (unsigned)size);
        return CMDIFrameWnd::OnCopyData(pWnd, pcds);
    }
    // The test for a null handle matters: without it, a null sender would equal a partner that has
    // not announced itself yet.
    const bool fromPlayer = _hPlayerWnd && hSender == _hPlayerWnd;
    const bool fromSiteMap = _hSiteMapWnd && hSender == _hSiteMapWnd;

    switch (pcds->dwData) {
    case CD_VIDEOOPTION:
        if (fromPlayer || fromSiteMap) {
            tagVideoOpt2Info info;
            // The record fills only the first CD_VIDEOOPTION_SIZE bytes, so the structure is
            // zeroed first and anything beyond them stays zero.
            memset(&info, 0, sizeof(info));
            memcpy(&info, pcds->lpData, CD_VIDEOOPTION_SIZE);
            StoreVideoOptionRecord(&info);
        }
        break;
    case CD_WINDOWPOSINFO:
        if (fromPlayer || fromSiteMap) {
            tagWindowPosInfo info;
            memset(&info, 0, sizeof(info));
            memcpy(&info, pcds->lpData, sizeof(info));
            StorePlacementRecord(&info);
        }
        break;
    case CD_INSTANTPLAYREQUEST:
        if (fromSiteMap) {
            tagInstantPlayerRequest request;
            memcpy(&request, pcds->lpData, sizeof(request));
            SetFocus();
            SendInstantPlayerRequest(&request);
        }
        break;
    case CD_SITEMAPPLACEMENT:
        if (fromSiteMap) {
            // This one is copied into a member because it must outlast the message: the memory
            // behind lpData is valid only while WM_COPYDATA is being handled.
            memset(&m_SiteMapPlacement, 0, sizeof(m_SiteMapPlacement));
            memcpy(&m_SiteMapPlacement, pcds->lpData, sizeof(m_SiteMapPlacement));
        }
        break;
    case CD_PLAYERPLACEMENT:
        if (fromPlayer) {
            memset(&m_PlayerPlacement, 0, sizeof(m_PlayerPlacement));
            memcpy(&m_PlayerPlacement, pcds->lpData, sizeof(m_PlayerPlacement));
        }
        break;
    case CD_CAMERADISCOVERED:
        // Discovery results matter only while the device manager exists; otherwise they are
        // dropped.
        if (m_pDialogDeviceManager) {
            tagDiscoveredCameraInfo info;
            memcpy(&info, pcds->lpData, sizeof(info));
            // The text comes from another process and may fill its field without a terminator. The
            // last byte is forced to 0 before the dialog reads the strings.
            info.IPAddress[sizeof(info.IPAddress) - 1] = 0;
            info.ModelName[sizeof(info.ModelName) - 1] = 0;
            info.MACAddress[sizeof(info.MACAddress) - 1] = 0;
            m_pDialogDeviceManager->OnSonyDeviceFound(info);
        }
        break;
    case CD_UPNPDEVICE:
        if (m_pDialogDeviceManager) {
            tagUPnPDeviceInfo info;
            memcpy(&info, pcds->lpData, sizeof(info));
            // Each of these fields must hold at least 256 bytes, as index 255 is written in all of
            // them. A new text field in the structure has to be added to this list.
            for (char* f : {info.ModelName, info.FriendlyName, info.Description, info.ManufacturerName,
                            info.ModelNumber, info.PresentationURL, info.SerialNumber})
                f[255] = 0;
            m_pDialogDeviceManager->OnUPnPDeviceFound(info);
        }
        break;
    // Posted, not called directly, so the work happens from the message queue after the sender has
    // been released.
    case CD_UPNPSEARCHEND: PostMessage(WM_UPNPSEARCHDONE, 0, 0); break;
    }
    return CMDIFrameWnd::OnCopyData(pWnd, pcds);
}

// Waits until the player has handled the message. The result 1 means that a player window was
// known, not that the player accepted anything; its own answer is dropped.
int CMainFrame::SendToPlayer(UINT message, WPARAM wParam, LPARAM lParam) {
    if (_hPlayerWnd) {
        ::SendMessage(_hPlayerWnd, message, wParam, lParam);
        CConsole::Trace("OK! SendMessage to Player. Message=%u \n", message);
        return 1;
    }
    CConsole::Trace("Failed to SendMessage to Player. Message=%u \n", message);
    return 0;
}

// Returns without waiting for the player, so lParam must not point to memory of the caller.
int CMainFrame::PostToPlayer(UINT message, WPARAM wParam, LPARAM lParam) {
    if (_hPlayerWnd) {
        ::PostMessage(_hPlayerWnd, message, wParam, lParam);
        CConsole::Trace("OK! PostMessage to Player. Message=%u \n", message);
        return 1;
    }
    CConsole::Trace("Failed to PostMessage to Player. Message=%u \n", message);
    return 0;
}

int CMainFrame::SendToSiteMap(UINT message, WPARAM wParam, LPARAM lParam) {
    if (_hSiteMapWnd) {
        ::SendMessage(_hSiteMapWnd, message, wParam, lParam);
        CConsole::Trace("OK! SendMessage to Brisvane. Message=%u \n", message);
        return 1;
    }
    CConsole::Trace("Failed to SendMessage to Brisvane. Message=%u \n", message);
    return 0;
}

namespace {

// Finds the instant player's window; when there is none, starts the program
// and gives it up to a second to show its window.
HWND InstantPlayerWindow(CMainFrame* frame) {
    // Looked up on every call, so a handle left from an instant player that has closed or
    // restarted is not reused.
    _hInstantPlayerWnd = FindInstantPlayer();
    if (_hInstantPlayerWnd) return _hInstantPlayerWnd;
    // A program that could not be started shows no window: no wait then.
    if (!frame->StartInstantPlayer()) return HWND{};
    // At most 20 tries, 50 ms apart. A window that appears after 120 ms is found on the third try,
    // at 150 ms. Sleep blocks the calling thread, so it handles no posted messages meanwhile.
    for (int waited = 0; waited < 1000 && !_hInstantPlayerWnd; waited += 50) {
        Sleep(50);
        _hInstantPlayerWnd = FindInstantPlayer();
    }
    return _hInstantPlayerWnd;
}

}  // namespace

// May start the program and wait for its window before posting. Returns 0 when there is still no
// window.
int CMainFrame::PostToInstantPlayer(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = InstantPlayerWindow(this);
    if (!h) return 0;
    ::PostMessage(h, message, wParam, lParam);
    CConsole::Trace("OK! PostMessage to Quellin. Message=%u \n", message);
    return 1;
}

int CMainFrame::SendToInstantPlayer(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = InstantPlayerWindow(this);
    if (!h) return 0;
    ::SendMessage(h, message, wParam, lParam);
    CConsole::Trace("OK! SendMessage to Quellin. Message=%u \n", message);
    return 1;
}

// Wraps the request together with the current instant player options. Returns -1 while the program
// is locked and 0 otherwise, even for a null request or when no window was found.
int CMainFrame::SendInstantPlayerRequest(const tagInstantPlayerRequest* pRequest) {
    if (_bProgramLocked) return -1;
    if (!pRequest) return 0;
    tagInstantPlayerMessage msg;
    memset(&msg, 0, sizeof(msg));
    msg.Request = *pRequest;
    // The instant player is found by its title only: the password stays here.
    ClearDeviceInfoPassword(&msg.Request.DeviceInfo);
    msg.InstantPlayerOptID = _InstantPlayerOptInfo.InstantPlayerOptID;
    msg.UserID = _InstantPlayerOptInfo.UserID;
    msg.PreSeconds = _InstantPlayerOptInfo.PreSeconds;
    msg.PostSeconds = _InstantPlayerOptInfo.PostSeconds;
    msg.PostSeconds2 = _InstantPlayerOptInfo.PostSeconds2;
    msg.PostSeconds3 = _InstantPlayerOptInfo.PostSeconds3;
    // The data lies on this stack frame, so the record has to be sent, not posted: SendMessage
    // returns only after the receiver is done with it.
    COPYDATASTRUCT cds{CD_INSTANTPLAYREQUEST, (DWORD)sizeof(msg), &msg};
    SendToInstantPlayer(WM_COPYDATA, (WPARAM)HwndToValue(m_hWnd), reinterpret_cast<LPARAM>(&cds));
    return 0;
}

// The closing message goes out before each handle is cleared, since the handle is what addresses
// it. Afterwards SendToPlayer and SendToSiteMap return 0, and OnCopyData no longer takes these
// partners' records.
void CMainFrame::PostClientClosing() {
    PostToPlayer(WM_CLIENTCLOSING, 0, 0);
    _hPlayerWnd = HWND{};
    if (_hSiteMapWnd) {
        ::PostMessage(_hSiteMapWnd, WM_CLIENTCLOSING, 0, 0);
        CConsole::Trace("OK! PostMessage to Brisvane. Message=%u \n", (unsigned)WM_CLIENTCLOSING);
    } else {
        CConsole::Trace("Failed to PostMessage to Brisvane. Message=%u \n", (unsigned)WM_CLIENTCLOSING);
    }
    _hSiteMapWnd = HWND{};
    PostToInstantPlayer(WM_CLIENTCLOSING, 0, 0);
}

int CMainFrame::CreatePartnerLinks() {
    CreateDiscoveryControls();
    CreateRecorderSearch();
    StartInstantPlayer();
    return 0;
}

// Undoes CreatePartnerLinks. The recorder search is cleaned up before it is deleted, and its
// pointer is nulled so that a second call skips it.
void CMainFrame::ClosePartnerLinks() {
    DestroyDiscoveryControls();
    PostClientClosing();
    if (m_pRecorderSearch) {
        m_pRecorderSearch->Cleanup();
        delete m_pRecorderSearch;
        m_pRecorderSearch = nullptr;
    }
    KillCameraDiscoveryHelper();
}

// TRUE means that the tool's window was found and the record was sent; the tool's answer is not
// looked at. The caller's record keeps its password, as only the local copy is wiped.
BOOL CMainFrame::SendDeviceSetupRecord(const tagDeviceInfo* pDeviceInfo) {
    if (!pDeviceInfo) return FALSE;
    HWND h = ::FindWindow(nullptr, DEVICE_SETUP_TITLE);
    if (!h) return FALSE;
    // The tool is found by its title only: the password stays here.
    tagDeviceInfo block = *pDeviceInfo;
    ClearDeviceInfoPassword(&block);
    COPYDATASTRUCT cds{CD_DEVICESETUP, (DWORD)sizeof(block), &block};
    ::SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    return TRUE;
}

// The record must have exactly CD_EVENTRECORD_SIZE bytes, or nothing is sent. The const_cast is
// there only because COPYDATASTRUCT holds a plain pointer.
BOOL CMainFrame::SendEventToSiteMap(const void* pEventRecord, DWORD cbRecord) {
    if (!_hSiteMapWnd || !pEventRecord || cbRecord != CD_EVENTRECORD_SIZE) return FALSE;
    COPYDATASTRUCT cds{CD_EVENTRECORD, cbRecord, const_cast<void*>(pEventRecord)};
    ::SendMessage(_hSiteMapWnd, WM_COPYDATA, (WPARAM)HwndToValue(m_hWnd), reinterpret_cast<LPARAM>(&cds));
    return TRUE;
}

// The window arrives as a 32-bit value in lParam. Until one is accepted here, the map viewer's
// records have no effect in OnCopyData. A refused announcement leaves an earlier window in place.
LRESULT CMainFrame::OnSiteMapCreated(WPARAM, LPARAM lParam) {
    HWND h = HwndFromValue((uint32_t)lParam);
    // Only the process that owns the window may announce it.
    if (!::IsWindow(h) || !zyv::SenderOwnsWindow(h)) {
        CConsole::Trace("Map viewer window %u refused\n", HwndToValue(h));
        return 0;
    }
    _hSiteMapWnd = h;
    m_dwSiteMapProcess = zyv::WindowProcessId(h);
    return 0;
}

LRESULT CMainFrame::OnPlayerCreated(WPARAM, LPARAM lParam) {
    HWND h = HwndFromValue((uint32_t)lParam);
    if (::IsWindow(h) && zyv::SenderOwnsWindow(h)) {
        _hPlayerWnd = h;
        _bPlayerRunning = 1;
        m_dwPlayerProcess = zyv::WindowProcessId(h);
        return 0;
    }
    // Unlike the map viewer's case, a refused announcement also drops the player known so far:
    // handle, running flag and process id are reset together, and the user is told.
    _hPlayerWnd = HWND{};
    _bPlayerRunning = 0;
    m_dwPlayerProcess = 0;
    AfxMessageBox("Invalid Player Handle received.", MB_OK);
    return 0;
}
