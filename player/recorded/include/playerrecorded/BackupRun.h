// A backup run of the maker's NVR: the run is cut into channels and
// half-hour parts, every part is one backup file, written as the recorder's
// backup stream arrives (header, video index, video data, audio index, audio
// data) with every index record carrying the absolute offset of its frame.
//
// The run is driven from one thread at a time: the stream deliveries go to
// HandleBackupNotify as they come (the data are read during the call), and
// the end of a part is taken up by OnPartEnded on the caller's own thread,
// which starts the next part through the requester.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// What the run asks of the view: start and stop the recorder's backup
// stream of one channel (start and end in PC-local seconds).
class IBackupRequester {
public:
    virtual ~IBackupRequester() = default;
    virtual bool StartBackup(int channelIndex, time_t start, time_t end) = 0;
    virtual void StopNvrBackup() = 0;
    // A video frame of the part whose size is its index record's, for the
    // preview (the thread of HandleBackupNotify; data valid during the call).
    virtual void ShowBackupFrame(const ZYVI_FRAME_HEADER& header, const BYTE* data) {}
};

// Page states of a run: running, stopped or failed, completed.
enum BackupRunState { kBackupIdle = 0, kBackupRunning = 7, kBackupStopped = 8, kBackupCompleted = 9 };

// The end of the first part of a channel that starts at t: the next half-hour
// mark of the clock (a start at minute 29 or 59 goes to the mark after, so no
// part is shorter than a minute), or the run end when the mark falls less
// than 60 seconds before it or after it.
time_t PlanFirstPartEnd(time_t t, time_t runEnd);
// The end of the part after one that ended at partEnd (1800 seconds on, with
// the same rule at the run end).
time_t PlanNextPartEnd(time_t partEnd, time_t runEnd);
// A device name fit for a file name: path separators, characters the file
// systems of other machines refuse and control characters become '_'; an
// empty name or one of dots only becomes "NVR".
std::string MakeSafeFileStem(const std::string& deviceName);
// "<stem>_CHnn_YYYYMMDD_HHMMSS.tal" of the part start's local time.
std::string FormatBackupFileName(const std::string& deviceName, int channel, time_t start);
// name in folder when no file of that name exists there, else the first free
// "<stem>_1<ext>", "<stem>_2<ext>", ... (the extension is the name's last four
// characters).
std::string MakeUniqueFileName(const std::string& folder, const std::string& name);

// Writes one part of one channel from the NVR's backup stream.
class CNvrBackupPartWriter {
public:
    CNvrBackupPartWriter() = default;
    ~CNvrBackupPartWriter();
    CNvrBackupPartWriter(const CNvrBackupPartWriter&) = delete;
    CNvrBackupPartWriter& operator=(const CNvrBackupPartWriter&) = delete;

    // Creates the file and writes the header as it stands (channel table
    // empty). FALSE when the file cannot be created.
    BOOL Open(const std::string& path, const ZYVI_TAL_HEADER& header, BYTE channel, const char* cameraName);
    // Where the frames of a part go for their preview; none: no preview.
    void SetPreview(IBackupRequester* preview) { m_pPreview = preview; }
    // One stream delivery (codes ZYVI_MSG_BACKUP_*); data as the SDK hands
    // it to its handlers.
    void Handle(DWORD code, const void* data);
    // Pads what the stream left short, writes the final header and closes.
    // FALSE, with the file deleted, when the part has no video index or no
    // video data or a write failed.
    BOOL Finish();
    // Closes and deletes the file.
    void Abandon();

