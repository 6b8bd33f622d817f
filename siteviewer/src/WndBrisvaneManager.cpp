// The map grid: arrangement, layers, clicks and commands.
#include <siteviewer/WndBrisvaneManager.h>

#include <siteviewer/BrisvaneView.h>
#include <siteviewer/DialogBrisvaneControl.h>
#include <siteviewer/MainFrame.h>
#include <siteviewer/SiteMaps.h>
#include <siteviewer/resource.h>

#include <mappicture/MapGeometry.h>
#include <zyvcommon/Console.h>

#include <mfc/paint.h>

namespace brisvane {

// The click, double-click and release messages carry a cell index in wParam. ShowTarget and
// Neighbour send the click message to this very window, so that a selection made in code gets the
// same panel, toolbar and list updates as any other.
BEGIN_MESSAGE_MAP(CWndBrisvaneManager, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_MESSAGE(WM_MAPWND_CLICK, OnCellClick)
ON_MESSAGE(WM_MAPWND_DBLCLK, OnCellDblClk)
ON_MESSAGE(WM_MAPWND_RELEASE, OnCellRelease)
ON_MESSAGE(WM_MAPVIEW_COMMAND, OnMapViewCommand)
ON_MESSAGE(WM_MAPWND_STARTBLINK, OnStartBlink)
END_MESSAGE_MAP()

CWndBrisvaneManager::CWndBrisvaneManager() = default;

// The cell objects belong to this window. OnDestroy takes down only their windows, and the objects
// live on until here.
CWndBrisvaneManager::~CWndBrisvaneManager() {
    for (CWndMap*& c : m_pCells) {
        delete c;
        c = nullptr;
    }
}

// The cells come into being during this call, as Create leads to OnCreate.
BOOL CWndBrisvaneManager::CreateGrid(CWnd* parent, const RECT& rect, UINT id) {
    return Create(nullptr, "Map Grid", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

int CWndBrisvaneManager::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    for (int i = 0; i < kCells; ++i) {
        auto* cell = new CWndMap(i);
        if (!cell->Create(nullptr, "Map", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, 100 + i)) {
            delete cell;
            // A cell that could not be created leaves its slot null and the grid goes on without
            // it, so code that walks m_pCells has to test each slot.
            continue;
        }
        m_pCells[i] = cell;
    }
    // Timer 1 refreshes the counters once a second; timer 2 is started on demand by ScheduleBlink.
    SetTimer(1, 1000);
    ArrangeCells();
    return 0;
}

void CWndBrisvaneManager::OnDestroy() {
    KillTimer(1);
    // The handle is tested because a cell's window may already be gone while its object still
    // exists.
    for (CWndMap* c : m_pCells)
        if (c && c->m_hWnd) c->DestroyWindow();
    CWnd::OnDestroy();
}

void CWndBrisvaneManager::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    ArrangeCells();
}

// A number outside 1 to kCells changes nothing, not even the maximised state. An accepted one
// always ends maximising, so a caller that wants one large cell must set m_bMaximized afterwards,
// as ShowTarget does.
void CWndBrisvaneManager::SetVisibleCount(int n) {
    if (n < 1 || n > kCells) return;
    m_bMaximized = false;
    m_nMaximized = -1;
    m_nVisible = n;
    ArrangeCells();
}

void CWndBrisvaneManager::ArrangeCells() {
    // Size messages can come before OnCreate has filled the first slot; there is nothing to place
    // then.
    if (!m_pCells[0] || !m_hWnd) return;
    CRect rc;
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    // If the maximised index has no cell, the normal grid is laid out instead.
    if (m_bMaximized && Cell(m_nMaximized)) {
        for (int i = 0; i < kCells; ++i)
            if (m_pCells[i] && i != m_nMaximized) m_pCells[i]->ShowWindow(SW_HIDE);
        // The gap left on every side is where OnPaint draws the frame; a cell covering the whole
        // client area would hide it.
        m_pCells[m_nMaximized]->MoveWindow(kGap, kGap, w - 2 * kGap, h - 2 * kGap);
        m_pCells[m_nMaximized]->ShowWindow(SW_SHOW);
    } else {
        for (int i = 0; i < kCells; ++i) {
            if (!m_pCells[i]) continue;
            RECT cell;
            if (mappicture::GridCell(i, m_nVisible, w, h, cell))
                m_pCells[i]->MoveWindow(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
            m_pCells[i]->ShowWindow(i < m_nVisible ? SW_SHOW : SW_HIDE);
        }
    }
    // No erasing is asked for, because OnPaint fills the whole client area itself.
    Invalidate(FALSE);
}

// The frames are drawn on this window around the cells, not inside them.
void CWndBrisvaneManager::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    const int marked = m_bMaximized ? m_nMaximized : m_nSelected;
    for (int i = 0; i < kCells; ++i) {
        CWndMap* c = m_pCells[i];
        if (!c || !c->m_hWnd || !c->IsWindowVisible()) continue;
        CRect r;
        c->GetWindowRect(&r);
        ScreenToClient(&r);
        // Two outlines, 1 and 2 pixels outside the cell, make a double line: a cell from 10 to 110
        // gets one from 9 to 111 and one from 8 to 112.
        for (int k = 1; k <= 2; ++k) {
            CRect o(r.left - k, r.top - k, r.right + k, r.bottom + k);
            FrameBox(&dc, o, i == marked ? kHighlightColour : kFrameColour);
        }
    }
}

// Puts the maps of a layer into the cells, slot i into cell i. Only the first m_nVisible cells are
// handled, so SetVisibleCount has to be called before this. With a null layer the current layer is
// forgotten and the cells keep what they show.
void CWndBrisvaneManager::ShowLayer(tagMapGroupLayerInfo* layer) {
    m_pLayer = layer;
    if (!layer) return;
    for (int i = 0; i < m_nVisible && i < kCells; ++i) {
        if (!m_pCells[i]) continue;
        // The cells give up their pictures and records first, because LoadLayerImages frees the
        // pictures of all maps.
        m_pCells[i]->ClearMapImage();
        m_pCells[i]->SetImageRecord(nullptr);
        m_pCells[i]->ClearSelection();
    }
    // Must come before the cells call LoadMapImage, since this fills the Picture of the layer's
    // map records.
    if (m_pMaps) m_pMaps->LoadLayerImages(layer);
    for (int i = 0; i < m_nVisible && i < kCells; ++i) {
        CWndMap* cell = m_pCells[i];
        if (!cell || !layer->Slots[i]) continue;
        cell->SetImageRecord(layer->Slots[i]);
        cell->LoadMapImage();
        // Posted rather than sent, so the cell gets it only after the work in hand is done.
        cell->PostMessage(WM_MAPWND_STARTBLINK, 0, 0);
    }
}

void CWndBrisvaneManager::StartBlink() {
    for (int i = 0; i < m_nVisible && i < kCells; ++i)
        if (m_pCells[i] && m_pCells[i]->m_hWnd) m_pCells[i]->PostMessage(WM_MAPWND_STARTBLINK, 0, 0);
}

void CWndBrisvaneManager::ScheduleBlink() {
    // Requests that come while the timer is running are folded into it and do not put it off, so a
    // burst of alarms leads to one start of blinking about 100 ms after the first.
    if (m_bBlinkScheduled || !m_hWnd) return;
    m_bBlinkScheduled = true;
    SetTimer(2, 100);
}

// Sends the message on to each visible cell and waits for it, whereas StartBlink only posts it.
LRESULT CWndBrisvaneManager::OnStartBlink(WPARAM, LPARAM) {
    for (int i = 0; i < m_nVisible && i < kCells; ++i)
        if (m_pCells[i] && m_pCells[i]->m_hWnd) m_pCells[i]->SendMessage(WM_MAPWND_STARTBLINK, 0, 0);
    return 0;
}

// Opens the layer of a map with that map maximised. The image must have a Layer and a screen
// number within the grid; ShowMap checks both.
void CWndBrisvaneManager::ShowTarget(tagMapImageInfo* image) {
    tagMapGroupLayerInfo* layer = image->Layer;
    // A layout of 2 means a grid of 2 by 2, so 4 cells; a value below 1 is taken as a single cell.
    const int k = layer->LayoutSize < 1 ? 1 : layer->LayoutSize;
    SetVisibleCount(k * k);
    ShowLayer(layer);
    // The click follows ShowLayer because OnCellClick reads the map from the cell's image record.
    // It also moves the selection to this map before the cell is enlarged.
    SendMessage(WM_MAPWND_CLICK, static_cast<WPARAM>(image->ScreenNumber), 0);
    // Set only now, as SetVisibleCount above has switched maximising off.
    m_bMaximized = true;
    m_nMaximized = image->ScreenNumber;
    ArrangeCells();
    if (CDialogBrisvaneControl* panel = Panel()) {
        panel->SetLayerName(layer->Name);
        panel->SetModeInfo("Map", k * k, image->ScreenNumber);
        // The numbers start at zero and are filled in by UpdateCounters at the next tick of timer
        // 1.
        panel->SetAlarmCount(0);
        panel->SetComponentCounts(0, 0, 0, 0);
        panel->SetMapName(image->Name);
    }
}

// The one gate to ShowTarget: a null image, a map without a layer or a screen outside the grid is
// ignored. Callers may therefore pass a Parent or Target that is not set.
void CWndBrisvaneManager::ShowMap(tagMapImageInfo* image) {
    if (!image || !image->Layer || image->ScreenNumber < 0 || image->ScreenNumber >= kCells) return;
    ShowTarget(image);
}

void CWndBrisvaneManager::GoToParentMap(tagMapImageInfo* image) {
    if (!image || !image->Parent) return;
    ShowMap(image->Parent);
}

// Looks for the spot among those of the given map only, and an unknown id does nothing.
void CWndBrisvaneManager::FollowLink(tagMapImageInfo* image, int linkId) {
    if (!image || !image->Components) return;
    for (tagSubMapComponentsLinkInfo* l : image->Components->Links)
        if (l->SubMapComponentsLinkID == linkId) {
            if (l->Target && l->Target->Parent) ShowMap(l->Target);
            return;
        }
}

// The index counts from 0 in the order of Links. The control panel's first line, none, arrives
// here as -1 and is dropped.
void CWndBrisvaneManager::FollowLinkByIndex(tagMapImageInfo* image, int index) {
    if (!image || !image->Components || index < 0 || index >= static_cast<int>(image->Components->Links.size()))
        return;
    ShowMap(image->Components->Links[index]->Target);
}

// Searches the group by layer number and not by position, so the order of the list does not
// matter: from layer 3 a delta of 1 looks for number 4. Layer 1 has none before it and the layer
// flagged LastLayer none after it. A gap in the numbers gives nullptr.
tagMapGroupLayerInfo* CWndBrisvaneManager::NeighbourLayer(int delta) const {
    if (!m_pLayer || !m_pLayer->Group) return nullptr;
    if (delta < 0 && m_pLayer->LayerNumber == 1) return nullptr;
    if (delta > 0 && m_pLayer->LastLayer) return nullptr;
    for (tagMapGroupLayerInfo* l : m_pLayer->Group->Layers)
        if (l->LayerNumber == m_pLayer->LayerNumber + delta) return l;
    return nullptr;
}

// Codes 0 to 8 form a square of directions: 0 to 2 go up a row and 6 to 8 down, while a remainder
// by 3 of 0 goes left and of 2 goes right. In a layout of 3, cell 4 is row 1, column 1; code 2
// leads to row 0, column 2, which is cell 2. RunCommand handles code 4, the middle, itself.
void CWndBrisvaneManager::Neighbour(int code) {
    if (!m_pLayer) return;
    const int k = m_pLayer->LayoutSize < 1 ? 1 : m_pLayer->LayoutSize;
    if (m_nSelected < 0) return;
    const int row = m_nSelected / k + (code <= 2 ? -1 : code >= 6 ? 1 : 0);
    const int col = m_nSelected % k + (code % 3 == 0 ? -1 : code % 3 == 2 ? 1 : 0);
    // Steps over the edge do nothing; without the column test a step right from the end of a row
    // would land in the next row.
    if (row < 0 || row >= k || col < 0 || col >= k) return;
    const int target = row * k + col;
    // The neighbour is always shown maximised, even if the whole grid was visible before.
    m_bMaximized = true;
    m_nMaximized = target;
    ArrangeCells();
    SendMessage(WM_MAPWND_CLICK, static_cast<WPARAM>(target), 0);
}

// Only an lParam of 0 moves the selection to the cell in wParam. With another value the selected
// cell stays, and the call just refreshes the counters, buttons and list for it; the value is also
// handed to the view as the selection kind.
LRESULT CWndBrisvaneManager::OnCellClick(WPARAM wParam, LPARAM lParam) {
    const int index = static_cast<int>(wParam);
    if (lParam == 0 && Cell(index)) {
        if (CWndMap* old = Cell(m_nSelected)) {
            // The old cell is told first and the new one after it. When both are the same cell,
            // this order leaves it selected.
            old->SendMessage(WM_MAPWND_SELECT, 0, 0);
            old->Invalidate(FALSE);
        }
        m_nSelected = index;
        m_pCells[index]->SendMessage(WM_MAPWND_SELECT, 1, 0);
        Invalidate(FALSE);
    }
    // Comes after the change of selection, because the counters are worked out only if the
    // selected cell has a picture.
    UpdateCounters();
    CWndMap* cell = SelectedCell();
    tagMapImageInfo* image = cell ? cell->ImageRecord() : nullptr;
    CDialogBrisvaneControl* panel = Panel();
    if (panel) panel->DisableComponentButtons();
    // An empty cell, or no selection at all, clears the names and the list and turns the map
    // buttons off.
    if (!image) {
        if (panel) {
            panel->DisableMapButtons();
            panel->SetLayerName("");
            panel->SetMapName("");
        }
        if (m_pView) {
            m_pView->EnableToolbarButton(ID_MAPTB_PARENTMAP, FALSE);
            m_pView->FillComponentList(nullptr);
            m_pView->SetSelectionKind(static_cast<int>(lParam));
        }
        return 0;
    }
    if (m_pView) {
        // The parent map's button: a map reached through a linking spot.
        bool parent = image->Parent && image->Components;
        // The toolbar button is also enabled when a spot record names this map and its layer as
        // child, even if the map has no Parent pointer. The panel's buttons below go by the Parent
        // pointer alone.
        if (!parent && m_pMaps)
            for (const auto& l : m_pMaps->Links())
                if (l->SpotChildMapImageID == image->MapImageID &&
                    l->SpotChildMapGroupLayerID == image->MapGroupLayerID) {
                    parent = true;
                    break;
                }
        m_pView->EnableToolbarButton(ID_MAPTB_PARENTMAP, parent ? TRUE : FALSE);
        if (panel) {
            panel->SetLayerName(image->Layer ? image->Layer->Name : "");
            panel->SetMapName(image->Name);
            panel->EnableLayerButtons(FALSE);
            if (image->Parent && image->Components) {
                for (UINT id : {IDC_BC_PARENTMAP, IDC_BC_LINKEDMAP})
                    if (CWnd* b = panel->GetDlgItem(static_cast<int>(id))) b->EnableWindow(TRUE);
            } else {
                panel->DisableMapButtons();
            }
        }
        m_pView->FillComponentList(image);
        m_pView->SetSelectionKind(static_cast<int>(lParam));
    }
    CConsole::Trace("###################################\n");
    // A selected spot is looked at before a selected device, so at most one entry is picked in the
    // list.
    if (const tagSubMapComponentsLinkInfo* l = cell->m_pSelectedLink) {
        CConsole::Trace("Link => %s !!!\n", l->Name);
        if (m_pView) m_pView->SelectComponentInList(0, "", l->Name);
    } else if (const tagSubMapComponentsDeviceInfo* d = cell->m_pSelectedDevice) {
        CConsole::Trace("Component Type = %d, Device Name = %s, Component Name = %s !!!\n", d->ComponentsType,
                        d->DeviceName, d->ComponentsName);
        if (m_pView) m_pView->SelectComponentInList(d->ComponentsType, d->DeviceName, d->ComponentsName);
    }
    CConsole::Trace("###################################\n");
    return 0;
}

// Tries three meanings in turn: a selected spot is followed, a selected device is handled in
// place, and otherwise the cell switches between maximised and grid. The first two go by the
// selected cell and not by wParam, so the click that made the selection must have been handled
// before.
LRESULT CWndBrisvaneManager::OnCellDblClk(WPARAM wParam, LPARAM) {
    CWndMap* cell = SelectedCell();
    if (cell && cell->m_pSelectedLink && cell->ImageRecord()) {
        FollowLink(cell->ImageRecord(), cell->m_pSelectedLink->SubMapComponentsLinkID);
        if (m_pView) {
            m_pView->FillComponentList(nullptr);
            // The selected cell is fetched again because FollowLink may have moved the selection
            // to the target map.
            if (CWndMap* now = SelectedCell()) m_pView->SelectMapInTree(now->ImageRecord());
        }
        return 0;
    }
    if (cell && cell->m_pSelectedDevice) {
        if (cell->m_pSelectedDevice->ComponentsType == kCamera) cell->EnableInstantItems(TRUE);
        if (m_pView) m_pView->FillComponentList(nullptr);
        return 0;
    }
    // A layout with one cell already fills the window, so there is nothing to switch.
    if (m_nVisible <= 1) {
        if (m_pView) m_pView->FillComponentList(nullptr);
        return 0;
    }
    const int k = m_pLayer && m_pLayer->LayoutSize > 0 ? m_pLayer->LayoutSize : 1;
    CDialogBrisvaneControl* panel = Panel();
    // On the way back to the grid wParam is not used, which lets RunCommand call this with 0.
    if (m_bMaximized) {
        m_bMaximized = false;
        m_nMaximized = -1;
        if (panel) {
            panel->SetModeInfo("Layer", k * k, 0);
            panel->SetAlarmCount(0);
            panel->SetComponentCounts(0, 0, 0, 0);
        }
    } else {
        m_bMaximized = true;
        m_nMaximized = static_cast<int>(wParam);
        CWndMap* target = Cell(m_nMaximized);
        if (m_pView) m_pView->FillComponentList(target ? target->ImageRecord() : nullptr);
        if (!target || !target->ImageRecord()) return 0;
        if (panel) {
            const tagMapImageInfo* image = target->ImageRecord();
            panel->SetLayerName(image->Layer ? image->Layer->Name : "");
            panel->SetMapName(image->Name);
            panel->SetModeInfo("Map", k * k, m_nMaximized);
            panel->SetAlarmCount(0);
            panel->SetComponentCounts(0, 0, 0, 0);
        }
    }
    ArrangeCells();
    return 0;
}

// A press that ended on another cell makes that cell the selected one.
LRESULT CWndBrisvaneManager::OnCellRelease(WPARAM wParam, LPARAM) {
    // Looks for the cell that still counts as pressed; without one the release has no effect. Only
    // the index changes here: no select message is sent and the panel is not refreshed.
    for (int i = 0; i < m_nVisible && i < kCells; ++i)
        if (m_pCells[i] && m_pCells[i]->m_bPressed) {
            if (Cell(static_cast<int>(wParam))) m_nSelected = static_cast<int>(wParam);
            break;
        }
    return 0;
}

LRESULT CWndBrisvaneManager::OnMapViewCommand(WPARAM wParam, LPARAM) {
    RunCommand(static_cast<int>(wParam));
    return 0;
}

void CWndBrisvaneManager::RunCommand(int code) {
    // Full screen is handled before the layer test, so it works with no layer open.
    if (code == 19) {
        if (m_pView) m_pView->ToggleFullScreen();
        Invalidate(TRUE);
        return;
    }
    if (!m_pLayer || code < 0 || code > 20) return;
    CWndMap* cell = SelectedCell();
    // The device is null when nothing or a spot is selected, so each component command tests it
    // along with its type.
    tagSubMapComponentsDeviceInfo* device = cell ? cell->m_pSelectedDevice : nullptr;
    switch (code) {
    case 4:
        // Back to the layer: the maximised map's selection is dropped and
        // the grid comes back as on a double click on an empty place.
        if (m_bMaximized) {
            // With the spot and device cleared, OnCellDblClk passes over its first two branches
            // and reaches the one that restores the grid.
            if (cell) {
                cell->m_pSelectedLink = nullptr;
                cell->m_pSelectedDevice = nullptr;
            }
            OnCellDblClk(0, 0);
        }
        break;
    case 9:
    case 10:
        if (tagMapGroupLayerInfo* l = NeighbourLayer(code == 9 ? -1 : 1)) {
            // The new cell count has to be set before ShowLayer, which fills only the visible
            // cells.
            SetVisibleCount(l->LayoutSize * l->LayoutSize);
            // Repeated here because SetVisibleCount returns early for a count outside the grid and
            // then leaves the maximised state alone.
            m_bMaximized = false;
            m_nMaximized = -1;
            ShowLayer(l);
            ArrangeCells();
            if (CDialogBrisvaneControl* panel = Panel()) panel->SetLayerName(l->Name);
        }
        break;
    case 11:
        if (cell) {
            GoToParentMap(cell->ImageRecord());
            // SelectedCell is asked again, since going to the parent map changes which cell is
            // selected.
            if (m_pView && SelectedCell()) m_pView->SelectMapInTree(SelectedCell()->ImageRecord());
        }
        break;
    case 12:
        // The control panel's linked-map choice (its first line is none).
        if (cell && Panel()) FollowLinkByIndex(cell->ImageRecord(), Panel()->m_nLinkSelected - 1);
        break;
    case 14:
        if (device && device->ComponentsType == kCamera && m_pView) m_pView->OpenInstantViewer(device);
        break;
    case 15:
        if (device && device->ComponentsType == kCamera && m_pView) m_pView->SendInstantPlayRequest(device);
        break;
    case 16:
    case 17:
        // Relay commands go to the client by message, with the device id in wParam and
        // ComponentsNumber2 in lParam, the same number ApplyEvent compares with an event's
        // channel.
        if (device && device->ComponentsType == kRelayOutput)
            if (CMainFrame* frame = CMainFrame::Get())
                frame->SendToClient(code == 16 ? WM_SITEMAP_RELAYON : WM_SITEMAP_RELAYOFF,
                                    static_cast<WPARAM>(device->DeviceID),
                                    static_cast<LPARAM>(device->ComponentsNumber2));
        break;
    case 18:
        if (cell && cell->m_pSelectedLink) {
            FollowLink(cell->ImageRecord(), cell->m_pSelectedLink->SubMapComponentsLinkID);
            if (m_pView && SelectedCell()) m_pView->SelectMapInTree(SelectedCell()->ImageRecord());
        }
        break;
    case 20:
        if (m_pView && cell) m_pView->ShowComponentDetails(cell);
        break;
    default:
        // Reached by the direction codes other than 4; a higher code without a case of its own
        // does nothing.
        if (code <= 8) Neighbour(code);
        break;
    }
}

// A panel whose window does not exist is reported as nullptr, so callers need to test only the
// pointer.
CDialogBrisvaneControl* CWndBrisvaneManager::Panel() const {
    CDialogBrisvaneControl* p = m_pView ? m_pView->ControlPanel() : nullptr;
    return p && p->m_hWnd ? p : nullptr;
}

// Counts the components and alarms of what is on show: the maximised map alone, or else all cells
// of the layer.
void CWndBrisvaneManager::UpdateCounters() {
    CWndMap* selected = SelectedCell();
    // Without a picture in the selected cell the panel keeps the numbers it had.
    if (!selected || !selected->ImageRecord() || !selected->ImageRecord()->Picture) return;
    // Slot 0 counts linking spots, slots 1 to 3 the device types up to relay outputs, and slot 4
    // everything in alarm. Spots and devices both add to slot 4, so a map with one marked spot and
    // one camera in alarm gives 2.
    for (int& c : m_counts) c = 0;
    auto count = [this](const tagMapImageInfo* image) {
        if (!image || !image->Components) return;
        for (const tagSubMapComponentsLinkInfo* l : image->Components->Links) {
            ++m_counts[0];
            if (l->Alarm == 1) ++m_counts[4];
        }
        for (const tagSubMapComponentsDeviceInfo* d : image->Components->Devices) {
            // The range test keeps audio inputs out of slot 4, where the alarms are counted; an
            // audio input in alarm still counts as an alarm below.
            if (d->ComponentsType >= kCamera && d->ComponentsType <= kRelayOutput) ++m_counts[d->ComponentsType];
            if (d->Alarm == 1) ++m_counts[4];
        }
    };
    if (m_bMaximized) {
        if (CWndMap* c = Cell(m_nMaximized)) count(c->ImageRecord());
    } else if (m_pLayer) {
        const int k = m_pLayer->LayoutSize;
        // The layout is cut off at kCells, so a layer with a larger one does not read past the
        // cells.
        for (int i = 0; i < k * k && i < kCells; ++i)
            if (m_pCells[i]) count(m_pCells[i]->ImageRecord());
    }
    if (CDialogBrisvaneControl* panel = Panel()) {
        panel->SetAlarmCount(m_counts[4]);
        panel->SetComponentCounts(m_counts[0], m_counts[1], m_counts[2], m_counts[3]);
    }
}

void CWndBrisvaneManager::OnTimer(UINT_PTR id) {
    if (id == 1) UpdateCounters();
    if (id == 2) {
        // Windows timers repeat, so this one is stopped at its first tick. The flag is cleared
        // before blinking starts, which lets a request made meanwhile set a new timer.
        KillTimer(2);
        m_bBlinkScheduled = false;
        OnStartBlink(0, 0);
    }
}

}  // namespace brisvane
