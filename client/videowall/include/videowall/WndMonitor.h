// One tile of a live video grid: a child window that shows the live video of
// one camera through the device plug-in manager, and a caption with a status
// text while there is no picture; a text strip under the picture holds the
// camera title and the indicator words. The tile is at the same time the
// manager's notification object for its camera.
#pragma once

#include <videowall/MonitorRecords.h>
#include <videowall/TileStatus.h>

#include <clientdb/records.h>
#include <journal/SenderJobs.h>

#include <mfc/afxwin.h>
#include <mfc/menu.h>
#include <zyvdpm/ZyvDPM.h>

#include <cstdint>
#include <string>

class CWallHost;

// Fitted picture layout of a tile (the 352:240 shape over a 43-pixel text
// strip, or the whole client area); native size centres the given picture.
struct MonitorVideoRect {
    int x, y, width, height;
};
MonitorVideoRect LayoutMonitorVideo(int clientWidth, int clientHeight, bool fillClient, bool nativeSize,
                                    int nativeWidth, int nativeHeight);

// The status text of a code (empty for codes without one).
CString GetMonitorStatusText(TileStatus status);
// The status codes of a connect and of a live-start result.
TileStatus ConnectResultToStatus(ZYV_RESULT result);
TileStatus LiveStartResultToStatus(ZYV_RESULT result);

// A device or camera name made safe as one part of a file name: separators,
// "..", control characters and the characters Windows refuses become "_".
std::string SanitizeFileNamePart(const char* name);

// The first drive (C: to Z:) of the drive map with more than minGiB whole GiB
// free, as "X:\"; empty when none.
CString FindRecordingDrive(int minGiB);
// Whether a drive with that many free MB is chosen (whole GiB above minGiB).
inline bool DriveHasRoomForRecording(uint64_t freeMB, int minGiB) { return freeMB / 1024 > uint64_t(minGiB); }
// The recording path under the drive folder for a device, camera and start
// time: "<drive>QZRecordingSR\<device>_<camera>\YYYYMMDD_hh_mm_ss", with "(n)"
// from 2 on while a file or folder of that name exists; empty after 1000 tries.
CString MakeRecordingPath(const CString& driveFolder, int deviceID, int cameraID, const struct tm& start);

// The plug-in manager's PTZ code of a client command (tagPTZCommandParam's
// codes); -1 for a command the manager has no code for.
int ZyvPtzCommandOf(int nCommand);

class CWndMonitor : public CWnd, public CZyvNotification {
public:
    explicit CWndMonitor(int nMonitorNumber);
    ~CWndMonitor() override;

    // ---- called by the main frame ----
    void ConnectCamera(int key, tagDeviceInfo* device, int kind);
    void Disconnect(int key);
    void StopRecording();
    void StartAudio(int deviceIndex, tagMonitorCommandInfo* record);
    void StopAudio(tagMonitorCommandInfo* record);
    void StartMic(int deviceIndex, tagMonitorCommandInfo* record);
    void StopMic(tagMonitorCommandInfo* record);
    ZYV_RESULT SetRelayOutput(int relay, int on);
    void OnChannelNotice(int, int, int, int, int, int, int) {}

    // ---- called by the owners and the grid ----
    void CloseMonitor();
    void UnregisterIfRegistered();
    BOOL IsNormalStatus() const { return m_nStatus >= TILE_STATUS_NONE && m_nStatus <= TILE_STATUS_DISCONNECTING; }
    // Sets the caption of the status (not while live video shows); an error
    // status that ends the connection tells the parent (WM_MONITORSTATUSERROR).
    void SetStatus(TileStatus code);
    void SetCaption(const char* text);
    void ApplyRenderOptions();
    void ToggleOriginalView(bool notify);
    // TRUE when one of the tile's indicators changed (and the tile was drawn again).
    BOOL ApplyEventRecord(const tagDeviceEventInfo* record);
    void SetAudioIndicator(int on);
    void SetMicIndicator(int on);
    void SetZoomArea(int left, int top, int right, int bottom);
    void CaptureFrame();
    void DrawTitle();

    // Picture commands.
    void OnCopyScreen();
    void OnPrint();
    void OnSendEMail();
    void OnSendFtp();
    void OnRecord();
    void OnFlip();
    // Snapshot into the user's folder (true) or the temporary folder.
    BOOL SaveSnapshot(bool toUserFolder);
    BOOL SaveSnapshotFile(int format, const CString& folder, const CString& name, const CString& timeText);
    BOOL SaveBitmapFile(const CString& path);
    BOOL SaveJpegFile(const CString& path);
    void StampTime(const char* text, bool upright);

    // The NVR's report of a camera name (for a camera behind the maker's NVR).
    void ResolveNVRCameraName(int channel);
    void ApplyNVRCameraName(const CString& reported, int channel);

