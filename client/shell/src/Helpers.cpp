// Free helpers of the client: model ids, plug-in queries, time zone, disk
// usage, texts, channel rights and the journal's process-wide values.
#include <shell/Helpers.h>
#include <shell/UserCache.h>

#include <zyvcommon/SingleTone.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvcommon/ModelId.h>

#include <win/files.h>
#include <win/registry.h>
#include <win/sync.h>
#include <win/time.h>
#include <mfc/afxwin.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

// The top byte of the id is the family and the lowest nine bits the sub number. 0x02000002 has
// family 2 and sub 2, so a vendor code of 9 is turned into 0, while 0x02000003 with sub 3 keeps
// its code. The unsigned copy keeps the shift free of sign bits.
int GetModelVendorCode(int nModelID) {
    unsigned v = static_cast<unsigned>(nModelID);
    int code = ZyvModelVendorCode(nModelID);
    int family = static_cast<int>((v >> 24) & 0xFF);
    int sub = static_cast<int>(v & 0x1FF);
    if (((family == 2 && code == 9) || (family == 3 && code == 13)) && sub <= 2) return 0;
    return code;
}

int GetModelKind(int nModelID) { return ZyvModelKind(nModelID); }

// Asks the plug-ins in their order, and the first that knows the model wins. Null means that there
// is no manager or that no plug-in knows the model, so callers must test the result.
CZyvModelSpec* FindModelSpec(int nModelID) {
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    if (!dpm) return nullptr;
    for (int i = 0; i < dpm->GetCount(); ++i) {
        CZyvDP* dp = dpm->GetAt(i);
        if (!dp) continue;
        if (CZyvModelSpec* spec = dp->GetDPModelSpec().Get(nModelID)) return spec;
    }
    return nullptr;
}

CString GetModelFirmwareName(int nModelID) {
    CZyvModelSpec* spec = FindModelSpec(nModelID);
    return spec ? spec->GetBasicSpec().GetFirmware() : CString();
}

// Gives -1 for an unknown model, which sets it apart from a model whose limit is 0.
int GetModelMaxSession(int nModelID) {
    CZyvModelSpec* spec = FindModelSpec(nModelID);
    return spec ? spec->GetBasicSpec().GetMaxSession() : -1;
}

tagPcTimeZoneInfo PcTimeZoneInfo{};

void UpdateTimeZoneBias() {
    TIME_ZONE_INFORMATION tz{};
    // What is in force now is the zone's answer (the daylight flag of the
    // current local time).
    const bool daylightNow = GetTimeZoneInformation(&tz) == TIME_ZONE_ID_DAYLIGHT;
    PcTimeZoneInfo = {};
    // Windows gives the minutes to add to local time to reach UTC, and the sign is turned round
    // here: a zone three hours ahead of UTC has a Bias of -180 and gives 180. In the same way a
    // DaylightBias of -60 gives 60 below.
    PcTimeZoneInfo.nBias = static_cast<SHORT>(-tz.Bias);
    const SYSTEMTIME& d = tz.DaylightDate;
    // A zone without daylight time has an all-zero change date. nDaylight then stays 0, as it does
    // while standard time is in force.
    bool hasDaylight = d.wYear || d.wMonth || d.wDay || d.wHour || d.wMinute || d.wSecond;
    if (hasDaylight && daylightNow) PcTimeZoneInfo.nDaylight = static_cast<SHORT>(-tz.DaylightBias);
}

// The current time as a 32-bit stamp, worked out at most once a second for the same TZ value and
// otherwise served from the statics, which the lock guards for callers on several threads.
int CurrentPcEventTime() {
    static std::mutex lock;
    static bool have = false;
    static std::time_t second = 0;
    static std::string zone;  // "=" and the TZ value, empty without one
    static int stamp = 0;
    const std::time_t now = std::time(nullptr);
    const char* env = std::getenv("TZ");
    std::lock_guard<std::mutex> guard(lock);
    // The stored text has an equals sign in front, so TZ=UTC is kept as =UTC and compared from
    // position 1. This way an unset TZ is not mistaken for one set to an empty text.
    const bool sameZone = env ? !zone.empty() && zone.compare(1, std::string::npos, env) == 0 : zone.empty();
    if (have && now == second && sameZone) return stamp;
    // localtime_r keeps the zone it last read: a changed TZ value or zone
    // file is read here, once a second at most.
    tzset();
    std::tm local{};
    // Returns without touching the cache, so the next call tries the conversion again.
    if (!localtime_r(&now, &local)) return static_cast<int>(static_cast<int64_t>(now) & 0xFFFFFFFF);
    // With -1 mktime works out for itself whether daylight time applies to this local time.
    local.tm_isdst = -1;
    stamp = static_cast<int>(static_cast<int64_t>(std::mktime(&local)) & 0xFFFFFFFF);
    second = now;
    zone = env ? std::string("=") + env : std::string();
    have = true;
    return stamp;
}

