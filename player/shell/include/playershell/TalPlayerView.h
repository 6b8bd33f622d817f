// TalPlayer's one view, the hub of playback: the session state of the open
// recorder, the two clocks, the child windows and the waiting box. The pages,
// the control bar, the tree panel and the tiles reach it through
// CTalPlayerView::Get().
#pragma once

#include <playershell/PlayerRecords.h>
#include <playershell/ToolbarRules.h>
#include <playeradapters/PlayerAdapterHost.h>
#include <playeradapters/IdisSearch.h>
#include <playeradapters/NadatelControl.h>
#include <playeradapters/RecorderAdapters.h>
#include <playeradapters/RuvoroControl.h>
#include <playerrecorded/BackupRun.h>

#include <mfc/frame.h>
#include <zyvcodec/ZyvCodec.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

class CWaitingDlg;
class CZyviSDK;
struct ZYVI_EVENT_ENTRY;
struct ZYVI_RECORD_MONTH;
struct ZYVI_RECORD_DAY;

// The view's own messages: what the SDK's receive thread hands to the UI
// thread (stream state of the tiles and the play position; a log search's
// entries, lParam a std::vector<ZYVI_EVENT_ENTRY>* the handler frees, or 0
// at the end of the list).
#define WM_VIEW_STREAM_STATE 0x8147
#define WM_VIEW_LOG_ENTRIES 0x8148
// The end of a backup part came on the receive thread; the run goes on here.
#define WM_VIEW_BACKUP_PART_END 0x8149
// Ready pictures (an adapter's or the IDIS decoder's) left for the tiles,
// and an adapter's stream that ran out of the query window (wParam the
// recorder family): both posted by a library's thread.
#define WM_VIEW_READY_PICTURES 0x814A
#define WM_VIEW_ADAPTER_PAUSE 0x814B
// A search page's recorded picture, copied on the receive thread (lParam a
// SearchPicture the handler frees).
#define WM_VIEW_SEARCH_PICTURE 0x814C
// The IDIS search's reports, posted by its callbacks.
#define WM_IDIS_FIRST 0x11AD
#define WM_IDIS_LAST 0x11BC

namespace talplayer {
// What the view does with a key: pass it on, swallow it, or leave full
// screen (Escape in full-screen mode) and swallow it. Letters with Ctrl or
// Alt, Enter and Escape are swallowed.
enum class ViewKey { Pass, Swallow, LeaveFullScreen };
ViewKey ClassifyViewKey(UINT vk, bool ctrl, bool alt, bool fullScreen);

// After a go-to (or a new stream) the tiles take frames again from the first
// key frame of the new position: one near the target in the play direction
// (forward 1 s before to 2 s after, backward the mirror), or, once waitedMs
// reaches 10 s (the target may lie in a gap), any key frame from the target
// on in the play direction that is not beyond the old position on the side
// the jump left, where the replaced stream's frames lie.
bool IsSeekAnchorFrame(time_t t, bool keyFrame, time_t target, time_t from, bool backward, DWORD waitedMs);
}  // namespace talplayer
class CWndPlayerMonitorManager;
class CDialogPlayerControl;
class CDialogPlayerRemotePage;
class CPcmWaveOut;
class CDialogPlayerBackupPage;
class CDialogPlayerLocalPage;
class CDialogPlayerExportPage;
class CDialogPlayerQuery;
class CPlaybackDecoder;
class CDialogStatistics;
class CDialogPlayerToolbar;
class CProgressDlg;
class CWndPlayerMonitor;
namespace talplayer {
class CDialogDigitalZoom;
}
class CDialogPlayerTimelineSearch;
class CDialogPlayerThumbnailSearch;
struct tagIdisViewState;
struct RIFA_RESULT;
struct RIFA_FILE_FRAME;

class CTalPlayerView : public CFormView, public CPlayerAdapterHost, public INadatelView {
    DECLARE_DYNCREATE(CTalPlayerView)
public:
    CTalPlayerView();
    ~CTalPlayerView() override;
    // The one view (null before it is created).
    static CTalPlayerView* Get();

    // ---- state -------------------------------------------------------------
    int GetRecorderType() const { return m_nRecorderType; }
    void SetRecorderType(int type) { m_nRecorderType = type; }
    // Copies the main frame's family.
    void AdoptFrameRecorderType();
    void SetChannelMasks(DWORD w0, DWORD w1, DWORD w2, DWORD w3);
    void SetCurrentQuery(int kind, int start, int end, int length, int interval);
    // The next channel of the query masks at or after the index; 0 for a
    // negative index or when none is left.
    int NextQueryChannel(int index) const;
    void ApplyCameraInfo(const tagPlayerCameraBlock& block) { m_cameraBlock = block; }
    // Before a device is opened and when a page starts over.
    void ResetSession();
    // After a disconnect, a connect failure or a connect time-out.
    void ResetDevice();

    // ---- the two clocks (see PlayerTime.h) -----------------------------------
    time_t RecorderTimeToLocal(time_t t) const;
    time_t LocalTimeToRecorder(time_t t) const;
    void UpdateLocalTimeZone();

