// The notification senders: one FTP sender, one e-mail sender and one
// telephone sender per voice channel, each a worker thread with a message
// queue of its own. Jobs arrive as thread messages (WM_FTPJOB, WM_EMAILJOB,
// WM_PHONEJOB) carrying heap records that the sender frees; a sender works on
// one job at a time, in the order they were posted.
//
// A sender reaches the frame only through CSenderHost. Jobs posted with a
// non-zero wParam show their steps in the host's progress window; on success
// the window is hidden and the taskbar notifier shows the sender's text.
#pragma once

#include <journal/SenderJobs.h>
#include <journal/VoiceBoard.h>

#include <mfc/afxinet.h>
#include <mfc/cstring.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDialogFtpMsg;
class CWinThread;
class CMailResolver;

// What the senders need of the main frame.
class CSenderHost {
public:
    virtual ~CSenderHost() = default;
    // The progress window; null while there is none.
    virtual CDialogFtpMsg* GetProgressWindow() = 0;
    // Callable from a sender's thread.
    virtual void ShowTrayNotification(const char* text) = 0;
    // The logged-in user's name (the mail body's user line).
    virtual CString GetLoggedInUserName() = 0;
};

// The progress and notice texts of the senders (string resources).
enum SenderString : UINT {
    IDS_SMTP_CONNECTING = 185,      // "Подключение к SMTP-серверу(%s)."
    IDS_SMTP_CONNECTED = 187,       // "Подключитесь к SMTP-серверу(%s)."
    IDS_MAIL_SENDING = 188,         // "Выполняется отправка e-mail(%s)."
    IDS_MAIL_SENT = 200,            // "Отправьте e-mail(%s)."
    IDS_SMTP_DISCONNECTING = 209,   // "отключение от SMTP-сервера(%s)."
    IDS_FTP_CONNECTING = 227,       // "Подключение к серверу FTP."
    IDS_FTP_CONNECT_FAILED = 228,   // "Ошибка при подключении к серверу FTP."
    IDS_FTP_CONNECTED = 229,        // "Подключение к серверу ftp прошло успешно."
    IDS_FTP_DIR = 230,              // "Подключение к текущему каталогу."
    IDS_FTP_DIR_FAILED = 231,       // "Ошибка при подключении к текущему каталогу."
    IDS_FTP_DIR_OK = 232,           // "Подключение к текущему каталогу успешно."
    IDS_FTP_SENDING = 233,          // "Выполняется передача файла."
    IDS_FTP_SEND_FAILED = 234,      // "Ошибка при передаче файла."
    IDS_FTP_SENT = 235,             // "Передача файла прошла успешно."
    IDS_FTP_DISCONNECTING = 236,    // "Выполняется отключение от сервера ftp."
    IDS_FTP_DISCONNECTED = 237,     // "Отключение от сервера FTP прошло успешно."
    IDS_SMTP_DISCONNECTED = 240,    // "Произошло отключение от SMTP-сервера(%s)."
    IDS_MAIL_FAILED = 241,          // "Ошибка при отправке e-mail(%s)."
    IDS_SMTP_CONNECT_FAILED = 242,  // "Ошибка при подключении к SMTP-серверу(%s)."
    IDS_MANUAL_SUBJECT = 531,       // "Ручной": the subject of a tile's mail
    IDS_MAIL_SUBJECT_TAIL = 532,    // appended to every subject
    IDS_FTP_NOTICE = 537,           // taskbar notice after an upload
    IDS_MAIL_NOTICE = 538,          // taskbar notice after a mail went
    IDS_MAIL_BODY = 539,            // the body's first line
    IDS_MAIL_USER = 540,            // "Вход пользователя :"
    IDS_MAIL_TIME = 541,            // "Время :"
    IDS_MAIL_SOURCE = 542,          // "Источник :"
};

// The part every sender shares: the thread, its queue and its stop.
class CSenderThread {
public:
    CSenderThread();
    virtual ~CSenderThread();
    CSenderThread(const CSenderThread&) = delete;
    CSenderThread& operator=(const CSenderThread&) = delete;

