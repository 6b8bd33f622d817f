// One video tile of the playback grid: it takes the encoded frames of one
// recorder channel into its frame queue, decodes them on the queue's thread
// and has the user-interface thread draw them into its render window, over a
// grey (or, during events, dark red) text band with the camera's name, the
// picture's time and the event tags; status texts from the view, clicks,
// double clicks and drags go to the grid.
#pragma once

#include <playershell/FrameQueue.h>
#include <playershell/PlayerRecords.h>
#include <playershell/TileRules.h>

#include <mfc/wnd.h>
#include <zyvcodec/ZyvCodec.h>
#include <zyvrender/ZyvVideoRender.h>

#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

// Messages between the tiles, the grid and the view (wParam the tile index).
#define WM_TILE_CLICKED 0x476       // tile -> grid -> view: selected
#define WM_TILE_DROPPED 0x477       // grid -> view: a drop from outside onto the tile
#define WM_TILE_DBLCLK 0x478        // tile -> grid: zoom toggle
#define WM_TILE_RELEASED 0x479      // tile -> grid: the button went up over it
#define WM_TILE_SETSELECTED 0x47B   // grid -> tile: wParam 1 selected, 0 not
#define WM_TILE_ZOOMCHANGED 0x49D   // grid -> view: the selected index
#define WM_TILE_AUDIO 0x4B6         // grid -> view: audio of the zoomed channel
#define WM_TILE_INSTANTVIEW 0x4D7   // tile -> grid -> view
#define WM_TILE_ORIGINALSIZE 0x4F4  // grid -> view: original size (not) available
// From the tile's queue thread to its window: a decoded picture is waiting.
#define WM_TILE_PICTURE (WM_APP + 0x46)
// From the tiles' queue threads to the grid: pictures of several tiles are waiting.
#define WM_TILE_PICTURES (WM_APP + 0x47)

class CWndPlayerMonitor;

// The tiles' decoded pictures on their way to the user-interface thread:
// the queue threads mark their tiles, and one message at a time goes to the
// window given, whose handler takes every tile marked so far and draws them
// together, so that sixteen playing tiles wake the user-interface thread
// once for a round of pictures rather than once for each. As the watcher of
// the tiles' queues it knows the shown frames still queued or decoding: while
// there are any, a marked picture waits for them, and the queue done with
// the last one posts, so that frames that came together are drawn in one
// round; a picture marked the hold time ago goes with the next mark or frame
// done.
class CTilePictureHandOver : public CFrameQueueWatcher {
public:
    // How long a marked picture waits for the frames still on their way
    // before the next mark or frame done posts it.
    static constexpr DWORD kHoldMs = 10;

    // The window that gets WM_TILE_PICTURES (its thread draws).
    void SetWindow(HWND hwnd) { m_hWnd = hwnd; }
    void SetHoldMs(DWORD ms) {
        std::lock_guard<std::mutex> g(m_lock);
        m_dwHoldMs = ms;
    }
    // Any thread: the tile has a picture waiting. FALSE when the message
    // could not be posted (the window is gone or its queue full); the tile
    // stays marked and goes with the next round.
    BOOL Mark(CWndPlayerMonitor* tile);
    // The window's thread: the tiles marked since the last call, each once,
    // in the order they were marked; a later mark posts again.
    std::vector<CWndPlayerMonitor*> Take();
    // Shown frames queued or decoding in the watched queues.
    int GetFramesOnTheirWay();

protected:
    void OnFrameQueued() override;
    void OnFrameDone() override;

private:
    // Under m_lock: whether the marked tiles go now (none posted yet, and no
    // frame on its way or the first waited long enough); sets m_bPosted.
    bool PostDueLocked();
    // Outside m_lock, after PostDueLocked: FALSE (and the tiles stay for the
    // next mark) when the message did not go.
    BOOL Post();

    std::mutex m_lock;
    std::vector<CWndPlayerMonitor*> m_marked;  // under m_lock
    bool m_bPosted = false;                    // under m_lock
    int m_nOnTheirWay = 0;                     // under m_lock
    DWORD m_dwFirstMark = 0;                   // under m_lock: when m_marked got its first tile
    DWORD m_dwHoldMs = kHoldMs;                // under m_lock
    HWND m_hWnd{};
};

// The tile's stale-picture timer.
#define TILE_TIMER_STALE 3

