/*
 * Uploads snapshots by FTP and sends notice mails from worker threads. A job arrives as a raw
 * pointer in a message; Track records the pointer and Take claims it once, so either the message
 * handler or Stop frees it, not both. The handler then runs the whole job, reporting through the
 * CSenderHost while progress is switched on. FTP status texts take a detour through a locked queue
 * and a WM_FTPSTATUS message. The snapshot file belongs to its job and is deleted after failed
 * transfers as well as good ones.
 */
#include <playershell/SenderThreads.h>

#include <playershell/DialogFtpMsg.h>
#include <playershell/MainFrame.h>
#include <playershell/SenderRules.h>
#include <playershell/TalPlayer.h>
#include <playershell/resource.h>
#include <zyvcommon/Console.h>

#include <clientdb/credentials.h>
#include <smtp/FtpStatus.h>
#include <smtp/Smtp.h>

#include <mfc/afxinet.h>
#include <mfc/monitor.h>
#include <win/files.h>
#include <win/shlwapi.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace talplayer {

namespace {

// Passes progress to the frame's message window. The frame is not owned, and the window is fetched
// again for each call, so a null frame or window turns the call into nothing.
class FrameHost : public CSenderHost {
public:
    explicit FrameHost(CMainFrame* frame) : m_pFrame(frame) {}
    void BeginProgress() override {
        if (CDialogFtpMsg* p = Window()) {
            p->ClearMessages();
            CRect r;
            p->GetWindowRect(&r);
            // Centres the window on the primary screen: 1920 wide with a 400 wide window gives x =
            // 960 - 200 = 760.
            p->SetWindowPos(nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - r.Width() / 2,
                            GetSystemMetrics(SM_CYSCREEN) / 2 - r.Height() / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            p->ShowWindow(SW_SHOW);
        }
    }
    void AddProgress(const CString& line) override {
        if (CDialogFtpMsg* p = Window()) p->AddMessage(line);
    }
    void HideProgress() override {
        if (CDialogFtpMsg* p = Window()) p->ShowWindow(SW_HIDE);
    }
    void TrayNotice(const CString& text) override {
        if (m_pFrame) m_pFrame->ShowTrayNotice(text);
    }

private:
    CDialogFtpMsg* Window() const { return m_pFrame ? m_pFrame->GetProgressWindow() : nullptr; }
    CMainFrame* m_pFrame;
};

// The mail exchangers' port.
constexpr int kSmtpPort = 25;

CString Str(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

// Wipes a copy of a password before its memory goes back.
void WipeText(std::string& text) {
    // The volatile pointer keeps the compiler from dropping these writes as dead stores. They must
    // come before clear(), which sets the size to zero.
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// True when the file can be opened for reading.
bool Readable(const CString& path) {
    std::FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Deletes the job's own file (never another job's).
void DeleteJobFile(const CString& path) {
    if (!path.IsEmpty() && !DeleteFile(path)) CConsole::Trace("dwResult = %d\n", static_cast<int>(GetLastError()));
}

}  // namespace

// Allocated with new; the caller takes ownership.
CSenderHost* NewFrameSenderHost(CMainFrame* frame) { return new FrameHost(frame); }

CSenderThread::~CSenderThread() {
    // The thread has to stop before the host is deleted, because running jobs report through
    // m_pHost.
    Stop();
    delete m_pHost;
}

void CSenderThread::Stop() {
    if (IsRunning()) DestroyThread();
    std::set<void*> left;
    {
        std::lock_guard<std::mutex> guard(m_jobsLock);
        // What is still in the set was claimed by no handler. The swap empties it under the lock
        // and lets FreeJob run outside it; a job message that turns up later fails in Take.
        left.swap(m_jobs);
    }
    for (void* job : left) FreeJob(job);
}

void CSenderThread::Track(void* job) {
    std::lock_guard<std::mutex> guard(m_jobsLock);
    m_jobs.insert(job);
}

// erase returns how many entries it removed, so a second Take of the same pointer gives false. The
// pointer is only compared here, which lets handlers reject an untracked lParam before they read
// through it.
bool CSenderThread::Take(void* job) {
    std::lock_guard<std::mutex> guard(m_jobsLock);
    return m_jobs.erase(job) != 0;
}

void CSenderThread::Line(const CString& text) {
    if (m_bShowProgress && m_pHost) m_pHost->AddProgress(text);
}

void CSenderThread::Line(UINT stringId, const char* detail) {
    CString text = Str(stringId);
    if (detail) {
        CString d;
        d.Format("(%s).", detail);
        text += d;
    }
    Line(text);
}

CString CSenderThread::SnapshotFileName(const tagSnapshotFileInfo& s) {
    // An empty name is the sign for "no snapshot"; both job routines test it before they build a
    // path.
    if (!s.szFileName[0]) return CString();
    CString name;
    name.Format(s.nFormat ? "%s.JPG" : "%s.BMP", s.szFileName);
    return name;
}

CString CSenderThread::SnapshotPath(const tagSnapshotFileInfo& s) {
    return CString(s.szFolder) + "/" + SnapshotFileName(s);
}

// ---- FTP ---------------------------------------------------------------------------

CFtpInternetSession::CFtpInternetSession(CFtpThread* thread)
    : CInternetSession(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS), m_pThread(thread) {
    // MFC does not call OnStatusCallback for a session until this is switched on.
    EnableStatusCallback(TRUE);
}

void CFtpInternetSession::OnStatusCallback(DWORD_PTR, DWORD dwInternetStatus, LPVOID lpvStatusInformation, DWORD) {
    if (!m_pThread) return;
    // The information pointer is text for some status codes only. For the others it may point to a
    // number or be null, so an empty string is passed instead.
    m_pThread->QueueStatus(FtpStatusText(
        dwInternetStatus, FtpStatusHasText(dwInternetStatus) ? static_cast<const char*>(lpvStatusInformation) : ""));
}

void CFtpThread::QueueStatus(const CString& text) {
    {
        std::lock_guard<std::mutex> guard(m_statusLock);
        m_status.push_back(text);
    }
    // One message is posted per queued text, and each WM_FTPSTATUS takes one text from the front,
    // which keeps the lines in order. Posting happens after the lock is released.
    PostMessageA(WM_FTPSTATUS, 0, 0);
}

void CFtpThread::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FTPSTATUS) {
        CString text;
        {
            std::lock_guard<std::mutex> guard(m_statusLock);
            if (m_status.empty()) return;
            text = m_status.front();
            m_status.pop_front();
        }
        Line(text);
        return;
    }
    // Take stands last because it removes the pointer from the set: a message that fails an
    // earlier test must leave the job there for Stop.
    if (message != WM_FTPJOB || !lParam || !Take(reinterpret_cast<void*>(lParam))) return;
    std::unique_ptr<tagFtpJob> job(reinterpret_cast<tagFtpJob*>(lParam));
    m_bShowProgress = wParam != 0;
    UploadFtpJob(*job);
    // The password field is overwritten before the unique_ptr gives the job's memory back.
    volatile char* p = job->Ftp.Password;
    for (size_t i = 0; i < sizeof job->Ftp.Password; ++i) p[i] = 0;
}

void CFtpThread::UploadFtpJob(const tagFtpJob& job) {
    if (m_bShowProgress && m_pHost) m_pHost->BeginProgress();
    const CString fileName = SnapshotFileName(job.Snapshot);
    if (fileName.IsEmpty()) {
        Line("The captured frame name is not available.");
        return;
    }
    const CString local = SnapshotPath(job.Snapshot);
    Line(IDS_FTP_CONNECTING);
    const tagFtpInfo& row = job.Ftp;
    // An anonymous entry logs in as "anonymous"; the stored password is then
    // not sent. The stored one is sealed: it is opened only for the login.
    const char* user = row.Anonymous ? "anonymous" : row.UserName;
    // strnlen bounds the read, as a password that fills the whole field has no terminating zero.
    std::string password =
        row.Anonymous ? std::string()
                      : clientdb::OpenCredential(std::string(row.Password, strnlen(row.Password, sizeof row.Password)));
    // Keeps the low 16 bits of the stored number: 65557 becomes 21.
    const INTERNET_PORT port = static_cast<INTERNET_PORT>(row.PortNumber & 0xFFFF);
    try {
        CFtpInternetSession session(this);
        // Declared after the session so that it is destroyed first; an MFC connection must not
        // outlive the session that made it.
        std::unique_ptr<CFtpConnection> ftp(
            session.GetFtpConnection(row.NetworkAddress, user, password.c_str(), port, row.PassiveMode ? TRUE : FALSE));
        // The opened password is needed for the login alone. GetFtpConnection can throw before
        // this line is reached, which is why the catch block wipes it too.
        WipeText(password);
        if (!ftp) {
            Line(IDS_FTP_CONNECT_FAILED);
            // No copy is kept for a second attempt; a failed upload loses the snapshot like a
            // finished one.
            DeleteJobFile(local);
            return;
        }
        Line(IDS_FTP_CONNECTED);
        Line(IDS_FTP_DIR);
        CString current;
        if (!ftp->GetCurrentDirectory(current)) {
            Line(IDS_FTP_DIR_FAILED);
            ftp->Close();
            DeleteJobFile(local);
            return;
        }
        Line(IDS_FTP_DIR_OK);
        // An empty upload path falls back to the directory the server reported: "/pub" and "a.JPG"
        // give "/pub/a.JPG".
        const CString remote = (row.UploadPath[0] ? CString(row.UploadPath) : current) + "/" + fileName;
        Line(IDS_FTP_SENDING);
        if (!ftp->PutFile(local, remote, FTP_TRANSFER_TYPE_BINARY)) {
            Line(IDS_FTP_SEND_FAILED);
            ftp->Close();
            DeleteJobFile(local);
            return;
        }
        Line(IDS_FTP_SENT);
        if (m_bShowProgress && m_pHost) m_pHost->TrayNotice(Str(IDS_FTP_NOTICE));
        Line(IDS_FTP_DISCONNECTING);
        ftp->Close();
        Line(IDS_FTP_DISCONNECTED);
        if (m_bShowProgress && m_pHost) m_pHost->HideProgress();
        DeleteJobFile(local);
    } catch (CInternetException* e) {
        WipeText(password);
        // The buffer is zeroed and one byte longer than the size passed on, so the text stays
        // terminated. MFC throws this exception by pointer, hence e->Delete().
        char text[1025] = {};
        e->GetErrorMessage(text, sizeof text - 1);
        e->Delete();
        Line(CString(text));
        DeleteJobFile(local);
    }
}

// ---- e-mail ------------------------------------------------------------------------

void CEMailThread::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_EMAILJOB || !lParam || !Take(reinterpret_cast<void*>(lParam))) return;
    std::unique_ptr<tagEMailJob> job(reinterpret_cast<tagEMailJob*>(lParam));
    m_bShowProgress = wParam != 0;
    SendEMailJob(*job);
}

