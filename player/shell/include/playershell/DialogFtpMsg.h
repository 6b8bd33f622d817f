// The senders' progress window (dialog 698): a modeless list of lines that
// the FTP and e-mail threads write into; the frame creates it hidden.
// Worker threads call it directly: the window calls are carried out on the
// window's own thread.
#pragma once

#include <mfc/dialog.h>

#include <mutex>
#include <string>
#include <vector>

class CDialogFtpMsg : public CDialog {
public:
    explicit CDialogFtpMsg(CWnd* owner = nullptr);
    BOOL Create(CWnd* owner);
    void ClearMessages();
    // Appends a line and scrolls to it.
    void AddMessage(LPCTSTR text);
    // The lines since the last ClearMessages, in order.
    std::vector<std::string> Lines();

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};