// Returns 0 and leaves the outputs alone when the folder is empty or cannot be queried. Used space
// is the total less all free space, not less the part open to this user: 100 in total with 30 free
// gives 70.
int GetDiskUsage(ULONGLONG* pTotal, ULONGLONG* pUsed, const char* pszFolder) {
    if (!pszFolder || !*pszFolder) return 0;
    ULARGE_INTEGER avail{}, total{}, freeAll{};
    if (!GetDiskFreeSpaceEx(pszFolder, &avail, &total, &freeAll)) return 0;
    if (pTotal) *pTotal = total.QuadPart;
    if (pUsed) *pUsed = total.QuadPart - freeAll.QuadPart;
    return 1;
}

CString GetStreamErrorText(int nCode) {
    switch (nCode) {
    case 80: return "Error : Authorized";
    case 81: return "Error : Network Problems";
    case 82: return "Error : No More Stream";
    case 83: return "Error : Wrong Media Type";
    default: return CString();
    }
}

// The PTZ right is tested for the given channel, whereas the audio and relay rights are granted
// when any channel of the device has its flag set. Channels count from 1, so channel 5 reads
// Flags[4], and a channel outside 1 to 64 or beyond FlagCount gives no PTZ right. Outputs passed
// as null are skipped.
void GetUserChannelRights(int nDeviceID, int nChannel, BOOL* pPtz, BOOL* pAudioIn, BOOL* pAudioOut, BOOL* pRelay,
                          BOOL* pHardDrive) {
    BOOL ptz = FALSE, ain = FALSE, aout = FALSE, relay = FALSE, hd = FALSE;
    auto any = [&](const std::vector<tagDeviceAccessInfo>& list) {
        for (const tagDeviceAccessInfo& r : list) {
            if (r.DeviceID != nDeviceID) continue;
            for (int i = 0; i < r.FlagCount && i < 64; ++i)
                if (r.Flags[i]) return TRUE;
        }
        return FALSE;
    };
    for (const tagDeviceAccessInfo& r : _PTZAccess)
        if (r.DeviceID == nDeviceID && nChannel >= 1 && nChannel <= 64 && nChannel <= r.FlagCount &&
            r.Flags[nChannel - 1])
            ptz = TRUE;
    ain = any(_AudioInAccess);
    aout = any(_AudioOutAccess);
    relay = any(_RelayOutputAccess);
    for (const tagHardDriveAccessInfo& r : _HardDriveAccess)
        if (r.DeviceID == nDeviceID && r.HardDrive) hd = TRUE;
    if (pPtz) *pPtz = ptz;
    if (pAudioIn) *pAudioIn = ain;
    if (pAudioOut) *pAudioOut = aout;
    if (pRelay) *pRelay = relay;
    if (pHardDrive) *pHardDrive = hd;
}

// ---- journal and folder values ------------------------------------------------

CString _strInstallPath;
void SetInstallPath(const CString& path) { _strInstallPath = path; }

namespace {
// Guards all the values below it. Each function takes it for itself and it is not recursive, so
// none of them may be called while it is held.
std::mutex s_historyLock;
char s_historyFileName[256] = {};
int s_historyFileID = 0;
int s_historyFailCount = 0;
BYTE s_historyRotating = 0;
}  // namespace

volatile BYTE _bAppExiting = 0;
volatile BYTE _bHistoryExporting = 0;
volatile BYTE _bLogonHistoryOpened = 0;
volatile BYTE _bNormalEventHistoryOpened = 0;
volatile BYTE _bAlarmEventHistoryOpened = 0;
std::atomic<BYTE> LogonStartRecorded{0};
std::atomic<BYTE> NormalEventStartRecorded{0};
std::atomic<BYTE> AlarmEventStartRecorded{0};

