// The "E-Mail Message" dialog (709): the logged-in user's e-mail texts, one
// set per alarm event item (mode "Default") and ten numbered user-defined
// sets (mode "Custom"). The operator edits only the Message; Subject and
// DefaultMessage are shown read-only. Apply and OK store every set; OK (and
// Enter) closes only when every row was written, so nothing typed is lost.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/treectrl.h>

#include <memory>
#include <string>
#include <vector>

// Subject, DefaultMessage and Message of one set.
struct tagEMailTextBlock {
    char Subject[256];
    char DefaultMessage[256];
    char Message[256];
};

// One page (template 710): the texts of the set its tree chose.
class CDialogEMEMail : public CDialog {
public:
    enum : UINT { IDD = 710, IDC_SUBJECT = 1383, IDC_MESSAGE = 1097, IDC_DEFAULT = 1444 };
    CDialogEMEMail() : CDialog(IDD, nullptr) {}
    // The set shown (null: none), owned by the dialog's entries.
    tagEMailTextBlock* m_pBlock = nullptr;
    // Hands the edited Message to the set shown.
    void CommitText();
    // Commits, then shows the set.
    void LoadText(tagEMailTextBlock* pBlock);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};
using CDialogEMEMail2 = CDialogEMEMail;

class CDialogEventMessageTool : public CDialog {
public:
    enum : UINT {
        IDD = 709,
        IDC_MODE_DEFAULT = 1443,
        IDC_MODE_CUSTOM = 1444,
        IDC_EVENT_TREE = 1180,
        IDC_SLOT_TREE = 1181,
        IDC_PAGE_FRAME = 1005,
        IDC_OK = 1054,
        IDC_CANCEL = 1442,
        IDC_APPLY = 1053
    };
    CDialogEventMessageTool() : CDialog(IDD, nullptr) {}

    struct EventEntry {
        int EventItemID;
        std::string Name;
        tagEMailTextBlock Block;
    };
    struct SlotEntry {
        std::string Name;
        tagEMailTextBlock Block;
    };
    std::vector<EventEntry> m_vEvents;  // by name, ignoring case
    std::vector<SlotEntry> m_vSlots;    // slots 1 to 10
    int m_nMode = 1;
    CDialogEMEMail m_pageEvent, m_pageSlot;
    CTreeCtrl m_treeEvents, m_treeSlots;

    // Writes every set; false when a row could not be written (its message shown).
    bool SaveMessages();
    void ShowMode();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnDestroy();
    afx_msg void OnModeDefault();
    afx_msg void OnModeCustom();
    afx_msg void OnApply();
    afx_msg void OnCancelButton();
    afx_msg void OnEventSelected(NMHDR*, LRESULT* result);
    afx_msg void OnSlotSelected(NMHDR*, LRESULT* result);
    DECLARE_MESSAGE_MAP()

    void LoadEntries();
    void FillTrees();
};
