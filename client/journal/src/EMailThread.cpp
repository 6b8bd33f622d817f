/*
 * Mails a snapshot job on a worker thread, opening a separate SMTP session to the mail exchanger
 * of each recipient's domain. A WM_EMAILJOB message carries a heap-allocated job that the thread
 * then owns: SendSnapshotMail copies it into m_Job and frees it, while FreeQueued frees it without
 * sending. The connection in use is published in m_pActive under m_activeLock, which lets
 * OnStopRequested abort it while a send is under way. A recipient that fails does not end the job;
 * it only withholds the final notice.
 */
#include <journal/SenderThreads.h>

#include <smtp/Smtp.h>
#include <zyvcommon/Console.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// Separators are skipped in runs, so no empty piece arises: in "one; ,two" the first piece ends at
// 3 and the next starts at 6. Pieces without '@' are dropped, as both of these would be. A null
// pointer gives an empty list, and duplicates are kept.
std::vector<std::string> SplitRecipients(const char* toAddress) {
    std::vector<std::string> out;
    const std::string list = toAddress ? toAddress : "";
    const char* separators = ",; ";
    size_t at = list.find_first_not_of(separators);
    while (at != std::string::npos) {
        const size_t end = list.find_first_of(separators, at);
        const std::string address = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // CR, LF and angle brackets would reach a header or a command.
        if (address.find('@') != std::string::npos && IsSafeMailAddress(address)) out.push_back(address);
        // Trailing separators also give npos here, which ends the loop.
        at = end == std::string::npos ? end : list.find_first_not_of(separators, end);
    }
    return out;
}

CEMailThread::CEMailThread() = default;
// Stop is called while the members still exist, because a running job uses m_Job, m_activeLock and
// m_pActive.
CEMailThread::~CEMailThread() { Stop(30000); }

void CEMailThread::SetMainFrame(CSenderHost* frame) { m_pHost = frame; }

void CEMailThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_EMAILJOB) OnEMailJob(wParam, lParam);
}

// The LPARAM of a job message is an owning pointer, so dropping the message without this call
// would leak the job. A null pointer is harmless to delete.
void CEMailThread::FreeQueued(UINT message, LPARAM lParam) {
    if (message == WM_EMAILJOB) delete reinterpret_cast<tagEMailJob*>(lParam);
}

void CEMailThread::OnEMailJob(WPARAM wParam, LPARAM lParam) {
    // A nonzero wParam turns progress display on for this job; a null lParam changes that setting
    // and sends nothing.
    m_bShowProgress = wParam != 0;
    if (lParam) SendSnapshotMail(reinterpret_cast<tagEMailJob*>(lParam));
}

BOOL CEMailThread::FileExists(const CString& path) {
    // With an error_code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    return !path.IsEmpty() && fs::exists(path.GetString(), ec);
}

BOOL CEMailThread::RenameFile(const CString& oldPath, const CString& newPath) {
    if (!FileExists(oldPath)) return FALSE;
    std::error_code ec;
    // A file that already has the new name is replaced, as std::filesystem::rename does.
    fs::rename(oldPath.GetString(), newPath.GetString(), ec);
    if (ec) {
        CConsole::Trace("The file (%s) cannot be renamed.\n", oldPath.GetString());
        return FALSE;
    }
    return TRUE;
}

void CEMailThread::OnStopRequested() {
    // The lock keeps the connection alive through Abort: SendSnapshotMail must take the same lock
    // to clear m_pActive before its connection is destroyed.
    std::lock_guard<std::mutex> g(m_activeLock);
    if (m_pActive) m_pActive->Abort();
}

