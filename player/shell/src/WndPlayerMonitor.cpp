/*
 * Implements one video tile: encoded frames are queued, decoded on the tile's own thread and shown
 * on the window's thread, with a text band around the picture. OnQueuedFrame passes a frame to
 * DecodeOne, which hands the picture to m_render and notes it in m_pending under m_pendingLock. A
 * message then leads to ShowPendingPicture, sent by the tile or gathered for several tiles by
 * CTilePictureHandOver. Frames and pictures of an older epoch are dropped on both sides. Mouse
 * input is reported to the parent grid, toolbar changes to the view.
 */
#include <playershell/WndPlayerMonitor.h>

#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayer.h>
#include <playershell/TalPlayerView.h>
#include <playeradapters/DebugTrace.h>
#include <playershell/resource.h>

#include <uictrls/bcmenu.h>

#include <mfc/gdi.h>
#include <mfc/paint.h>
#include <win/time.h>

#include <algorithm>
#include <cstring>

namespace {
CDebugTrace s_trace;
constexpr COLORREF kTextColour = 0xFFFFFF;

bool ViewDropsNvrFrames() {
    const CTalPlayerView* view = CTalPlayerView::Get();
    if (!view || view->GetRecorderType() != RECORDER_NVR) return false;
    // On the backup tab the NVR's frames are a run's preview: nothing plays.
    if (view->GetPageTab() == 2) return false;
    // Only the low 16 bits tell the kind of play, so 0x10002 counts as 2 and the frame is kept.
    // Any value outside 1 to 4 means nothing plays.
    const int control = view->m_nPlayControl & 0xFFFF;
    return !(control >= 1 && control <= 4);
}
}  // namespace

BEGIN_MESSAGE_MAP(CWndPlayerMonitor, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_TILE_SETSELECTED, OnSetSelected)
ON_MESSAGE(WM_TILE_PICTURE, OnPicture)
ON_COMMAND(ID_TILE_SNAPSHOT, OnSnapshot)
ON_COMMAND(ID_TILE_PRINT, OnPrint)
ON_COMMAND(ID_TILE_EMAIL, OnSendEMail)
ON_COMMAND(ID_TILE_FTP, OnSendFtp)
ON_COMMAND(ID_TILE_INSTANTVIEWER, OnInstantViewer)
END_MESSAGE_MAP()

CWndPlayerMonitor::CWndPlayerMonitor(int index) : m_nIndex(index), m_bSelected(index == 0) { SetQueueLimits(30, 0); }

CWndPlayerMonitor::~CWndPlayerMonitor() {
    // The queue's thread calls into this object: it stops first.
    if (IsRunning()) DestroyThread();
}

int CWndPlayerMonitor::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // Returning -1 makes the window creation fail, so no tile window exists without its decoding
    // thread.
    if (!CreateThread()) return -1;
    return 0;
}

void CWndPlayerMonitor::OnDestroy() {
    CWnd::OnDestroy();
    // The thread goes before the render, because DecodeOne still uses m_render.
    if (IsRunning()) DestroyThread();
    if (m_bRenderCreated) m_render.Destroy();
    m_bRenderCreated = false;
}

// ---- frames ------------------------------------------------------------------------

void CWndPlayerMonitor::PushVideoFrame(int codecId, int length, const BYTE* data, time_t time, int, int milliseconds,
                                       int width, int height, int notKeyFrame, int show, int exportFlag) {
    ++m_nReceived;
    tagPlayerFrameInfo info{};
    info.One = 1;
    info.Time = static_cast<uint32_t>(time);
    info.Milliseconds = static_cast<uint16_t>(milliseconds);
    // Kind 1 is a key frame and 2 any other; DecodeOne relies on this to resume after an error.
    info.Kind = notKeyFrame ? 2 : 1;
    info.CodecID = static_cast<uint32_t>(codecId);
    info.OpenParam = codecId == 0x40002 ? 6 : 0;
    info.Decode.InputSize = static_cast<uint32_t>(length);
    info.Decode.FrameKind = info.Kind;
    info.Decode.Width = static_cast<uint32_t>(width);
    info.Decode.Height = static_cast<uint32_t>(height);
    info.Decode.Deinterlace = PlayerApp() && PlayerApp()->m_caches.m_windowOptions.Deinterlace ? 1 : 0;
    // Export frames go through the queue too, none refused: decoded here,
    // on the tile's thread, in order.
    Push(info, data, show, exportFlag);
}

