// The player's front of the IDIS search kit (idissearch): every operation
// traces its name and passes its arguments to the kit unchanged, returning
// the kit's result; and the kit's disconnect and error codes as English
// texts.
//
// The kit does not exist here. IIdisSearchKit is an interface of our own in
// its place, its functions named as the kit names them; the default one has
// no kit behind it: initialise gives no handle (0) and every other call
// fails (-1), so a connection through it never comes up.
#pragma once

#include <win/types.h>

#include <cstdint>

typedef intptr_t IDIS_SEARCH_HANDLE;
typedef void (*IdisSearchCallback)(IDIS_SEARCH_HANDLE handle, int code, void* data, void* context);

// The callback ids the kit reports by.
enum : int {
    IDIS_CB_CONNECTED = 0,
    IDIS_CB_DISCONNECTED = 1,
    IDIS_CB_RECORDED_DATES = 2,
    IDIS_CB_RECORDED_HOURS = 3,
    IDIS_CB_RECORDED_MINUTES = 4,
    IDIS_CB_FRAME = 5,
    IDIS_CB_SEARCH_MODE = 7,
    IDIS_CB_EVENT_QUERY_RESULT = 8,
    IDIS_CB_PLAY_SPEED = 9,
    IDIS_CB_END_OF_PLAY = 10,
    IDIS_CB_LAST = 22,
};
// What a callback's data points at. channel: the connection or channel the
// report is about (an event query's result count in its high 16 bits);
// value1 and value2: a disconnect's two values (value2 the reason), a search
// mode change's, a speed change's (value2 the speed); block: the recorded
// dates (count int32 stamps), the 24 hour flags, the 1,440 minute flags,
// the event records (130 bytes each) or, for a frame, its picture record
// (32 bytes, its payload after it); size: the bytes at block.
struct IDIS_CALLBACK_DATA {
    int channel = 0;
    int value1 = 0, value2 = 0;
    int count = 0;
    const void* block = nullptr;
    int size = 0;
};
// The picture record of a frame.
constexpr int IDIS_PICTURE_RECORD_SIZE = 32;
constexpr int IDIS_EVENT_RECORD_SIZE = 130;

class IIdisSearchKit {
public:
    virtual ~IIdisSearchKit() = default;
    virtual IDIS_SEARCH_HANDLE search_initialize() { return 0; }
    virtual int search_startup(int, int) { return -1; }
    virtual int search_connect(IDIS_SEARCH_HANDLE, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, int) {
        return -1;
    }
    virtual int search_connect_dvrns(IDIS_SEARCH_HANDLE, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                     const wchar_t*, int) {
        return -1;
    }
    virtual int search_disconnect(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_setCameraList(IDIS_SEARCH_HANDLE, int, const int*, int) { return -1; }
    virtual int search_setCurrentChannel(IDIS_SEARCH_HANDLE, int, int) { return -1; }
    virtual int search_loadRecDates(IDIS_SEARCH_HANDLE, int16_t) { return -1; }
    virtual int search_loadRecTimes(IDIS_SEARCH_HANDLE, int16_t, int) { return -1; }
    virtual int search_playback(IDIS_SEARCH_HANDLE, int, int, int) { return -1; }
    virtual int search_playbackEx(IDIS_SEARCH_HANDLE, int, int, int, int, int) { return -1; }
    virtual int search_getProductId(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_getMajorVersion(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_getMinorVersion(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_getCameraCount(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_changeSearchMode(IDIS_SEARCH_HANDLE, int, int) { return -1; }
    virtual int search_queryEvent(IDIS_SEARCH_HANDLE, int, const void*) { return -1; }
    virtual int search_loadEventImage(IDIS_SEARCH_HANDLE, int, int, int) { return -1; }
    virtual int search_searchCameraTitle(IDIS_SEARCH_HANDLE, int, int, void*) { return -1; }
    virtual int search_notifyEndOfPlay(IDIS_SEARCH_HANDLE, int) { return -1; }
    virtual int search_register_callback(IDIS_SEARCH_HANDLE, IdisSearchCallback, void*) { return -1; }
};
// The kit the fronts use (the default when none is set).
IIdisSearchKit* GetIdisSearchKit();
void SetIdisSearchKit(IIdisSearchKit* kit);

class CIdisSearch {
public:
    explicit CIdisSearch(IIdisSearchKit* kit = nullptr) : m_pKit(kit) {}

    IDIS_SEARCH_HANDLE Initialize();
    int Startup(int a, int b);
    int Connect(IDIS_SEARCH_HANDLE h, const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d, int value);
    int ConnectDvrns(IDIS_SEARCH_HANDLE h, const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d,
                     const wchar_t* e, int value);
    int Disconnect(IDIS_SEARCH_HANDLE h, int value);
    int SetCameraList(IDIS_SEARCH_HANDLE h, int value, const int* list, int count);
    int SetCurrentChannel(IDIS_SEARCH_HANDLE h, int value, int channel);
    // The value goes to the kit as a signed 16-bit number (its low 16 bits).
    int LoadRecDates(IDIS_SEARCH_HANDLE h, int value);
    int LoadRecTimes(IDIS_SEARCH_HANDLE h, int value, int date);
    int Playback(IDIS_SEARCH_HANDLE h, int value, int command, int time);
    int PlaybackEx(IDIS_SEARCH_HANDLE h, int value, int command, int time, int milliseconds, int camera);
    int GetProductId(IDIS_SEARCH_HANDLE h, int value);
    int GetMajorVersion(IDIS_SEARCH_HANDLE h, int value);
    int GetMinorVersion(IDIS_SEARCH_HANDLE h, int value);
    int GetCameraCount(IDIS_SEARCH_HANDLE h, int value);
    int ChangeSearchMode(IDIS_SEARCH_HANDLE h, int value, int mode);
    int QueryEvent(IDIS_SEARCH_HANDLE h, int value, const void* query);
    int LoadEventImage(IDIS_SEARCH_HANDLE h, int value, int a, int b);
    int SearchCameraTitle(IDIS_SEARCH_HANDLE h, int value, int a, void* data);
    int NotifyEndOfPlay(IDIS_SEARCH_HANDLE h, int value);
    int RegisterCallback(IDIS_SEARCH_HANDLE h, IdisSearchCallback callback, void* context);

    static const char* GetErrorText(int code);

private:
    IIdisSearchKit* Kit() const { return m_pKit ? m_pKit : GetIdisSearchKit(); }
    IIdisSearchKit* m_pKit;
};