void SetHistoryFileName(const char* pszName) {
    if (!pszName) return;
    size_t n = std::strlen(pszName);
    // A name needs room for its closing zero, so 255 bytes is the longest taken; a longer one is
    // ignored and the former name stays.
    if (n >= sizeof s_historyFileName) return;
    std::lock_guard<std::mutex> lock(s_historyLock);
    std::memset(s_historyFileName, 0, sizeof s_historyFileName);
    std::memcpy(s_historyFileName, pszName, n);
}
void ClearHistoryFileName() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    std::memset(s_historyFileName, 0, sizeof s_historyFileName);
}
CString GetHistoryFileName() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    return CString(s_historyFileName);
}
void SetHistoryFileID(int nFileID) {
    std::lock_guard<std::mutex> lock(s_historyLock);
    s_historyFileID = nFileID;
}
int GetHistoryFileID() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    return s_historyFileID;
}
// Sets the name and the id under one lock, so that GetHistoryCurrentFile never sees the name of
// one file with the id of another. Two separate calls of the single setters would leave such a
// gap.
void SetHistoryCurrentFile(const char* pszName, int nFileID) {
    if (!pszName || std::strlen(pszName) >= sizeof s_historyFileName) return;
    std::lock_guard<std::mutex> lock(s_historyLock);
    std::memset(s_historyFileName, 0, sizeof s_historyFileName);
    std::memcpy(s_historyFileName, pszName, std::strlen(pszName));
    s_historyFileID = nFileID;
}
void GetHistoryCurrentFile(CString& name, int& nFileID) {
    std::lock_guard<std::mutex> lock(s_historyLock);
    name = s_historyFileName;
    nFileID = s_historyFileID;
}
void SetHistoryFailCount(int n) {
    std::lock_guard<std::mutex> lock(s_historyLock);
    s_historyFailCount = n;
}
int IncrementHistoryFailCount() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    // The new count is returned from within the lock, so threads that count at the same time each
    // get their own number.
    return ++s_historyFailCount;
}
int GetHistoryFailCount() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    return s_historyFailCount;
}
void SetHistoryRotating(BYTE b) {
    std::lock_guard<std::mutex> lock(s_historyLock);
    s_historyRotating = b;
}
BYTE IsHistoryRotating() {
    std::lock_guard<std::mutex> lock(s_historyLock);
    return s_historyRotating;
}
// After this the next logon record writes its start time to the index again. The three flags are
// cleared one after another, not in a single step.
void ClearJournalStartFlags() {
    LogonStartRecorded = 0;
    NormalEventStartRecorded = 0;
    AlarmEventStartRecorded = 0;
}

// ---- small frame helpers -------------------------------------------------------

LONG ReadRegistryDefaultValue(HKEY hRoot, const char* pszSubKey, char* pszBuffer) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(hRoot, pszSubKey, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    char buf[260] = {};
    DWORD type = 0, cb = sizeof buf - 1;
    // A value that is missing or too long for the buffer becomes an empty text, and the function
    // still returns 0. An error code comes back only when the key cannot be opened, and then the
    // caller's buffer is untouched.
    if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS) buf[0] = 0;
    buf[sizeof buf - 1] = 0;
    RegCloseKey(key);
    // No size is passed in, so the caller's buffer must have room for 260 bytes.
    if (pszBuffer) std::strcpy(pszBuffer, buf);
    return 0;
}

// Message handlers run inside this call, so the caller must be ready to be entered again before it
// returns. The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
// is 32 milliseconds. A wait of 0 returns without handling any message.
void WaitPumpingMessages(DWORD dwMilliseconds) {
    DWORD start = GetTickCount();
    if (GetTickCount() - start >= dwMilliseconds) return;
    do {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    } while (GetTickCount() - start < dwMilliseconds);
}

// ---- keyboard PTZ ----------------------------------------------------------------

int MapKeyToPtzCommand(UINT nVirtKey, BOOL bKeyDown, int* pCommand, int* pArgument) {
    // Stays -1 for a key without a command; the function then returns 0 and leaves both outputs as
    // they were.
    int command = -1, argument = 0;
    switch (nVirtKey) {
    case VK_LEFT: command = bKeyDown ? 3 : 0; break;
    case VK_UP: command = bKeyDown ? 1 : 0; break;
    case VK_RIGHT: command = bKeyDown ? 4 : 0; break;
    case VK_DOWN: command = bKeyDown ? 2 : 0; break;
    // Releasing either key of this pair gives the same command, 9; the divide and multiply keys
    // share 10 in the same way, and the arrows share 0.
    case VK_ADD: command = bKeyDown ? 5 : 9; break;
    case VK_SUBTRACT: command = bKeyDown ? 6 : 9; break;
    case VK_DIVIDE: command = bKeyDown ? 7 : 10; break;
    case VK_MULTIPLY: command = bKeyDown ? 8 : 10; break;
    default:
        if (nVirtKey >= VK_NUMPAD1 && nVirtKey <= VK_NUMPAD8 && bKeyDown) {
            command = 21;  // go to preset
            // Keys 1 to 8 of the number pad give presets 1 to 8: for key 3 the difference is 2 and
            // the argument 3. Releasing them gives no command.
            argument = static_cast<int>(nVirtKey - VK_NUMPAD1) + 1;
        }
        break;
    }
    if (command < 0) return 0;
    if (pCommand) *pCommand = command;
    if (pArgument) *pArgument = argument;
    return 1;
}

// ---- named mutex holder ------------------------------------------------------------

CNamedMutex::CNamedMutex(const char* pszName) { Create(pszName); }

CNamedMutex::~CNamedMutex() {
    if (m_hMutex && m_hMutex != INVALID_HANDLE_VALUE) CloseHandle(m_hMutex);
}

// The mutex is created without being owned. A name that already exists also gives a valid handle
// and the result 1, so the result does not tell whether this object was the first.
int CNamedMutex::Create(const char* pszName) {
    m_hMutex = CreateMutex(nullptr, FALSE, pszName);
    if (!m_hMutex) {
        AfxMessageBox("", MB_OK);
        // Marks the failure for the destructor, which closes neither this value nor null.
        m_hMutex = INVALID_HANDLE_VALUE;
        return 0;
    }
    return 1;
}
