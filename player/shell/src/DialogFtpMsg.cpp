/*
 * Shows FTP messages in a list box and keeps its own copy of the lines, which Lines returns by
 * value. m_lock guards just that copy and is released before the list box is touched.
 */
#include <playershell/DialogFtpMsg.h>
#include <playershell/resource.h>

#include <mfc/controls.h>

CDialogFtpMsg::CDialogFtpMsg(CWnd* owner) : CDialog(IDD_FTP_MESSAGES, owner) {}

BOOL CDialogFtpMsg::Create(CWnd* owner) { return CDialog::Create(IDD_FTP_MESSAGES, owner); }

void CDialogFtpMsg::ClearMessages() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FTP_MESSAGES_LIST))) list->ResetContent();
}

void CDialogFtpMsg::AddMessage(LPCTSTR text) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.emplace_back(text ? text : "");
    }
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FTP_MESSAGES_LIST))) {
        const int index = list->AddString(text ? text : "");
        // Selecting the new entry scrolls it into view.
        list->SetCurSel(index);
    }
}

std::vector<std::string> CDialogFtpMsg::Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}
