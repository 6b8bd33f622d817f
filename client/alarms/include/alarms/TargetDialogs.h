// E-mail targets (dialog 700) and FTP servers (dialog 696): adding and
// changing one row, and the managers' rows and commands they serve.
//
// Names are unique over the whole table, compared as the database compares
// text (without regard to case). A new row's key is the key its insert
// wrote. A refused field keeps what was typed and gets the focus; a failed
// database step shows its message and keeps the dialog open. Changing a row
// keeps its owner. The FTP password is kept sealed (clientdb credentials).
#pragma once

#include <alarms/AlarmRecords.h>

#include <admin/RightsRecords.h>
#include <uictrls/quicklist.h>

#include <mfc/afxwin.h>
#include <mfc/tabctrl.h>

#include <vector>

// What the two target managers share: the owner-data list of the rows (the
// default row marked by its icon), the current row, the column layout kept
// in the manager's list table, and the buttons' enabling.
class CDialogTargetManager : public CDialog {
public:
    struct Ids {
        UINT list, remove, edit, properties, updateButtons;
        UINT ordinaryIcon, defaultIcon, layoutMissing;
        UINT menu, defaultCommand;  // the row's right-click menu and its "&Default"
    };
    CDialogTargetManager(UINT nIDD, const Ids& ids, CWnd* pParent) : CDialog(nIDD, pParent), m_ids(ids) {}
    // Gives the list the number of rows and re-evaluates the buttons.
    void UpdateItemCount();
    bool HasCurrent() const { return m_nCurrent >= 0 && m_nCurrent < RowCount(); }

    int m_nCurrent = -1;
    CQuickList m_list;
    tagListColumnInfo m_columns[2] = {};

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnGetItemData(WPARAM, LPARAM);
    afx_msg LRESULT OnListClick(WPARAM, LPARAM);
    afx_msg LRESULT OnUpdateButtons(WPARAM, LPARAM);
    // A right click on a row makes it current and offers the Default command.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

    virtual bool MakeDefault() = 0;
    virtual int RowCount() const = 0;
    virtual bool RowIsDefault(int row) const = 0;
    // Column 0 the row's name, column 1 its address.
    virtual CString CellText(int row, int column) const = 0;
    virtual void LoadRows() = 0;
    // The layout rows of the manager's list table.
    virtual void LoadLayout() = 0;
    virtual void SaveLayout() = 0;

    Ids m_ids;
    CImageList m_images, m_selectedImages;
    CFont m_font;
};

// The rows of a target manager and the commands on its current row. Outside
// group 1, Edit, Remove and Default of another user's row are refused (150).
class CDialogEMailManager : public CDialogTargetManager {
public:
    enum : UINT {
        IDD = 733,
        IDC_LIST = 1344,
        IDC_ADD = 1340,
        IDC_REMOVE = 1341,
        IDC_EDIT = 1342,
        IDC_PROPERTIES = 1343,
        WM_UPDATEBUTTONS = 0x4DD
    };
    explicit CDialogEMailManager(CWnd* pParent = nullptr);
    // Every EMail row in table order.
    void LoadAccounts();
    // Runs the edit dialog on the current row.
    void EditCurrent();
    // Deletes the current row after the question (a default row: 204).
    bool RemoveCurrent();
    // Makes the current row its owner's default, clearing the owner's old one.
    bool MakeCurrentDefault();

    std::vector<tagEMailInfo> m_vRows;

protected:
    afx_msg void OnAdd();
    afx_msg void OnEditButton() { EditCurrent(); }
    afx_msg void OnRemoveButton() { RemoveCurrent(); }
    afx_msg void OnProperties();
    DECLARE_MESSAGE_MAP()
    int RowCount() const override { return static_cast<int>(m_vRows.size()); }
    bool RowIsDefault(int row) const override { return m_vRows[static_cast<size_t>(row)].Default != 0; }
    CString CellText(int row, int column) const override;
    void LoadRows() override { LoadAccounts(); }
    bool MakeDefault() override { return MakeCurrentDefault(); }
    void LoadLayout() override;
    void SaveLayout() override;
};

class CDialogFtpManager : public CDialogTargetManager {
public:
    enum : UINT {
        IDD = 731,
        IDC_LIST = 1347,
        IDC_ADD = 1336,
        IDC_REMOVE = 1337,
        IDC_EDIT = 1338,
        IDC_PROPERTIES = 1339,
        WM_UPDATEBUTTONS = 0x4DC
    };
    explicit CDialogFtpManager(CWnd* pParent = nullptr);
    void LoadServers();
    void EditCurrent();
    bool RemoveCurrent();
    bool MakeCurrentDefault();

