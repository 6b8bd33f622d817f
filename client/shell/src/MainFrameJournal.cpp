// The journal watch thread: every few minutes it asks the journal writer to
// check the current data file and start a new one when it is full; after a
// new file the three journal users open it on their next write.
#include <shell/Helpers.h>
#include <shell/MainFrame.h>

#include <journal/ADOHistory.h>
#include <zyvcommon/Console.h>

#include <win/sync.h>
#include <win/thread.h>

namespace {

DWORD WINAPI HistoryThreadProc(LPVOID param) {
    auto* frame = static_cast<CMainFrame*>(param);
    for (;;) {
        if (WaitForSingleObject(frame->m_hHistoryStopEvent, frame->m_dwHistoryCheckInterval) != WAIT_TIMEOUT) break;
        if (_bAppExiting) break;
        if (!_bHistoryExporting) {
            if (frame->m_bClosing) break;
            CString folder = frame->m_strHistoryFolder;
            if (frame->m_pHistory && frame->m_pHistory->CheckAndRotate(folder)) {
                _bLogonHistoryOpened = 0;
                _bNormalEventHistoryOpened = 0;
                _bAlarmEventHistoryOpened = 0;
            }
            InterlockedIncrement(&frame->m_lHistoryChecks);
            if (_bAppExiting) break;
        }
        if (GetHistoryFailCount() >= 5) break;
    }
    return 0;
}

}  // namespace

BOOL CMainFrame::StartHistoryThread() {
    if (m_hHistoryThread) return FALSE;
    if (!m_hHistoryStopEvent) m_hHistoryStopEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!m_hHistoryStopEvent) return FALSE;
    ResetEvent(m_hHistoryStopEvent);
    SetHistoryFailCount(0);
    DWORD id = 0;
    m_hHistoryThread = CreateThread(nullptr, 0, HistoryThreadProc, this, 0, &id);
    return m_hHistoryThread ? TRUE : FALSE;
}

BOOL CMainFrame::StopHistoryThread() {
    _bAppExiting = 1;
    if (!m_hHistoryThread) return TRUE;
    SetEvent(m_hHistoryStopEvent);
    // A thread inside a journal check is not killed: the frame waits for it
    // a little longer, then leaves it its handle and reports it.
    if (WaitForSingleObject(m_hHistoryThread, 1000) != WAIT_OBJECT_0 &&
        WaitForSingleObject(m_hHistoryThread, 5000) != WAIT_OBJECT_0) {
        CConsole::Trace("The journal thread did not end\n");
        return FALSE;
    }
    CloseHandle(m_hHistoryThread);
    m_hHistoryThread = nullptr;
    return TRUE;
}
