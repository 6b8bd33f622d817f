// One cell of the map grid: the picture, the icons and labels, hits, the
// popup menu and the alarm rings.
#include <siteviewer/WndMap.h>

#include <siteviewer/Brisvane.h>
#include <siteviewer/resource.h>

#include <clientdb/recordsets.h>
#include <clientdb/userecordset.h>
#include <mappicture/MapGeometry.h>
#include <mappicture/Symbols.h>
#include <zyvcommon/Console.h>
#include <zyvcommon/ModelId.h>

#include <mfc/menu.h>
#include <mfc/paint.h>

#include <cstring>

namespace brisvane {

namespace {
constexpr int kIcon = mappicture::kSymbolSize;
}  // namespace

BEGIN_MESSAGE_MAP(CWndMap, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_TIMER()
ON_MESSAGE(WM_MAPWND_SELECT, OnSelect)
ON_MESSAGE(WM_MAPWND_STARTBLINK, OnStartBlink)
ON_COMMAND(ID_MAPWND_INSTANTVIEW, OnInstantView)
ON_COMMAND(ID_MAPWND_INSTANTPLAY, OnInstantPlay)
ON_COMMAND(ID_MAPWND_LINKEDMAP, OnLinkedMap)
ON_COMMAND(ID_MAPWND_DETAILS, OnDetails)
END_MESSAGE_MAP()

CWndMap::CWndMap(int index) : m_nIndex(index) {
    // A spot of (-1,-1) marks a free slot; Draw and BlinkStep pass it over, and AddAlarmSpot looks
    // for it.
    for (POINT& p : m_alarmSpots) p = {-1, -1};
    m_menu.LoadMenu(IDM_MAPWND);
}

CWndMap::~CWndMap() { m_picture.ReleasePicture(); }

int CWndMap::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    CRect rc;
    GetClientRect(&rc);
    m_nClientWidth = rc.Width();
    m_nClientHeight = rc.Height();
    return 0;
}

void CWndMap::OnDestroy() {
    m_picture.ReleasePicture();
    CWnd::OnDestroy();
}

// The old picture goes first, so a map record without picture data leaves the cell empty and Draw
// falls back to the plain background. The window check lets this run before the cell has been
// created.
void CWndMap::LoadMapImage() {
    m_picture.ReleasePicture();
    if (m_pImage && m_pImage->Picture && m_pImage->Picture->Size())
        m_picture.LoadFromBuffer(m_pImage->Picture->Data(), m_pImage->Picture->Size());
    if (m_hWnd) Invalidate(FALSE);
}

void CWndMap::ClearMapImage() {
    m_picture.ReleasePicture();
    if (m_hWnd) Invalidate(FALSE);
}

// Only resets the state and does not repaint. The two pointers refer to records in m_pImage's
// component lists, which this class merely borrows here, so they must not be used once those
// records are gone.
void CWndMap::ClearSelection() {
    m_ptSelected = {-1, -1};
    m_pSelectedDevice = nullptr;
    m_pSelectedLink = nullptr;
}

// Sets only the two instant items and remembers their state in m_itemStates. The next right click
// greys all four items and works them out again from what was hit.
void CWndMap::EnableInstantItems(BOOL enable) {
    const UINT state = enable ? MF_ENABLED : MF_GRAYED;
    m_itemStates[0] = m_itemStates[1] = state;
    if (HMENU popup = ::GetSubMenu(m_menu, 0)) {
        ::EnableMenuItem(popup, ID_MAPWND_INSTANTVIEW, MF_BYCOMMAND | state);
        ::EnableMenuItem(popup, ID_MAPWND_INSTANTPLAY, MF_BYCOMMAND | state);
    }
}

void CWndMap::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    m_nClientWidth = cx;
    m_nClientHeight = cy;
    // Alarm spots are stored in client pixels that SymbolCorner derived from the cell's size, so a
    // resize makes the old ones stale.
    RefreshAlarmSpots();
}

