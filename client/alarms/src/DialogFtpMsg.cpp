/*
 * Keeps a growing log of text lines and shows it in an edit box. Senders on other threads go
 * through SendMessage and wait until the window's thread has done the work. The whole log is held
 * in m_text under m_lock, so GetMessages can copy it without asking the window.
 */
#include <alarms/DialogFtpMsg.h>

#include <mfc/app.h>
#include <mfc/controls.h>

namespace {
constexpr UINT IDC_FTP_MESSAGES = 1363;
// Private to the window: the work of a clear and of an append, carried out
// on the window's thread.
constexpr UINT WM_FTPMSG_CLEAR = WM_USER + 0x3A1;
constexpr UINT WM_FTPMSG_ADD = WM_USER + 0x3A2;
}  // namespace

BEGIN_MESSAGE_MAP(CDialogFtpMsg, CDialog)
ON_WM_CLOSE()
ON_EN_CHANGE(IDC_FTP_MESSAGES, OnChangeMessages)
ON_MESSAGE(WM_FTPMSG_CLEAR, OnClearMessages)
ON_MESSAGE(WM_FTPMSG_ADD, OnAddMessage)
END_MESSAGE_MAP()

CDialogFtpMsg::CDialogFtpMsg(CWnd* pParent, UINT nCaptionID, UINT nIconID)
    : CDialog(IDD, pParent), m_nCaptionID(nCaptionID), m_nIconID(nIconID) {}

BOOL CDialogFtpMsg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    if (caption.LoadString(m_nCaptionID)) SetWindowText(caption);
    HICON icon = AfxGetApp() ? AfxGetApp()->LoadIcon(m_nIconID) : nullptr;
    if (icon) {
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
    }
    OnClearMessages(0, 0);
    return TRUE;
}

// A window that could not be made takes no lines and shows nothing.
void CDialogFtpMsg::ClearMessages() {
    if (GetSafeHwnd()) SendMessage(WM_FTPMSG_CLEAR);
}

void CDialogFtpMsg::AddMessage(CString text) {
    // SendMessage returns only after the handler has run, so the pointer into text stays valid; a
    // posted message would outlive it.
    if (GetSafeHwnd()) SendMessage(WM_FTPMSG_ADD, 0, reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(text)));
}

LRESULT CDialogFtpMsg::OnClearMessages(WPARAM, LPARAM) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_text.clear();
    }
    SetDlgItemText(IDC_FTP_MESSAGES, "");
    return 0;
}

LRESULT CDialogFtpMsg::OnAddMessage(WPARAM, LPARAM lParam) {
    const char* line = reinterpret_cast<const char*>(lParam);
    std::string shown;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The break goes between lines: "a" and then "b" give "a\r\nb". An empty line added to an
        // empty log leaves no trace.
        if (!m_text.empty()) m_text += "\r\n";
        m_text += line ? line : "";
        shown = m_text;
    }
    // The lock must be free by now, because ScrollToEnd, called below or through EN_CHANGE, takes
    // it again on this thread and std::mutex is not recursive.
    SetDlgItemText(IDC_FTP_MESSAGES, shown.c_str());
    UpdateWindow();
    ScrollToEnd();
    return 0;
}

void CDialogFtpMsg::ScrollToEnd() {
    auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_FTP_MESSAGES));
    if (!edit || edit->GetLineCount() <= 1) return;
    size_t length;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        length = m_text.size();
    }
    // An empty selection at the end of the text puts the caret there, and EM_SCROLLCARET brings
    // the last line into view.
    edit->SetSel(static_cast<int>(length), -1);
    edit->SendMessage(EM_SCROLLCARET);
}

void CDialogFtpMsg::OnChangeMessages() { ScrollToEnd(); }

std::string CDialogFtpMsg::GetMessages() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_text;
}

// Closing only hides: the senders show the window again for their next job.
void CDialogFtpMsg::OnOK() { ShowWindow(SW_HIDE); }
void CDialogFtpMsg::OnCancel() { ShowWindow(SW_HIDE); }
void CDialogFtpMsg::OnClose() { ShowWindow(SW_HIDE); }
