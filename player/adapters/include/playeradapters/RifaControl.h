// Rifatron digital video recorders (recorder family 1) through the Rifatron
// SDK (RifaSDK), which reports its results as window messages to a
// cooperative window: the adapter takes those messages first (results to
// its dispatcher, frames re-sent to the view in the stream-message format
// of the player's NVR path), keeps the open sessions with their live
// channels and recorded dates, drives the year-to-hour recording search and
// builds timeline segments of an hour's minute records.
//
// Neither the SDK nor its alarm-receiver library (imported by ordinals
// 1, 2, 5 and 6) exists here. IRifaSdk and IRifaAlarmReceiver are
// interfaces of our own in their place; the defaults have no library: a
// connect gives a negative handle, so the main frame's own connect-failure
// path reports the recorder not connected. The adapter holds the SDK
// rather than deriving from it.
#pragma once

#include <zyvisdk/ZyviFileFormat.h>

#include <win/mmsystem.h>
#include <win/types.h>
#include <win/window.h>
#include <zyvcommon/Lock.h>
#include <zyvcommon/MsgThread.h>

#include <atomic>
#include <cstddef>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

constexpr DWORD RIFA_OK = 0x80010000;
constexpr DWORD RIFA_FAILED = 0x80010001;
// Messages on the cooperative window.
enum : UINT {
    WM_RIFA_RESULT = 5024,
    WM_RIFA_ERROR = 5025,
    WM_RIFA_QUEUED = 5026,
    WM_RIFA_FILE_FRAME = 5027,
    WM_RIFA_QUEUED_END = 5028,
    WM_RIFA_LIVE_FRAME = 5030,
    WM_RIFA_AUDIO_FRAME = 5031,
    WM_RIFA_RECORDED_FRAME = 5033,
    WM_RIFA_STREAM = 6026,
};
// The adapter's message thread: a block queued, and the end of the blocks.
enum : UINT {
    WM_RIFA_THREAD_QUEUED = 1538,
    WM_RIFA_THREAD_QUEUED_END = 1539,
};
// Result kinds.
enum : DWORD {
    RIFA_KIND_CONNECT = 1,
    RIFA_KIND_DISCONNECTED = 2,
    RIFA_KIND_LIVE_VIDEO_OFF = 4,
    RIFA_KIND_LIVE_AUDIO_OFF = 6,
    RIFA_KIND_LIVE_VIDEO_START = 7,
    RIFA_KIND_LIVE_VIDEO_STOP = 8,
    RIFA_KIND_LIVE_AUDIO_START = 9,
    RIFA_KIND_LIVE_AUDIO_STOP = 10,
    RIFA_KIND_DATE = 12,
    RIFA_KIND_VIDEO = 28,
    RIFA_KIND_AUDIO = 29,
    RIFA_KIND_DUPLEX_READY = 52,
    RIFA_KIND_DUPLEX_END = 53,
};

// What 5024 points at, and the record the adapter builds of every result.
struct RIFA_RESULT_NOTICE {
    int session;
    DWORD kind;
};
struct RIFA_RESULT {
    int session;
    DWORD kind;
    DWORD result;
};

// The SDK's frame record as delivered with 5030, 5031 and 5033. It carries a
// data pointer, so it keeps the native layout (the pointer's width) here.
struct RIFA_FRAME {
    signed char channel;  // 0
    WORD year;            // 1
    BYTE month, day, hour, minute, second;
    WORD millisecond;  // 8
    WORD flags;        // 10: 0x02, 0x04, 0x08 passed on
    BYTE reserved12[4];
    WORD value;       // 16: passed on
    DWORD size;       // 18
    const BYTE* data;  // 22 on the SDK's 32-bit platform
    DWORD type;       // codec (0 MPEG-4, 1 MJPEG, 2 H.264) or audio type (3, 4, 5)
    DWORD key;        // key-frame value
};