// Unlike PushVideoFrame this carries no milliseconds, asks for deinterlacing whatever the window
// options say, and does not mark frames for export.
void CWndPlayerMonitor::PushFrame(int codecId, int length, const BYTE* data, time_t time, int, int width, int height,
                                  int notKeyFrame, int show) {
    ++m_nReceived;
    tagPlayerFrameInfo info{};
    info.One = 1;
    info.Time = static_cast<uint32_t>(time);
    info.Kind = notKeyFrame ? 2 : 1;
    info.CodecID = static_cast<uint32_t>(codecId);
    info.OpenParam = codecId == 0x40002 ? 6 : 0;
    info.Decode.InputSize = static_cast<uint32_t>(length);
    info.Decode.PixelFormat = 6;
    info.Decode.FrameKind = info.Kind;
    info.Decode.Width = static_cast<uint32_t>(width);
    info.Decode.Height = static_cast<uint32_t>(height);
    info.Decode.Deinterlace = 1;
    Push(info, data, show, 0);
}

void CWndPlayerMonitor::OnQueuedFrame(tagFrameQueueItem* item, int show, int exportFlag) {
    // The epoch may have moved on while the frame waited in the queue; such a frame is dropped
    // without decoding.
    if (item->epoch != GetEpoch()) return;
    if (!DecodeOne(item->info, static_cast<const BYTE*>(item->data.GetBuffer()), show, item->epoch, exportFlag) ||
        !exportFlag)
        return;
    // The picture goes into the conversion with its time.
    CTalPlayerView* view = CTalPlayerView::Get();
    CZyvPicturePtr picture = m_codec.GetLastDecode();
    if (!view || !picture) return;
    view->WriteExportFrame(*picture, static_cast<time_t>(item->info.Time), item->info.Milliseconds);
}

bool CWndPlayerMonitor::DecodeOne(tagPlayerFrameInfo& info, const BYTE* data, int show, unsigned epoch,
                                  int exportFlag) {
    // The decoder is opened with the first frame and again when the codec changes. If opening
    // fails the frame is lost and the next one tries again.
    if (!m_codec.IsOpen() || m_codec.GetCodecID() != static_cast<int>(info.CodecID)) {
        const int params[2] = {static_cast<int>(info.OpenParam), 0};
        if (!m_codec.Open(static_cast<int>(info.CodecID), params)) return false;
    }
    // After a failed decode, the frames up to the next key frame build on a picture that is
    // missing, so they are skipped. If the second frame of key, other, other, other, key fails,
    // decoding goes on with the fifth.
    if (m_bSkipUntilKey) {
        if (info.Kind != 1) return false;
        m_bSkipUntilKey = false;
    }
    // The recorder goes on sending for a while after a pause; a conversion's
    // frames are all written, also those still queued when the file ended.
    if (!exportFlag && ViewDropsNvrFrames()) return false;
    m_codec.SetDeinterlace(info.Decode.Deinterlace ? TRUE : FALSE);
    // The picture the tile replaced goes on this thread, which made it, and
    // before the decoder asks for a frame buffer.
    m_render.ReleaseReplaced();
    if (!m_codec.Decode(data, static_cast<int>(info.Decode.InputSize))) {
        CDebugTrace::Trace(s_trace, "OnQueue:: Skip!!!!!!!!!!!! \n");
        m_bSkipUntilKey = true;
        return false;
    }
    CZyvPicturePtr picture = m_codec.GetLastDecode();
    if (!picture) return false;
    ++m_nDecoded;
    // The decoder's own size replaces the one announced with the frame; Layout uses it to compute
    // the video area.
    info.Decode.Width = static_cast<uint32_t>(picture->GetWidth());
    info.Decode.Height = static_cast<uint32_t>(picture->GetHeight());
    info.Decode.PixelFormat = 6;
    m_nDecodedWidth = picture->GetWidth();
    m_nDecodedHeight = picture->GetHeight();
    if (show) {
        // Scaled down to the tile here, while the picture is still in this
        // thread's cache: the paint then only converts the small copy.
        const SIZE shrink = m_render.GetShrinkSize();
        if (shrink.cx > 0) picture->MakeShrunk(shrink.cx, shrink.cy);
        // The window work is the user-interface thread's.
        bool posted;
        {
            std::lock_guard<std::mutex> g(m_pendingLock);
            if (m_render.SetPicture(picture)) ++m_nReplaced;
            // If the last picture has not been collected yet, its message is still on the way and
            // will pick up this newer one, so no second message is posted. Three pictures decoded
            // before the window's thread runs lead to one message and the third picture's time.
            posted = m_pending.waiting;
            m_pending = PendingPicture{static_cast<time_t>(info.Time), epoch, true};
        }
        // Called after m_pendingLock is released, so this lock and the hand-over's own are not
        // held together.
        if (m_pHandOver) m_pHandOver->Mark(this);
        else if (m_hWnd && !posted) ::PostMessage(m_hWnd, WM_TILE_PICTURE, 0, 0);
    }
    return true;
}