    // Starts the thread at the priority (suspended, then resumed once its
    // queue exists, so a job posted right after the call is received);
    // FALSE when it cannot be started.
    BOOL Start(int nPriority);
    DWORD GetThreadId() const { return m_nThreadId; }
    BOOL IsRunning() const { return m_pThread != nullptr; }

    // Asks the thread to stop: the running job ends at its next step, the
    // jobs still queued are freed without being run. Waits up to ms for the
    // thread to end while the calling thread keeps answering the messages
    // sent to it (a sender inside a progress-window call waits for that
    // thread). TRUE when the thread ended; FALSE when it did not, which is
    // traced, and the object must then be left alive.
    BOOL Stop(DWORD ms);
    // The first half of Stop: asks and returns at once.
    void RequestStop();
    // TRUE once Stop was asked.
    bool IsStopping() const { return m_bStopping.load(std::memory_order_acquire); }

    // The show-progress flag of the job last started.
    BOOL m_bShowProgress = TRUE;

protected:
    // One message of the thread's queue, on the thread.
    virtual void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Frees the record of a message that was queued and never handled.
    virtual void FreeQueued(UINT message, LPARAM lParam) = 0;
    // Called on the stopping thread when a stop is asked: ends a blocking
    // call of the running job where the sender can.
    virtual void OnStopRequested() {}
    // Waits ms unless a stop is asked first; FALSE when it was.
    BOOL Pause(DWORD ms);

    // Progress of the running job (nothing when it asked for none).
    void BeginProgress();
    void Show(UINT stringId);
    void ShowText(const CString& text);
    void ShowFormat(UINT stringId, const char* argument);
    void HideProgress();
    // The taskbar notifier shows the string (only with progress).
    void Notice(UINT noticeId);

    CSenderHost* m_pHost = nullptr;

private:
    static UINT ThreadProc(LPVOID self);
    void Run();

    CWinThread* m_pThread = nullptr;
    DWORD m_nThreadId = 0;
    HANDLE m_hReady = nullptr;
    HANDLE m_hStop = nullptr;
    std::atomic<bool> m_bStopping{false};
};

// The string resource, as UTF-8.
CString SenderString(UINT id);
// The picture's file name: base name and ".JPG" (format non-zero) or ".BMP".
CString SnapshotFileName(const tagSnapshotFileInfo& s);
// The picture's path: folder, separator, file name; the file on disk is found
// whatever the case of its extension (the first match in the folder).
CString SnapshotLocalPath(const tagSnapshotFileInfo& s);

// ---- FTP ---------------------------------------------------------------------------

class CFtpThread;

// The FTP sender's session: its status callback posts each WinInet status
// as a text to the owning thread (WM_FTPSTATUS).
class CFtpSession : public CInternetSession {
public:
    CFtpSession();
    void OnStatusCallback(DWORD_PTR dwContext, DWORD dwInternetStatus, LPVOID lpvStatusInformation,
                          DWORD dwStatusInformationLength) override;

    CFtpThread* m_pOwner = nullptr;
    HWND m_hNotifyWnd = nullptr;  // nothing sets it
};

class CFtpThread : public CSenderThread {
public:
    CFtpThread();
    ~CFtpThread() override;
    // The frame and the owner of the session's status texts.
    void SetMainFrame(CSenderHost* frame);

    void OnFtpJob(WPARAM wParam, LPARAM lParam);
    void OnFtpStatus(WPARAM wParam, LPARAM lParam);
    // One upload; frees the record.
    void UploadSnapshot(tagFtpJob* job);
    // The remote path: the folder (the upload path, else the server's
    // current folder), "/" and the picture name, the "/" even after one.
    static CString RemotePath(const CString& folder, const CString& name);

    tagFtpJob m_Job{};
    CFtpSession m_Session;

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FreeQueued(UINT message, LPARAM lParam) override;
    // Closes the session: a connection or transfer in progress ends.
    void OnStopRequested() override { m_Session.Close(); }
};

// ---- e-mail ------------------------------------------------------------------------

// The recipients of a ToAddress: the texts between runs of commas,
// semicolons and blanks, in order; those without an at sign, and those that
// hold CR, LF or angle brackets, are left out.
std::vector<std::string> SplitRecipients(const char* toAddress);