class CWndPlayerMonitor : public CWnd, public CFrameQueueThread, public CZyvVideoRenderHandler {
public:
    explicit CWndPlayerMonitor(int index);
    ~CWndPlayerMonitor() override;

    // A frame of the view (through the grid), queued; with exportFlag 1 it
    // is never refused (its producer waits for room) and, once decoded, goes
    // to the view's export frame writer.
    void PushVideoFrame(int codecId, int length, const BYTE* data, time_t time, int reserved, int milliseconds,
                        int width, int height, int notKeyFrame, int show, int exportFlag);
    // The same with pixel format 6 asked for, deinterlaced, always queued.
    void PushFrame(int codecId, int length, const BYTE* data, time_t time, int reserved, int width, int height,
                   int notKeyFrame, int show);
    // A ready 32-bit picture (BGRA; bottom row first for a positive height),
    // shown at once (UI thread): an adapter's or an outside decoder's.
    // FALSE for a picture of no size or a short buffer.
    BOOL ShowReadyPicture(const BITMAPINFOHEADER& header, const BYTE* pixels, size_t size, time_t time);
    void SetVideoFlags(unsigned flags);
    unsigned GetVideoFlags() const { return m_nVideoFlags; }
    // The size of the frames an adapter of another maker's recorder hands over.
    void SetFrameSize(int width, int height) {
        m_nFrameWidth = width;
        m_nFrameHeight = height;
    }
    int GetFrameWidth() const { return m_nFrameWidth; }
    int GetFrameHeight() const { return m_nFrameHeight; }
    // The frames still queued belong to a replaced stream: dropped, none of
    // them shown, and the next picture starts at a key frame.
    void DropQueuedFrames() {
        DropQueued();
        m_bSkipUntilKey = true;
    }
    void SkipUntilKeyFrame() { m_bSkipUntilKey = true; }
    // Where the tile's decoded pictures go to be drawn (the grid's hand-over,
    // which also watches the tile's queue); without one the tile posts
    // WM_TILE_PICTURE to its own window for each.
    void SetPictureHandOver(CTilePictureHandOver* handOver) {
        m_pHandOver = handOver;
        SetWatcher(handOver);
    }
    // User-interface thread: draws the picture the queue thread left, unless
    // it belongs to a stream replaced since.
    void ShowPendingPicture();
    void SetStatusText(const CString& text);
    void SetStatusCode(int code) { m_nStatus = code; }
    int GetStatusCode() const { return m_nStatus; }
    const CString& GetStatusText() const { return m_strStatus; }
    void Reset();
    // Back to the empty look (camera information kept); keepRender leaves the
    // render window as it is.
    void ClearPicture(BOOL keepRender);
    void ToggleOriginalView();
    // The render window's display follows the user's window option "OSD".
    void ApplyOsdOption();
    void SetOriginalView(bool on) { m_bOriginal = on; }
    bool IsOriginalView() const { return m_bOriginal; }
    void SetCameraInfo(const BYTE* devicePart32, const tagPlayerCameraEntry* camera);
    int GetChannel() const { return m_camera.Channel; }
    const tagPlayerCameraEntry& GetCameraEntry() const { return m_camera; }
    // Frames taken into the queue, decoded and drawn since the tile was made.
    DWORD GetReceivedCount() const { return m_nReceived.load(); }
    DWORD GetDecodedCount() const { return m_nDecoded.load(); }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }
    void SetPopupAllowed(int allowed) { m_nPopupAllowed = allowed; }
    void SetDragCursorChoice(int choice) { m_bDragCursor = choice != 0; }
    bool IsSelected() const { return m_bSelected; }
    bool IsLeftButtonDown() const { return m_bLeftDown; }
    void ClearLeftButtonDown() { m_bLeftDown = false; }
    bool IsVideoShown() const { return m_bVideoShown; }
    time_t GetFrameTime() const { return m_tFrame; }
    talplayer::TileRect GetVideoArea() const { return m_video; }
    CZyvVideoRender& Render() { return m_render; }
    CZyvCodec& Codec() { return m_codec; }
    // The number of pictures drawn since creation (a picture the next one
    // replaced before the user-interface thread drew it is the render's
    // dropped one, not counted here).
    DWORD GetShownCount() const { return m_nShown.load(); }
    // Decoded pictures a newer one replaced before they were drawn.
    DWORD GetReplacedCount() const { return m_nReplaced.load(); }
    // The last decoded picture (null when none).
    CZyvPicturePtr GetDecodedPicture() const { return m_codec.GetLastDecode(); }
    const CString& GetCameraName() const { return m_strCamera; }
    const CString& GetDeviceName() const { return m_strDevice; }

    // ---- snapshots, printing and sending ------------------------------------
    // Snapshot kinds.
    enum { SNAPSHOT_USER = 1, SNAPSHOT_SEND = 2, SNAPSHOT_PRINT = 3 };
    // The user's snapshot into the user's folder; the notice on success.
    void OnSnapshot();
    // Prints the picture on a one-page form (through the print dialog).
    void OnPrint();
    void OnSendEMail();
    void OnSendFtp();
    // Writes folder/name.BMP (format 0) or .JPG (format 1) with the time
    // stamped in, creating the missing folders; FALSE and no file without a
    // decoded picture. The path goes to the host as the last snapshot file.
    BOOL SaveSnapshot(int kind, int format, const CString& folder, const CString& name, const CString& timeText);
    // A kind-2 snapshot in the temporary folder, with the snapshot record filled.
    BOOL MakeMailSnapshot();
    const tagSnapshotFileInfo& GetSnapshotRecord() const { return m_snapshot; }
    // The last decoded picture as 32-bit bottom-up rows; FALSE when there is none.
    BOOL GetDecodedPictureRgb(BITMAPINFOHEADER* header, std::vector<BYTE>* bits);