    std::vector<tagFtpInfo> m_vRows;

protected:
    afx_msg void OnAdd();
    afx_msg void OnEditButton() { EditCurrent(); }
    afx_msg void OnRemoveButton() { RemoveCurrent(); }
    afx_msg void OnProperties();
    DECLARE_MESSAGE_MAP()
    int RowCount() const override { return static_cast<int>(m_vRows.size()); }
    bool RowIsDefault(int row) const override { return m_vRows[static_cast<size_t>(row)].Default != 0; }
    CString CellText(int row, int column) const override;
    void LoadRows() override { LoadServers(); }
    bool MakeDefault() override { return MakeCurrentDefault(); }
    void LoadLayout() override;
    void SaveLayout() override;
};

class CDialogAddEMail : public CDialog {
public:
    enum : UINT { IDD = 700, IDC_NAME = 1079, IDC_DESCRIPTION = 1096, IDC_FROM = 1367, IDC_TO = 1369 };
    CDialogAddEMail() : CDialog(IDD, nullptr) {}
    void SetOwner(CDialogEMailManager* pOwner) { m_pOwner = pOwner; }
    CString m_strName, m_strDescription, m_strFrom, m_strTo;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // The field checks; false after the refusal.
    bool CheckFields();
    virtual bool IsNameInUse(const CString& name);
    // Writes the row; false after the failing step's message.
    virtual bool SaveRow();
    CDialogEMailManager* m_pOwner = nullptr;
    CFont m_fontBold;
};

class CDialogEditEMail : public CDialogAddEMail {
public:
    void SetAccount(CDialogEMailManager* pOwner, const tagEMailInfo& info);
    tagEMailInfo m_Info{};

protected:
    BOOL OnInitDialog() override;
    bool IsNameInUse(const CString& name) override;
    bool SaveRow() override;
};

// True when the EMail (email) or Ftp row of the key is still in the table;
// else string 312 or 311 and false.
bool TargetRowExists(bool email, int id);

// The port text of an FTP server: 0 when valid (the value in port), else the
// string to show (170 empty, 162 not decimal digits or above 65535).
UINT CheckFtpPortText(const CString& text, int& port);

class CDialogAddFtp : public CDialog {
public:
    enum : UINT {
        IDD = 696,
        IDC_NAME = 1079,
        IDC_DESCRIPTION = 1096,
        IDC_ADDRESS = 1349,
        IDC_FOLDER = 1351,
        IDC_PORT = 1353,
        IDC_USER = 1085,
        IDC_PASSWORD = 1087,
        IDC_ANONYMOUS = 1354
    };
    CDialogAddFtp() : CDialog(IDD, nullptr) {}
    void SetOwner(CDialogFtpManager* pOwner) { m_pOwner = pOwner; }
    CString m_strName, m_strDescription, m_strAddress, m_strFolder, m_strPort, m_strUser, m_strPassword;
    int m_nPort = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnAnonymous();
    DECLARE_MESSAGE_MAP()
    bool CheckFields();
    void ApplyAnonymous(bool bOn, bool bClear);
    virtual bool IsNameInUse(const CString& name);
    virtual bool SaveRow();
    CDialogFtpManager* m_pOwner = nullptr;
    CFont m_fontBold;
};

class CDialogEditFtp : public CDialogAddFtp {
public:
    void SetServer(CDialogFtpManager* pOwner, const tagFtpInfo& info);
    tagFtpInfo m_Info{};

protected:
    BOOL OnInitDialog() override;
    bool IsNameInUse(const CString& name) override;
    bool SaveRow() override;
};

// The read-only views of the managers' current row (701, 697). The FTP view
// shows a fixed mask for a stored password, never its length.
class CDialogEMailProperty : public CDialog {
public:
    enum : UINT { IDD = 701, IDC_TAB = 1375 };
    CDialogEMailProperty() : CDialog(IDD, nullptr) {}
    void SetOwner(CDialogEMailManager* pOwner) { m_pOwner = pOwner; }

protected:
    BOOL OnInitDialog() override;
    CDialogEMailManager* m_pOwner = nullptr;
    CTabCtrl m_tab;
};

class CDialogFtpProperty : public CDialog {
public:
    enum : UINT { IDD = 697, IDC_TAB = 1356, IDC_PASSWORD_TEXT = 1086 };
    static constexpr const char* kPasswordMask = "********";
    CDialogFtpProperty() : CDialog(IDD, nullptr) {}
    void SetOwner(CDialogFtpManager* pOwner) { m_pOwner = pOwner; }

protected:
    BOOL OnInitDialog() override;
    CDialogFtpManager* m_pOwner = nullptr;
    CTabCtrl m_tab;
};
