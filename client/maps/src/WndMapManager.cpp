// The grid of a layer's screens and what it does to the map model.
#include <maps/WndMapManager.h>

#include <maps/DialogMapComponents.h>
#include <maps/DialogMapGroupManager.h>
#include <maps/DialogMapImageSettings.h>
#include <maps/MapComponentIds.h>
#include <maps/MapsResource.h>

#include <mappicture/MapGeometry.h>
#include <mappicture/Symbols.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include "AdminUi.h"

#include "DbUse.h"

#include <mfc/paint.h>

#include <cstring>
#include <utility>

// The four WM_MAP messages come from the canvases, with the screen index in wParam. The canvases
// send them and wait, so a handler here runs in the middle of the canvas's own mouse handling.
BEGIN_MESSAGE_MAP(CWndMapManager, CWnd)
ON_MESSAGE(WM_MAP_SELECT, OnSelectMap)
ON_MESSAGE(WM_MAP_TOGGLEMAXIMIZE, OnToggleMaximize)
ON_MESSAGE(WM_MAP_DROP, OnDropOnMap)
ON_MESSAGE(WM_MAP_COMPONENTMOVED, OnComponentMoved)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWndMapManager::CWndMapManager() : m_frameColour(GetSysColor(COLOR_BTNHIGHLIGHT)) {}

CWndMapManager::~CWndMapManager() {
    // Another grid may have become the active one since, and its registration must stay.
    if (m_pManager && m_pManager->ActiveGrid == this) m_pManager->ActiveGrid = nullptr;
    for (CWndMap*& map : m_maps) {
        if (!map) continue;
        // The window goes before its object, while the message handlers of CWndMap can still run.
        if (map->m_hWnd) map->DestroyWindow();
        delete map;
        map = nullptr;
    }
}

// The grid serves one dialog at a time: setting one clears the other and fixes the mode. Canvases
// receive the mode when CreateMaps makes them, so this belongs before CreateInDialog.
void CWndMapManager::SetImageSettingsDialog(CDialogMapImageSettings* dlg) {
    m_pImageDialog = dlg;
    m_pComponentsDialog = nullptr;
    m_nMode = kMapImageMode;
}

// Counterpart of SetImageSettingsDialog, with the same order: mode first, canvases afterwards.
void CWndMapManager::SetComponentsDialog(CDialogMapComponentsSetting* dlg) {
    m_pComponentsDialog = dlg;
    m_pImageDialog = nullptr;
    m_nMode = kMapComponentMode;
}

// The tree keeps using the image list and the font after this returns and owns neither, so the
// caller's pictures and font must live as long as the tree.
void SetUpMapGroupTree(CWnd* dialog, UINT treeId, CTreeCtrl& tree, CImageList& pictures, CFont& font) {
    tree.SubclassDlgItem(treeId, dialog);
    tree.SetItemHeight(18);
    pictures.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
    pictures.SetBkColor(GetSysColor(COLOR_WINDOW));
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_MAP_TREE))) {
        // Added twice so that image indexes 0 and 1 both exist and show the same icon.
        pictures.Add(icon);
        pictures.Add(icon);
        ::DestroyIcon(icon);
    }
    tree.SetImageList(&pictures, TVSIL_NORMAL);
    admin::MakeDialogFont(font, FW_NORMAL);
    tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
    tree.SetBkColor(GetSysColor(COLOR_WINDOW));
}

// Puts the grid where the dialog template has its placeholder control. Without that control the
// grid is created with an empty rectangle.
void CWndMapManager::CreateInDialog(CWnd* dialog, UINT placeholderId) {
    CRect place(0, 0, 0, 0);
    if (CWnd* frame = dialog->GetDlgItem(placeholderId)) {
        frame->GetWindowRect(&place);
        // A child window is placed in its parent's client coordinates, while GetWindowRect gives
        // screen coordinates.
        dialog->ScreenToClient(&place);
    }
    Create(nullptr, "Maps", WS_CHILD | WS_VISIBLE, place, dialog, 0xFFF0);
    // The canvases need the grid window as parent, and SetDivision refuses more screens than have
    // been created, so the three calls keep this order.
    CreateMaps(kMapScreens);
    SetDivision(4);
}

