// The snapshot senders: one thread uploads a tile's picture to the user's FTP
// server, the other mails it to the user's addresses. A posted job belongs
// to the thread, which copies and frees it; every step is a line in the
// frame's progress window (when the job asks for progress) and the job ends
// by deleting its own snapshot file.
#pragma once

#include <playershell/PlayerRecords.h>
#include <zyvcommon/MsgThread.h>

#include <mfc/afxinet.h>
#include <mfc/cstring.h>

#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CMainFrame;

namespace talplayer {

// What a sender thread reports to: the progress window and the tray notice.
class CSenderHost {
public:
    virtual ~CSenderHost() = default;
    // Clears the progress window and shows it centred (show == true).
    virtual void BeginProgress() = 0;
    virtual void AddProgress(const CString& line) = 0;
    virtual void HideProgress() = 0;
    virtual void TrayNotice(const CString& text) = 0;
};

// A new host over the main frame's progress window and notifier.
CSenderHost* NewFrameSenderHost(CMainFrame* frame);

class CSenderThread : public CMsgThread {
public:
    // The thread owns the host.
    explicit CSenderThread(CSenderHost* host) : m_pHost(host) {}
    ~CSenderThread() override;
    // Starts the thread; FALSE when it cannot.
    BOOL Start() { return CreateThread(); }
    // Stops after the running job and frees the jobs it did not reach (each
    // subclass calls it in its destructor).
    void Stop();

protected:
    void Line(const CString& text);
    void Line(UINT stringId, const char* detail = nullptr);
    // The job's file ("%s.JPG" or "%s.BMP" of the base name) or "" when the
    // base name is empty.
    static CString SnapshotFileName(const tagSnapshotFileInfo& s);
    static CString SnapshotPath(const tagSnapshotFileInfo& s);

    // Jobs posted and not yet taken, freed by the destructor when the
    // thread stops before it reaches them. Take returns false for a record
    // that is not (or no longer) waiting.
    void Track(void* job);
    bool Take(void* job);
    virtual void FreeJob(void* job) = 0;

    CSenderHost* m_pHost;
    bool m_bShowProgress = true;

private:
    std::mutex m_jobsLock;
    std::set<void*> m_jobs;
};

class CFtpThread;

// The FTP thread's internet session: each status report of its handles
// becomes a text (the senders' table) that the thread shows after the job's
// own lines (WM_FTPSTATUS).
class CFtpInternetSession : public CInternetSession {
public:
    explicit CFtpInternetSession(CFtpThread* thread);
    void OnStatusCallback(DWORD_PTR dwContext, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                          DWORD dwStatusInformationLength) override;

private:
    CFtpThread* m_pThread;
};

class CFtpThread : public CSenderThread {
public:
    explicit CFtpThread(CMainFrame* frame) : CSenderThread(NewFrameSenderHost(frame)) {}
    explicit CFtpThread(CSenderHost* host) : CSenderThread(host) {}
    ~CFtpThread() override { Stop(); }
    // The session's status text, queued for the thread (its session's
    // callback, on the thread itself).
    void QueueStatus(const CString& text);
    // Posts a job (allocated with new; the thread frees it).
    void PostJob(tagFtpJob* job, bool showProgress) {
        Track(job);
        PostMessageA(WM_FTPJOB, showProgress ? 1 : 0, reinterpret_cast<LPARAM>(job));
    }

protected:
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FreeJob(void* job) override { delete static_cast<tagFtpJob*>(job); }

private:
    void UploadFtpJob(const tagFtpJob& job);

    // Status texts waiting for their WM_FTPSTATUS, oldest first.
    std::mutex m_statusLock;
    std::deque<CString> m_status;
};

class CEMailThread : public CSenderThread {
public:
    explicit CEMailThread(CMainFrame* frame) : CSenderThread(NewFrameSenderHost(frame)) {}
    explicit CEMailThread(CSenderHost* host) : CSenderThread(host) {}
    ~CEMailThread() override { Stop(); }
    void PostJob(tagEMailJob* job, bool showProgress) {
        Track(job);
        PostMessageA(WM_EMAILJOB, showProgress ? 1 : 0, reinterpret_cast<LPARAM>(job));
    }
    // The logged-in user's name for the mail text.
    void SetUserName(const CString& name) { m_strUserName = name; }

protected:
    void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FreeJob(void* job) override { delete static_cast<tagEMailJob*>(job); }

private:
    void SendEMailJob(const tagEMailJob& job);
    CString m_strUserName;
};

}  // namespace talplayer