// A picture of the SDK's file player, decoded already (message 5027: wParam
// the SDK's result, lParam this record). It carries a pointer, so it keeps
// the native layout here.
struct RIFA_FILE_FRAME {
    signed char channel;  // 0: camera 1-16
    WORD year;            // 1
    BYTE month, day, hour, minute, second;
    WORD millisecond;  // 8
    WORD events;       // 10: the tile's event bits
    BYTE reserved12[6];
    BITMAPINFOHEADER header;  // 18: its size must be 40
    const BYTE* pixels;       // 58 on the SDK's 32-bit platform
};

// The SDK's data record of its data callback (data mode 0): the data size
// at offset 30 and the data pointer at 50 on the SDK's 32-bit platform. It
// carries a pointer, so it keeps the native layout here.
struct RIFA_DATA_RECORD {
    BYTE bytes0[30];
    DWORD size;
    BYTE bytes34[16];
    const BYTE* data;
    BYTE bytes54[4];
};
typedef void (*RifaDataCallback)(DWORD value1, DWORD value2, const RIFA_DATA_RECORD* record);
typedef void (*RifaOtherCallback)(DWORD value1, DWORD value2, const void* record);

// One queued block of the data callback: its two values, its record with the
// data pointer at the block's own copy of the data.
struct RifaQueuedBlock {
    DWORD value1 = 0, value2 = 0;
    RIFA_DATA_RECORD record{};
    std::vector<BYTE> data;
};

// The device information the adapter reads.
struct RIFA_DEVICE_INFO {
    int firstYear;  // of its recordings
    int lastYear;
    BYTE model[2];  // 'M', 'V': the model with the smaller capture buffers
};

// A minute record (24 bytes as the SDK delivers it).
struct RIFA_MINUTE_RECORD {
    BYTE bytes0[2];
    BYTE flags;  // 2: 0x02 event kind 2, 0x04 event kind 4
    BYTE bytes3[5];
    DWORD start;  // 8
    BYTE bytes12[4];
    DWORD end;  // 16
    BYTE bytes20[4];
};
static_assert(sizeof(RIFA_MINUTE_RECORD) == 24 && offsetof(RIFA_MINUTE_RECORD, flags) == 2 &&
              offsetof(RIFA_MINUTE_RECORD, start) == 8 && offsetof(RIFA_MINUTE_RECORD, end) == 16);

// A date search's answer (kind 12) and an hour's records (kinds 28, 29).
struct RIFA_DATE_ANSWER {
    int year, month, day;
    std::vector<int> values;
};
struct RIFA_HOUR_ANSWER {
    std::vector<RIFA_MINUTE_RECORD> channels[16];  // per channel 1-16
};

// A time as the SDK's calendar fields (local time).
struct RIFA_DATETIME {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const RIFA_DATETIME&) const = default;
    // The fields of t on the PC's clock (full year, month 1 to 12).
    static RIFA_DATETIME FromTime(time_t t);
    // The time of the fields on the PC's clock (-1 when there is none).
    time_t ToTime() const;
};