// Makes sure that canvases 0 to n - 1 exist. A count out of range changes nothing, and canvases
// already there are kept with their contents.
void CWndMapManager::CreateMaps(int n) {
    if (n < 1 || n > kMapScreens) return;
    m_nCreated = n;
    for (int i = 0; i < n; ++i) {
        if (m_maps[i]) continue;
        auto* map = new CWndMap(i);
        map->SetMode(m_nMode);
        // Created empty; LayoutMaps gives each shown canvas its place.
        map->Create(nullptr, "Map", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, static_cast<UINT>(2000 + i));
        m_maps[i] = map;
    }
    LayoutMaps();
}

// Sets how many screens are visible. Canvases beyond n are hidden, not destroyed, and keep their
// pictures. Any maximized state ends, as its screen may no longer be among those shown.
void CWndMapManager::SetDivision(int n) {
    if (n > m_nCreated || n < 1) return;
    m_bMaximized = false;
    m_nMaximized = -1;
    m_nShown = n;
    LayoutMaps();
    // The selection must stay on a visible screen: with screen 8 selected and a change to 4, it
    // moves to screen 3, the last one shown.
    if (m_nSelected >= n) {
        m_nSelected = n - 1;
        if (CWndMap* map = Map(m_nSelected)) map->PostMessage(WM_MAP_SETSELECTED, 1, 0);
    }
}

// Asks the canvas for its bytes, not the model for an entry.
bool CWndMapManager::CurrentScreenHasImage() const {
    const CWndMap* map = SelectedMap();
    return map && map->HasPictureBytes();
}

// Shows a file on the selected screen without touching the model; StoreCurrentImage and
// ReplaceCurrentImage do that.
bool CWndMapManager::LoadImageFile(const char* path, int& width, int& height) {
    CWndMap* map = SelectedMap();
    return map && map->LoadPicture(path, width, height);
}

// Takes a point in the grid's client coordinates. Hidden canvases are skipped, so nothing behind a
// maximized screen is hit, and a point in the gaps gives null.
CWndMap* CWndMapManager::MapAt(POINT point) const {
    for (int i = 0; i < m_nShown; ++i) {
        CWndMap* map = m_maps[i];
        if (!map || !map->m_hWnd || !map->IsWindowVisible()) continue;
        CRect r;
        map->GetWindowRect(&r);
        ScreenToClient(&r);
        if (r.PtInRect(point)) return map;
    }
    return nullptr;
}

// The result points into the MapImages vector and is good only until that vector changes;
// LoadLayerImages, for one, erases and appends. Null means no layer, no manager or no picture on
// that screen.
tagMapImageInfo* CWndMapManager::ImageEntry(int screen) const {
    if (!m_pManager || !m_bHasLayer) return nullptr;
    for (tagMapImageInfo& e : m_pManager->MapImages)
        if (e.MapGroupLayerID == m_layer.MapGroupLayerID && e.ScreenNumber == screen) return &e;
    return nullptr;
}

// Goes by the id noted on the canvas, which counts only while m_bHasComponents is set.
tagMapComponentsInfo* CWndMapManager::ComponentsEntry(const CWndMap* map) const {
    if (!m_pManager || !map || !map->m_bHasComponents) return nullptr;
    for (tagMapComponentsInfo& m : m_pManager->MapComponents)
        if (m.MapComponentsID == map->m_nMapComponentsID) return &m;
    return nullptr;
}

// ---- layout and frames ----

void CWndMapManager::LayoutMaps() {
    // WM_SIZE can arrive while the grid is still being created, before there are canvases to
    // place.
    if (!m_hWnd || !m_maps[0]) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    Invalidate(TRUE);
    if (m_bMaximized && Map(m_nMaximized)) {
        // The others are hidden first, so that none of them lies over the enlarged one.
        for (int i = 0; i < m_nCreated; ++i)
            if (m_maps[i] && i != m_nMaximized) m_maps[i]->ShowWindow(SW_HIDE);
        m_maps[m_nMaximized]->MoveWindow(mappicture::kGridGap, mappicture::kGridGap, w - 4, h - 4, TRUE);
        m_maps[m_nMaximized]->ShowWindow(SW_SHOW);
    } else {
        for (int i = 0; i < m_nShown; ++i) {
            RECT cell;
            if (!m_maps[i] || !mappicture::GridCell(i, m_nShown, w, h, cell)) continue;
            m_maps[i]->MoveWindow(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, TRUE);
        }
        // Runs over the created canvases, not just the shown ones. That hides those beyond the
        // division and brings back those hidden by maximizing.
        for (int i = 0; i < m_nCreated; ++i)
            if (m_maps[i]) m_maps[i]->ShowWindow(i < m_nShown ? SW_SHOW : SW_HIDE);
    }
    Invalidate(FALSE);
}