class CEMailThread : public CSenderThread {
public:
    CEMailThread();
    ~CEMailThread() override;
    void SetMainFrame(CSenderHost* frame);

    void OnEMailJob(WPARAM wParam, LPARAM lParam);
    // One job; frees the record.
    void SendSnapshotMail(tagEMailJob* job);
    static BOOL FileExists(const CString& path);
    static BOOL RenameFile(const CString& oldPath, const CString& newPath);

    // Settings: the exchangers' port (25), the resolver of their names (null:
    // the system's), and each reply's wait in ms (0: the standard SMTP waits).
    int m_nSmtpPort = 25;
    CMailResolver* m_pResolver = nullptr;
    DWORD m_nReplyWaitMs = 0;

    tagEMailJob m_Job{};

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FreeQueued(UINT message, LPARAM lParam) override;
    // Aborts the running job's connection: a wait for a reply ends.
    void OnStopRequested() override;

private:
    std::mutex m_activeLock;
    class CSMTPConnection* m_pActive = nullptr;  // the running job's connection
};

// ---- telephone ---------------------------------------------------------------------

// Results of one number.
extern const char kCallConnected[];  // "CR_CNCT"
extern const char kCallNoAnswer[];   // "CR_NOANS"
extern const char kCallError[];      // "CR_ERROR"

// What is dialled for a number: the outside-line prefix (with its ",")
// unless the number, its area code taken off its front, has exactly four
// characters; then the number.
std::vector<std::string> DialSequence(const std::string& number, const std::string& areaCode,
                                      const std::string& outsidePrefix);

class CPhoneThread : public CSenderThread {
public:
    CPhoneThread();
    ~CPhoneThread() override;
    // The frame and the thread's voice channel (0 to 31); the board the
    // channel is on (null: the process's board).
    void SetMainFrame(CSenderHost* frame, int nChannel);
    void SetVoiceBoard(CVoiceBoard* board) { m_pBoard = board; }

    void OnPhoneJob(WPARAM wParam, LPARAM lParam);
    void CallTargets(const tagPhoneJob* job);
    std::string DialAndWaitForKey(const char* number, int channel);
    int DeliverMessage();
    int PlayVoiceFile(const char* path, int channel);
    std::string GetDigits(int channel, int count, int seconds);
    int HangUp(int channel);

    int m_nChannel = 0;
    BYTE m_bOffHook = 0;
    BYTE m_bBusy = 0;
    std::string m_strAreaCode;
    std::string m_strOutsideLine;
    tagPhoneJob m_Job{};
    // The waits after going off hook and after hanging up (1000 ms).
    DWORD m_nLineWaitMs = 1000;

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FreeQueued(UINT message, LPARAM lParam) override;
    // Stops the channel's play or key reading: the running call ends at its
    // next step and is hung up.
    void OnStopRequested() override;

private:
    CVoiceBoard* Board() const;
    std::string VoicePath(const char* file) const;
    CVoiceBoard* m_pBoard = nullptr;
};

// ---- the frame's set of senders ----------------------------------------------------

constexpr int kPhoneSenderCount = 32;

// The senders of one frame, started together and stopped together.
struct SenderSet {
    CFtpThread* pFtp = nullptr;
    CEMailThread* pEMail = nullptr;
    CPhoneThread* pPhone[kPhoneSenderCount] = {};
    // The installation's voice line (the process's board while it is open),
    // when the installation has one.
    CVoiceBoard* pVoiceLine = nullptr;
};

// Creates each sender whose pointer is empty (FTP, e-mail, telephone 0 to
// 31) at idle priority, opens the installation's voice line when it has one
// and no board is open, and opens the voice channels; returns the number of
// channels opened.
int StartSenders(SenderSet& set, CSenderHost* host);
// Stops every sender, each within ms (FTP, e-mail, telephone 0 to 31), and
// deletes those that ended; one that did not end is traced and left. Then
// the voice channels close and the voice line ends its calls (within its
// own bounded wait); a line whose sender did not end is left open.
void StopSenders(SenderSet& set, DWORD ms);