// The Rifatron SDK. The default has no library.
class IRifaSdk {
public:
    virtual ~IRifaSdk() = default;
    virtual int Connect(const char* address, int port, const char* user, const char* password) { return -1; }
    virtual void Disconnect(int session) {}
    virtual void SetDataType(int type) {}
    // The data callback and the two further ones (any may be null).
    virtual void SetCallbacks(RifaDataCallback data, RifaOtherCallback second, RifaOtherCallback third) {}
    virtual void SetCooperative(HWND window) {}
    virtual void SetVideoColorBit(int bits) {}
    virtual DWORD GetDeviceInfo(int session, RIFA_DEVICE_INFO* info) { return RIFA_FAILED; }
    virtual DWORD Search(int session, int year, int zero, int month, int day, int zero2) { return RIFA_FAILED; }
    virtual DWORD SearchVideo(int session, int year, int zero, int month, int day, int hour, DWORD value, int one) {
        return RIFA_FAILED;
    }
    virtual DWORD SearchAudio(int session, int year, int zero, int month, int day, int hour, DWORD value, int one) {
        return RIFA_FAILED;
    }
    // The answer behind a kind-12 result, and behind a kind-28 or 29 one.
    virtual bool GetDateAnswer(int session, RIFA_DATE_ANSWER* answer) { return false; }
    virtual bool GetHourAnswer(int session, DWORD kind, RIFA_HOUR_ANSWER* answer) { return false; }
    virtual bool LiveVideoIsStart(int session, int channel) { return false; }
    virtual bool LiveAudioIsStart(int session, int channel) { return false; }
    virtual void DuplexAudioData(int session, const BYTE* data, DWORD size) {}
    // Remote play of the recordings from start to end of the channels (bit
    // c-1 = camera c), beginning at go; its pictures come as 5030.
    virtual DWORD PlayVideoStart(int session, const RIFA_DATETIME& start, const RIFA_DATETIME& end,
                                 const RIFA_DATETIME& go, int zero, DWORD channels) {
        return RIFA_FAILED;
    }
    // The SDK's control codes (256 pause, 1 forward, 4 backward, 3 and 6
    // steps) and speeds (percent; 0xFFFF the fastest).
    virtual DWORD PlayControl(int session, int control, int speed) { return RIFA_FAILED; }
    virtual DWORD PlaySpeed(int session, int speed) { return RIFA_FAILED; }
    virtual DWORD PlayGoto(int session, const RIFA_DATETIME& at) { return RIFA_FAILED; }
    virtual DWORD DisconnectPlay(int session) { return RIFA_FAILED; }
    // Still pictures of one camera every interval seconds from start to end;
    // they come as 5033, and notification 31 says the search is complete.
    virtual DWORD ThumbnailSearch(int session, const RIFA_DATETIME& start, const RIFA_DATETIME& end, int zero,
                                  int channel, int interval, int last) {
        return RIFA_FAILED;
    }
    virtual DWORD ThumbnailSearchStop(int session) { return RIFA_FAILED; }
    // The file player: a Rifatron-made backup file on the PC. Its pictures
    // come decoded, as 5027. The header is the file's block list, 24 bytes a
    // block (the control bar's form); the start's zeroed times play the whole
    // file. Control codes and speeds as for remote play.
    virtual DWORD FilePlayOpen(const char* path) { return RIFA_FAILED; }
    virtual bool FilePlayGetHeader(std::vector<BYTE>* blocks, int* count) { return false; }
    virtual void FilePlaySetViewVideo(int on) {}
    virtual void FilePlaySetExportPlay(bool on, int channel) {}
    virtual DWORD FilePlayStart(const RIFA_DATETIME& start, const RIFA_DATETIME& end, const RIFA_DATETIME& go, int zero,
                                int channels) {
        return RIFA_FAILED;
    }
    virtual DWORD FilePlayControl(int control, int speed) { return RIFA_FAILED; }
    virtual DWORD FilePlaySpeed(int speed) { return RIFA_FAILED; }
    virtual DWORD FilePlayGoto(const RIFA_DATETIME& at) { return RIFA_FAILED; }
    virtual DWORD FilePlayStop() { return RIFA_FAILED; }
};
IRifaSdk* GetRifaSdk();
void SetRifaSdk(IRifaSdk* sdk);

// The alarm-receiver library, by its ordinals.
class IRifaAlarmReceiver {
public:
    typedef void (*Response)(int major, int error);
    typedef void (*Error)(int message, int error);
    typedef void (*Data)(const BYTE* record, DWORD size);
    virtual ~IRifaAlarmReceiver() = default;
    virtual void Ordinal1_RegisterCallbacks(Response response, Error error) {}
    virtual void Ordinal2_RegisterData(Data data) {}
    virtual int Ordinal5_Connect(int session, const char* address, int port) { return -1; }
    virtual void Ordinal6_Disconnect(int session) {}
};
IRifaAlarmReceiver* GetRifaAlarmReceiver();
void SetRifaAlarmReceiver(IRifaAlarmReceiver* receiver);

// ---- the recorded dates ------------------------------------------------------------------

