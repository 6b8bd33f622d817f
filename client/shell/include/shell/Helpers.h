// Free helper functions of the client: model ids, plug-in queries about a
// model, the PC time-zone record, disk usage, stream error texts, channel
// rights, text quoting for record filters, the journal's process-wide values
// and the installation folder.
#pragma once

#include <db/dbstring.h>
#include <mfc/cstring.h>
#include <win/types.h>

#include <atomic>
#include <win/types.h>

// ---- model ids ---------------------------------------------------------------
// Bits 0-8 sub-model, 11-14 kind, 15-23 vendor/protocol code, 24-31 family.
constexpr int kNoModelID = 0xFFFBFF;
inline int GetModelSubModel(int nModelID) { return nModelID & 0x1FF; }
inline int GetModelFamily(int nModelID) { return (static_cast<unsigned>(nModelID) >> 24) & 0xFF; }
// The vendor code, except that family 2 with code 9 and family 3 with code
// 13 give 0 for sub-models 0 to 2.
int GetModelVendorCode(int nModelID);
int GetModelKind(int nModelID);
// The model's description from the first loaded device plug-in that
// knows the model (in index order); null when none does.
class CZyvModelSpec;
CZyvModelSpec* FindModelSpec(int nModelID);
// Asked of the loaded device plug-ins, first hit in index order: the
// model's firmware text ("" when none knows it) and its session limit (-1).
CString GetModelFirmwareName(int nModelID);
int GetModelMaxSession(int nModelID);

// ---- time, disk, texts ----------------------------------------------------------
struct tagPcTimeZoneInfo {
    SHORT nBias;      // minutes east of UTC
    SHORT nDaylight;  // daylight minutes in force, 0 outside daylight time
};
extern tagPcTimeZoneInfo PcTimeZoneInfo;
void UpdateTimeZoneBias();
// The PC's time an event record carries: this second's local wall-clock time
// read back as a time value (the zone decides daylight time). Worked out once
// a second per TZ value: the C library looks at the zone's file on every call.
int CurrentPcEventTime();
// 1 with the volume's total and used bytes; 0 leaving the outputs alone.
int GetDiskUsage(ULONGLONG* pTotal, ULONGLONG* pUsed, const char* pszFolder);
CString GetStreamErrorText(int nCode);
// EscapeSqlQuotes: every single quote doubled (the data layer's).

// ---- rights of the logged-in user's group ----------------------------------------
void GetUserChannelRights(int nDeviceID, int nChannel, BOOL* pPtz, BOOL* pAudioIn, BOOL* pAudioOut, BOOL* pRelay,
                          BOOL* pHardDrive);

// ---- journal and folder values --------------------------------------------------
// The installation folder as start-up found it (ends with a backslash);
// GetInstallPath is declared with the wall's services (videowall/WallHost.h).
void SetInstallPath(const CString& path);
extern CString _strInstallPath;
// The current journal data file: its name (ignored when null or of 256
// bytes or more), its FileID, the rotating flag and the count of failed
// creations. Each is read and set under one lock, and readers get copies,
// so the journal thread can switch files while the user-interface thread
// writes rows.
void SetHistoryFileName(const char* pszName);
void ClearHistoryFileName();
CString GetHistoryFileName();
void SetHistoryFileID(int nFileID);
int GetHistoryFileID();
// Name and FileID together, as one consistent pair.
void SetHistoryCurrentFile(const char* pszName, int nFileID);
void GetHistoryCurrentFile(CString& name, int& nFileID);
void SetHistoryFailCount(int n);
// The new count.
int IncrementHistoryFailCount();
int GetHistoryFailCount();
void SetHistoryRotating(BYTE bRotating);
BYTE IsHistoryRotating();
// Whether the current data file's LogonStart, NormalEventStart and
// AlarmEventStart columns of its index row were written; all three are
// cleared whenever a new data file was started.
extern std::atomic<BYTE> LogonStartRecorded;
extern std::atomic<BYTE> NormalEventStartRecorded;
extern std::atomic<BYTE> AlarmEventStartRecorded;
void ClearJournalStartFlags();
// Set when the frame closes: the journal thread ends.
extern volatile BYTE _bAppExiting;
// 1 while the journal viewer exports rows.
extern volatile BYTE _bHistoryExporting;
// Each journal user opens the current data file again while its flag is 0.
extern volatile BYTE _bLogonHistoryOpened;
extern volatile BYTE _bNormalEventHistoryOpened;
extern volatile BYTE _bAlarmEventHistoryOpened;

// ---- small frame helpers --------------------------------------------------------
// Reads a key's default value (at most 260 bytes) into the buffer; 0 or the
// error of opening the key.
LONG ReadRegistryDefaultValue(HKEY hRoot, const char* pszSubKey, char* pszBuffer);
// Waits while dispatching the thread's messages.
void WaitPumpingMessages(DWORD dwMilliseconds);

// ---- keyboard PTZ ------------------------------------------------------------------
#ifndef VK_NUMPAD0
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DIVIDE 0x6F
#endif
// The PTZ command of a key (codes of the PTZ parameter record); 1 when the
// key is mapped. Key-up commands carry argument 0.
int MapKeyToPtzCommand(UINT nVirtKey, BOOL bKeyDown, int* pCommand, int* pArgument);
// Offered every message first by the windows over the tile grids: 1 when the
// message was a PTZ key message and is consumed (the selected tile of the
// main view, or of the window itself, gets the key's command).
struct MSG;
int HandlePtzKeyMessage(MSG* pMsg);
// The camera row of a device's camera number: its CameraID and name.
// FALSE after message 285 (no database) or 301 (no such row).
BOOL LoadCameraByNumber(int nDeviceID, int nCameraNumber, int* pCameraID, CString* pName);
// Whether the PTZ button of the key is enabled (the PTZ control window's
// while it is visible, else the PTZ pane's); an enabled button shows its
// pressed picture while the key is down. For the keypad digits: whether the
// preset list is enabled.
BOOL ShowPtzKeyState(UINT nVirtKey, BOOL bKeyDown);
// Sends the command for the tile to the main frame (grid 1, the tile's
// block); a preset command also selects that item of the preset list.
class CWndMonitor;
class CComboBox;
void SendKeyPtzCommand(int nCommand, int nArgument, int nSpeed, CWndMonitor* pMonitor, CComboBox* pPresetCombo);

// ---- dialogs -----------------------------------------------------------------------
// Relays a mouse move over the dialog to the tooltip control as a move over
// the first of the controls under the cursor, then puts the message back.
class CWnd;
class CToolTipCtrl;
void RelayToolTip(MSG* pMsg, CWnd* pDialog, CWnd** ppControls, int nCount, CToolTipCtrl* pToolTip);
// The bitmap button's four pictures (0 = none).
class CBitmapButton;
BOOL LoadButtonBitmaps(CBitmapButton* pButton, UINT nNormal, UINT nSelected, UINT nFocus, UINT nDisabled);

// ---- named mutex holder ------------------------------------------------------------
class CNamedMutex {
public:
    explicit CNamedMutex(const char* pszName);
    ~CNamedMutex();
    // 1 when the mutex was made or opened; 0 (after an empty message box)
    // with the handle set to -1 when not.
    int Create(const char* pszName);
    HANDLE m_hMutex = nullptr;
};