// Draws two boxes just outside r, so the canvas itself is not painted over. For (10, 10, 50, 50)
// they are (9, 9, 51, 51) and (8, 8, 52, 52).
void CWndMapManager::FrameAround(CDC& dc, const RECT& r, COLORREF colour) {
    mappicture::FrameBox(&dc, RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, colour);
    mappicture::FrameBox(&dc, RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, colour);
}

// The plain frames come first and the marked one is drawn over its own plain frame. Its rectangle
// is remembered so that OnSelectMap can paint it plain again.
void CWndMapManager::DrawFrames(CDC& dc) {
    // Gives a canvas's rectangle in grid coordinates, or false when the canvas or its window does
    // not exist; r is then unchanged.
    auto rectOf = [this](int i, RECT& r) {
        if (!Map(i) || !m_maps[i]->m_hWnd) return false;
        CRect w;
        m_maps[i]->GetWindowRect(&w);
        ScreenToClient(&w);
        r = w;
        return true;
    };
    RECT r;
    if (m_bMaximized) {
        if (rectOf(m_nMaximized, r)) FrameAround(dc, r, m_frameColour);
    } else {
        for (int i = 0; i < m_nShown; ++i)
            if (rectOf(i, r)) FrameAround(dc, r, m_frameColour);
    }
    // A maximized screen is the only one visible, so it carries the mark whichever screen is
    // selected.
    const int marked = m_bMaximized ? m_nMaximized : m_nSelected;
    if (marked >= 0 && rectOf(marked, r)) {
        FrameAround(dc, r, kSelectedScreenFrame);
        m_selectedFrame = r;
    }
}

void CWndMapManager::OnPaint() {
    CPaintDC dc(this);
    DrawFrames(dc);
}

void CWndMapManager::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    LayoutMaps();
}

void CWndMapManager::OnDestroy() {
    CWnd::OnDestroy();
    // Releases the model's share of the picture memory. The entries stay, without bytes, until the
    // layer's images are read again.
    if (m_pManager)
        for (tagMapImageInfo& e : m_pManager->MapImages) e.Picture.reset();
}

// Paints at once instead of waiting for the next WM_PAINT, so the mark vanishes before the caller
// goes on.
void CWndMapManager::RedrawNow(CWndMap* map) {
    if (!map || !map->m_hWnd) return;
    map->Invalidate(TRUE);
    map->UpdateWindow();
}

void CWndMapManager::ClearNames() {
    for (int i = 0; i < kMapScreens; ++i) {
        m_names[i].clear();
        m_descriptions[i].clear();
    }
}

// ---- messages of the canvases ----

LRESULT CWndMapManager::OnSelectMap(WPARAM wParam, LPARAM) {
    const int screen = static_cast<int>(wParam);
    // The index comes out of a message and is checked before it is used on the arrays.
    if (screen < 0 || screen >= kMapScreens || !m_maps[screen]) return 0;
    if (CWndMap* old = SelectedMap()) {
        // The old screen loses its mark before it is redrawn; the other way round it would be
        // painted with the marker still on.
        old->SendMessage(WM_MAP_SETSELECTED, 0, 0);
        RedrawNow(old);
    }
    if (m_hWnd) {
        CClientDC dc(this);
        // Paints the former selection's frame in the plain colour before m_nSelected changes and
        // DrawFrames marks the new one.
        FrameAround(dc, m_selectedFrame, m_frameColour);
    }
    m_nSelected = screen;
    CWndMap* map = m_maps[screen];
    map->SendMessage(WM_MAP_SETSELECTED, 1, 0);
    if (m_hWnd) {
        CClientDC dc(this);
        DrawFrames(dc);
    }
    if (m_nMode == kMapImageMode) {
        if (!map->HasPictureBytes()) {
            ClearNames();
        } else if (m_bHasLayer && m_pManager) {
            for (const tagMapImageInfo& e : m_pManager->MapImages)
                if (e.MapGroupLayerID == m_layer.MapGroupLayerID && e.ScreenNumber == screen) {
                    m_names[screen] = e.Name;
                    m_descriptions[screen] = e.Description;
                }
        }
        // Reads the layer's rows again, so that the file name and size looked up next are the
        // stored ones.
        if (m_bHasLayer) LoadLayerImages(m_layer.MapGroupLayerID);
        CString file;
        int w = 0, h = 0;
        FindImageInfo(m_layer.MapGroupLayerID, screen, file, w, h);
        if (m_pImageDialog) {
            m_pImageDialog->ShowImageInfo(m_names[screen].c_str(), m_descriptions[screen].c_str(), file, w, h);
            // The name and description can be typed only while the screen has no picture.
            m_pImageDialog->EnableTextEdits(!map->HasPictureBytes());
        }
    } else if (m_nMode == kMapComponentMode && m_pComponentsDialog) {
        UpdateComponentButtons();
        // Selecting needs components on the screen.
        if (CWnd* select = m_pComponentsDialog->GetDlgItem(IDC_MCS_SELECT)) select->EnableWindow(map->m_bHasComponents);
        ShowMapName();
    }
    return 0;
}

