// The frame's notification senders: started with the frame, stopped before
// its progress window goes, reached by the tiles and the alarm pane through
// their thread ids.
#include <shell/MainFrame.h>
#include <shell/UserCache.h>

#include <alarms/DialogFtpMsg.h>
#include <journal/SenderThreads.h>

#include <mfc/app.h>
#include <win/message.h>

#include <cstdlib>
#include <cstring>

namespace {

class CFrameSenderHost : public CSenderHost {
public:
    explicit CFrameSenderHost(CMainFrame* frame) : m_pFrame(frame) {}
    CDialogFtpMsg* GetProgressWindow() override { return m_pFrame->GetFtpMessageWindow(); }
    // The notifier belongs to the frame's thread: the text is handed to it.
    void ShowTrayNotification(const char* text) override {
        if (m_pFrame->GetSafeHwnd()) ::SendMessage(m_pFrame->GetSafeHwnd(), WM_SENDERNOTICE, 0, LPARAM(text));
    }
    CString GetLoggedInUserName() override { return CString(_UserInfo.UserName); }

private:
    CMainFrame* m_pFrame;
};

}  // namespace

void CMainFrame::StartNotificationSenders() {
    if (!m_pSenders) m_pSenders = new SenderSet;
    if (!m_pSenderHost) m_pSenderHost = new CFrameSenderHost(this);
    // Telephone jobs go round the channels that opened (none without a board).
    _nPhoneChannelCount = StartSenders(*m_pSenders, m_pSenderHost);
    // The exchangers' port and the wait for each of their replies (0: the
    // standard SMTP waits) are settings of the machine.
    if (CWinApp* app = AfxGetApp(); app && m_pSenders->pEMail) {
        m_pSenders->pEMail->m_nSmtpPort = static_cast<int>(app->GetProfileInt("Mail", "SmtpPort", 25));
        m_pSenders->pEMail->m_nReplyWaitMs = app->GetProfileInt("Mail", "ReplyWaitMs", 0);
    }
}

void CMainFrame::StopNotificationSenders() {
    if (m_pSenders) {
        StopSenders(*m_pSenders, m_dwSenderStopWait);
        delete m_pSenders;
        m_pSenders = nullptr;
    }
    _nPhoneChannelCount = 0;
    delete m_pSenderHost;
    m_pSenderHost = nullptr;
}

DWORD CMainFrame::GetFtpSenderThreadId() const {
    return m_pSenders && m_pSenders->pFtp ? m_pSenders->pFtp->GetThreadId() : 0;
}

DWORD CMainFrame::GetEMailSenderThreadId() const {
    return m_pSenders && m_pSenders->pEMail ? m_pSenders->pEMail->GetThreadId() : 0;
}

DWORD CMainFrame::GetPhoneSenderThreadId(int nIndex) const {
    if (!m_pSenders || nIndex < 0 || nIndex >= kPhoneSenderCount || !m_pSenders->pPhone[nIndex]) return 0;
    return m_pSenders->pPhone[nIndex]->GetThreadId();
}

// wParam 1: the text was posted and is the frame's to free.
LRESULT CMainFrame::OnSenderNotice(WPARAM wParam, LPARAM lParam) {
    ShowTrayNotification(reinterpret_cast<LPCTSTR>(lParam));
    if (wParam == 1) std::free(reinterpret_cast<char*>(lParam));
    return 0;
}

void CMainFrame::PostTrayNotification(const CString& text) {
    // Posted, not sent: the frame's thread may be waiting for the caller's thread to end.
    char* copy = strdup(text.GetString());
    if (!copy) return;
    if (!GetSafeHwnd() || !::PostMessage(GetSafeHwnd(), WM_SENDERNOTICE, 1, reinterpret_cast<LPARAM>(copy)))
        std::free(copy);
}