    // ---- what the frame asks of the view -------------------------------------
    // Stops everything that plays; returns when it has stopped or the bounded
    // wait has passed.
    void StopAll();
    // Before the frame closes: the tiles' queue threads end (a bounded wait
    // each) and the frames still queued are dropped.
    void StopTiles();
    void StopRifaPlay();
    void PausePlayback() override;
    // Shows the waiting box of the kind; timeoutMs 0: no time-out (timer 200).
    void ShowWaiting(int kind, UINT timeoutMs) override;
    void EndWaiting() override;
    int GetWaitingKind() const;
    // Ends the NVR work (playback, backup, searches) before the frame closes.
    void ReleaseNvrWork();

    // Backups (the backup tab): the recorder's backup stream of the camera
    // at an index of the view's channel table, start and end in PC time; 1
    // when the recorder was asked.
    int StartBackup(int cameraIndex, time_t start, time_t end, int previewOff);
    void StopNvrBackup();
    // Starts a run of the open NVR into backup files; its parts' streams come
    // back through OnNvrStream. FALSE when nothing could start (the run's
    // error says why).
    BOOL BeginNvrBackupRun(const BackupRunSettings& settings);
    // A run of the open device's cameras (the view's channel table, in its
    // order, so that a run's channel index is StartBackup's camera index)
    // from start to end (PC time) into folder.
    BackupRunSettings MakeBackupRunSettings(time_t start, time_t end, const char* folder) const;
    void StopNvrBackupRun();
    // A frame received during a backup with preview on, shown on tile 0 (the
    // SDK's receive thread).
    void ZyviPlayBackupVideoData(const ZYVI_FRAME_HEADER& header, const BYTE* data);
    CNvrBackupRun* BackupRun() const { return m_pBackupRun.get(); }

    // Local files (the local and export tabs) through the SDK's file player:
    // the file's range in PC time, its channels and its own clock.
    void SetFileInfo(time_t start, int length, const DWORD masks[4], int zone, int dst, int correction);
    int RequestFileTimeline(const char* path, unsigned format);
    int StartFilePlay();
    int StopFilePlay();
    // The export tab: a decoded picture of the conversion (the tile's queue
    // thread) into the export page's AVI file, scaled and captioned; FALSE
    // when no conversion takes it.
    BOOL WriteExportFrame(const CZyvPicture& picture, time_t time, int milliseconds);
    // A file's picture size from one frame of it: its codec opened, the
    // frame decoded (twice unless the codec id is 8). FALSE when no picture.
    BOOL ProbeFrameSize(int codecId, const BYTE* data, int size, int* width, int* height);
    CDialogPlayerExportPage* ExportPage() const { return m_pExportPage; }
    // The SDK's file player plays flat out for a conversion, paced otherwise.
    void SetFilePlayUnpaced(bool unpaced);
    // The user's on-screen-text option to every tile.
    void ApplyOsdToTiles();
    // The view's own bars shown or hidden (full-screen mode).
    void ShowBars(int cmdShow);
    // ---- the NVR's results (the frame's handler forwards the open session's) --
    // Replies and failures come on the UI thread, except the log search's
    // entries, which the SDK hands over on its receive thread: they are
    // copied and carried to the UI thread in order.
    void OnNvrReply(int code, void* data);
    void OnNvrFailure(int code, int result, void* data);
    // Stream packets, on the SDK's receive thread: a frame of the accepted
    // stream goes straight into its tile's queue; the play position and the
    // tiles' event bits follow on the UI thread.
    int OnNvrStream(int code, void* data);
    void OnNvrNotify(int code, void* data);
    // The text of an NVR result code (empty for others).
    static UINT ResultTextId(DWORD result);
    static CString ResultText(DWORD result);

    // ---- the stream gate --------------------------------------------------------
    bool IsStreamAccepted() const { return m_bStreamAccepted.load(); }
    void SetStreamAccepted();
    // Closes the gate; with dropQueued the stream is being replaced (a go-to,
    // a stop): what the tiles still queue is dropped too, and no frame of the
    // old stream can reach a tile once this returns.
    void ClearStreamAccepted(bool dropQueued = false);
    // A step (3 forward, 4 backward): from a still picture the gate opens at
    // once, from a running play it waits for the control's answer.
    void OpenGateForStep(int control);
    // Which stream the gate admits now; every close moves it on.
    unsigned GetStreamGeneration() const { return m_nStreamGeneration.load(); }
    // The messages that took the play position and the tiles' event bits
    // from the receive thread to the user-interface thread.
    unsigned GetStreamStatePosts() const { return m_nStreamStatePosts.load(); }