LRESULT CWndMapManager::OnToggleMaximize(WPARAM wParam, LPARAM) {
    // A single screen fills the grid already.
    if (m_nShown == 1) return 0;
    if (m_bMaximized) {
        m_bMaximized = false;
        m_nMaximized = -1;
    } else {
        m_bMaximized = true;
        m_nMaximized = static_cast<int>(wParam);
    }
    LayoutMaps();
    // LayoutMaps has changed the canvas sizes, so a stored marker position no longer fits its
    // symbol. Screens without a selection have nothing to move.
    auto relocate = [](CWndMap* map) {
        if (map && (map->m_ptSelected.x != -1 || map->m_ptSelected.y != -1)) map->RelocateSelection();
    };
    if (m_bMaximized) {
        relocate(Map(m_nMaximized));
    } else {
        for (int i = 0; i < m_nShown; ++i)
            if (i == m_nSelected) relocate(m_maps[i]);
    }
    return 0;
}

LRESULT CWndMapManager::OnDropOnMap(WPARAM wParam, LPARAM) {
    // In component mode a drag moves components within a screen, never whole screens.
    if (m_nMode == kMapComponentMode) return 0;
    const int target = static_cast<int>(wParam);
    if (target < 0 || target >= m_nShown) return 0;
    for (int i = 0; i < m_nShown; ++i) {
        CWndMap* source = m_maps[i];
        // The pressed canvas kept m_bPressed when it handed its release on; that makes it the
        // source.
        if (!source || !source->m_bPressed) continue;
        // Ends the source's press. The point is (0, 0), inside its client area, and m_bPressed is
        // still set, so it neither forwards the release nor reports another drop.
        source->SendMessage(WM_LBUTTONUP, 0, 0);
        source->SendMessage(WM_MAP_SETSELECTED, 0, 0);
        RedrawNow(source);
        SwapScreens(i, target);
        LayoutMaps();
        // After the swap the dragged canvas sits at the target index, and the selection follows
        // it.
        m_nSelected = target;
        if (CWndMap* moved = Map(target)) moved->PostMessage(WM_MAP_SETSELECTED, 1, 0);
        break;
    }
    return 0;
}

LRESULT CWndMapManager::OnComponentMoved(WPARAM, LPARAM) {
    // The drag has already written the new positions into the model entries; the dialog is asked
    // to store them.
    if (m_pComponentsDialog) m_pComponentsDialog->StoreMovedComponents();
    return 0;
}

// ---- screens and pictures ----