LRESULT CWndPlayerMonitor::OnPicture(WPARAM, LPARAM) {
    ShowPendingPicture();
    return 0;
}

void CWndPlayerMonitor::ShowPendingPicture() {
    PendingPicture p;
    {
        std::lock_guard<std::mutex> g(m_pendingLock);
        // Copy and flag are handled under one lock: a picture that arrives later finds waiting
        // false and posts its own message.
        p = m_pending;
        m_pending.waiting = false;
    }
    // The epoch is checked again, since it can change between the decoding and this message.
    if (p.waiting && p.epoch == GetEpoch()) ShowDecodedFrame(p.time);
}

BOOL CTilePictureHandOver::Mark(CWndPlayerMonitor* tile) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The first mark of a round starts the hold time, and a tile is listed once however many
        // pictures it has ready.
        if (m_marked.empty()) m_dwFirstMark = GetTickCount();
        if (std::find(m_marked.begin(), m_marked.end(), tile) == m_marked.end()) m_marked.push_back(tile);
        // A mark from a queue's frame waits for that queue's done.
        if (!PostDueLocked()) return TRUE;
    }
    return Post();
}

void CTilePictureHandOver::OnFrameQueued() {
    std::lock_guard<std::mutex> g(m_lock);
    // Each call must be matched by one OnFrameDone. Otherwise the count stays above zero and
    // messages go out only when the hold time has passed.
    ++m_nOnTheirWay;
}

void CTilePictureHandOver::OnFrameDone() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The last frame to finish releases the message for all tiles marked so far.
        --m_nOnTheirWay;
        if (!PostDueLocked()) return;
    }
    Post();
}

int CTilePictureHandOver::GetFramesOnTheirWay() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_nOnTheirWay;
}

// The caller must hold m_lock and, on true, must call Post after releasing it, because m_bPosted
// is already set.
bool CTilePictureHandOver::PostDueLocked() {
    if (m_bPosted || m_marked.empty()) return false;
    // Waits for frames still on their way so that one message covers several tiles, but not beyond
    // the hold time. With a hold of 20 ms, a first mark at tick 1000 and a frame outstanding, a
    // mark at 1010 waits and one at 1020 posts. The unsigned difference stays right when the tick
    // count wraps.
    if (m_nOnTheirWay > 0 && GetTickCount() - m_dwFirstMark < m_dwHoldMs) return false;
    m_bPosted = true;
    return true;
}