    // ---- opening a recorder, its range, its days ---------------------------------
    CZyviSDK* Sdk() const;
    int OpenDevice(const tagDeviceSelectInfo& select, const DWORD mask1[2], const DWORD mask2[2]);
    int ConnectDevice(int deviceId);
    // Forgets the device; the frame ends its connection once the SDK's
    // delivery in progress has returned.
    void ForgetDevice();
    void OnLoginReply(const void* record);
    void OnCameraInfoReply(const void* list);
    // The recorder's time. For a page's play or search (forSearch) the
    // requests that need no answer first go right behind it: the recorded
    // range and, when its reply is to start the log search, that search's
    // stop. Each then takes its turn of the SDK's paced queue instead of
    // waiting for the reply before it to be handled (the recorder answers in
    // order: the range reply still comes after the time's).
    void RequestServerTime(bool forSearch = false);
    void OnServerTimeReply(const void* record);
    void OnRecordRangeReply(const void* record);
    void RequestRecordMonth(int year, int month);
    void OnRecordMonthReply(const ZYVI_RECORD_MONTH* record);
    void RequestRecordDay(int year, int month, int day);
    void OnRecordDayReply(const ZYVI_RECORD_DAY* record);
    void ApplyRecordMonth(int year, int month, int enable) override;
    void ApplyRecordRange() override;
    void ShowDaySpan();
    void SelectDay(int year, int month, int day);
    void LoadDayRecords(int year, int month, int day);
    void BeginSearch(time_t gotoTime, bool timelineFirst);
    BOOL RequestLogSearch(time_t start, int kind, int lengthSeconds);
    // The recorded marks of a range (the log search of kind 2).
    BOOL RequestVideoTimeline(time_t start, int lengthSeconds) { return RequestLogSearch(start, 2, lengthSeconds); }
    // A log search's entries (null at the end of the list), on the UI thread.
    void OnLogSearchResult(const std::vector<ZYVI_EVENT_ENTRY>* entries);
    void StopLogSearch();
    void OnDisconnectReply();
    void OnWaitTimeout();
    void ClearMonitors(bool keepTimeline) override;
    void ClearMonitorsAndTimeline() override;
    void ApplyTileLayout();

    // ---- the remote page's search sub-pages (TalPlayerViewSearch.cpp) -------------
    // The timeline search while its modal loop runs (null otherwise); it is
    // reached only on the remote tab.
    void SetTimelineSearchPage(CDialogPlayerTimelineSearch* page);
    CDialogPlayerTimelineSearch* TimelineSearchPage() const;
    // One recorded picture of a channel at a PC time (NVR); 1 when asked.
    int RequestSnapshot(int channel, time_t t);
    int StopTimelineSearch();
    // The timeline search's entries (a CZyviSearchArray, null at the end).
    void OnTimelineSearchResult(const void* list);
    // The thumbnail search page while its modal loop runs (null otherwise).
    void SetThumbnailSearchPage(CDialogPlayerThumbnailSearch* page);
    CDialogPlayerThumbnailSearch* ThumbnailSearchPage() const;
    // A channel's pictures every interval seconds from start (PC time) for
    // length seconds (NVR); 0 when the call fails.
    int StartThumbnailSearch(int channel, time_t start, int length, int interval, int last);
    int StopThumbnailSearch();

    // ---- pictures outside the tiles (the search pages) ---------------------------
    // The size of the callers' picture buffers, the largest picture handed out.
    static constexpr DWORD kPictureBufferSize = 0x12C0000;
    // The codec library's id of a recorder's codec id.
    static int MapCodecId(DWORD recorderCodec);
    // Decodes a frame and copies its picture (32-bit rows, bottom-up) into the
    // caller's buffer of kPictureBufferSize bytes; 0 on bad arguments, when
    // the codec cannot be opened, or when the picture would not fit (traced).
    // Without a picture the outputs stay as they were and the result is 1.
    int DecodeFrameToBitmap(DWORD recorderCodec, int size, const BYTE* data, BITMAPINFOHEADER* header,
                            BYTE* pixels, int decodeTwice);
    int GetDecodedBitmap(BITMAPINFOHEADER* header, std::vector<BYTE>* pixels);
    // Decodes an audio frame of the codec library's id and plays it (not on
    // the export tab); 0 for a codec without a decoder here (G.711 and 16-bit
    // PCM have one) or an empty frame.
    // copy, when given, receives the decoded 16-bit samples.
    int DecodeAudioFrame(int codecId, int size, const BYTE* data, std::vector<BYTE>* copy = nullptr);

    // ---- sound ---------------------------------------------------------------------
    // Message 0x4B6: wParam 0 with a channel selects it, 1 switches sound off.
    afx_msg LRESULT OnAudioChannel(WPARAM wParam, LPARAM lParam);
    void StartNvrAudio();
    void StopNvrAudio();