// No erasing is needed, because Draw covers the whole client area with either the stretched
// picture or a solid fill. Erasing first would make the rings flicker at each 100 ms step.
BOOL CWndMap::OnEraseBkgnd(CDC*) { return FALSE; }

void CWndMap::OnPaint() {
    CPaintDC dc(this);
    Draw(&dc);
}

// Paints from back to front: map, devices, links, selection marker, alarm rings. Links therefore
// cover devices where they overlap, which agrees with HitTest letting a link win.
void CWndMap::Draw(CDC* dc) {
    const int w = m_nClientWidth, h = m_nClientHeight;
    if (IPicture* pic = m_picture.GetPicture()) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        pic->get_Width(&hmWidth);
        pic->get_Height(&hmHeight);
        CRect rc(0, 0, w, h);
        // IPicture measures in HIMETRIC units with the origin at the bottom left. Starting at
        // hmHeight with a negative height turns the picture the right way up while it is stretched
        // to w x h.
        pic->Render(dc->GetSafeHdc(), 0, 0, w, h, 0, hmHeight, hmWidth, -hmHeight, &rc);
    } else {
        dc->FillSolidRect(0, 0, w, h, kBackground);
    }
    dc->SetBkMode(TRANSPARENT);
    if (!m_pImage || !m_pImage->Components) return;
    // One pair of memory DCs serves all the symbols, which saves creating a pair for each of them.
    CDC imageDc, maskDc;
    imageDc.CreateCompatibleDC(dc);
    maskDc.CreateCompatibleDC(dc);
    for (const tagSubMapComponentsDeviceInfo* c : m_pImage->Components->Devices) {
        const POINT p = mappicture::SymbolCorner(c->PositionX, c->PositionY, w, h);
        mappicture::DrawSymbol(dc, &imageDc, &maskDc, c->ComponentsType, mappicture::SymbolDirection(c->Rotate), p.x, p.y);
        mappicture::DrawOutlinedText(dc, c->Abbreviation, p.x, p.y + kIcon);
    }
    for (const tagSubMapComponentsLinkInfo* l : m_pImage->Components->Links) {
        const POINT p = mappicture::SymbolCorner(l->PositionX, l->PositionY, w, h);
        mappicture::DrawSymbol(dc, &imageDc, &maskDc, mappicture::kLinkSymbol, 0, p.x, p.y);
        mappicture::DrawOutlinedText(dc, l->Abbreviation, p.x, p.y + kIcon);
    }
    if (m_bSelected && m_ptSelected.x > -1 && m_ptSelected.y > -1)
        mappicture::DrawSelectionMarker(dc, m_ptSelected.x, m_ptSelected.y);
    if (m_bBlinking) {
        CPen pen(PS_SOLID, 6, kRingColour);
        CPen* old = dc->SelectObject(&pen);
        // The ring grows by 4 pixels a phase: phases 0 to 4 give margins of 0, 4, 8, 12 and 16
        // pixels around the icon. A phase out of range is drawn as 0.
        const int g = 4 * (m_nBlinkPhase < 0 || m_nBlinkPhase > 4 ? 0 : m_nBlinkPhase);
        for (const POINT& s : m_alarmSpots) {
            if (s.x <= -1) continue;
            const int l = s.x - g, t = s.y - g, r = s.x + kIcon + g, b = s.y + kIcon + g;
            // Equal start and end points make Arc draw the complete ellipse. Unlike Ellipse it
            // fills nothing, so the icon stays visible inside the ring.
            dc->Arc(l, t, r, b, r, (t + b) / 2, r, (t + b) / 2);
        }
        // The pen must be out of the DC before its destructor runs, since GDI does not delete an
        // object that is still selected.
        dc->SelectObject(old);
    }
}