void CWndMapManager::SwapScreens(int source, int target) {
    if (source == target || !Map(source) || !Map(target)) return;
    // The canvases change places with their pictures, so nothing has to be loaded again for
    // display. Their m_nScreen must follow the array index, because that is the number they send
    // to the grid.
    std::swap(m_maps[source], m_maps[target]);
    m_maps[source]->m_nScreen = source;
    m_maps[target]->m_nScreen = target;
    std::swap(m_names[source], m_names[target]);
    std::swap(m_descriptions[source], m_descriptions[target]);
    if (m_nMode != kMapImageMode || !m_pManager || !m_bHasLayer) return;
    const tagMapImageInfo* from = nullptr;
    const tagMapImageInfo* to = nullptr;
    for (const tagMapImageInfo& e : m_pManager->MapImages) {
        // An entry with id -1 has no row yet, so there is nothing to change in the database for
        // it.
        if (e.MapGroupLayerID != m_layer.MapGroupLayerID || e.MapImageID == -1) continue;
        if (e.ScreenNumber == source) from = &e;
        if (e.ScreenNumber == target) to = &e;
    }
    CDatabase* db = shell::SetupDb();
    if (!db) return;
    // The rows change screens; each keeps its picture, its texts and the
    // components placed on it.
    if (from && to) {
        mappicture::SwapImageScreens(db, from->MapImageID, to->MapImageID);
    } else if (from) {
        // Only one of the two screens has a stored picture: its row just takes the other screen's
        // number.
        mappicture::SetImageScreen(db, from->MapImageID, target);
    } else if (to) {
        mappicture::SetImageScreen(db, to->MapImageID, source);
    }
    // from and to point into this vector, so it may be emptied only after the rows have been
    // changed. The reload then brings in the new screen numbers.
    m_pManager->MapImages.clear();
    LoadLayerImages(m_layer.MapGroupLayerID);
    for (int i : {source, target})
        if (m_maps[i]) m_maps[i]->m_bHasImageEntry = ImageEntry(i) != nullptr;
}

// Clears every created canvas, reads the layer's images into the model and hands each one to its
// screen. Screens without a row therefore stay empty, and nothing of the former layer remains when
// the read fails.
void CWndMapManager::LoadLayer(CDialogMapGroupManager* manager, const tagMapGroupLayerInfo& layer) {
    m_pManager = manager;
    if (manager) manager->ActiveGrid = this;
    m_layer = layer;
    m_bHasLayer = true;
    for (int i = 0; i < m_nCreated; ++i) {
        CWndMap* map = m_maps[i];
        if (!map) continue;
        map->ReleasePicture();
        map->m_bHasImageEntry = false;
        map->m_bHasComponents = false;
        map->ForgetComponents();
        // ForgetComponents keeps the selected ids for a later reselect; in another layer they mean
        // nothing, so they are cleared after it.
        map->ClearSelection();
    }
    ClearNames();
    ShowCurrentImageInfo();
    if (!LoadLayerImages(layer.MapGroupLayerID) || !manager) return;
    for (const tagMapImageInfo& e : manager->MapImages) {
        if (e.MapGroupLayerID != layer.MapGroupLayerID) continue;
        const int s = e.ScreenNumber;
        CWndMap* map = Map(s);
        // A screen number without a canvas is passed over.
        if (!map) continue;
        m_names[s] = e.Name;
        m_descriptions[s] = e.Description;
        // Canvas and model entry share one block of bytes. The empty path makes LoadPicture build
        // the picture from it instead of reading a file.
        map->m_bytes = e.Picture;
        int w = 0, h = 0;
        map->LoadPicture("", w, h);
        map->m_bHasImageEntry = true;
        map->m_bHasComponents = false;
        for (const tagMapComponentsInfo& m : manager->MapComponents)
            if (m.MapImageID == e.MapImageID) {
                map->m_bHasComponents = true;
                map->m_nMapComponentsID = m.MapComponentsID;
                break;
            }
        // Needs the flag and the id set just above, and does nothing when no components dialog is
        // set.
        FillMapComponents(map);
    }
}

// Merges the layer's rows into the model: a row replaces the entry with the same id, others are
// appended. Entries without a matching row, such as new ones with id -1, stay. If the read fails
// the model is untouched.
bool CWndMapManager::LoadLayerImages(LONG mapGroupLayerId) {
    CDatabase* db = shell::SetupDb();
    if (!db || !m_pManager) return false;
    std::vector<tagMapImageInfo> rows;
    CString filter;
    filter.Format("[MapGroupLayerID] = %d", static_cast<int>(mapGroupLayerId));
    if (!mappicture::LoadImageRows(db, filter, rows)) return false;
    std::vector<tagMapImageInfo>& list = m_pManager->MapImages;
    for (tagMapImageInfo& row : rows) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->MapImageID == row.MapImageID) {
                list.erase(it);
                // erase has made the iterator invalid, so the search must stop here.
                break;
            }
        list.push_back(std::move(row));
    }
    return true;
}