void CEMailThread::SendSnapshotMail(tagEMailJob* job) {
    // The copy is bytewise, so tagEMailJob must stay trivially copyable; a std::string member
    // would break it. The job is freed at once and later reads go through m_Job.
    std::memcpy(&m_Job, job, sizeof m_Job);
    delete job;
    CSMTPConnection connection;
    connection.SetReplyWait(m_nReplyWaitMs);
    {
        std::lock_guard<std::mutex> g(m_activeLock);
        m_pActive = &connection;
        // A stop requested before m_pActive was set found nothing to abort, so it is caught here
        // under the same lock.
        if (IsStopping()) connection.Abort();
    }
    // Declared after the connection and therefore destroyed before it, on whichever way the
    // function ends, so m_pActive never points to a dead connection.
    struct Release {
        CEMailThread* self;
        ~Release() {
            std::lock_guard<std::mutex> g(self->m_activeLock);
            self->m_pActive = nullptr;
        }
    } release{this};
    BeginProgress();
    // This range test depends on the order of the enumerators. A kind outside it is mailed with an
    // empty subject and body and no picture.
    const bool notice = m_Job.nKind >= kEMailFromTile && m_Job.nKind <= kEMailFromActionPage;
    const bool attach = notice && m_Job.bAttach;
    // With the alarm action's own message marked, its subject and text are the mail's.
    const bool own = m_Job.bUseActionMessage != 0;
    const CString subjectText = own ? CString(m_Job.MailSubject) : CString(m_Job.szSubject);
    const CString messageText = own ? CString(m_Job.MailMessage) : CString(m_Job.szMessage);
    const bool includeMessage = own ? m_Job.MailMessage[0] != 0 : m_Job.bIncludeMessage != 0;

    CString subject, body;
    if (notice) {
        subject = subjectText + SenderString(IDS_MAIL_SUBJECT_TAIL);
        const CString user = m_pHost ? m_pHost->GetLoggedInUserName() : CString();
        body = SenderString(IDS_MAIL_BODY) + "\r\n\r\n" + SenderString(IDS_MAIL_USER) + " " + user + "\r\n" +
               SenderString(IDS_MAIL_TIME) + " " + m_Job.szTime + "\r\n" + SenderString(IDS_MAIL_SOURCE) + " " +
               m_Job.szSource;
        if (includeMessage) body += CString("\r\n\r\n") + messageText;
    }
    CString picture, pictureName = SnapshotFileName(m_Job.Snapshot);
    bool renamed = false;
    int sent = 0, failed = 0;
    for (const std::string& address : SplitRecipients(m_Job.EMail.ToAddress)) {
        if (IsStopping()) break;
        // SplitRecipients lets through only pieces with '@', so find cannot return npos here.
        const std::string domain = address.substr(address.find('@') + 1);
        CSMTPMessage message;
        message.m_From.m_sEmailAddress = m_Job.EMail.FromAddress;
        message.m_ReplyTo.m_sEmailAddress = m_Job.EMail.FromAddress;
        message.AddRecipient(CSMTPAddress(CString(address.c_str())));
        message.m_sSubject = subject;
        message.m_sBody = body;
        if (attach) {
            if (picture.IsEmpty()) picture = SnapshotLocalPath(m_Job.Snapshot);
            // A name with blanks is renamed once, blanks to "_", and sent so;
            // the name keeps its ".JPG" or ".BMP" whatever the file on disk has.
            if (!renamed && pictureName.Find(' ') >= 0 && FileExists(picture)) {
                // A picture name "Cam 1.JPG" becomes "Cam_1.JPG", and later recipients reuse the
                // renamed file through picture and pictureName.
                CString target = pictureName;
                target.Replace(" ", "_");
                if (RenameFile(picture, CString(m_Job.Snapshot.szFolder) + "/" + target)) {
                    picture = CString(m_Job.Snapshot.szFolder) + "/" + target;
                    pictureName = target;
                } else {
                    picture.Empty();
                }
                renamed = true;
            }
            // If the picture is not on disk, the mail still goes out, without an attachment.
            if (FileExists(picture)) message.AddAttachment(picture, pictureName);
        }
        ShowFormat(IDS_SMTP_CONNECTING, domain.c_str());
        // A domain that cannot be reached counts as one failure and the loop moves on. Two
        // recipients in one domain get two sessions.
        if (!ConnectViaMailExchanger(connection, domain.c_str(), m_nSmtpPort, m_pResolver)) {
            ShowFormat(IDS_SMTP_CONNECT_FAILED, domain.c_str());
            ++failed;
            if (m_bShowProgress) Pause(100);
            continue;
        }
        ShowFormat(IDS_SMTP_CONNECTED, domain.c_str());
        ShowFormat(IDS_MAIL_SENDING, address.c_str());
        Pause(100);
        if (connection.SendMessage(message)) {
            ShowFormat(IDS_MAIL_SENT, address.c_str());
            ++sent;
            ShowFormat(IDS_SMTP_DISCONNECTING, domain.c_str());
            connection.Disconnect();
            ShowFormat(IDS_SMTP_DISCONNECTED, domain.c_str());
        } else {
            ShowFormat(IDS_MAIL_FAILED, address.c_str());
            ++failed;
            // The session that failed ends before the next recipient's.
            connection.Disconnect();
        }
        if (m_bShowProgress) Pause(100);
    }
    // The window goes, and "sent" is told, only when every message went.
    if (sent > 0 && failed == 0 && !IsStopping()) {
        // With three recipients and one failure, sent is 2 and failed is 1, so the window stays.
        // An empty recipient list leaves sent at 0 and gives no notice either.
        HideProgress();
        Notice(IDS_MAIL_NOTICE);
    }
}