    // ---- play control ------------------------------------------------------------
    void StartPlayback();
    int RequestNvrVideo(int noWaiting);
    void OnNvrVideoStarted();
    void OnNvrControlReply();
    void PlayForward();
    void PlayBackward();
    void StepForward();
    void StepBackward();
    void SetPlaySpeed(int speed);
    void SeekTo(time_t t);
    // True when the query window moved.
    bool MoveQueryToTime(time_t t);
    int StopNvrVideo();
    // The query window one length earlier or later, played again.
    void PreviousPeriod();
    void NextPeriod();
    // The control bar takes the query's range and channels.
    void RefreshControlBarChannels();
    CDialogPlayerControl* Control() const { return m_pControl.get(); }
    CDialogPlayerRemotePage* RemotePage() const { return m_pRemote; }
    CDialogPlayerQuery* PagePanel() const { return m_pPanel.get(); }
    CPcmWaveOut* WaveOut() const { return m_pWaveOut.get(); }
    void DisconnectPlayback();
    int CanStepFrames() const;
    void SetVolume(int volume);
    // The page panel's tab (0 remote, 1 local, 2 backup, 3 export).
    int GetPageTab() const { return m_nPageTab; }
    // The tab's page is shown, the others hidden.
    void SetPageTab(int tab);
    // The wait a command makes before a go-to (300 ms; tests shorten it).
    void SetCommandWait(DWORD ms) { m_nCommandWaitMs = ms; }
    DWORD CommandWait() const { return m_nCommandWaitMs; }
    // The other makers' recorders: these adapters report their libraries
    // absent, so the connects fail.
    // IDIS (the search kit's callbacks run on its threads: they copy what
    // they report and post it here; see TalPlayerViewIdis.cpp). 1 when the
    // kit gave a connection.
    int IdisConnect(const char* address, const char* user, const char* password, int port);
    int IdisConnectByName(const char* name, const char* serial, const char* user, const char* password, int port);
    BOOL IdisDisconnect();
    void IdisPlayFrom(time_t t, int control, int speed);
    void IdisRequestPlaybackControl(int control, int speed, time_t t);
    void IdisPlaybackControl(int control, int speed, time_t t);
    void ChangeIdisSearchMode(int mode);
    void IdisLoadDay(int year, int month, int day);
    tagIdisViewState* IdisState() const { return m_pIdis.get(); }
    LRESULT OnIdisMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The wait (ms) of a pause the IDIS steps make (tests set 0).
    void SetIdisWaitScale(int percent) { m_nIdisWaitPercent = percent; }
    // The pacing wait of an IDIS picture: the recorder's tick difference
    // times the speed's factor, less what has passed, within 0..3,000 ms.
    static DWORD IdisPacingDelay(DWORD tick, DWORD lastTick, int speedIndex, DWORD elapsed);
    // Rifatron: a result of the SDK (5024 and 5025, relayed by the frame),
    // and the data callback's blocks (5026).
    void OnRifaNotify(int type, const RIFA_RESULT* record);
    void MarkRifaMonth(int year, int month);
    // A Rifatron session's recordings of hours first to last (0-23) of a
    // day, for the cameras of the mask, as timeline entries in the NVR's log
    // form (none when the session or the hours hold none).
    std::vector<ZYVI_EVENT_ENTRY> RifaHourEntries(int session, int year, int month, int day, int first, int last,
                                                  DWORD cameras) const;
    int TakeRifaBlocks();
    // Rifatron remote play (TalPlayerViewRifa.cpp): the query is played in
    // blocks of at most one clock hour. The start searches the query's first
    // recorded hour; the search's end starts the play of the first block.
    bool StartRifaSearch();
    void StartRifaPlay();
    // The block of t in the play direction (-1: none, or no direction).
    int FindRifaBlock(time_t t) const;
    void PlayRifaBlockAt(time_t t);
    void ReissueRifaControl();
    void RifaPlayControl(int control, int speed, time_t t);
    void RepeatPlayControl();
    // The SDK's speed (percent) of a speed index, 0 outside 0..5; its control
    // code of a play control, -1 for none.
    static int RifaSpeedPercent(int speedIndex);
    static int RifaControlCode(int control);
    struct RifaPlayBlock {
        time_t start, end;
    };
    const std::vector<RifaPlayBlock>& RifaBlocks() const { return m_rifaBlocks; }
    int CurrentRifaBlock() const { return m_nRifaBlock; }
    bool IsRifaGotoTimerRunning() const { return m_nRifaTimer != 0; }
    // Rifatron file play: a Rifatron-made backup file through the SDK's file
    // player on the local and export tabs; its pictures come decoded (5027).
    // FALSE when the SDK refuses the file or its start: nothing plays then.
    BOOL StartRifaFilePlay(const char* path);
    void StopRifaFilePlay();
    // The file's channels in tile order (the local tab's channel-to-tile table).
    void SetRifaFileChannels(const BYTE* channels, int count);
    // 5027, relayed by the frame: wParam the SDK's result, lParam the record.
    // The picture goes to its tile and, on the export tab, into the AVI
    // export; the first one after a start plays forward.
    LRESULT OnRifaFileNotify(WPARAM wParam, LPARAM lParam);
    // One file picture into its tile: TRUE when the tile was given it. A
    // failed result, a header whose size is not 40, a depth other than 16, 24
    // or 32 bits, a compressed or oversized picture, no pixels, a channel
    // outside the file's or an impossible time is refused with a trace, and
    // so is a tile outside the layout; nothing moves then.
    BOOL OnRifaFileFrame(DWORD result, const RIFA_FILE_FRAME* record);
    bool IsRifaFilePlaying() const { return m_bRifaFilePlay; }
    bool HasRifaFilePosition() const { return m_bRifaFilePosition; }
    time_t LastRifaFileFrameTime() const { return m_tRifaFileFrame; }
    int LastRifaChannel() const { return m_nRifaChannel; }
    // The file player's speed (percent) of a speed index (0 outside 0..5).
    static int RifaFileSpeedPercent(int speedIndex);
    // NADATEL.
    void OnNadatelConnected(int result);
    void ShowNadatelRecordRange();
    void ShowNadatelMonth(time_t t);
    void StartNadatelPlayback();
    void MoveNadatelPeriod();
    struct tm LoadNadatelDay(time_t t);
    // Truen pictures through the decoder's controls; the adapters' audio.
    int InvokeTruenChannel(int key);
    int DecodeAdapterAudio(DWORD codec, const BYTE* data, DWORD* size, DWORD* value, BYTE* key, DWORD length);
    CPlaybackDecoder* PlaybackDecoder() const { return m_pDecoder; }
    unsigned RenderedFrames() const { return m_nRenderedFrames.load(); }
    // ---- INadatelView ----------------------------------------------------------------
    bool HasPlaybackDecoder() const override { return m_pDecoder != nullptr; }
    void ResetPlaybackDecoder() override;
    void SetNadatelPlaying(bool on) override { m_bNadatelPlaying = on; }
    bool IsNadatelPlaying() const { return m_bNadatelPlaying.load(); }
    bool IsAudioOn() const override { return m_nAudioChannel > 0; }
    void SetViewPlayState(int state) override;
    void OnNvrStream(DWORD code, const ZYVI_FRAME_HEADER& d, const BYTE* data) override;
    void PlayNadatelFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) override;
    void DecodeTruenFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data, int audio) override;
    void ShowNadatelBackupFrame(const ZYVI_FRAME_HEADER& d, const BYTE* data) override;
    bool IsBackupPartRunning() const override;
    CNadatelControl& Nadatel() { return m_nadatel; }
    CIntellixControl& Intellix() { return m_intellix; }
    void StartIntellixPlayback();
    CRuvoroControl* Ruvoro() { return m_pRuvoro.get(); }
    // A RUVORO recorder's connection from the setup database's record.
    BOOL ConnectRuvoro(const char* address, const char* user, const char* password, int controlPort, int dataPort);
    // A backup of one camera of the open RUVORO recorder from start to end
    // (PC time) into path (the backup tab); FALSE when it cannot start.
    BOOL StartRuvoroBackup(int camera, time_t start, time_t end, const char* path, bool videoView);
    CDialogPlayerBackupPage* BackupPageObject() { return m_pBackupPage; }
    CDialogPlayerBackupPage* BackupPage() const { return m_pBackupPage; }
    CDialogPlayerLocalPage* LocalPage() const { return m_pLocal; }
    // The channel mask of the view's cameras, 1..16 (bit c-1 = camera c).
    DWORD ViewCameraMask() const;

    // ---- CPlayerAdapterHost ----------------------------------------------------------------
    HWND ViewWindow() const override { return m_hWnd; }
    int GetQueryTab() const override { return m_nPageTab; }
    time_t RecorderTimeToLocal(time_t t, int zoneMinutes, int dstMinutes, int correction) const override;
    void ForwardToTile(int tile, int codec, const BYTE* data, int length, int64_t position, int width, int height,
                       int flag, int show) override;
    void UpdatePlayPosition(time_t t) override;
    void RenderFrame(int tile, const BITMAPINFOHEADER& header, const BYTE* pixels, int64_t t, int show) override;
    void SetTileSize(int tile, int width, int height) override;
    void SetTileVideoFlags(int tile, unsigned flags) override;
    int GetPlayCommand() const override { return m_nPlayControl.load(); }
    bool IsBackwardPlay() const override { return (m_nPlayControl.load() & 0xFFFF) == 2; }
    time_t GetQueryStart() const override { return m_query[1]; }
    time_t GetQueryEnd() const override { return m_query[2]; }
    void SetRecordRange(time_t first, time_t last) override {
        m_firstRecord = first;
        m_lastRecord = last;
    }
    time_t GetRecordStart() const override { return m_firstRecord; }
    time_t GetRecordEnd() const override { return m_lastRecord; }
    void SetCurrentPosition(time_t t) override { m_tPlayPosition = t; }
    int CameraTile(int camera) const override;
    DWORD CameraMask() const override { return ViewCameraMask(); }
    int TakeAudioChange() override;
    int PcZoneMinutes() const override { return m_pcZone.Zone; }
    int PcDaylightMinutes() const override { return m_pcZone.Dst; }
    BYTE* DayFlags() override { return m_dayFlags; }
    time_t GetRuvoroLastBackupTime() const override;
    IPlayerQueryPage* GetRemotePage() override;
    IPlayerQueryPage* GetTimelineSearchPage() override;
    IPlayerQueryPage* GetThumbnailSearchPage() override;
    IPlayerBackupPage* GetBackupPage() override;
    IPlayerControlBar* GetControlBar() override;
    void ShowMessage(UINT stringId) override;
    int GetRecorderHandle() const override { return m_nRecorderHandle; }
    void SetRecorderHandle(int handle) override { m_nRecorderHandle = handle; }
    void DayTimelineAddEventMark(int camera, time_t t, int kind, int state) override;
    void DayTimelineRedraw() override;

    // The selected tile's camera live in the outside instant viewer (message
    // 0x4D7 from the tiles); FALSE when four viewers are open (string 435),
    // without a selected tile or a device of the list, or off the remote tab.
    BOOL OpenInstantViewer();
    // The top-level windows titled as the viewer's (string 436).
    static int CountInstantViewers();
    // The frame statistics window (a new one each time); while it is open
    // the tiles' counts of frames received, decoded and drawn go to it.
    void ShowStatistics();
    CDialogStatistics* Statistics() const { return m_pStatistics; }
    void PostFrameStatistics();

    // ---- the toolbar and its commands (TalPlayerViewToolbar.cpp) -------------
    // The buttons for a play state code (the control bar's 0-14, 15/16
    // original size on/off, 17/18 instant view off/on), then the family's
    // restrictions.
    void SetToolbarState(int code);
    BOOL IsToolbarButtonEnabled(UINT command) const;
    CDialogPlayerToolbar* Toolbar() const { return m_pToolbar.get(); }
    // Refresh (tab 0 with a query): the window played again; the NVR's
    // restarts on timer 303 once its stop was answered.
    void RefreshPlayback();
    // The selected tile's snapshot and print (nothing without one).
    void OnSnapshotCommand();
    void OnPrintCommand();
    void ToggleFullScreen();
    // The single-tile mode's tile, or the one tile of a one-tile layout,
    // toggles original size; otherwise nothing.
    void ToggleOriginalSize();
    // The instant-view button off for a second (timer 300).
    void HoldInstantViewButton();
    // The NVR's buffer report (its data word): message 0x1210 to the view.
    void OnBufferStatus(DWORD word);
    CProgressDlg* ProgressDialog() const;
    CWndPlayerMonitor* SelectedTile() const;
    // The digital zoom window on the selected tile: opened on a still of its
    // picture at the whole picture; each change of the window's rectangle
    // is mapped onto the tile's picture (message 0xCFC).
    void OpenZoomOnSelected();
    void RefreshZoomPicture();
    void ApplyZoomToTile(int tile);
    // The window closed: the selected tile shows its whole picture again.
    void EndZoomOnSelected();
    void ShowDigitalZoom(int flag);
    bool ZoomShown() const;
    // A tile drew a picture: the zoom window shown on it takes it as its still.
    void OnTilePictureShown(int tile);
    talplayer::CDialogDigitalZoom* DigitalZoom() const { return m_pZoom.get(); }

    // The tile grid with its 16 tiles.
    CWndPlayerMonitorManager* Monitors() const { return m_pMonitors.get(); }
    // The status of tile index: the code is kept, its text shown (17 shows none).
    void SetTileStatus(int index, int code);

    // ---- data the other parts read -------------------------------------------
    int m_nSession = 0;
    bool m_bFullScreen = false;
    bool m_bClosing = false;
    // Read by the tiles' queue threads.
    std::atomic<int> m_nPlayControl{0};
    int m_nPlaySpeed = 1;
    BYTE m_login[232] = {};
    bool m_bServerTimeKnown = false;
    bool m_bSearchAfterRange = false;
    bool m_bRangeAskedWithTime = false;  // the time reply asks no range again
    bool m_bLogStopQueued = false;       // the next log search's stop is sent
    ULONGLONG m_nLogStopTick = 0;        // when it was queued
    bool m_bFirstRangeHandled = false;
    bool m_bCalendarApplied = false;
    bool m_bRecordRangeApplied = false;
    bool m_bRangeRequestPending = false;
    bool m_bStopPending = false;
    bool m_bRefreshInProgress = false;
    bool m_bPlayFromSearch = false;
    bool m_bQueryInProgress = false;
    time_t m_tGoto = 0;
    int m_nAudioChannel = 0;
    int m_nVolume = 100;
    // The month being browsed and the selected day.
    int m_browseYear = 0, m_browseMonth = 0, m_browseDay = 0;
    int m_selYear = 0, m_selMonth = 0, m_selDay = 0;
    BYTE m_dayFlags[31] = {};
    // The selected day's recorded span, seconds after midnight.
    int m_daySpanStart = 0x7FFFFFFF, m_daySpanEnd = 0;
    // The last record-range answer the pages took (the end time), and the
    // entries of the day timeline's log search.
    time_t m_tPeriodEnd = 0;
    std::vector<ZYVI_EVENT_ENTRY> m_dayEntries;
    // The entries the control bar's timeline took for the query window.
    std::vector<ZYVI_EVENT_ENTRY> m_queryEntries;
    tagPlayerTimeZone m_pcZone{};
    tagPlayerTimeZone m_recorderZone{};
    tagPlayerTimeZone m_fileZone{};
    struct FileInfo {
        time_t start = 0, end = 0;
        int length = 0;
        DWORD masks[4] = {};
    } m_fileInfo;
    tagDeviceSelectInfo m_select{};
    tagPlayerCameraBlock m_cameraBlock{};
    DWORD m_masks[4] = {};
    int m_query[5] = {};
    time_t m_firstRecord = 0, m_lastRecord = 0;
    time_t m_tPlayPosition = 0;  // PC time of the play position

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnStreamState(WPARAM, LPARAM);
    afx_msg LRESULT OnLogEntries(WPARAM, LPARAM);
    afx_msg LRESULT OnBackupPartEnd(WPARAM, LPARAM);
    afx_msg void OnToolTipText(NMHDR* nm, LRESULT* result);
    afx_msg void OnToolbarCommand(UINT id);
    // 0x4F4 from the grid: wParam 0 original size available, 1 not.
    afx_msg LRESULT OnOriginalSizeState(WPARAM, LPARAM);
    // 0x1210: wParam 0 opens the buffering dialog (modal), 1 moves it to
    // lParam, 2 or -1 ends it; -1 without a dialog.
    afx_msg LRESULT OnProgressMessage(WPARAM, LPARAM);
    afx_msg LRESULT OnZoomMessage(WPARAM, LPARAM);
    // 0x49D from the grid: the zoom follows the newly selected tile.
    afx_msg LRESULT OnZoomTileChanged(WPARAM, LPARAM);
    void OnBackupPacket(int code, void* data);
    DECLARE_MESSAGE_MAP()