struct RifaKey {
    int year = -1, month = -1, day = -1, hour = -1;
    bool operator==(const RifaKey&) const = default;
};
struct RifaChannelRecords {
    int camera = 0;
    std::vector<RIFA_MINUTE_RECORD> minutes;
};
struct RifaDateEntry {
    RifaKey key;
    std::vector<RifaChannelRecords> video, audio;
};

class CRifaDateList {
public:
    int Find(const RifaKey& key) const;
    bool Contains(const RifaKey& key) const;
    int FindInsertPos(const RifaKey& key) const;
    RifaKey GetHead() const { return m_entries.front().key; }
    RifaKey GetTail() const { return m_entries.back().key; }
    void InsertAt(int index, RifaDateEntry entry);
    void RemoveAt(int index);
    void Clear() { m_entries.clear(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const RifaDateEntry& At(int index) const { return m_entries[static_cast<size_t>(index)]; }
    RifaDateEntry& At(int index) { return m_entries[static_cast<size_t>(index)]; }

private:
    std::vector<RifaDateEntry> m_entries;
};

// ---- timeline segments --------------------------------------------------------------------

struct RIFA_SEGMENT {
    DWORD time;
    WORD zone;  // the zone record's low 16 bits
    BYTE dst;   // its third byte
    BYTE pad;
    DWORD code;    // 0x20001-0x2000C
    DWORD camera;  // low byte used
};
static_assert(sizeof(RIFA_SEGMENT) == 16);

class CRifaTimelineBuilder {
public:
    // zone: the view's zone record (its first three words); output: the
    // caller's array, or none (the builder keeps its own).
    CRifaTimelineBuilder(const DWORD zone[3], std::vector<RIFA_SEGMENT>* output);
    void AddChannelRecords(const RifaDateEntry& entry, DWORD cameraMask, bool clear, DWORD from, DWORD to);
    const std::vector<RIFA_SEGMENT>& Segments() const { return *m_pOut; }

private:
    void Emit(DWORD t, DWORD code, int camera);
    void Close(int camera);
    void ClearState() { m_lastMark = m_mark2 = m_mark4 = m_lastEnd = 0; }
    DWORD m_zone[3];
    std::vector<RIFA_SEGMENT> m_own;
    std::vector<RIFA_SEGMENT>* m_pOut;
    DWORD m_lastMark = 0, m_mark2 = 0, m_mark4 = 0, m_lastEnd = 0;
};

// ---- the adapter ----------------------------------------------------------------------------

struct RifaSession {
    int handle = -1;
    DWORD liveVideo = 0, liveAudio = 0;
    CRifaDateList dates;
};

// The descriptor and data of a re-sent frame (message 6026's lParam), and
// its wParam.
struct RIFA_STREAM_FRAME {
    const ZYVI_FRAME_HEADER* descriptor;
    const BYTE* data;
};
struct RIFA_STREAM_CODE {
    int session;
    DWORD code;  // 0x30007 live, 0x30004 recorded, 0x30103 sound
};

// Two-way sound: the sound input recorded in buffers of 3,200 bytes (2,560
// for the models marked 'M', 'V') and sent to the recorder session through
// the SDK. Each delivered buffer is queued again, so capture goes on until
// stopped.
class CRifaDuplexAudio {
public:
    CRifaDuplexAudio() = default;
    ~CRifaDuplexAudio() { Stop(); }
    CRifaDuplexAudio(const CRifaDuplexAudio&) = delete;
    CRifaDuplexAudio& operator=(const CRifaDuplexAudio&) = delete;

    // False when the sound input does not take the format.
    bool Prepare(int channels, int rate, int bits, bool smallBuffers);
    // False when already capturing or the input cannot be opened and started.
    bool Start(int session);
    void Stop();
    bool IsOpen() const { return m_hIn != nullptr; }
    int GetSession() const { return m_session.load(); }
    DWORD GetBufferSize() const { return m_dwBufferSize; }

private:
    static void CALLBACK OnWaveIn(HWAVEIN h, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
    void OnData(HWAVEIN h, WAVEHDR* header);
    void Close();

    std::atomic<int> m_session{-1};
    std::atomic<bool> m_bCapturing{false};
    bool m_bSmallBuffers = false;
    WAVEFORMATEX m_format{};
    std::atomic<HWAVEIN> m_hIn{nullptr};
    DWORD m_dwBufferSize = 3200;
    WAVEHDR m_headers[3]{};
    std::vector<char> m_buffers[3];
    std::vector<BYTE> m_copy;
};

class CRifaControl {
public:
    CRifaControl();
    virtual ~CRifaControl();
    CRifaControl(const CRifaControl&) = delete;
    CRifaControl& operator=(const CRifaControl&) = delete;

    void SetDataMode(int mode);
    void SetVideoColorBit(int bits);
    // Takes the window's messages first (its procedure replaced, the last
    // window's given back) and makes it the SDK's cooperative window.
    void SetCooperativeWindow(HWND window);
    HWND GetCooperativeWindow() const { return m_hCooperative; }
    // The session handle, negative on failure (unchanged from the SDK).
    int Connect(const char* address, int port, const char* user, const char* password, int flags);

    bool StartDateSearch(int session);
    int SearchDate(int session, int year, int month, int day, int hour, DWORD value);

    // The data callback's blocks, oldest first (the view takes them on 5026).
    std::unique_ptr<RifaQueuedBlock> TakeQueued();
    int GetQueuedCount();
    CRifaDuplexAudio& DuplexAudio() { return m_duplex; }
    IRifaSdk* Sdk() const { return m_pSdk; }

    // The dispatcher: 0 when the message ends at the adapter.
    int Dispatch(RIFA_RESULT* r, WPARAM wParam, LPARAM lParam);

    // State the tests read.
    RifaSession* FindSession(int handle);
    int GetSessionCount();
    int GetSearchHour() const { return m_search.hour; }
    // The zone the re-sent frames carry: the view's PC zone (minutes) and daylight byte.
    void SetZone(int zoneMinutes, int dstMinutes) {
        m_zoneMinutes = zoneMinutes;
        m_dstMinutes = dstMinutes;
    }

    // The cooperative window's procedure while it is subclassed.
    static LRESULT CALLBACK CooperativeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    struct SearchState {
        int year = -1, month = -1, day = -1, hour = -1;
        int insertAt = -1;
        bool multiHour = false;
        DWORD value = 0;
    };
    int DateResult(RIFA_RESULT* r, RifaSession* s);
    int VideoStep(RIFA_RESULT* r, RifaSession* s, int year, int month, int day, int hour, bool multiHour);
    int VideoResult(RIFA_RESULT* r, RifaSession* s);
    int AudioResult(RIFA_RESULT* r, RifaSession* s);
    int NextHour(RIFA_RESULT* r, RifaSession* s);
    int EndSearch(RIFA_RESULT* r, bool ok);
    void ResendFrame(int session, UINT message, const RIFA_FRAME* f);
    void ResetSearch() { m_search = SearchState{}; }
    static void QueueData(DWORD value1, DWORD value2, const RIFA_DATA_RECORD* record);
    static void IgnoreData(DWORD, DWORD, const void*) {}

    // Turns the queued blocks into notifications on the cooperative window.
    class CNotifyThread : public CMsgThread {
    public:
        explicit CNotifyThread(CRifaControl* owner) : m_pOwner(owner) {}

    protected:
        void OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        CRifaControl* m_pOwner;
    };

    IRifaSdk* m_pSdk;
    IRifaAlarmReceiver* m_pAlarm;
    int m_nDataMode = 0;
    std::atomic<HWND> m_hCooperative{};
    std::recursive_mutex m_sessionLock;
    std::vector<std::unique_ptr<RifaSession>> m_sessions;
    SearchState m_search;
    int m_zoneMinutes = 0, m_dstMinutes = 0;
    CLock m_queueLock;
    std::deque<std::unique_ptr<RifaQueuedBlock>> m_queue;  // under the queue lock
    CNotifyThread m_notify{this};
    CRifaDuplexAudio m_duplex;
};
CRifaControl* CreateRifaControl();
CRifaControl* GetRifaControl();
void DestroyRifaControl();