// Starts from an empty selection and takes the first device under the point, then the first link.
// A link replaces the device found before it, so at most one of the two pointers is set
// afterwards. A miss leaves the marker position at (-1,-1), and the repaint removes the old
// marker.
bool CWndMap::HitTest(POINT point) {
    ClearSelection();
    bool hit = false;
    if (m_pImage && m_pImage->Components) {
        for (tagSubMapComponentsDeviceInfo* c : m_pImage->Components->Devices) {
            const POINT p = mappicture::SymbolCorner(c->PositionX, c->PositionY, m_nClientWidth, m_nClientHeight);
            if (!mappicture::HitsSymbol(p, point.x, point.y)) continue;
            m_ptSelected = p;
            m_pSelectedDevice = c;
            hit = true;
            break;
        }
        for (tagSubMapComponentsLinkInfo* l : m_pImage->Components->Links) {
            const POINT p = mappicture::SymbolCorner(l->PositionX, l->PositionY, m_nClientWidth, m_nClientHeight);
            if (!mappicture::HitsSymbol(p, point.x, point.y)) continue;
            m_ptSelected = p;
            m_pSelectedLink = l;
            m_pSelectedDevice = nullptr;
            hit = true;
            break;
        }
    }
    if (m_hWnd) Invalidate(TRUE);
    return hit;
}

// The answer takes up to two queries: the device's model must be of kind 1 or 2, and the user
// group needs a non-zero m_HardDrive for this device. Group 1 skips the second query. A missing
// application, database or access row gives false.
bool CWndMap::CameraHasPlayback(const tagSubMapComponentsDeviceInfo* camera) const {
    CBrisvaneApp* app = BrisvaneApp();
    if (!camera || !app) return false;
    CDatabase* db = app->SetupDatabase();
    if (!db) return false;
    CString filter;
    filter.Format("[DeviceID] = %d", camera->DeviceID);
    // Stays 0 when the device has no row, and ZyvModelKind then decides on 0.
    int model = 0;
    clientdb::UseRecordset<CRSDevice>(db, filter, nullptr, [&](CRSDevice& rs) {
        if (!rs.IsEOF()) model = rs.m_ModelID;
    });
    const int kind = ZyvModelKind(model);
    if (kind != 1 && kind != 2) return false;
    if (app->m_nUserGroupID == 1) return true;
    bool right = false;
    filter.Format("[UserGroupID] = %d AND [DeviceID] = %d", app->m_nUserGroupID, camera->DeviceID);
    clientdb::UseRecordset<CRSHardDriveAccess>(db, filter, nullptr, [&](CRSHardDriveAccess& rs) {
        if (!rs.IsEOF()) right = rs.m_HardDrive != 0;
    });
    return right;
}

// Passes this cell's index in wParam and the kind of hit in lParam. SendMessage returns only when
// the parent has finished, so the parent may already have changed or hidden this cell by then.
void CWndMap::NotifyParent(UINT message, LPARAM kind) {
    if (CWnd* parent = GetParent()) parent->SendMessage(message, static_cast<WPARAM>(m_nIndex), kind);
}

void CWndMap::OnLButtonDown(UINT, CPoint point) {
    m_bPressed = true;
    NotifyParent(WM_MAPWND_CLICK, 0);
    NotifyParent(WM_MAPWND_CLICK, 0);
    HitTest(point);
    // A click beside every symbol ends here; the parent has then been told of the click with kind
    // 0 only.
    if (m_ptSelected.x <= -1 || m_ptSelected.y <= -1) return;
    if (m_pSelectedLink) {
        CConsole::Trace("OnLButtonDown Link => %s !!!\n", m_pSelectedLink->Name);
        NotifyParent(WM_MAPWND_CLICK, 1);
    } else if (m_pSelectedDevice) {
        CConsole::Trace("OnLButtonDown Device => %s %s !!!\n", m_pSelectedDevice->DeviceName,
                        m_pSelectedDevice->ComponentsName);
        // The kind sent tells the parent what was hit: 1 for a link (above), 2 for a camera with
        // playback, 3 for a camera without it, 4 for a relay output and 5 for a sensor input.
        // Other component types send nothing more.
        switch (m_pSelectedDevice->ComponentsType) {
        case kCamera: NotifyParent(WM_MAPWND_CLICK, CameraHasPlayback(m_pSelectedDevice) ? 2 : 3); break;
        case kRelayOutput: NotifyParent(WM_MAPWND_CLICK, 4); break;
        case kSensorInput: NotifyParent(WM_MAPWND_CLICK, 5); break;
        default: break;
        }
    }
}

