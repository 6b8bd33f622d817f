// The map manager: the user's map groups, from which groups are added,
// edited, deleted and inspected. Run modally by the main frame; it holds the
// map model the dialogs it opens work on.
#pragma once

#include <mappicture/MapImageRows.h>
#include <maps/MapComponentStore.h>
#include <maps/MapGroupRows.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

class CWndMapManager;

class CDialogMapGroupManager : public CDialog {
public:
    enum { IDD = 243 };
    explicit CDialogMapGroupManager(CWnd* pParent = nullptr);
    ~CDialogMapGroupManager() override;

    // The map model.
    std::vector<tagMapGroupInfo> MapGroups;
    std::vector<tagMapGroupLayerInfo> MapGroupLayers;
    std::vector<tagMapImageInfo> MapImages;
    std::vector<tagMapComponentsInfo> MapComponents;
    std::vector<tagMapDeviceComponentInfo> DeviceComponents;
    std::vector<tagMapLinkComponentInfo> LinkComponents;

    int SelectedRow = -1;
    CString SelectedName;

    // Each opens the setup database first (a box when it cannot).
    bool LoadMapGroups(LONG userGroupId, LONG userId);
    bool LoadMapGroupLayers(const CString& filter);
    bool LoadGroupLayers(LONG mapGroupId);
    // Stores the one new group entry with its layer entries that the add
    // dialog left; false when nothing was stored.
    bool StoreNewGroup();
    // The first group entry with exactly that name; 0 when none.
    LONG FindMapGroupId(const char* name) const;
    CString GetLayerName(LONG mapGroupLayerId) const;
    // Deletes the first group of that name with its layers, pictures and
    // components, rows and entries.
    void DeleteMapGroup(const char* name);
    void ClearMapModel();
    // The logged-in user's view of the placed components.
    mapstore::tagMapViewer Viewer() const;
    bool LoadMapComponents();
    bool LoadDeviceComponents();
    bool LoadLinkComponents();
    // New entries of the import dialogs (stored flag 0).
    void AppendDeviceComponent(const tagMapDeviceComponentInfo& entry);
    void AppendLinkComponent(const tagMapLinkComponentInfo& entry);
    // The first entry with the id: its rows deleted and the entry removed.
    bool DeleteDeviceComponent(LONG subMapComponentsDeviceId);
    bool DeleteLinkComponent(LONG subMapComponentsLinkId);
    // The store order of the component dialog after new components.
    void StoreNewComponents();
    // Moves and owners of stored components written back.
    void StoreChangedComponents();
    void ReloadComponents();

    // The grid showing the model's components: every change of the component
    // lists has it drop its pointers into them first.
    CWndMapManager* ActiveGrid = nullptr;

    void RefreshList(int count);
    void UpdateButtons();
    CQuickList& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnEdit();
    afx_msg void OnDelete();
    afx_msg void OnProperties();
    afx_msg void OnImageSettings();
    afx_msg void OnComponentSettings();
    afx_msg LRESULT OnGetItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListActivate(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Select(int row);
    void ComponentListsChanging();
    CQuickList m_list;
    CImageList m_images;
    CImageList m_selectedImages;
    CFont m_font;
};