// Puts a file on the selected screen and records it in the model only; no row is written. On
// failure the former picture is shown again.
bool CWndMapManager::StoreCurrentImage(const char* path, int& width, int& height) {
    CWndMap* map = SelectedMap();
    if (!m_bHasLayer || !m_pManager || !map) return false;
    // Holds the old block alive, since LoadPicture lets go of the canvas's reference before it
    // knows whether the new file is usable.
    mappicture::PictureBytes before = map->m_bytes;
    if (!map->LoadPicture(path, width, height)) {
        map->m_bytes = before;
        int w = 0, h = 0;
        map->LoadPicture("", w, h);
        return false;
    }
    CString name, description;
    if (m_pImageDialog) m_pImageDialog->GetNameAndDescription(name, description);
    auto fill = [&](tagMapImageInfo& e) {
        zyv::Utf8CopyToField(e.Name, name.GetString());
        zyv::Utf8CopyToField(e.Description, description.GetString());
        zyv::Utf8CopyToField(e.FileName, path);
        e.FileSize = static_cast<LONG>(map->m_bytes->Size());
        e.Width = width;
        e.Height = height;
        e.Picture = map->m_bytes;
    };
    bool found = false;
    for (tagMapImageInfo& e : m_pManager->MapImages)
        if (e.MapGroupLayerID == m_layer.MapGroupLayerID && e.ScreenNumber == m_nSelected) {
            fill(e);
            found = true;
        }
    if (!found) {
        tagMapImageInfo e;
        // No row yet: -1 keeps database steps such as SwapScreens and DeleteCurrentImage away from
        // this entry.
        e.MapImageID = -1;
        e.MapGroupLayerID = m_layer.MapGroupLayerID;
        e.ScreenNumber = m_nSelected;
        fill(e);
        e.Stored = 0;
        e.Changed = 0;
        m_pManager->MapImages.push_back(std::move(e));
    }
    map->m_bHasImageEntry = true;
    return true;
}

// Unlike StoreCurrentImage this writes to the database at once. The new row is inserted and
// confirmed, then the old one is deleted, and the model is read anew. Until the insert is
// confirmed, a failure returns to the old picture and leaves the old row alone.
bool CWndMapManager::ReplaceCurrentImage(const char* path, const char* name, const char* description, int& width,
                                         int& height) {
    CWndMap* map = SelectedMap();
    if (!m_bHasLayer || !m_pManager || !map) return false;
    CDatabase* db = shell::SetupDb();
    if (!db) return false;
    const tagMapImageInfo* old = ImageEntry(m_nSelected);
    // Copied now, because the pointer dies when the model's vector changes.
    const LONG oldId = old ? old->MapImageID : -1;
    mappicture::PictureBytes before = map->m_bytes;
    auto restore = [&] {
        map->m_bytes = before;
        int w = 0, h = 0;
        map->LoadPicture("", w, h);
    };
    if (!map->LoadPicture(path, width, height)) {
        restore();
        return false;
    }
    std::vector<tagMapImageInfo> fresh(1);
    tagMapImageInfo& e = fresh[0];
    e.MapImageID = -1;
    e.MapGroupLayerID = m_layer.MapGroupLayerID;
    e.ScreenNumber = m_nSelected;
    zyv::Utf8CopyToField(e.Name, name);
    zyv::Utf8CopyToField(e.Description, description);
    zyv::Utf8CopyToField(e.FileName, path);
    e.FileSize = static_cast<LONG>(map->m_bytes->Size());
    e.Width = width;
    e.Height = height;
    e.Picture = map->m_bytes;
    // The new row first: the old picture goes only once the new one is kept.
    std::vector<tagMapImageInfo> stored;
    CString filter;
    filter.Format("[MapGroupLayerID] = %d AND [ScreenNumber] = %d", static_cast<int>(m_layer.MapGroupLayerID),
                  m_nSelected);
    // The insert is confirmed by counting the screen's rows: with one before, there must be at
    // least two afterwards.
    size_t rowsBefore = 0;
    if (mappicture::LoadImageRows(db, filter, stored)) rowsBefore = stored.size();
    stored.clear();
    if (!mappicture::InsertNewImageRows(db, fresh) || !mappicture::LoadImageRows(db, filter, stored) ||
        stored.size() <= rowsBefore) {
        restore();
        return false;
    }
    if (oldId != -1) mappicture::DeleteImageRows(db, oldId);
    // Removes the screen's entries whatever their id, also unsaved ones; the reload then adds the
    // new row with its real key.
    std::erase_if(m_pManager->MapImages, [&](const tagMapImageInfo& i) {
        return i.MapGroupLayerID == m_layer.MapGroupLayerID && i.ScreenNumber == m_nSelected;
    });
    LoadLayerImages(m_layer.MapGroupLayerID);
    m_names[m_nSelected] = name;
    m_descriptions[m_nSelected] = description;
    map->m_bHasImageEntry = ImageEntry(m_nSelected) != nullptr;
    return true;
}