protected:
    void OnQueuedFrame(tagFrameQueueItem* item, int show, int exportFlag) override;
    // The render window's owner: the tile's texts are in its own band, so
    // it draws no display over the picture; a render window shown empty
    // gets the last decoded picture again.
    void OnInitOSD(int) override {}
    void OnRedraw() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg LRESULT OnSetSelected(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPicture(WPARAM wParam, LPARAM lParam);
    afx_msg void OnInstantViewer();
    // The video-shown flag; the selected tile's change updates the view's
    // toolbar (7 a picture, 8 none).
    void MarkVideoShown(bool shown);
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx, int cy);
    bool DecodeOne(tagPlayerFrameInfo& info, const BYTE* data, int show, unsigned epoch, int exportFlag);
    void ShowDecodedFrame(time_t time);
    // Repaints the text band, or the whole tile when its look around the
    // video changes too.
    void InvalidateBand(bool whole);
    void ShowRender(bool show);
    CString TempFolder() const;
    CString SnapshotName() const;
    CString SnapshotTime() const;
    CString SourceText() const;

    int m_nIndex;
    int m_nStatus = 0;
    int m_nPopupAllowed = 1;
    bool m_bDragCursor = true;
    bool m_bLeftDown = false;
    bool m_bDragActive = false;
    bool m_bDragging = false;  // the mouse moved while pressed
    bool m_bSelected = false;
    bool m_bOriginal = false;
    bool m_bRenderCreated = false;
    bool m_bRenderShown = false;
    bool m_bVideoShown = false;
    std::atomic<bool> m_bSkipUntilKey{false};
    unsigned m_nVideoFlags = 0;
    int m_nFrameWidth = 0, m_nFrameHeight = 0;
    time_t m_tFrame = 0;
    time_t m_tLastPosition = 0;
    CString m_strStatus;
    CString m_strOnce;  // "Error : No Video" for the next paint
    CString m_strDevice;
    CString m_strCamera;
    tagPlayerCameraEntry m_camera{};
    talplayer::TileRect m_video;
    std::atomic<int> m_nDecodedWidth{0}, m_nDecodedHeight{0};
    std::atomic<DWORD> m_nShown{0}, m_nReplaced{0};
    std::atomic<DWORD> m_nReceived{0}, m_nDecoded{0};
    CZyvCodec m_codec;
    CZyvVideoRender m_render;
    // The picture handed to the render and not yet drawn: its time and epoch.
    struct PendingPicture {
        time_t time = 0;
        unsigned epoch = 0;
        bool waiting = false;
    };
    std::mutex m_pendingLock;
    PendingPicture m_pending;  // under m_pendingLock
    CTilePictureHandOver* m_pHandOver = nullptr;
    tagSnapshotFileInfo m_snapshot{};
    BITMAPINFOHEADER m_snapHeader{};
    std::vector<BYTE> m_snapBits;
};
