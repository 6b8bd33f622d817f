// The senders' progress window (dialog 698): the FTP and e-mail sender
// threads clear it at the start of a job the operator started, append one
// line per step, and hide it when the job went well.
//
// The window belongs to the thread that created it. A clear or an append
// from any other thread is handed to that thread and waits until the edit
// control shows it, so two senders and a clear never interleave: every line
// arrives whole, in the order the calls reached the window. Closing it by the
// system menu, Escape or Enter only hides it, ready for the next job.
//
// It needs nothing of the client's frame: the player builds the same window
// with its own caption string and icon.
#pragma once

#include <mfc/dialog.h>

#include <mutex>
#include <string>

class CDialogFtpMsg : public CDialog {
public:
    enum { IDD = 698 };
    enum { kDefaultCaption = 382, kDefaultIcon = 858 };
    explicit CDialogFtpMsg(CWnd* pParent = nullptr, UINT nCaptionID = kDefaultCaption, UINT nIconID = kDefaultIcon);

    void ClearMessages();
    void AddMessage(CString text);
    void ScrollToEnd();

    // The lines since the last clear, joined by CR LF.
    std::string GetMessages() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnClose();
    afx_msg void OnChangeMessages();
    afx_msg LRESULT OnClearMessages(WPARAM, LPARAM);
    afx_msg LRESULT OnAddMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nCaptionID;
    UINT m_nIconID;
    mutable std::mutex m_lock;  // m_text, read by any thread, written by the window's
    std::string m_text;
};