// Empties the selected screen and removes its entry from the model, and its row too if it has one.
// Without a manager or layer only the canvas is cleared.
void CWndMapManager::DeleteCurrentImage() {
    CConsole::Trace("\n @@ IMAGE SIZE : %d\n", m_pManager ? static_cast<int>(m_pManager->MapImages.size()) : 0);
    CWndMap* map = SelectedMap();
    if (!map || !map->HasPictureBytes()) return;
    map->ReleasePicture();
    map->m_bHasImageEntry = false;
    map->m_bHasComponents = false;
    if (!m_pManager || !m_bHasLayer) return;
    std::vector<tagMapImageInfo>& list = m_pManager->MapImages;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->MapGroupLayerID != m_layer.MapGroupLayerID || it->ScreenNumber != m_nSelected) continue;
        // Copied before erase destroys the entry.
        const LONG id = it->MapImageID;
        list.erase(it);
        if (id != -1)
            if (CDatabase* db = shell::SetupDb()) mappicture::DeleteImageRows(db, id);
        break;
    }
}

// Looks in the model only. The outputs are reset first, so a screen without an entry gives an
// empty name and 0 by 0.
void CWndMapManager::FindImageInfo(LONG mapGroupLayerId, int screen, CString& fileName, int& width,
                                   int& height) const {
    fileName.Empty();
    width = height = 0;
    if (!m_pManager) return;
    for (const tagMapImageInfo& e : m_pManager->MapImages)
        if (e.MapGroupLayerID == mapGroupLayerId && e.ScreenNumber == screen) {
            fileName = e.FileName;
            width = e.Width;
            height = e.Height;
            return;
        }
}

void CWndMapManager::ShowCurrentImageInfo() {
    // The selection serves as an array index below, so "none selected" has to be turned away.
    if (m_nMode != kMapImageMode || !m_pImageDialog || m_nSelected < 0) return;
    CString file;
    int w = 0, h = 0;
    FindImageInfo(m_layer.MapGroupLayerID, m_nSelected, file, w, h);
    m_pImageDialog->ShowImageInfo(m_names[m_nSelected].c_str(), m_descriptions[m_nSelected].c_str(), file, w, h);
}

// Like ShowCurrentImageInfo, but with the caller's texts in place of the remembered ones. A null
// or empty name leaves the dialog as it is.
void CWndMapManager::ShowImageText(const char* name, const char* description) {
    if (!name || !*name || !m_pImageDialog || m_nSelected < 0) return;
    CString file;
    int w = 0, h = 0;
    FindImageInfo(m_layer.MapGroupLayerID, m_nSelected, file, w, h);
    m_pImageDialog->ShowImageInfo(name, description, file, w, h);
}

// ---- components ----

bool CWndMapManager::EnsureMapComponents() {
    // Prepares the selected screen for placing components: it finds the entry that belongs to its
    // picture or makes one in memory. False means no picture, no manager or no id to be had.
    CWndMap* map = SelectedMap();
    if (!map || !map->m_bHasImageEntry || !m_pManager) return false;
    const tagMapImageInfo* image = ImageEntry(m_nSelected);
    if (!image) return false;
    const tagMapComponentsInfo* place = nullptr;
    for (const tagMapComponentsInfo& m : m_pManager->MapComponents)
        if (m.MapImageID == image->MapImageID) {
            place = &m;
            break;
        }
    if (!place) {
        CDatabase* db = shell::SetupDb();
        // The new entry needs an id at once, since devices and links refer to it; a negative one
        // means failure.
        const LONG id = db ? NewProvisionalMapComponentsId(db) : -1;
        if (id < 0) return false;
        tagMapComponentsInfo m;
        m.MapComponentsID = id;
        m.UserID = _UserInfo.UserID;
        m.MapGroupID = m_layer.MapGroupID;
        m.MapGroupLayerID = m_layer.MapGroupLayerID;
        m.MapGroupLayerNumber = m_layer.LayerNumber;
        m.MapImageID = image->MapImageID;
        m.Stored = 0;
        m.Changed = 0;
        m_pManager->MapComponents.push_back(m);
        // push_back stored a copy, so place must point to the one in the list, not to the local m.
        place = &m_pManager->MapComponents.back();
    }
    map->m_bHasComponents = true;
    map->m_nMapComponentsID = place->MapComponentsID;
    return true;
}