void CWndMap::OnLButtonUp(UINT, CPoint) {
    // Reports only a release whose press did not arrive here as a plain button down, such as a
    // drag begun in another cell. The second release of a double click counts too, as
    // OnLButtonDblClk does not set the flag.
    if (!m_bPressed) NotifyParent(WM_MAPWND_RELEASE, 0);
    m_bPressed = false;
}

void CWndMap::OnLButtonDblClk(UINT, CPoint point) {
    NotifyParent(WM_MAPWND_DBLCLK, 0);
    // A double click on a linking spot may have shown another layer: this
    // cell is then hidden and its map no longer shown, so it must not become
    // the selected cell (the parent map and the list would follow a map out
    // of sight).
    if (!IsWindowVisible()) return;
    NotifyParent(WM_MAPWND_CLICK, 0);
    HitTest(point);
    EnableInstantItems(FALSE);
    // Command 14 is also what the menu's instant view item sends, so a double click on a camera is
    // its shortcut.
    if (m_pSelectedDevice && m_pSelectedDevice->ComponentsType == kCamera)
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_MAPVIEW_COMMAND, 14, 0);
}

void CWndMap::OnRButtonDown(UINT, CPoint point) {
    NotifyParent(WM_MAPWND_CLICK, 0);
    HitTest(point);
    HMENU popup = ::GetSubMenu(m_menu, 0);
    if (!popup) return;
    // Everything is greyed first and then enabled according to the hit, so no state survives from
    // an earlier click. A link gets linked map and details, a device gets details, and a camera
    // also gets instant view and, if CameraHasPlayback agrees, instant playback.
    for (UINT id : {ID_MAPWND_INSTANTVIEW, ID_MAPWND_INSTANTPLAY, ID_MAPWND_LINKEDMAP, ID_MAPWND_DETAILS})
        ::EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
    if (m_pSelectedLink) {
        CConsole::Trace("OnRButtonDown Link => %s !!!\n", m_pSelectedLink->Name);
        NotifyParent(WM_MAPWND_CLICK, 0);
        ::EnableMenuItem(popup, ID_MAPWND_LINKEDMAP, MF_BYCOMMAND | MF_ENABLED);
        ::EnableMenuItem(popup, ID_MAPWND_DETAILS, MF_BYCOMMAND | MF_ENABLED);
    } else if (m_pSelectedDevice) {
        CConsole::Trace("OnRButtonDown Device => %s %s !!!\n", m_pSelectedDevice->DeviceName,
                        m_pSelectedDevice->ComponentsName);
        NotifyParent(WM_MAPWND_CLICK, 0);
        ::EnableMenuItem(popup, ID_MAPWND_DETAILS, MF_BYCOMMAND | MF_ENABLED);
        if (m_pSelectedDevice->ComponentsType == kCamera) {
            ::EnableMenuItem(popup, ID_MAPWND_INSTANTVIEW, MF_BYCOMMAND | MF_ENABLED);
            if (CameraHasPlayback(m_pSelectedDevice))
                ::EnableMenuItem(popup, ID_MAPWND_INSTANTPLAY, MF_BYCOMMAND | MF_ENABLED);
        }
    }
    // HitTest only invalidated the cell. Painting now shows the new selection before the menu
    // takes over; the chosen item then comes back to this window as WM_COMMAND.
    UpdateWindow();
    CPoint screen = point;
    ClientToScreen(&screen);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
}

// Only stores the flag; the marker appears or goes with the next paint.
LRESULT CWndMap::OnSelect(WPARAM wParam, LPARAM) {
    m_bSelected = wParam != 0;
    return 0;
}