BOOL CTilePictureHandOver::Post() {
    // Posted outside the lock; a message that did not go lets the next mark try.
    if (m_hWnd && ::PostMessage(m_hWnd, WM_TILE_PICTURES, 0, 0)) return TRUE;
    std::lock_guard<std::mutex> g(m_lock);
    m_bPosted = false;
    return FALSE;
}

std::vector<CWndPlayerMonitor*> CTilePictureHandOver::Take() {
    std::vector<CWndPlayerMonitor*> tiles;
    std::lock_guard<std::mutex> g(m_lock);
    // The list is emptied and the posted flag cleared under the same lock, so a mark that comes
    // afterwards starts a new round with its own message. The pointers are not owned by the list.
    tiles.swap(m_marked);
    m_bPosted = false;
    return tiles;
}

void CWndPlayerMonitor::InvalidateBand(bool whole) {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The band reaches from the lower edge of the video to the bottom of the tile. When the video
    // leaves no room there, the whole tile is repainted instead.
    const CRect band(0, m_video.y + m_video.height, client.Width(), client.Height());
    if (whole || band.IsRectEmpty()) Invalidate(FALSE);
    else InvalidateRect(&band, FALSE);
}

void CWndPlayerMonitor::ShowRender(bool show) {
    if (!m_bRenderCreated || m_bRenderShown == show) return;
    m_bRenderShown = show;
    ::ShowWindow(m_render.GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
}

void CWndPlayerMonitor::ShowDecodedFrame(time_t time) {
    // The render window is made by Layout; until then there is nothing to draw into.
    if (!m_bRenderCreated) return;
    // "Error : No Video" is shown with the first picture after it, once;
    // every other status text goes with the picture.
    const bool hadText = !m_strStatus.IsEmpty() || !m_strOnce.IsEmpty();
    m_strOnce = m_strStatus == talplayer::kNoVideoText ? m_strStatus : CString();
    m_strStatus.Empty();
    // The band shows the time to the second: it is drawn again when that or
    // a text changes, not with every picture.
    const bool bandChanged = time != m_tFrame || hadText || !m_strOnce.IsEmpty();
    m_tFrame = time;
    const bool wasShown = m_bRenderShown;
    ShowRender(true);
    if (m_render.Draw()) ++m_nShown;
    // A full repaint is needed when the picture appears or a text goes away, because the area
    // around the video changes its colour too.
    if (!wasShown || bandChanged) InvalidateBand(!wasShown || hadText);
    // Each picture restarts the timer, so OnTimer first runs when none has come for five seconds.
    SetTimer(TILE_TIMER_STALE, 5000, nullptr);
    MarkVideoShown(true);
    if (CTalPlayerView* view = CTalPlayerView::Get()) view->OnTilePictureShown(m_nIndex);
}

// Takes an uncompressed 32-bit picture, converts it to the render's planes and shows it directly,
// without the queue or m_pending. It therefore belongs on the window's thread. FALSE means that
// the input was refused or no picture could be made, and the tile is unchanged.
BOOL CWndPlayerMonitor::ShowReadyPicture(const BITMAPINFOHEADER& h, const BYTE* pixels, size_t size, time_t time) {
    // A negative height marks a bitmap stored from the top row down; a positive one is stored from
    // the bottom up.
    const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (!pixels || w <= 0 || rows <= 0 || w > 8192 || rows > 8192 || h.biBitCount != 32 ||
        size < static_cast<size_t>(w) * rows * 4)
        return FALSE;
    // Even sizes for the 4:2:0 planes the render takes.
    const int pw = w & ~1, ph = rows & ~1;
    CZyvPicturePtr picture = pw > 0 && ph > 0 ? CZyvPicture::Create(pw, ph) : nullptr;
    if (!picture) return FALSE;
    int ys = 0, us = 0, vs = 0;
    BYTE* y = picture->GetPlane(0, &ys);
    BYTE* u = picture->GetPlane(1, &us);
    BYTE* v = picture->GetPlane(2, &vs);
    if (!y || !u || !v) return FALSE;
    const bool bottomUp = h.biHeight > 0;
    // Rows of 32-bit pixels need no padding, so a row is w * 4 bytes even when pw is one less. In
    // a bottom-up bitmap of 480 rows, row 0 is read from stored row 479.
    auto row = [&](int r) { return pixels + static_cast<size_t>(bottomUp ? rows - 1 - r : r) * w * 4; };
    for (int r = 0; r < ph; ++r) {
        const BYTE* p = row(r);
        // Pixels lie as blue, green, red. The formula gives the limited video range: black becomes
        // 16 and white 235.
        for (int c = 0; c < pw; ++c, p += 4)
            y[r * ys + c] = static_cast<BYTE>((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) / 256 + 16);
    }
    // One colour sample serves a block of 2 x 2 pixels and is taken from its upper left pixel,
    // hence every second row and steps of 8 bytes. Greys give 128 in both planes.
    for (int r = 0; r < ph / 2; ++r) {
        const BYTE* p = row(r * 2);
        for (int c = 0; c < pw / 2; ++c, p += 8) {
            const int R = p[2], G = p[1], B = p[0];
            u[r * us + c] = static_cast<BYTE>((-38 * R - 74 * G + 112 * B + 128) / 256 + 128);
            v[r * vs + c] = static_cast<BYTE>((112 * R - 94 * G - 18 * B + 128) / 256 + 128);
        }
    }
    ++m_nReceived;
    ++m_nDecoded;
    m_nDecodedWidth = pw;
    m_nDecodedHeight = ph;
    m_render.SetPicture(picture);
    ShowDecodedFrame(time);
    return TRUE;
}

void CWndPlayerMonitor::OnRedraw() {
    if (CZyvPicturePtr p = m_codec.GetLastDecode()) m_render.Draw(p);
}

void CWndPlayerMonitor::SetVideoFlags(unsigned flags) {
    // Only changes in the bits of 0x33 cause a repaint; the other bits are just stored.
    const bool changed = ((flags ^ m_nVideoFlags) & 0x33) != 0;
    m_nVideoFlags = flags & 0xFFFF;
    if (changed && m_hWnd) Invalidate(FALSE);
}

// ---- looks -------------------------------------------------------------------------

void CWndPlayerMonitor::SetCameraInfo(const BYTE* devicePart32, const tagPlayerCameraEntry* camera) {
    // A null pointer leaves that part as it was. The name buffers have one byte more than the 32
    // copied, so a field filled to the end is still terminated.
    if (devicePart32) {
        char name[33] = {};
        std::memcpy(name, devicePart32, 32);
        m_strDevice = name;
    }
    if (camera) {
        m_camera = *camera;
        char name[33] = {};
        std::memcpy(name, camera->Name, 32);
        m_strCamera = name;
    }
    if (m_hWnd) Invalidate(FALSE);
}

void CWndPlayerMonitor::SetStatusText(const CString& text) {
    m_strStatus = text;
    if (m_hWnd) {
        CRect r;
        GetClientRect(&r);
        Layout(r.Width(), r.Height());
        Invalidate(FALSE);
        // Paints at once, so the text appears even if the caller does not return to the message
        // loop soon.
        UpdateWindow();
    }
}

void CWndPlayerMonitor::Layout(int cx, int cy) {
    m_video = talplayer::ComputeVideoArea(cx, cy, m_bOriginal, m_nDecodedWidth, m_nDecodedHeight);
    const RECT area{m_video.x, m_video.y, m_video.x + m_video.width, m_video.y + m_video.height};
    // The render window is created once, when the video area first has a size, and only moved
    // afterwards.
    if (m_bRenderCreated) {
        m_render.Move(area);
        return;
    }
    if (m_video.width <= 0 || m_video.height <= 0) return;
    if (!m_render.Create(m_hWnd, area)) return;
    m_bRenderCreated = true;
    // ShowRender does nothing when the state already matches, so the flag is set first to make the
    // following call really hide the window until a picture comes.
    m_bRenderShown = true;
    ShowRender(false);
    m_render.SetHandler(this);
}

void CWndPlayerMonitor::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (cx > 0 && cy > 0) Layout(cx, cy);
}

