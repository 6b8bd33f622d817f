// The logged-in user's password change: the current password is checked
// against the user's row, the new one stored as a salted hash. Typed texts
// are wiped once used. Run modally by the main frame.
#pragma once

#include <admin/AdminResource.h>

#include <mfc/afxwin.h>

class CDialogChangePassword : public CDialog {
public:
    enum { IDD = IDD_CHANGE_PASSWORD };
    explicit CDialogChangePassword(CWnd* pParent = nullptr);
    ~CDialogChangePassword() override;

    // Stores the new password in the row of the user; false (after its
    // message) when the row is gone or the database refused.
    BOOL UpdatePassword(int nUserID, const std::string& password);

    CString m_strCurrent, m_strNew, m_strConfirm;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    HCURSOR OnQueryDragIcon();

private:
    void Refuse(UINT nTextID, UINT nFieldID);
    void WipeAll();

    DECLARE_MESSAGE_MAP()
};
