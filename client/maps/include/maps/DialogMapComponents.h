// Placing components on the map pictures of one group: the component
// settings dialog with its layer tree, grid of screens and component list,
// and the dialogs it opens to insert device components and linking spots and
// to turn a symbol.
#pragma once

#include <mappicture/Picture.h>
#include <maps/MapGroupRows.h>
#include <maps/WndMapManager.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <uictrls/treelistctrl.h>

#include <memory>
#include <string>
#include <vector>

class CDialogMapGroupManager;

class CDialogMapComponentsSetting : public CDialog {
public:
    enum { IDD = 442 };
    explicit CDialogMapComponentsSetting(CDialogMapGroupManager* pManager);
    ~CDialogMapComponentsSetting() override;

    void SetGroup(const CString& name, LONG mapGroupId);
    // Whether the MapComponents list holds the place with this group.
    bool IsGroupMapComponents(LONG mapComponentsId) const;
    void Refresh();
    void StoreMovedComponents();
    void EnableInsertButtons();
    void DisableComponentButtons();

    CDialogMapGroupManager* Manager() const { return m_pManager; }
    CWndMapManager& Grid() { return m_grid; }
    const CString& GroupName() const { return m_groupName; }
    bool HasLayer() const { return m_bHasLayer; }
    const tagMapGroupLayerInfo& SelectedLayer() const { return m_layer; }
    CTreeCtrl& Tree() { return m_tree; }
    CTreeListCtrl& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTreeSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnInsert();
    afx_msg void OnHyperlink();
    afx_msg void OnSelectMode();
    afx_msg void OnDeleteComponent();
    afx_msg void OnRotate();
    afx_msg void OnDetails();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SelectLayerItem(HTREEITEM item);
    int Ask(UINT textId, UINT flags);

    CDialogMapGroupManager* m_pManager;
    CString m_groupName;
    LONG m_groupId = -1;
    tagMapGroupLayerInfo m_layer{};
    bool m_bHasLayer = false;
    CWndMapManager m_grid;
    CTreeCtrl m_tree;
    CTreeListCtrl m_list;
    CImageList m_states;
    CFont m_font;
};

// One component row of the import list.
struct tagImportComponentInfo {
    int DeviceID = 0;
    std::string DeviceName;
    int ComponentsType = 0;  // 1 camera, 2 sensor input, 3 relay output
    int ComponentsID = 0;    // a camera's CameraID, else 0
    int Channel = 0;         // from 1
    std::string ComponentsName;
    int Imported = 0;
};

class CDialogImportComponents : public CDialog {
public:
    enum { IDD = 443 };
    explicit CDialogImportComponents(CDialogMapComponentsSetting* pParent);
    ~CDialogImportComponents() override;
    CTreeListCtrl& List() { return m_list; }
    CTreeListItem* Root(int type) const { return type >= 1 && type <= 3 ? m_roots[type - 1] : nullptr; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Offer(int type, int deviceId, const char* deviceName, int componentsId, int channel, const char* name);
    void MarkPlaced();

    CDialogMapComponentsSetting* m_pSettings;
    CTreeListCtrl m_list;
    CTreeListItem* m_roots[3] = {};
    int m_counters[3] = {1, 1, 1};
    std::vector<std::unique_ptr<tagImportComponentInfo>> m_records;
};

// One map of the child layer.
struct tagChildMapInfo {
    LONG MapImageID = -1;
    std::string Name;
};

class CDialogImportLinkingSpot : public CDialog {
public:
    enum { IDD = 444 };
    explicit CDialogImportLinkingSpot(CDialogMapComponentsSetting* pParent);
    void SetLayers(const tagMapGroupLayerInfo& selected, const tagMapGroupLayerInfo* child,
                   const tagMapGroupLayerInfo* parent);
    CTreeListCtrl& List() { return m_list; }
    const std::vector<tagChildMapInfo>& ChildMaps() const { return m_maps; }
    int LinkedCount() const { return m_nLinked; }
    bool HasPreview() const { return m_preview.GetPicture() != nullptr; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPaint();
    afx_msg LRESULT OnListSelChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadChildMaps();

    CDialogMapComponentsSetting* m_pSettings;
    tagMapGroupLayerInfo m_selected{};
    tagMapGroupLayerInfo m_child{};
    tagMapGroupLayerInfo m_parent{};
    bool m_bHasChild = false;
    bool m_bHasParent = false;
    // Every map of the child layer, in row order (the table is not cut at 64).
    std::vector<tagChildMapInfo> m_maps;
    int m_nLinked = 0;
    CPicture m_preview;
    CTreeListCtrl m_list;
    CFont m_font;
};

class CDialogRotateComponent : public CDialog {
public:
    enum { IDD = 757 };
    explicit CDialogRotateComponent(CWnd* pParent);
    // Writes the direction the chosen button turns current to into the row;
    // false (after string 411) when the row is gone.
    bool SaveRotation(LONG subMapComponentsDeviceId, int current);
    // The direction after the chosen turn (current when nothing was chosen).
    int Turned(int current) const;
    int m_choice[4] = {-1, -1, -1, -1};

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnChoose(UINT id);
    DECLARE_MESSAGE_MAP()
};