void CWndPlayerMonitor::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const bool videoShown = m_bRenderShown && m_video.width > 0;
    // A standing status text goes before the one-time text. The latter is emptied right after
    // being read, so it lasts for one paint.
    const CString status = !m_strStatus.IsEmpty() ? m_strStatus : m_strOnce;
    m_strOnce.Empty();
    const COLORREF band = status.IsEmpty() ? talplayer::TileBandColor(m_nVideoFlags) : 0x808080;
    // Around the video only, so the render window is not overdrawn.
    if (videoShown) {
        dc.FillSolidRect(0, 0, client.Width(), m_video.y, band);
        dc.FillSolidRect(0, m_video.y, m_video.x, m_video.height, band);
        dc.FillSolidRect(m_video.x + m_video.width, m_video.y, client.Width() - m_video.x - m_video.width,
                         m_video.height, band);
        dc.FillSolidRect(0, m_video.y + m_video.height, client.Width(), client.Height() - m_video.y - m_video.height,
                         band);
    } else {
        dc.FillSolidRect(&client, band);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kTextColour);
    const int x = m_video.x, y = m_video.y + m_video.height;
    // With a status text the band shows the camera name and that text, and the time line is left
    // out.
    if (!status.IsEmpty()) {
        dc.TextOut(x, y + 3, m_strCamera, m_strCamera.GetLength());
        dc.TextOut(x, y + 21, status, status.GetLength());
        return;
    }
    if (m_tFrame > 0) dc.TextOut(x, y + 3, m_strCamera, m_strCamera.GetLength());
    const CString line = talplayer::TileTimeLine(m_tFrame, m_nVideoFlags);
    if (!line.IsEmpty()) dc.TextOut(x, y + 21, line, line.GetLength());
}

