// The screen layout editor: the device tree on the left, a live preview
// grid on the right on which the user places one camera per tile by
// clicking its mark or dragging it onto a tile. Every placed camera is a
// real connection the main frame opens for the preview (grid 6); OK writes
// the layout with the screens of the tiles inside the division, and OK and
// Cancel close every preview connection in one list.
#pragma once

#include <admin/DialogScreenLayoutManager.h>
#include <admin/TreeCtrlScreenLayoutDVR.h>

#include <mfc/afxwin.h>
#include <shell/FrameRecords.h>
#include <videowall/MonitorRecords.h>

#include <deque>
#include <vector>

class CWndMonitorManager;

enum : UINT {
    IDD_SCREENLAYOUT_EDIT = 154,
    IDC_SLE_BOX = 1062,
    IDC_SLE_SITE_LABEL = 1082,
    IDC_SLE_SITE = 1486,
    IDC_SLE_NAME_LABEL = 1078,
    IDC_SLE_NAME = 1079,
    IDC_SLE_DESCRIPTION_LABEL = 1095,
    IDC_SLE_DESCRIPTION = 1096,
    IDC_SLE_SCREENS_LABEL = 1097,
    IDC_SLE_DIVISION_FIRST = 1063,  // "4" ... 1071 "64"
    IDC_SLE_DIVISION_LAST = 1071,
    IDC_SLE_TREE_BOX = 1061,
    IDC_SLE_TREE = 1109,
    IDC_SLE_GRID_BOX = 1072,
    IDS_SLE_ENTER_NAME = 177,  // "Введите имя схемы экрана."
    IDS_SLE_NAME_USED = 178,  // "Данное имя схемы экрана уже используется.\nВыберите другое имя."
    IDS_SLE_BAD_DIVISION = 179,  // "Название типа схемы экрана неправильное.\nВыберите другой тип."
    IDS_SLE_CHOOSE_CAMERA = 180,  // "Выберите камеру."
    IDS_SLE_ADD_TITLE = 385,      // "Добавить Custom Salvo"
    IDS_SLE_EDIT_TITLE = 386,     // "Редактировать Custom Salvo"
    // The tree's placement marks.
    IDI_SLE_NOT_PLACED = 229,
    IDI_SLE_SHOWN = 321,
    IDI_SLE_HIDDEN = 952,
    IDI_SLE_FAILED = 1100,
};

class CDialogAddScreenLayout : public CDialog {
public:
    enum { IDD = IDD_SCREENLAYOUT_EDIT };
    explicit CDialogAddScreenLayout(CWnd* pParent = nullptr);
    ~CDialogAddScreenLayout() override;

    void SetOwnerWnd(CDialogScreenLayoutManager* pOwner) { m_pOwner = pOwner; }
    void SetEditMode(BOOL bEdit) { m_bEditMode = bEdit; }
    // Edit mode: the layout to edit; its row and screens are read again.
    void SetLayout(const admin::tagScreenLayoutInfo& layout) { m_layout = layout; }

    // The preview's connections, the newest first.
    const std::deque<tagMonitorConnectionInfo>& Connections() const { return m_connections; }
    int Division() const { return m_nDivision; }
    const admin::tagScreenLayoutInfo& Layout() const { return m_layout; }
    CTreeCtrlScreenLayoutDVR& Tree() { return m_tree; }
    CWndMonitorManager* Grid() { return m_pGrid; }

    // Division buttons: 4, 6, 8, 9, 16, 25, 36, 49 or 64 screens.
    void SetDivision(int nScreens);
    // Recomputes the tree's marks from the tiles.
    void UpdateTreeMarks();

    // Called by the main frame while the editor is open.
    tagMonitorConnectionInfo* FindConnection(int nKey);
    void CloseMonitor(int nTile);
    // The connection's status on its tile (its caption follows, but for 17).
    void ShowConnectionStatus(int nKey, int nStatus);
    // A device event on the connection's tile, when it lies inside the division.
    void ApplyEventToMonitor(int nKey, const tagDeviceEventInfo* pInfo);
    // The recorder named one of its cameras anew (the device list already
    // holds the name): the camera's items of the user's sites take it.
    void RenameCamera(int nDeviceID, int nCameraNumber, const char* pszName);
    // The speaker mark of the connection's tile, when it lies inside the division.
    void SetAudioMark(int nKey, BOOL bOn);
    // The device item's picture: connected or not.
    void SetDeviceIcon(BOOL bConnected, int nDeviceID);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy();
    LRESULT OnCameraClick(WPARAM, LPARAM);
    LRESULT OnDropPoint(WPARAM, LPARAM);
    LRESULT OnMonitorDrop(WPARAM, LPARAM);
    LRESULT OnMonitorsSwapped(WPARAM, LPARAM);
    LRESULT OnMonitorDisconnect(WPARAM, LPARAM);
    LRESULT OnMonitorAudio(WPARAM, LPARAM);
    LRESULT OnMonitorStatusError(WPARAM, LPARAM);
    LRESULT OnIgnored(WPARAM, LPARAM) { return 0; }
    void OnDivisionButton(UINT nID);
    HCURSOR OnQueryDragIcon();

private:
    // Opens the camera on the tile: a new key, the block on the tile, status
    // 2 and the open command (or a node of the open list when one is given).
    void OpenOnTile(int nTile, const tagSiteCameraInfo& camera, std::vector<tagMonitorCommandInfo>* openList);
    // Closes the connection: audio and mic stops, status 32 and the close
    // command, the tile emptied and the entry removed. The tree's mark and
    // device icon follow when asked.
    void CloseConnection(int nKey, bool updateTree, bool markNotPlaced);
    void CloseTile(int nTile, bool markNotPlaced);
    int FindConnectionOf(int nDeviceID, int nCameraNumber) const;
    void SendCommand(UINT message, int type, const tagMonitorConnectionInfo& block);
    void CloseAllConnections();
    void OpenStoredScreens();
    bool ChooseSite(int& nSiteID);
    // Shows the message and leaves the dialog open.
    void Refuse(UINT nTextID, UINT nFocusID);
    void EndEditor(int nResult);

    CDialogScreenLayoutManager* m_pOwner = nullptr;
    BOOL m_bEditMode = FALSE;
    admin::tagScreenLayoutInfo m_layout{};
    std::vector<admin::tagSubScreenLayoutInfo> m_screens;
    struct Site {
        int id;
        CString name;
    };
    std::vector<Site> m_sites;
    int m_nDivision = 4;
    std::deque<tagMonitorConnectionInfo> m_connections;
    CTreeCtrlScreenLayoutDVR m_tree;
    CWndMonitorManager* m_pGrid = nullptr;
    CImageList m_states, m_images;  // the tree's marks and pictures
    CFont m_font, m_boldFont;

    DECLARE_MESSAGE_MAP()
};