private:
    void OnNvrVideoFrame(const void* packet);
    void OnFileVideoFrame(const void* packet);
    void OnRecordedVideoFrame(const void* packet, bool file, int show = 1, int exportFlag = 0);
    void OnFileAudioFrame(const void* packet);
    // The end of a local file's play on the export tab: the conversion ends.
    void FinishExportAtFileEnd();
    void PostStreamState(unsigned generation, time_t t, int tile, unsigned flags);
    void OnNvrAudioFrame(const void* packet);
    void ShowFailureBox(const CString& text);
    void SendPlayControl(unsigned control, unsigned speed, time_t position, unsigned channel, bool trace);
    void RequestMonthOfChannel(int channel);
    void RequestDayOfChannel(int channel);
    void SetAllTileStatus(int code);
    int m_nPageTab = 0;
    DWORD m_nCommandWaitMs = 300;
    DWORD m_uiThread = 0;
    int m_nMonthChannel = 0, m_nDayChannel = 0;
    // The gate: frames are checked and queued under the lock, and a close
    // takes it, so a frame of a replaced stream never gets into a queue.
    std::mutex m_streamLock;
    std::atomic<bool> m_bStreamAccepted{false};
    std::atomic<unsigned> m_nStreamGeneration{0};
    // The new position's first key frame is still awaited (under the lock).
    struct SeekAnchor {
        bool pending = false;
        bool backward = false;
        time_t target = 0, from = 0;
        DWORD tick = 0;
    } m_anchor;
    void ExpectNewPosition(time_t target);
    // What the receive thread leaves for the UI thread (under m_uiLock): the
    // newest play position and each tile's event bits, of one generation;
    // one message is on its way while posted is set.
    struct StreamState {
        unsigned generation = 0;
        time_t position = 0;
        unsigned flagsMask = 0;
        unsigned flags[16] = {};
        bool posted = false;
    };
    std::mutex m_uiLock;
    StreamState m_streamState;
    // What the last message carried (under m_uiLock): a frame that changes
    // none of it posts no message of its own unless kStreamStateRepeatMs
    // have passed; its state goes with the next one.
    static constexpr DWORD kStreamStateRepeatMs = 250;
    StreamState m_streamSent;
    DWORD m_dwStreamSentTick = 0;
    std::atomic<unsigned> m_nStreamStatePosts{0};
    CZyvCodec m_pictureCodec;
    // The wave output is fed on the SDK's thread and closed on the UI thread.
    std::mutex m_audioLock;
    std::vector<BYTE> m_pcm;
    bool m_bAudioStarted = false;
    std::vector<BYTE> m_pictureWork;
    int m_nRecorderType = 0;
    bool m_bInitialised = false;
    void LayoutChildren(int cx, int cy);
    bool CreateToolbarAndDialogs();
    void LayoutToolbar(int cx);
    void DestroyToolbarAndDialogs();
    void OnToolbarTimer(UINT_PTR id);
    void ApplyToolbarSwitches(const talplayer::ToolbarSwitches& switches);
    std::unique_ptr<CDialogPlayerToolbar> m_pToolbar;
    std::unique_ptr<CProgressDlg> m_pProgress;
    std::unique_ptr<talplayer::CDialogDigitalZoom> m_pZoom;
    int m_nZoomTile = 0;

    std::unique_ptr<CWaitingDlg> m_pWaiting;
    std::unique_ptr<CWndPlayerMonitorManager> m_pMonitors;
    std::unique_ptr<CDialogPlayerControl> m_pControl;
    // The page panel owns the pages.
    std::unique_ptr<CDialogPlayerQuery> m_pPanel;
    CDialogPlayerRemotePage* m_pRemote = nullptr;
    std::unique_ptr<CPcmWaveOut> m_pWaveOut;
    void MovePeriod(int direction);
    CNadatelControl m_nadatel;
    CIntellixControl m_intellix;
    int m_nRecorderHandle = -1;  // the Intellix library's recorder: 0 open, -1 none
    std::atomic<unsigned> m_nRenderedFrames{0};  // ready pictures shown in the tiles
    std::unique_ptr<CRuvoroControl> m_pRuvoro;
    CDialogPlayerBackupPage* m_pBackupPage = nullptr;
    CDialogPlayerLocalPage* m_pLocal = nullptr;
    CDialogPlayerExportPage* m_pExportPage = nullptr;
    std::vector<BYTE> m_exportSound;  // the file player's thread's: one decoded block
    // The user chose another sound channel; the RUVORO adapter takes it.
    std::atomic<bool> m_bAudioChange{false};
    void RuvoroPlay(int command);
    // The other makers' hooks (TalPlayerViewIdis.cpp, TalPlayerViewAdapters.cpp).
    static void IdisCallback(IDIS_SEARCH_HANDLE handle, int code, void* data, void* context);
    void OnIdisCallback(int code, const IDIS_CALLBACK_DATA* d);
    void OnIdisFrame(const BYTE* record, int size);
    void ZyviDrawPlayback(const BYTE* record, int size);
    void IdisWait(DWORD ms);
    void ShowRangeOnPages();
    void ShowMinutesOnPages(const BYTE* minutes);
    bool IsIdis() const { return m_nRecorderType == 6; }
    // A ready 32-bit picture for a tile, from any thread: the newest of each
    // tile waits for the UI thread, one message on its way at a time.
    void HandOverPicture(int tile, const BITMAPINFOHEADER& header, const BYTE* pixels, time_t t, unsigned generation);
    afx_msg LRESULT OnReadyPictures(WPARAM, LPARAM);
    afx_msg LRESULT OnAdapterPause(WPARAM, LPARAM);
    afx_msg LRESULT OnTileInstantView(WPARAM, LPARAM);
    // A search page's picture: copied on the receive thread, handed over here.
    struct SearchPicture {
        DWORD code = 0;
        ZYVI_FRAME_HEADER header{};
        std::vector<BYTE> data;
    };
    void OnSearchPictureFrame(DWORD code, const void* packet);
    afx_msg LRESULT OnSearchPicture(WPARAM, LPARAM);
    // A Truen decoder control's picture (the playback decoder's message):
    // wParam its frame descriptor, lParam the picture record.
    afx_msg LRESULT OnTruenPicture(WPARAM, LPARAM);
    CDialogPlayerTimelineSearch* m_pTimelineSearch = nullptr;
    CDialogPlayerThumbnailSearch* m_pThumbnailSearch = nullptr;
    std::unique_ptr<tagIdisViewState> m_pIdis;
    int m_nIdisWaitPercent = 100;
    CPlaybackDecoder* m_pDecoder = nullptr;
    std::atomic<bool> m_bNadatelPlaying{false};
    struct ReadyPicture {
        bool full = false;
        unsigned generation = 0;
        time_t t = 0;
        BITMAPINFOHEADER header{};
        std::vector<BYTE> pixels;
    };
    std::mutex m_readyLock;
    ReadyPicture m_ready[16];
    bool m_bReadyPosted = false;
    std::atomic<bool> m_bAdapterPausePosted{false};
    std::vector<BYTE> m_adapterAudio;
    CDialogStatistics* m_pStatistics = nullptr;
    // Rifatron play: the blocks, the current one, the searched key (year,
    // month, day, hour) and the go-to timer (16) while it runs.
    std::vector<RifaPlayBlock> m_rifaBlocks;
    int m_nRifaBlock = 0;
    int m_rifaKey[4] = {-1, -1, -1, -1};
    UINT_PTR m_nRifaTimer = 0;
    // Rifatron file play: the local-file-play flag, the file-position flag
    // (its first picture came), the channel-to-tile table, the channel and
    // the time of the last picture, and the last picture widened to 32 bits.
    bool m_bRifaFilePlay = false;
    bool m_bRifaFilePosition = false;
    int m_rifaChannelTile[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int m_nRifaChannel = 0;
    time_t m_tRifaFileFrame = 0;
    struct RifaFilePicture {
        BITMAPINFOHEADER header{};
        const BYTE* pixels = nullptr;
        time_t t = 0;
        int tile = -1;
    };
    std::vector<BYTE> m_rifaPicture;
    // Checks a file picture and widens it to 32 bits; FALSE (traced) when refused.
    BOOL TakeRifaFilePicture(DWORD result, const RIFA_FILE_FRAME* record, RifaFilePicture* out);
    BOOL ShowRifaFilePicture(const RIFA_FILE_FRAME& record, const RifaFilePicture& picture);
    // The picture into the AVI export while the export page converts: TRUE
    // when it was written.
    BOOL WriteRifaFilePicture(const RIFA_FILE_FRAME& record, const RifaFilePicture& picture);
    void RifaFileControl(int control);
    void RifaFileSpeed(int speedIndex);
    void RifaFileGoto(time_t t);
    void FollowPicturePosition(time_t t);
    // NADATEL: the query window moved; frames of the old window are dropped
    // (the adapter's thread reads it) until one of the new window comes.
    std::atomic<bool> m_bNadatelRestart{false};
    DWORD m_statisticsSent[16][3] = {};
    // The backup run and what it asks of the view; the receive thread hands
    // packets to the run only while running is set.
    std::unique_ptr<IBackupRequester> m_pBackupRequester;
    std::unique_ptr<CNvrBackupRun> m_pBackupRun;
    std::atomic<bool> m_bBackupRunning{false};
};
