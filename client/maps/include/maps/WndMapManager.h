// CWndMapManager: the screens of one map layer side by side. It owns up to
// 64 canvases, lays them out in a square division of 1 to 64 screens or shows
// one maximised, frames the selected screen, and joins the canvases to the
// map model of the map manager: it reads the layer's pictures, gives every
// canvas its picture and its components, and carries out the picture and
// component operations its owner dialog asks for. The owner is the picture
// dialog (image mode) or the component dialog (component mode).
#pragma once

#include <mappicture/MapImageRows.h>
#include <maps/MapGroupRows.h>
#include <maps/WndMap.h>

#include <mfc/afxwin.h>

#include <string>

class CDialogMapGroupManager;
class CDialogMapImageSettings;
class CDialogMapComponentsSetting;
class CDialogRotateComponent;
class CImageList;
class CTreeCtrl;

inline constexpr COLORREF kSelectedScreenFrame = RGB(0, 64, 128);

// The set-up dialogs' map group tree: the control subclassed, 18-pixel
// items with the map picture, the dialog's normal font (made into font).
void SetUpMapGroupTree(CWnd* dialog, UINT treeId, CTreeCtrl& tree, CImageList& pictures, CFont& font);

class CWndMapManager : public CWnd {
public:
    CWndMapManager();
    ~CWndMapManager() override;

    void SetImageSettingsDialog(CDialogMapImageSettings* dlg);
    void SetComponentsDialog(CDialogMapComponentsSetting* dlg);
    int Mode() const { return m_nMode; }

    // Creates the grid over the dialog's placeholder control with every
    // screen's canvas, four screens shown (the set-up dialogs' grid). Call
    // SetImageSettingsDialog or SetComponentsDialog first.
    void CreateInDialog(CWnd* dialog, UINT placeholderId);
    // Creates the canvases of the empty slots below n and lays them out.
    void CreateMaps(int n);
    // Shows n screens (no more than were created), leaving the maximised
    // view; a selected screen beyond them becomes the last one shown.
    void SetDivision(int n);
    int GetShownCount() const { return m_nShown; }
    int GetCurrentScreen() const { return m_nSelected; }
    int GetMaximizedScreen() const { return m_nMaximized; }
    bool CurrentScreenHasImage() const;
    bool LoadImageFile(const char* path, int& width, int& height);

    // Binds to the manager and shows the layer's pictures (and components).
    void LoadLayer(CDialogMapGroupManager* manager, const tagMapGroupLayerInfo& layer);
    bool HasLayer() const { return m_bHasLayer; }
    const tagMapGroupLayerInfo& CurrentLayer() const { return m_layer; }
    // The layer's MapImage rows into the manager's image list (an entry of
    // the same MapImageID is replaced).
    bool LoadLayerImages(LONG mapGroupLayerId);

    // Loads the file into the selected screen and makes or updates its image
    // entry. False, with the screen as it was before, when the file gives no
    // picture.
    bool StoreCurrentImage(const char* path, int& width, int& height);
    // Stores the file as the selected screen's new picture and only then
    // removes the old one with the components placed on it. False, with
    // the old picture kept, when the file gives no picture or the new row
    // cannot be stored.
    bool ReplaceCurrentImage(const char* path, const char* name, const char* description, int& width, int& height);
    // The selected screen's picture, its image entry and its row (with the
    // components placed on it).
    void DeleteCurrentImage();
    void ShowCurrentImageInfo();
    void ShowImageText(const char* name, const char* description);
    void FindImageInfo(LONG mapGroupLayerId, int screen, CString& fileName, int& width, int& height) const;

    // The selected screen's MapComponents entry, made (with a provisional id)
    // when it has none; false when the screen has no image entry.
    bool EnsureMapComponents();
    void FillMapComponents(CWndMap* map);
    void DeleteSelectedComponent();
    void RotateSelectedComponent(CDialogRotateComponent& dlg);
    void UpdateComponentButtons();
    void UpdateSelectButton();
    void ShowMapName();
    // Every canvas drops its pointers into the component lists (before the
    // lists change); Refresh of the component dialog gives them back.
    void ForgetComponents();
    void SetSelectMode(int mode);

    void SwapScreens(int source, int target);
    void LayoutMaps();

    CWndMap* Map(int screen) const { return screen >= 0 && screen < kMapScreens ? m_maps[screen] : nullptr; }
    CWndMap* SelectedMap() const { return Map(m_nSelected); }
    // The shown canvas under a point of the grid's client area.
    CWndMap* MapAt(POINT point) const;
    // The first image entry of the current layer with that screen number.
    tagMapImageInfo* ImageEntry(int screen) const;
    tagMapComponentsInfo* ComponentsEntry(const CWndMap* map) const;
    CString ImageName(int screen) const { return m_names[screen].c_str(); }
    CDialogMapGroupManager* Manager() const { return m_pManager; }
    void SetManager(CDialogMapGroupManager* manager) { m_pManager = manager; }

protected:
    afx_msg LRESULT OnSelectMap(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToggleMaximize(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDropOnMap(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnComponentMoved(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void DrawFrames(CDC& dc);
    void RedrawNow(CWndMap* map);
    void ClearNames();
    void FrameAround(CDC& dc, const RECT& r, COLORREF colour);

    CWndMap* m_maps[kMapScreens] = {};
    CDialogMapImageSettings* m_pImageDialog = nullptr;
    CDialogMapComponentsSetting* m_pComponentsDialog = nullptr;
    CDialogMapGroupManager* m_pManager = nullptr;
    int m_nMode = 0;
    int m_nCreated = 1, m_nShown = 1, m_nSelected = 0, m_nMaximized = -1;
    bool m_bMaximized = false;
    COLORREF m_frameColour;
    RECT m_selectedFrame{0, 0, 0, 0};
    tagMapGroupLayerInfo m_layer{};
    bool m_bHasLayer = false;
    std::string m_names[kMapScreens];
    std::string m_descriptions[kMapScreens];
};
