// CZyviFilePlayer: plays recorded video from local files without a recorder:
// the player's backup files (.tal) and the recorder's segment files
// (.NFV/.NFA, or .VTP/.ATP index files beside them). The caller loads a file's
// index (GetFileTimelineInfo, delivered in batches for its timeline), then
// starts, steers and stops paced play; frames reach the handlers as stream
// deliveries on the play thread, the end of play and control confirmations
// through the player's notifier window (session id 0).
#pragma once

#include <mfc/coll.h>
#include <win/sync.h>
#include <win/types.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviTypes.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class CZyviSDK;
class CZyviNotifier;

constexpr DWORD ZYVI_MSG_FILE_VIDEO_FRAME = 0x30303;
constexpr DWORD ZYVI_MSG_FILE_AUDIO_FRAME = 0x30304;
constexpr unsigned ZYVI_FILE_FORMAT_BACKUP = 0x10200;
constexpr unsigned ZYVI_FILE_FORMAT_SEGMENT = 0x20100;

// A batch of index entries handed to the handlers during the call (the
// entries stay owned by the player).
using CZyviFileIndexBatch = CArray<ZYVI_FRAME_HEADER*, ZYVI_FRAME_HEADER*>;

// The file player's wait after a frame, in milliseconds: delayMs of stream
// time (the gap before the frame just delivered, at most 3 s) times the speed
// factor, counted from when the frame before was due (*dueUs, moved on to
// this frame's due time). The frames of one moment (every channel's frame of
// one time) go out together, so neither the channels nor the delivery slow
// the play; a frame more than kZyviPaceSlackUs late starts the clock again.
long long ZyviFilePlayWaitMs(long long* dueUs, long long nowUs, long long delayMs, double factor);

class CZyviFilePlayer {
public:
    CZyviFilePlayer(CZyviSDK* sdk, HWND parent);
    virtual ~CZyviFilePlayer();
    CZyviFilePlayer(const CZyviFilePlayer&) = delete;
    CZyviFilePlayer& operator=(const CZyviFilePlayer&) = delete;

    // The notifier window, a child of the SDK's main window, on the calling thread.
    virtual BOOL CreateNotifier(HWND parent);
    virtual void DestroyNotifier();

    int GetFileTimelineInfo(const char* path, unsigned format);
    int FilePlayStart(ZYVI_UINT64 set1, ZYVI_UINT64 set2, ZYVI_TIME start, ZYVI_TIME end, ZYVI_TIME position);
    int FilePlayStop();
    int FilePlayVideoControl(unsigned type, unsigned speed, ZYVI_TIME gotoTime);
    int FilePlaySingleChannel(unsigned char channel);
    // Unpaced play: no wait between frames (a conversion's speed is the
    // handlers'); a single channel's sound goes with the video up to each
    // frame's second, and the end comes after the last frame as in paced play.
    void SetUnpaced(BOOL unpaced) { m_bUnpaced = unpaced ? 1 : 0; }
    BOOL IsUnpaced() const { return m_bUnpaced != 0; }

    // Inspection for tests.
    size_t GetVideoIndexSize() const { return m_video.size(); }
    size_t GetAudioIndexSize() const { return m_audio.size(); }
    BOOL IsPaused() const { return m_bPaused != 0; }

private:
    enum Command { kNone, kStop, kControl };
    struct Entry {
        ZYVI_FRAME_HEADER h;
    };

    void Reset();
    void CloseFiles();
    BOOL LoadIndex(IZyviByteSource& src, ULONGLONG offset, DWORD size, BOOL video, BOOL segment);
    void Insert(std::vector<ZYVI_FRAME_HEADER*>& index, ZYVI_FRAME_HEADER* e, size_t& hint);
    BOOL Matches(const ZYVI_FRAME_HEADER& e) const;
    BOOL NextVideo(DWORD* length);
    void PlaceAudioCursor();
    void DeliverDueAudio();
    void GotoTime(DWORD t);
    void StartPlayThread();
    void StopPlayThread();
    static DWORD WINAPI PlayProc(LPVOID p);
    static DWORD WINAPI CommandProc(LPVOID p);
    void PlayLoop();
    void RunCommand();
    BOOL PostCommand(Command kind, unsigned type, unsigned speed, DWORD gotoTime);
    void Deliver(DWORD kind, DWORD code, int result, void* data = nullptr, int length = 0);
    static long long Ms(const ZYVI_FRAME_HEADER& e) { return (long long)e.dwTime * 1000 + e.wMillisecond; }

    CZyviSDK* m_pSDK;
    HWND m_hParent;
    CZyviNotifier* m_pNotifier = nullptr;
    HANDLE m_hPlayThread = nullptr;
    HANDLE m_hCommandThread = nullptr;
    volatile BYTE m_bRunning = 0, m_bPaused = 0, m_bStepping = 0, m_bBackward = 0;
    std::atomic<BYTE> m_bUnpaced{0};
    DWORD m_nCurrentTime = 0;
    WORD m_nCurrentMs = 0;
    DWORD m_nStart = 0, m_nEnd = 0;
    long long m_nDelay = 0;
    long long m_nDueUs = 0;  // when the next frame is due (the play thread's own)
    double m_dFactor = 1.0;
    std::unique_ptr<CZyviFileSource> m_pVideoFile, m_pAudioFile;
    IZyviByteSource* m_pAudioSource = nullptr;
    unsigned m_nFormat = 0;
    std::deque<ZYVI_FRAME_HEADER> m_entries;  // owns every index entry
    std::vector<ZYVI_FRAME_HEADER*> m_video, m_audio;
    long m_nVideoCursor = -1, m_nAudioCursor = 0;
    BOOL m_bVideoEnd = FALSE, m_bAudioEnd = FALSE;
    DWORD m_sets[4] = {};
    WORD m_nSingle = 0;
    DWORD m_nType = 1, m_nKind = 1;
    Command m_nCommand = kNone;
    unsigned m_nCommandType = 0, m_nCommandSpeed = 0;
    DWORD m_nCommandTime = 0;
    std::vector<BYTE> m_videoFrame, m_audioFrame;  // entry + data
    CRITICAL_SECTION m_csFile, m_csPlay, m_csCommand;
};
