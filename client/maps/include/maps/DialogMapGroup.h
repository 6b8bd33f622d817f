// The group dialogs (a new group, or the selected one edited) and the layer
// dialogs they open for one layer slot.
#pragma once

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

class CDialogMapGroupManager;

inline constexpr int kMapLayerSlots = 16;

struct tagMapLayerSlot {
    CString Number;
    CString Name;
    CString Description;
    int LayoutSize = 0;  // 0 until chosen, else n of n x n
};

class CDialogAddMapGroup : public CDialog {
public:
    enum { IDD = 244 };
    explicit CDialogAddMapGroup(CDialogMapGroupManager* pManager);

    CString Name;
    CString Description;
    int LayerCount = 1;
    tagMapLayerSlot Slots[kMapLayerSlots];
    int ClickedRow = -1;

    // What a layer dialog hands back for the slot it edits.
    void SetLayerSettings(const CString& name, const CString& description, int layoutSize);
    CQuickList& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Reads the count edit: false, with its box and the focus back on the
    // edit, when it is empty, not all digits or outside 1 to 16.
    bool ValidateCount();
    // Reads name and description: false, with its box and the focus on the
    // emptied name, when no name was typed.
    bool ReadNamed();
    virtual void OnCountChanged();
    void ShowRows();
    void OpenLayerDialog();
    afx_msg void OnCountEdit();
    afx_msg void OnLayerSettings();
    afx_msg LRESULT OnGetItemData(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnListActivate(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CDialogMapGroupManager* m_pManager;
    bool m_bInitialising = true;
    bool m_bEditing = false;
    CString m_pendingName, m_pendingDescription;
    int m_pendingLayout = 0;
    CQuickList m_list;
    CImageList m_images;
    CFont m_boldFont;
};

class CDialogEditMapGroup : public CDialogAddMapGroup {
public:
    explicit CDialogEditMapGroup(CDialogMapGroupManager* pManager);
    // Fills the dialog from the manager's selected group and its layers.
    void LoadFromManager();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCountChanged() override;
    void NameEmptySlots();

private:
    LONG m_groupId = 0;
};

// The selected group shown read-only with its layers.
class CDialogMapGroupProperty : public CDialog {
public:
    enum { IDD = 720 };
    explicit CDialogMapGroupProperty(CDialogMapGroupManager* pManager);
    // Fills the dialog from the manager's selected group and its layers.
    void LoadFromManager();

    CString Name;
    CString Description;
    int LayerCount = 0;
    tagMapLayerSlot Slots[kMapLayerSlots];
    CQuickList& List() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnGetItemData(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CDialogMapGroupManager* m_pManager;
    CTabCtrl m_tab;
    CQuickList m_list;
};

class CDialogLayerSettings : public CDialog {
public:
    enum { IDD = 246 };
    CDialogLayerSettings(CDialogAddMapGroup* pParent, const CString& name, const CString& description, int layoutSize,
                         int slot);

    CString Name;
    CString Description;
    int Layout = 0;  // combo item: 0 is "1 x 1" ... 7 "8 x 8"

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    virtual bool Limited() const { return true; }
    CDialogAddMapGroup* m_pParent;
    int m_slot;
    CFont m_boldFont;
};

// For an existing layer: the layout cannot change.
class CDialogEditLayerSettings : public CDialogLayerSettings {
public:
    using CDialogLayerSettings::CDialogLayerSettings;

protected:
    BOOL OnInitDialog() override;
    bool Limited() const override { return false; }
};