// Hands the canvas the addresses of the model's own entries, so a drag changes the model directly.
// After the component lists change, the canvases have to forget and be filled again.
void CWndMapManager::FillMapComponents(CWndMap* map) {
    if (!map || !map->m_bHasComponents || !m_pComponentsDialog || !m_pManager) return;
    // Emptied first, or a second fill would list each component twice.
    map->ClearLinkComponents();
    map->ClearDeviceComponents();
    for (tagMapLinkComponentInfo& l : m_pManager->LinkComponents)
        if (l.MapComponentsID == map->m_nMapComponentsID) map->AddLinkComponent(&l);
    for (tagMapDeviceComponentInfo& c : m_pManager->DeviceComponents)
        if (c.MapComponentsID == map->m_nMapComponentsID) map->AddDeviceComponent(&c);
    if (map->m_hWnd) map->Invalidate(FALSE);
}

// Belongs before any change to the model's component lists, as the canvases hold pointers into
// them.
void CWndMapManager::ForgetComponents() {
    for (CWndMap* map : m_maps)
        if (map) map->ForgetComponents();
}

void CWndMapManager::DeleteSelectedComponent() {
    CWndMap* map = SelectedMap();
    if (!map || !m_pManager) return;
    // Ids and flags are taken before the first delete, because the delete changes the lists these
    // pointers lead into.
    const LONG device = map->m_pSelectedDevice ? map->m_pSelectedDevice->SubMapComponentsDeviceID : 0;
    const bool hasDevice = map->m_pSelectedDevice != nullptr;
    const LONG link = map->m_pSelectedLink ? map->m_pSelectedLink->SubMapComponentsLinkID : 0;
    const bool hasLink = map->m_pSelectedLink != nullptr;
    if (hasDevice) m_pManager->DeleteDeviceComponent(device);
    if (hasLink) m_pManager->DeleteLinkComponent(link);
}

// Only devices turn; with a link selected nothing happens. The rotation is taken from the model
// entry with the selected id.
void CWndMapManager::RotateSelectedComponent(CDialogRotateComponent& dlg) {
    CWndMap* map = SelectedMap();
    if (!map || !map->m_pSelectedDevice || !m_pManager) return;
    const LONG id = map->m_pSelectedDevice->SubMapComponentsDeviceID;
    for (const tagMapDeviceComponentInfo& c : m_pManager->DeviceComponents)
        if (c.SubMapComponentsDeviceID == id) dlg.SaveRotation(id, c.Rotate);
}

// Applies to all canvases, so the mode stays the same when another screen is selected.
void CWndMapManager::SetSelectMode(int mode) {
    for (CWndMap* map : m_maps)
        if (map) map->m_nSelectMode = mode;
}

void CWndMapManager::UpdateComponentButtons() {
    if (!m_pComponentsDialog) return;
    CWndMap* map = SelectedMap();
    if (map && map->m_bHasImageEntry) {
        m_pComponentsDialog->EnableInsertButtons();
        return;
    }
    // Unchecking by code sends no click to the dialog, so the select mode has to be switched off
    // separately.
    m_pComponentsDialog->CheckDlgButton(IDC_MCS_SELECT, BST_UNCHECKED);
    SetSelectMode(kSelectModeOff);
    m_pComponentsDialog->DisableComponentButtons();
}

// Also disables the button when no screen is selected.
void CWndMapManager::UpdateSelectButton() {
    if (!m_pComponentsDialog) return;
    CWndMap* map = SelectedMap();
    if (CWnd* select = m_pComponentsDialog->GetDlgItem(IDC_MCS_SELECT))
        select->EnableWindow(map && map->m_bHasComponents);
}

void CWndMapManager::ShowMapName() {
    if (!m_pComponentsDialog) return;
    const tagMapImageInfo* image = ImageEntry(m_nSelected);
    // A screen without an entry blanks the name, so that of the previous screen does not linger.
    m_pComponentsDialog->SetDlgItemText(IDC_MCS_MAP_NAME, image ? image->Name : "");
    m_pComponentsDialog->Refresh();
}
