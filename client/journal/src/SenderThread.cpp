/*
 * Provides the message-driven worker thread behind the FTP, e-mail and telephone senders, and
 * starts and stops the whole set. Start returns once the thread can receive messages; Run then
 * hands each one to OnThreadMessage. RequestStop only signals, while Stop also waits and releases
 * the thread object. Progress output goes through the host's window and is dropped when progress
 * is off or there is no host.
 */
#include <journal/SenderThreads.h>
#include <sipline/SipVoiceLine.h>

#include <alarms/DialogFtpMsg.h>
#include <zyvcommon/Console.h>

#include <mfc/monitor.h>
#include <mfc/winthread.h>
#include <win/message.h>
#include <win/sync.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

CString SenderString(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

CString SnapshotFileName(const tagSnapshotFileInfo& s) {
    CString name(s.szFileName);
    name += s.nFormat ? ".JPG" : ".BMP";
    return name;
}

// Tries the exact name first, then searches the folder ignoring case, so "a.JPG" also finds
// "a.jpg". Without a match the expected path comes back, so a result does not prove that the file
// exists.
CString SnapshotLocalPath(const tagSnapshotFileInfo& s) {
    const CString name = SnapshotFileName(s);
    const CString path = CString(s.szFolder) + "/" + name;
    std::error_code ec;
    if (!s.szFolder[0] || fs::exists(path.GetString(), ec)) return path;
    // The writers of the pictures differ in the case of the extension.
    for (fs::directory_iterator it(s.szFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (::strcasecmp(entry.c_str(), name.GetString()) == 0) return CString(it->path().c_str());
    }
    return path;
}

// ---- the thread ----------------------------------------------------------------------

CSenderThread::CSenderThread()
    : m_hReady(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CSenderThread::~CSenderThread() {
    // The owner stops the thread first; this is the last resort.
    if (m_pThread && !Stop(30000)) CConsole::Trace("A sender thread (%u) is destroyed while it runs.\n", m_nThreadId);
    if (m_hReady) CloseHandle(m_hReady);
    if (m_hStop) CloseHandle(m_hStop);
}

BOOL CSenderThread::Start(int nPriority) {
    if (m_pThread) return TRUE;
    // Created suspended so that auto-delete is off before the thread can end; otherwise a
    // short-lived thread could free the object that Stop waits on.
    CWinThread* t = AfxBeginThread(&CSenderThread::ThreadProc, this, nPriority, 0, CREATE_SUSPENDED);
    if (!t) return FALSE;
    t->m_bAutoDelete = FALSE;
    m_pThread = t;
    m_nThreadId = t->m_nThreadID;
    t->ResumeThread();
    // PostThreadMessage fails for a thread that has no queue yet, so returning earlier could lose
    // the first job.
    WaitForSingleObject(m_hReady, INFINITE);
    return TRUE;
}

UINT CSenderThread::ThreadProc(LPVOID self) {
    static_cast<CSenderThread*>(self)->Run();
    return 0;
}

void CSenderThread::Run() {
    MSG m;
    PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE);  // the queue exists from here on
    SetEvent(m_hReady);
    // GetMessage gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessage(&m, HWND(), 0, 0) > 0) {
        // Jobs queued ahead of WM_QUIT still arrive here after a stop and are released unworked.
        // Those behind it fall to the loop below.
        if (IsStopping()) FreeQueued(m.message, m.lParam);
        else OnThreadMessage(m.message, m.wParam, m.lParam);
    }
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) FreeQueued(m.message, m.lParam);
}

// Does not wait, and a second call does nothing.
void CSenderThread::RequestStop() {
    if (!m_pThread || IsStopping()) return;
    // The flag comes before the event and WM_QUIT, so a thread woken by either already sees
    // IsStopping as true.
    m_bStopping.store(true, std::memory_order_release);
    SetEvent(m_hStop);
    PostThreadMessage(m_nThreadId, WM_QUIT, 0, 0);
    OnStopRequested();
}

// Returns TRUE at once if no thread was started. After FALSE the thread object is kept, so Stop
// can be called again.
BOOL CSenderThread::Stop(DWORD ms) {
    if (!m_pThread) return TRUE;
    RequestStop();
    const HANDLE h = m_pThread->m_hThread;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        // Waits in slices: 120 ms left gives a step of 50, 20 ms left gives 20, and past the
        // deadline a step of 0 makes one last check.
        const DWORD step = left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 50));
        // Wakes for sent messages as well. With a plain wait, a sender blocked in a call to a
        // window of this thread would never finish, and both would hang.
        if (MsgWaitForMultipleObjects(1, &h, FALSE, step, QS_SENDMESSAGE) == WAIT_OBJECT_0) break;
        // Answers what a sender sends this thread (its progress-window calls).
        MSG m;
        PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE);
        if (left <= 0) {
            CConsole::Trace("The sender thread %u did not stop within %u ms.\n", m_nThreadId, ms);
            return FALSE;
        }
    }
    delete m_pThread;
    m_pThread = nullptr;
    return TRUE;
}

// TRUE means the full time passed, FALSE that a stop came in. The event is manual-reset, so every
// pause after a stop ends at once.
BOOL CSenderThread::Pause(DWORD ms) { return WaitForSingleObject(m_hStop, ms) == WAIT_TIMEOUT; }

// ---- progress ----------------------------------------------------------------------

