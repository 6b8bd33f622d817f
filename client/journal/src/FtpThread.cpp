/*
 * Uploads one snapshot per job to an FTP server on a worker thread and shows each stage as text.
 * WM_FTPJOB hands over a heap-allocated job, which UploadSnapshot copies, wipes and frees. Status
 * callbacks of the session become text records posted to the same thread as WM_FTPSTATUS, where
 * OnFtpStatus shows and frees them. SetMainFrame has to run first, since it links the session to
 * its thread and callbacks without an owner are dropped.
 */
#include <journal/SenderThreads.h>

#include <clientdb/credentials.h>
#include <smtp/FtpStatus.h>
#include <win/utf8text.h>
#include <win/message.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Wipes a copy of a password before its memory goes back.
void Wipe(char* text, size_t size) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again.
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

// ---- the session ---------------------------------------------------------------------

CFtpSession::CFtpSession() : CInternetSession(nullptr, 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0) {
    EnableStatusCallback(TRUE);
}

void CFtpSession::OnStatusCallback(DWORD_PTR, DWORD dwInternetStatus, LPVOID lpvStatusInformation, DWORD) {
    if (!m_pOwner || !m_pOwner->GetThreadId()) return;
    // Only the statuses whose information is a text format it.
    const CString text = FtpStatusText(
        dwInternetStatus, FtpStatusHasText(dwInternetStatus) ? static_cast<const char*>(lpvStatusInformation) : "");
    // The text is copied to the heap because the message is handled after this callback has
    // returned. A successful post passes ownership to the thread; a failed one leaves the record
    // to be freed here.
    auto* record = new char[kFtpStatusBytes]();
    zyv::Utf8CopyToField(record, kFtpStatusBytes, text);
    if (!PostThreadMessage(m_pOwner->GetThreadId(), WM_FTPSTATUS, 0, reinterpret_cast<LPARAM>(record)))
        delete[] record;
}

// ---- the thread ----------------------------------------------------------------------

CFtpThread::CFtpThread() = default;

CFtpThread::~CFtpThread() {
    // Stop comes before the wipe because a running upload still uses m_Job.
    Stop(30000);
    Wipe(m_Job.Ftp.Password, sizeof m_Job.Ftp.Password);
}

void CFtpThread::SetMainFrame(CSenderHost* frame) {
    m_pHost = frame;
    m_Session.m_pOwner = this;
}

void CFtpThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FTPJOB) OnFtpJob(wParam, lParam);
    else if (message == WM_FTPSTATUS) OnFtpStatus(wParam, lParam);
}

void CFtpThread::FreeQueued(UINT message, LPARAM lParam) {
    if (message == WM_FTPJOB) {
        auto* job = reinterpret_cast<tagFtpJob*>(lParam);
        // The null test is needed because Wipe writes through the pointer, unlike delete, which
        // accepts null.
        if (job) Wipe(job->Ftp.Password, sizeof job->Ftp.Password);
        delete job;
    } else if (message == WM_FTPSTATUS) {
        // Records come from new[], so they need delete[], while jobs need plain delete.
        delete[] reinterpret_cast<char*>(lParam);
    }
}

void CFtpThread::OnFtpJob(WPARAM wParam, LPARAM lParam) {
    m_bShowProgress = wParam != 0;
    if (lParam) UploadSnapshot(reinterpret_cast<tagFtpJob*>(lParam));
}

void CFtpThread::OnFtpStatus(WPARAM, LPARAM lParam) {
    char text[kFtpStatusBytes] = {};
    if (auto* record = reinterpret_cast<char*>(lParam)) {
        // One byte less than the buffer is copied, so text stays terminated even when the record
        // is full. Each record must be kFtpStatusBytes long, as the copy ignores where its text
        // ends.
        std::memcpy(text, record, sizeof text - 1);
        delete[] record;
    }
    ShowText(CString(text));
}

CString CFtpThread::RemotePath(const CString& folder, const CString& name) { return folder + "/" + name; }

void CFtpThread::UploadSnapshot(tagFtpJob* job) {
    std::memcpy(&m_Job, job, sizeof m_Job);
    Wipe(job->Ftp.Password, sizeof job->Ftp.Password);
    delete job;
    BeginProgress();
    const CString name = SnapshotFileName(m_Job.Snapshot);
    const CString local = SnapshotLocalPath(m_Job.Snapshot);
    const tagFtpInfo& ftp = m_Job.Ftp;
    // The stored password is sealed; it is opened only for the login.
    std::string password = clientdb::OpenCredential(std::string(ftp.Password, strnlen(ftp.Password, sizeof ftp.Password)));
    // ftp refers to m_Job.Ftp, so its Password is blank from here on and the login must use the
    // opened local copy. The strnlen above bounds the read when the field is full and has no
    // terminator.
    Wipe(m_Job.Ftp.Password, sizeof m_Job.Ftp.Password);
    // The target's time-out (seconds) bounds connecting, each reply and a
    // stalled transfer; 0 or less gives the session's default.
    const DWORD timeout = ftp.Timeout > 0 ? static_cast<DWORD>(ftp.Timeout) * 1000 : 0xFFFFFFFF;
    // A Timeout of 30 becomes 30000 milliseconds. Both options are set before GetFtpConnection so
    // that they already hold for the connecting itself.
    m_Session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, timeout);
    m_Session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout);
    Show(IDS_FTP_CONNECTING);
    try {
        // The unique_ptr deletes the connection on every return and when an exception passes. The
        // mask keeps the low 16 bits of the port, so 65557 would become 21.
        std::unique_ptr<CFtpConnection> connection(
            m_Session.GetFtpConnection(ftp.NetworkAddress, ftp.UserName, password.c_str(),
                                       static_cast<INTERNET_PORT>(ftp.PortNumber & 0xFFFF), ftp.PassiveMode ? TRUE : FALSE));
        Wipe(password.data(), password.size());
        if (!connection) {
            Show(IDS_FTP_CONNECT_FAILED);
            return;
        }
        Show(IDS_FTP_CONNECTED);
        Show(IDS_FTP_DIR);
        CString current;
        // The directory is asked for even when UploadPath is set, so a failure here ends the job
        // in both cases.
        if (!connection->GetCurrentDirectory(current)) {
            Show(IDS_FTP_DIR_FAILED);
            connection->Close();
            return;
        }
        Show(IDS_FTP_DIR_OK);
        const CString remote = RemotePath(ftp.UploadPath[0] ? CString(ftp.UploadPath) : current, name);
        Show(IDS_FTP_SENDING);
        // The stop test comes first, so a stop that arrived during the login skips the transfer
        // and leaves through the failure branch.
        if (IsStopping() || !connection->PutFile(local, remote, FTP_TRANSFER_TYPE_BINARY, 1)) {
            Show(IDS_FTP_SEND_FAILED);
            connection->Close();
            return;
        }
        Show(IDS_FTP_SENT);
        Notice(IDS_FTP_NOTICE);
        Show(IDS_FTP_DISCONNECTING);
        connection->Close();
        Show(IDS_FTP_DISCONNECTED);
        // Reached only after a successful upload; the failure paths leave the window with its last
        // text.
        HideProgress();
    } catch (CInternetException* e) {
        // An exception from the login skips the wipe after GetFtpConnection, so it is done here as
        // well.
        Wipe(password.data(), password.size());
        char text[1025] = {};
        e->GetErrorMessage(text, 1024);
        // An MFC exception caught by pointer is released with its own Delete, not with the delete
        // operator.
        e->Delete();
        ShowText(CString(text));
    }
}