    BOOL IsOpen() const { return m_pFile != nullptr; }
    BOOL HasWriteError() const { return m_bWriteError; }
    const std::string& GetPath() const { return m_path; }
    DWORD GetVideoFramesWritten() const { return m_nVideoFrames; }
    DWORD GetSizeMismatches() const { return m_nMismatches; }
    // How far the part is, 0..1: the video index, the video data, the audio
    // index and the audio data weigh 0.1, 0.8, 0.02 and 0.08 of it (0.12 and
    // 0.88 without sound), each data phase by the frames written of those
    // the recorder announced.
    double GetPartProgress() const;

private:
    void Reset(WORD channel);
    void Write(const void* p, size_t n);
    void WriteZeros(size_t n);
    void FlushVideoIndex();
    void FlushAudioIndex();
    void PadVideoData();
    void PadData(const std::vector<ZYVI_FRAME_HEADER>& index, DWORD& written, BOOL video);
    void WriteBlock(const std::vector<ZYVI_FRAME_HEADER>& index, DWORD& written, const void* data, DWORD n);
    void WriteFrame(std::vector<ZYVI_FRAME_HEADER>& index, DWORD& count, const void* data, DWORD n, BOOL video);
    void WriteIndex(std::vector<ZYVI_FRAME_HEADER>& index, DWORD firstDataOffset);

    std::FILE* m_pFile = nullptr;
    std::string m_path;
    ZYVI_TAL_HEADER m_header{};
    ZYVI_TAL_CHANNEL m_channel{};
    ULONGLONG m_nPosition = 0;  // bytes written
    // Index records of the part, kept until the first frame of their kind
    // fixes where the data begin.
    std::vector<ZYVI_FRAME_HEADER> m_videoIndex, m_audioIndex;
    BOOL m_bVideoIndexWritten = FALSE, m_bAudioIndexWritten = FALSE;
    DWORD m_nVideoFrames = 0, m_nAudioFrames = 0, m_nMismatches = 0;
    DWORD m_nExpectedVideo = 0, m_nExpectedAudio = 0;
    BOOL m_bWriteError = FALSE;
    IBackupRequester* m_pPreview = nullptr;
};

struct BackupRunSettings {
    std::string deviceName;
    DWORD address = 0;     // as the four bytes stand
    LONG correction = 0;   // recorder time correction of the header
    std::string folder;    // the user's backup folder; empty: "<program folder>Backup"
    std::string programFolder;
    std::vector<BYTE> channels;           // channel numbers of the selected cameras, in table order
    std::vector<std::string> cameraNames; // their names (cut to 31 characters)
    time_t runStart = 0, runEnd = 0;      // PC-local seconds
    bool preview = true;                  // frames shown as they are backed up
};

class CNvrBackupRun {
public:
    explicit CNvrBackupRun(IBackupRequester* requester) : m_pRequester(requester) {}

    // Starts the first part. FALSE, state 8, with GetError set when nothing
    // can start (no channel, an empty range, no folder, a refused request).
    BOOL Start(const BackupRunSettings& settings);
    // A stream delivery of the current part (any thread, one at a time).
    // TRUE when it was the part's end: the caller then runs OnPartEnded.
    BOOL HandleBackupNotify(DWORD code, const void* data);
    // Finishes the part that ended and starts the next; at the last part the
    // run ends in state 9 (at least one part kept) or 8.
    void OnPartEnded();
    // The recorder refused the current part: it is dropped and the run goes on.
    void OnPartRefused();
    // The user's stop: the recorder is told, the current file deleted, state 8.
    void Stop();

    int GetState() const { return m_nState; }
    const std::string& GetError() const { return m_error; }
    const std::vector<std::string>& GetFilesWritten() const { return m_files; }
    DWORD GetCompletedParts() const { return m_nCompleted; }
    // How far the run is, 0..1: (channel index + the part's start and the
    // part's progress over its length, both as fractions of the run) over
    // the channel count; 1 once completed.
    double GetProgress();
    std::string GetFolder() const { return m_folder; }

    // The folder a run writes into: the setting (created when missing), else
    // "Backup" in the program folder; empty when neither can be made.
    static std::string ResolveFolder(const std::string& setting, const std::string& programFolder);

private:
    BOOL StartPart();
    BOOL NextPart();
    void ContinueRun();
    void EndRun();

    IBackupRequester* m_pRequester;
    BackupRunSettings m_settings;
    std::string m_folder, m_error;
    std::mutex m_lock;
    CNvrBackupPartWriter m_writer;
    size_t m_nChannelIndex = 0;
    time_t m_nPartStart = 0, m_nPartEnd = 0, m_nCreated = 0;
    DWORD m_nCompleted = 0, m_nStarted = 0;
    int m_nState = kBackupIdle;
    std::vector<std::string> m_files;
};