// Timer 1 moves the rings every 100 ms, so the five phases take half a second; timer 2 reads the
// alarm flags again every second. Starting a timer that already runs just restarts it, so repeated
// messages do no harm.
LRESULT CWndMap::OnStartBlink(WPARAM, LPARAM) {
    RefreshAlarmSpots();
    if (m_bBlinking && m_hWnd) {
        SetTimer(1, 100);
        SetTimer(2, 1000);
    }
    return 0;
}

// Takes the first free slot. When all slots are in use the spot is dropped and gets no ring,
// although RefreshAlarmSpots still counts it.
void CWndMap::AddAlarmSpot(int positionX, int positionY) {
    const POINT p = mappicture::SymbolCorner(positionX, positionY, m_nClientWidth, m_nClientHeight);
    for (POINT& s : m_alarmSpots) {
        if (s.x != -1 || s.y != -1) continue;
        s = p;
        return;
    }
}

// Rebuilds the spots from the Alarm flags of devices and links, where only the value 1 counts as
// an alarm. It runs on a resize, on the start message and on timer 2.
void CWndMap::RefreshAlarmSpots() {
    for (POINT& p : m_alarmSpots) p = {-1, -1};
    int count = 0;
    if (m_pImage && m_pImage->Components) {
        for (const tagSubMapComponentsDeviceInfo* c : m_pImage->Components->Devices)
            if (c->Alarm == 1) AddAlarmSpot(c->PositionX, c->PositionY), ++count;
        for (const tagSubMapComponentsLinkInfo* l : m_pImage->Components->Links)
            if (l->Alarm == 1) AddAlarmSpot(l->PositionX, l->PositionY), ++count;
    }
    // The last alarm has ended, so the timers stop and a full repaint wipes the rings. Timer 2
    // stops as well, so a later alarm needs a new WM_MAPWND_STARTBLINK to be animated.
    if (count == 0) {
        m_bBlinking = 0;
        if (m_hWnd) {
            KillTimer(1);
            KillTimer(2);
            Invalidate(TRUE);
        }
        m_nAlarmSpotCount = m_nPrevAlarmSpotCount = 0;
        return;
    }
    m_bBlinking = 1;
    m_nAlarmSpotCount = count;
    // BlinkStep repaints only around current spots, so when the count changes, say from 3 to 2,
    // the whole cell is repainted to remove the ring of the ended alarm.
    if (m_nPrevAlarmSpotCount > 0 && m_nPrevAlarmSpotCount != count && m_hWnd) Invalidate(FALSE);
    m_nPrevAlarmSpotCount = count;
}

void CWndMap::BlinkStep() {
    if (m_hWnd)
        for (const POINT& s : m_alarmSpots)
            if (s.x >= 0) {
                CRect r(s.x - 18, s.y - 18, s.x + 42, s.y + 42);
                InvalidateRect(&r, FALSE);
            }
    // The phase is brought into range before it is advanced, so it runs 0, 1, 2, 3, 4 and back to
    // 0 whatever it held before.
    if (m_nBlinkPhase < 0 || m_nBlinkPhase > 4) m_nBlinkPhase = 0;
    if (++m_nBlinkPhase > 4) m_nBlinkPhase = 0;
}

void CWndMap::OnTimer(UINT_PTR id) {
    if (id == 1) BlinkStep();
    if (id == 2) RefreshAlarmSpots();
}

// This and the three handlers below do no work themselves: each sends the parent a command number,
// here 14, then 15, 18 and 20. The numbers must match what the parent expects.
void CWndMap::OnInstantView() {
    if (CWnd* p = GetParent()) p->SendMessage(WM_MAPVIEW_COMMAND, 14, 0);
}
void CWndMap::OnInstantPlay() {
    if (CWnd* p = GetParent()) p->SendMessage(WM_MAPVIEW_COMMAND, 15, 0);
}
void CWndMap::OnLinkedMap() {
    if (CWnd* p = GetParent()) p->SendMessage(WM_MAPVIEW_COMMAND, 18, 0);
}
void CWndMap::OnDetails() {
    if (CWnd* p = GetParent()) p->SendMessage(WM_MAPVIEW_COMMAND, 20, 0);
}

}  // namespace brisvane