void CWndPlayerMonitor::ClearPicture(BOOL keepRender) {
    if (!m_hWnd) return;
    // With keepRender the last picture stays visible; otherwise it is painted over in grey and its
    // window hidden, so that an old picture does not flash up when the render is shown again.
    if (m_bRenderCreated && !keepRender) {
        m_render.FillColor(0x808080);
        ShowRender(false);
    }
    MarkVideoShown(false);
    Invalidate(FALSE);
}

// Clears what belongs to the current playback. Selection, original-size view and the device and
// camera names are kept.
void CWndPlayerMonitor::Reset() {
    m_bLeftDown = m_bDragActive = false;
    m_nStatus = 0;
    m_nVideoFlags = 0;
    m_strStatus.Empty();
    m_tFrame = 0;
    ClearPicture(FALSE);
    ApplyOsdOption();
}

void CWndPlayerMonitor::ApplyOsdOption() {
    m_render.EnableOSD(PlayerApp() && PlayerApp()->m_caches.m_windowOptions.OSD ? TRUE : FALSE);
}

void CWndPlayerMonitor::ToggleOriginalView() {
    m_bOriginal = !m_bOriginal;
    if (!m_hWnd) return;
    CRect r;
    GetClientRect(&r);
    // The video area depends on m_bOriginal, so the render has to be moved before the repaint.
    Layout(r.Width(), r.Height());
    Invalidate(FALSE);
}

void CWndPlayerMonitor::OnTimer(UINT_PTR id) {
    if (id != TILE_TIMER_STALE) return;
    const CTalPlayerView* view = CTalPlayerView::Get();
    const time_t position = view ? view->m_tPlayPosition : 0;
    // The timer ends without a view, when the play position is more than 4 seconds past the last
    // frame, or when it has not moved since the last tick. For a frame at 1000, position 1005 ends
    // it, while 1003 keeps it running if it is new.
    if (!view || position > m_tFrame + 4 || position == m_tLastPosition) KillTimer(TILE_TIMER_STALE);
    if (view && (view->m_nPlayControl == 1 || view->m_nPlayControl == 2)) {
        m_tLastPosition = position;
        // Set directly and not through MarkVideoShown, so the toolbar is not switched here; the
        // next picture then counts as a change and does switch it.
        m_bVideoShown = false;
    }
}