void CSenderThread::BeginProgress() {
    CDialogFtpMsg* w = m_bShowProgress && m_pHost ? m_pHost->GetProgressWindow() : nullptr;
    if (!w || !w->GetSafeHwnd()) return;
    w->ClearMessages();
    CRect r;
    w->GetWindowRect(&r);
    // Centres the window: 400 wide on a 1920 screen gives x = 960 - 200 = 760. SWP_NOSIZE makes
    // the zero size arguments irrelevant.
    w->SetWindowPos(nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - r.Width() / 2,
                    GetSystemMetrics(SM_CYSCREEN) / 2 - r.Height() / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    w->ShowWindow(SW_SHOW);
    w->UpdateWindow();
}

void CSenderThread::ShowText(const CString& text) {
    CDialogFtpMsg* w = m_bShowProgress && m_pHost ? m_pHost->GetProgressWindow() : nullptr;
    if (w) w->AddMessage(text);
}

void CSenderThread::Show(UINT stringId) { ShowText(SenderString(stringId)); }

void CSenderThread::ShowFormat(UINT stringId, const char* argument) {
    CString text;
    // The loaded string is the format, so it may hold one %s and no other placeholder.
    text.Format(SenderString(stringId).GetString(), argument ? argument : "");
    ShowText(text);
}

void CSenderThread::HideProgress() {
    CDialogFtpMsg* w = m_bShowProgress && m_pHost ? m_pHost->GetProgressWindow() : nullptr;
    if (w && w->GetSafeHwnd()) w->ShowWindow(SW_HIDE);
}

void CSenderThread::Notice(UINT noticeId) {
    if (m_bShowProgress && m_pHost) m_pHost->ShowTrayNotification(SenderString(noticeId).GetString());
}

// ---- the frame's set ---------------------------------------------------------------

int StartSenders(SenderSet& set, CSenderHost* host) {
    // Each part is created only if its pointer is empty, so a repeated call keeps what the set
    // already has.
    if (!set.pFtp) {
        set.pFtp = new CFtpThread;
        set.pFtp->SetMainFrame(host);
        if (!set.pFtp->Start(THREAD_PRIORITY_IDLE)) CConsole::Trace("The FTP sender did not start.\n");
    }
    if (!set.pEMail) {
        set.pEMail = new CEMailThread;
        set.pEMail->SetMainFrame(host);
        if (!set.pEMail->Start(THREAD_PRIORITY_IDLE)) CConsole::Trace("The e-mail sender did not start.\n");
    }
    // A board installed by someone else takes precedence, and the set then owns no voice line.
    if (!set.pVoiceLine && !HasVoiceBoard()) {
        set.pVoiceLine = OpenInstalledVoiceLine().release();
        if (set.pVoiceLine) SetVoiceBoard(set.pVoiceLine);
    }
    for (int i = 0; i < kPhoneSenderCount; ++i) {
        if (set.pPhone[i]) continue;
        set.pPhone[i] = new CPhoneThread;
        // The channel must be set before Start, because the thread uses it as its index into
        // g_VoiceChannels.
        set.pPhone[i]->SetMainFrame(host, i);
        if (!set.pPhone[i]->Start(THREAD_PRIORITY_IDLE)) CConsole::Trace("The telephone sender %d did not start.\n", i);
    }
    // Comes after the voice line is installed, because the channels are opened on the current
    // board.
    return OpenVoiceChannels(kPhoneSenderCount);
}

namespace {
// False when the sender did not stop.
template <class T>
bool StopOne(T*& sender, DWORD ms) {
    if (!sender) return true;
    // One that does not stop stays alive: its thread still uses it.
    const bool stopped = sender->Stop(ms);
    if (stopped) delete sender;
    // Cleared in both cases, so a later StartSenders creates a new sender even if the old one
    // still runs.
    sender = nullptr;
    return stopped;
}
}  // namespace

// The limit applies to each sender in turn: with 5000 ms, two stuck senders can take about ten
// seconds.
void StopSenders(SenderSet& set, DWORD ms) {
    // Every sender is asked first, so the waits overlap.
    if (set.pFtp) set.pFtp->RequestStop();
    if (set.pEMail) set.pEMail->RequestStop();
    for (CPhoneThread* p : set.pPhone)
        if (p) p->RequestStop();
    StopOne(set.pFtp, ms);
    StopOne(set.pEMail, ms);
    bool phonesStopped = true;
    // StopOne stands left of && so that it runs for every telephone sender, even after one has
    // failed to stop.
    for (CPhoneThread*& p : set.pPhone) phonesStopped = StopOne(p, ms) && phonesStopped;
    // Must come before the voice line is removed, since closing goes through the installed board.
    CloseVoiceChannels();
    if (set.pVoiceLine && !phonesStopped) {
        // A telephone sender still runs on the line: it stays.
        CConsole::Trace("The voice line stays: a telephone sender did not stop.\n");
        set.pVoiceLine = nullptr;
    }
    if (set.pVoiceLine) {
        // Uninstalled before the delete so that GetVoiceBoard cannot hand out a dead line; a
        // different board installed meanwhile is left in place.
        if (GetVoiceBoard() == set.pVoiceLine) SetVoiceBoard(nullptr);
        delete set.pVoiceLine;
        set.pVoiceLine = nullptr;
    }
}