    // ---- state the owners read and write ----
    tagMonitorConnectionInfo m_info;
    int m_nMonitorNumber;
    TileStatus m_nStatus = TILE_STATUS_NONE;
    int m_nContextMenuMode = 1;
    int m_nLayoutState = 0;
    BYTE m_bEditable = 1;
    BYTE m_bPressed = 0;
    BYTE m_bMouseDown = 0;
    BYTE m_bSelected = 0;
    BYTE m_bSpeakerOn = 0, m_bMicOn = 0, m_bFlipRequested = 0, m_bFlipApplied = 0, m_bZoomSet = 0;
    BYTE m_bLiveStarted = 0;
    BYTE m_bNativeSize = 0;
    BYTE m_bRenderShown = 0;
    // m_bPtzToggle: a guard tour started from a PTZ pane or window runs on the camera.
    BYTE m_bRegistered = 0, m_bError = 0, m_bLive = 0, m_bPtzToggle = 0;
    BYTE m_bPanorama = 0;
    BYTE m_bNewTile = 0;
    BYTE m_bRecording = 0;
    int m_nTreeKind = 0;
    int m_nPanoramaSource = -1;
    int m_nOwnerKind = 0;
    int m_nRequestOrigin = 0;
    int m_nOsdEventBits = 0;
    BYTE m_indicators[7][64] = {};
    tagDeviceEventInfo m_lastEvents[7] = {};
    CString m_strCaption, m_strTitle, m_strShortTitle, m_strElapsed;
    CString m_strCodecName, m_strResolution;
    COLORREF m_clrBack = 0x7D7D7D, m_clrAlert = 0x100772, m_clrText = 0xFFFFFF;
    MonitorVideoRect m_video = {0, 0, 0, 0};
    SIZE m_streamSize = {0, 0};
    RECT m_zoom = {0, 0, 0, 0};
    BITMAPINFOHEADER m_snapHeader = {};
    CBuffer m_snapBits;
    BITMAPINFOHEADER m_captureHeader = {};
    CBuffer m_captureBits;
    tagSnapshotFileInfo m_snapResult = {};
    int64_t m_recordStart = 0;
    UINT_PTR m_nRecordTimer = 0;
    // The recording path last asked of the manager (empty when none).
    CString m_strRecordingPath;

    // The user's stored video options of the camera (the last VideoOpt2 row
    // LoadVideoOptions read), used for preset video.
    tagVideoOpt2Info m_videoOpt = {};

    // Connection data copied by LoadConnectionInfo.
    struct ConnectionData {
        int deviceID = 0, modelID = 0, nvrModelID = -1, nvrChannel = 0;
        char address[256] = {};
        unsigned short port = 0;
        int port2 = 0, port3 = 0;
        char user[256] = {}, password[256] = {};
        int channel = 0, cameraID = 0;
    } m_conn;

    // The back buffer.
    CDC* GetBackBuffer() { return m_pMemDC; }
    int GetBufferWidth() const { return m_nBufW; }
    int GetBufferHeight() const { return m_nBufH; }
    // The indicator line as drawn under the picture.
    CString BuildIndicatorLine() const;
    bool IsAlert() const;

    // CZyvNotification
    void OnRequireAuthentication(CString& user, CString& password) override;
    void OnRequirePort(unsigned short* ports, int count) override;
    void OnRequirePresetVideoInfo(CZyvModelPresetVideoSpec* spec) override;
    void OnRegNotification() override;
    void OnUnRegNotification() override;
    void OnZyvNVRStatus(ZYV_RESULT status) override;
    void OnConnect(ZYV_RESULT result) override;
    void OnDisconnect(ZYV_RESULT result) override;
    void OnLiveVideoStart(ZYV_RESULT result) override;
    void OnLiveVideoStop(ZYV_RESULT result) override;
    void OnLiveAudioStart(ZYV_RESULT result) override;
    void OnLiveAudioStop(ZYV_RESULT result) override;
    void OnMicStart(ZYV_RESULT result) override;
    void OnMicStop(ZYV_RESULT result) override;
    void OnGetPTZPresetInfo(ZYV_RESULT result, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) override;
    void OnGetPTZTourInfo(ZYV_RESULT result, CDequeue<ZYV_PTZ_TOUR>* tours) override;
    void OnEvent(int deviceTime, unsigned short milliseconds, int code, int argument) override;
    using CZyvNotification::OnEvent;
    void OnInitOSD(int reason) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

public:
    BOOL LoadConnectionInfo(int key);
    // Preset video: the user's VideoOpt2 row of the camera. Both open the
    // setup database when it is closed; when it cannot be opened they show
    // string 285 and find no row.
    BOOL HasVideoOptions(int userID, int cameraID);
    BOOL LoadVideoOptions(int userID, int cameraID);
    // Sets the loaded options on spec when the model (of the camera the NVR
    // assigns to the channel, for a camera behind the maker's NVR, whose
    // model must then be the row's) takes preset video.
    void ApplyVideoOptions(CZyvModelPresetVideoSpec* spec, BOOL nvr, int model, CZyvDP* dp);
    BOOL RegisterByAddress();
    BOOL RegisterToDeviceSession();
    BOOL RegisterToSourceSession();
    void ResetLiveState();
    void ResetEventIndicators();
    void HandleEvent(int code, int argument, int deviceTime);
    void SetOsdEventBits(int code);
    CString GetOsdEventWords() const;
    void StartRecording();
    void StopRecordingAndNotify();
    void OnRecordTimer();
    void ShowContextMenu(int x, int y);
    void OnTileCommand(UINT id);
    // The tile menu (menu resource 188), loaded the first time it shows.
    CMenu m_menu;

    void LayoutVideoRect(int width, int height);
    void RebuildBackBuffer(int width, int height);
    void ReleaseBackBuffer();
    void FillBackground(bool alert);
    void DrawInfoLines();
    void Redraw();
    void BlitToScreen();
    void ShowRenderWindow(bool show);
    void MoveRenderWindow();
    CString ShortenText(CDC* dc, const CString& text, int width, int offset) const;
    void PaintTo(CDC* dc);

private:
    CZyvModelSpec* FindModelSpec(int* channel, int* model, bool ownModel);
    CDC* m_pMemDC = nullptr;
    CBitmap* m_pBitmap = nullptr;
    CBitmap* m_pOldBitmap = nullptr;
    int m_nBufW = 0, m_nBufH = 0;
    HCURSOR m_hArrow = nullptr, m_hDrag = nullptr, m_hNoDrop = nullptr, m_hCurrent = nullptr;
    bool m_bCaptured = false;
};