void CEMailThread::SendEMailJob(const tagEMailJob& job) {
    if (m_bShowProgress && m_pHost) m_pHost->BeginProgress();
    // Kinds in this range get the notice subject and the user, time and source lines, and may
    // carry a snapshot. Other kinds send the subject as given, the standard body and the optional
    // message.
    const bool noticeKind = job.nKind >= kEMailFromTile && job.nKind <= kEMailFromActionPage;
    CString attachName;
    if (noticeKind && job.bAttach) {
        attachName = SnapshotFileName(job.Snapshot);
        if (attachName.IsEmpty()) {
            Line("The captured frame name is not available.");
            return;
        }
    }
    CString attachPath = attachName.IsEmpty() ? CString() : SnapshotPath(job.Snapshot);
    // A name with blanks is sent (and deleted) as the file renamed with "_".
    if (!attachPath.IsEmpty() && attachName.Find(' ') >= 0 && PathFileExists(attachPath)) {
        CString renamed = attachName;
        renamed.Replace(" ", "_");
        const CString target = CString(job.Snapshot.szFolder) + "/" + renamed;
        // From here on attachPath names the renamed file, for sending and for the final delete. If
        // the rename fails it is emptied, and the mail goes out without an attachment.
        if (MoveFileEx(attachPath, target, MOVEFILE_REPLACE_EXISTING)) {
            attachPath = target;
        } else {
            CConsole::Trace("The file (%s) cannot be renamed.\n", attachPath.GetString());
            attachPath.Empty();
        }
    }
    CString subject = job.szSubject;
    if (noticeKind) subject += Str(IDS_MAIL_SUBJECT);
    CString body = Str(IDS_MAIL_BODY) + "\r\n\r\n";
    if (noticeKind) {
        CString lines;
        lines.Format("%s %s\r\n%s %s\r\n%s %s", Str(IDS_MAIL_USER).GetString(), m_strUserName.GetString(),
                     Str(IDS_MAIL_TIME).GetString(), job.szTime, Str(IDS_MAIL_SOURCE).GetString(), job.szSource);
        body += lines;
    }
    if (job.bIncludeMessage) body += CString("\r\n\r\n") + job.szMessage;
    // Each recipient gets a message and a connection of its own, because the mail exchanger
    // depends on the domain. A failure moves on to the next address. The attachment is deleted
    // after the loop, since each message reads the same file.
    for (const std::string& address : SplitAddressList(job.EMail.ToAddress)) {
        const std::string domain = MailDomain(address);
        // Skips an entry without "@" or with nothing behind it; there is no host to look up.
        if (domain.empty()) continue;
        CSMTPMessage message;
        message.m_From.m_sEmailAddress = job.EMail.FromAddress;
        message.m_ReplyTo.m_sEmailAddress = job.EMail.FromAddress;
        message.AddRecipient(CSMTPAddress(address.c_str()));
        message.m_sSubject = subject;
        message.m_sBody = body;
        // Tested again for each recipient; a file that cannot be opened leaves the mail to go
        // without it.
        if (!attachPath.IsEmpty() && Readable(attachPath)) message.AddAttachment(attachPath);
        Line(IDS_SMTP_CONNECTING, domain.c_str());
        CSMTPConnection connection;
        if (!ConnectViaMailExchanger(connection, domain.c_str(), kSmtpPort)) {
            Line(IDS_SMTP_CONNECT_FAILED, domain.c_str());
            Sleep(100);
            continue;
        }
        Line(IDS_SMTP_CONNECTED, domain.c_str());
        Line(IDS_MAIL_SENDING, address.c_str());
        Sleep(100);
        if (connection.SendMessage(message)) {
            Line(IDS_MAIL_SENT, address.c_str());
            if (m_bShowProgress && m_pHost) {
                m_pHost->HideProgress();
                m_pHost->TrayNotice(Str(IDS_MAIL_SENT));
            }
            Line(IDS_SMTP_DISCONNECTING, domain.c_str());
            connection.Disconnect();
            Line(IDS_SMTP_DISCONNECTED, domain.c_str());
        } else {
            Line(IDS_MAIL_FAILED, address.c_str());
        }
        Sleep(100);
    }
    // The job's own attachment goes, under the name it was sent with.
    if (!attachPath.IsEmpty()) DeleteJobFile(attachPath);
}

}  // namespace talplayer
