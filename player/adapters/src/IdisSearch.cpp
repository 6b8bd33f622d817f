/*
 * Forwards the calls of a recorder search session to a search kit behind an interface and returns
 * the kit's own results, without checking arguments or interpreting codes. Initialize yields the
 * handle that the later calls take, so it comes first. Each forwarding method except the callback
 * registration writes its trace line before it enters the kit, so the trace still names a call
 * that does not come back. The error texts are a fixed table and need neither a kit nor a handle.
 */
#include <playeradapters/IdisSearch.h>

#include <zyvcommon/Console.h>

namespace {
// Default kit, handed out while no other is set, so that callers get an object to call and need no
// null test.
IIdisSearchKit s_noKit;
IIdisSearchKit* s_pKit = nullptr;
}  // namespace

// The pointer is read anew on each call, so a change made by SetIdisSearchKit shows at the next
// call of this function.
IIdisSearchKit* GetIdisSearchKit() { return s_pKit ? s_pKit : &s_noKit; }
// The kit is kept as a plain pointer and is not deleted here: the caller owns it and must keep it
// alive while it is set. Passing null brings back the default kit. There is no lock, and a handle
// belongs to the kit that made it, so set the kit before the first Initialize.
void SetIdisSearchKit(IIdisSearchKit* kit) { s_pKit = kit; }

IDIS_SEARCH_HANDLE CIdisSearch::Initialize() {
    CConsole::Trace("[SEARCH] initialize \n");
    return Kit()->search_initialize();
}
int CIdisSearch::Startup(int a, int b) {
    CConsole::Trace("[SEARCH] startup \n");
    return Kit()->search_startup(a, b);
}
int CIdisSearch::Connect(IDIS_SEARCH_HANDLE h, const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d,
                         int value) {
    // The trace names the call only; none of the strings passed to the kit is written to it.
    CConsole::Trace("[SEARCH] connect \n");
    return Kit()->search_connect(h, a, b, c, d, value);
}
int CIdisSearch::ConnectDvrns(IDIS_SEARCH_HANDLE h, const wchar_t* a, const wchar_t* b, const wchar_t* c,
                              const wchar_t* d, const wchar_t* e, int value) {
    CConsole::Trace("[SEARCH] connect_dvrns \n");
    return Kit()->search_connect_dvrns(h, a, b, c, d, e, value);
}
int CIdisSearch::Disconnect(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] disconnect \n");
    return Kit()->search_disconnect(h, value);
}
// The list and its count pass through unchecked, so the caller must make them agree.
int CIdisSearch::SetCameraList(IDIS_SEARCH_HANDLE h, int value, const int* list, int count) {
    CConsole::Trace("[SEARCH] setCameraList \n");
    return Kit()->search_setCameraList(h, value, list, count);
}
int CIdisSearch::SetCurrentChannel(IDIS_SEARCH_HANDLE h, int value, int channel) {
    CConsole::Trace("[SEARCH] setCurrentChannel \n");
    return Kit()->search_setCurrentChannel(h, value, channel);
}
int CIdisSearch::LoadRecDates(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] loadRecDates \n");
    // The kit takes this value as a signed 16-bit number, so only the low 16 bits survive: 65537
    // arrives as 1, and 40000 arrives as -25536.
    return Kit()->search_loadRecDates(h, static_cast<int16_t>(value & 0xFFFF));
}
int CIdisSearch::LoadRecTimes(IDIS_SEARCH_HANDLE h, int value, int date) {
    CConsole::Trace("[SEARCH] loadRecTimes --- date=%d \n", date);
    // The value is narrowed to 16 bits as in LoadRecDates, while the date keeps its full int.
    return Kit()->search_loadRecTimes(h, static_cast<int16_t>(value & 0xFFFF), date);
}
int CIdisSearch::Playback(IDIS_SEARCH_HANDLE h, int value, int command, int time) {
    CConsole::Trace("[SEARCH] playback --- CMD=%d, Time=%d \n", command, time);
    return Kit()->search_playback(h, value, command, time);
}
int CIdisSearch::PlaybackEx(IDIS_SEARCH_HANDLE h, int value, int command, int time, int milliseconds, int camera) {
    CConsole::Trace("[SEARCH] playbackEx --- CMD=%d, Time=%d, msec=%d CamId=%d \n", command, time, milliseconds, camera);
    return Kit()->search_playbackEx(h, value, command, time, milliseconds, camera);
}
int CIdisSearch::GetProductId(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] getProductId \n");
    return Kit()->search_getProductId(h, value);
}
int CIdisSearch::GetMajorVersion(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] getMajorVersion \n");
    return Kit()->search_getMajorVersion(h, value);
}
int CIdisSearch::GetMinorVersion(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] getMinorVersion \n");
    return Kit()->search_getMinorVersion(h, value);
}
int CIdisSearch::GetCameraCount(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] getCameraCount \n");
    return Kit()->search_getCameraCount(h, value);
}
int CIdisSearch::ChangeSearchMode(IDIS_SEARCH_HANDLE h, int value, int mode) {
    CConsole::Trace("[SEARCH] changeSearchMode \n");
    return Kit()->search_changeSearchMode(h, value, mode);
}
int CIdisSearch::QueryEvent(IDIS_SEARCH_HANDLE h, int value, const void* query) {
    CConsole::Trace("[SEARCH] queryEvent \n");
    return Kit()->search_queryEvent(h, value, query);
}
int CIdisSearch::LoadEventImage(IDIS_SEARCH_HANDLE h, int value, int a, int b) {
    CConsole::Trace("[SEARCH] loadEventImage \n");
    return Kit()->search_loadEventImage(h, value, a, b);
}
int CIdisSearch::SearchCameraTitle(IDIS_SEARCH_HANDLE h, int value, int a, void* data) {
    CConsole::Trace("[SEARCH] searchCameraTitle \n");
    return Kit()->search_searchCameraTitle(h, value, a, data);
}
int CIdisSearch::NotifyEndOfPlay(IDIS_SEARCH_HANDLE h, int value) {
    CConsole::Trace("[SEARCH] notifyEndOfPlay \n");
    return Kit()->search_notifyEndOfPlay(h, value);
}
// The context goes to the kit beside the callback, and nothing is stored here, so both must stay
// valid for as long as the kit may use them.
int CIdisSearch::RegisterCallback(IDIS_SEARCH_HANDLE h, IdisSearchCallback callback, void* context) {
    return Kit()->search_register_callback(h, callback, context);
}

// The result is a string literal, never null, which the caller must not free. Codes without a text
// of their own, such as 0, 9, 18 and 19, give "unknown case".
const char* CIdisSearch::GetErrorText(int code) {
    switch (code) {
    case 1: return "normally logout";
    case 2: return "deny connection because all of server channels are used";
    case 3: return "invalid product version";
    case 4: return "invalid user or password";
    case 5: return "admin close the current connection forcely";
    case 6: return "connection timeout";
    case 7: return "post system shutdown";
    case 8: return "cann't connect - all of my network channels are used";
    case 10: return "cann't connect - no server module";
    case 11: return "network is down";
    case 12: return "network is unreachable";
    case 13: return "connection time out";
    case 14: return "connection reset by peer";
    case 15: return "host is down";
    case 16: return "no route th host";
    case 17: return "connection aborted";
    case 20: return "connection has been canceled by user.";
    case 21: return "the peer host does not respond.";
    case 22: return "network is too noisy.";
    case 23: return "sending queue overflow.";
    default: return "unknown case";
    }
}