// ---- mouse -------------------------------------------------------------------------

LRESULT CWndPlayerMonitor::OnSetSelected(WPARAM wParam, LPARAM) {
    m_bSelected = wParam != 0;
    return 0;
}

void CWndPlayerMonitor::OnLButtonDown(UINT, CPoint) {
    m_bLeftDown = true;
    m_bDragActive = true;
    // Sent, not posted: the grid has handled the click before the toolbar state is chosen below.
    if (CWnd* grid = GetParent()) grid->SendMessage(WM_TILE_CLICKED, static_cast<WPARAM>(m_nIndex), 0);
    CTalPlayerView* view = CTalPlayerView::Get();
    if (view && view->GetPageTab() != 2 && view->GetPageTab() != 3 && m_bVideoShown) view->SetToolbarState(7);
    else if (view && !m_bVideoShown) view->SetToolbarState(8);
}

void CWndPlayerMonitor::OnLButtonDblClk(UINT, CPoint) {
    // Ends the drag begun by the press, so that moving the mouse after a double click does not
    // count as dragging the tile.
    m_bDragActive = false;
    if (CWnd* grid = GetParent()) grid->SendMessage(WM_TILE_DBLCLK, static_cast<WPARAM>(m_nIndex), 0);
    if (CTalPlayerView* view = CTalPlayerView::Get(); view && !m_bVideoShown) view->SetToolbarState(16);
}

void CWndPlayerMonitor::MarkVideoShown(bool shown) {
    const bool changed = m_bVideoShown != shown;
    m_bVideoShown = shown;
    // The selected tile's picture coming or going switches the toolbar.
    if (CTalPlayerView* view = CTalPlayerView::Get(); view && (changed || !shown) && m_bSelected)
        view->SetToolbarState(shown ? 7 : 8);
}

void CWndPlayerMonitor::OnMouseMove(UINT, CPoint) {
    // Any move with the button down turns the press into a drag, which OnLButtonUp then treats
    // differently from a click.
    if (m_bDragActive) m_bDragging = true;
}

void CWndPlayerMonitor::OnLButtonUp(UINT, CPoint) {
    m_bDragActive = false;
    if (m_bDragging) {
        // A tile drag: this tile stays marked as the drag source for the grid.
        m_bDragging = false;
        return;
    }
    // A press elsewhere (a drag from the tree panel or another tile) ends here.
    if (!m_bLeftDown) {
        // The button went down somewhere else, so the grid is told on which tile it was released.
        if (CWnd* grid = GetParent()) grid->SendMessage(WM_TILE_RELEASED, static_cast<WPARAM>(m_nIndex), 0);
    }
    m_bLeftDown = false;
}

void CWndPlayerMonitor::OnRButtonDown(UINT, CPoint point) {
    // The right button selects the tile as well, and does so before the menu opens, even when no
    // menu is allowed.
    if (CWnd* grid = GetParent()) grid->SendMessage(WM_TILE_CLICKED, static_cast<WPARAM>(m_nIndex), 0);
    if (m_nPopupAllowed != 1) return;
    BCMenu menu;
    if (!menu.LoadMenu(IDM_TILE)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    // The four picture commands are greyed out according to m_nStatus; the other menu entries stay
    // as loaded.
    const bool on = talplayer::TilePictureCommandsEnabled(m_nStatus);
    for (UINT id : {ID_TILE_SNAPSHOT, ID_TILE_PRINT, ID_TILE_EMAIL, ID_TILE_FTP})
        popup->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    CRect r;
    GetWindowRect(&r);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, r.left + point.x, r.top + point.y, this);
}

void CWndPlayerMonitor::OnInstantViewer() {
    // Posted, so this menu command is finished before the grid acts on it.
    if (CWnd* grid = GetParent()) grid->PostMessage(WM_TILE_INSTANTVIEW, static_cast<WPARAM>(m_nIndex), 0);
}
