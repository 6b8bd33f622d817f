// The video tile's drawing, on-screen text, snapshots and instant recording.
#include <videowall/DialogDiskSpaceWarning.h>
#include <videowall/WndMonitor.h>
#include <journal/SenderThreads.h>

#include <mfc/printdlg.h>

#include <videowall/WallHost.h>
#include "WallTrace.h"

#include <zyvrender/ZyvVideoRender.h>
#include <clientdb/snapshotfile.h>
#include <mfc/msgbox.h>
#include <mfc/paint.h>
#include <win/files.h>
#include <win/message.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

HFONT MakeFont(int height, int weight, const char* face) {
    // The caller owns the handle. The methods here attach it to a local CFont, whose destructor
    // deletes it.
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// True for folders as well as files, so it also serves for the checks before a folder is created.
bool PathExists(const CString& path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

struct tm LocalTm(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm out {};
    localtime_r(&t, &out);
    return out;
}

CString FormatTm(const char* format, const struct tm& t) {
    // The expanded text must fit in 64 bytes with its terminator, since the result of strftime is
    // not checked. The longest format used here needs 20.
    char buf[64];
    std::strftime(buf, sizeof buf, format, &t);
    return CString(buf);
}

void Box(const CString& text) { AfxMessageBox(text, MB_OK); }

}  // namespace

// ---- layout ----

MonitorVideoRect LayoutMonitorVideo(int width, int height, bool fillClient, bool nativeSize, int nw, int nh) {
    MonitorVideoRect r{0, 0, 0, 0};
    // Native size limits each side on its own and centres the picture in the area above the bottom
    // 43 pixels. A 640 x 480 stream in an 800 x 643 tile is placed at 80, 60.
    if (nativeSize) {
        int pw = std::min(nw, width), ph = std::min(nh, height - 43);
        if (pw < 0) pw = 0;
        if (ph < 0) ph = 0;
        r.width = pw;
        r.height = ph;
        r.x = std::max(0, int(std::trunc((width - pw) * 0.5)));
        r.y = std::max(0, int(std::trunc((height - 43 - ph) * 0.5)));
        return r;
    }
    if (fillClient) {
        r.width = width;
        r.height = height;
        return r;
    }
    // The fitted picture keeps the 352 x 240 shape, and 43 pixels below it stay free for the two
    // text lines of DrawInfoLines. A tile of 704 x 283 gives scales 2 and 1; the smaller one wins,
    // so the picture is 352 x 240 at x = 176.
    const double s = std::min(width / 352.0, (height - 43) / 240.0);
    // A tile no higher than 43 pixels has no room for a picture and gets an empty rectangle.
    if (s <= 0) return r;
    r.width = int(std::trunc(s * 352));
    r.height = int(std::trunc(s * 240));
    r.x = int(std::trunc((width - r.width) * 0.5));
    r.y = 0;
    return r;
}

void CWndMonitor::LayoutVideoRect(int width, int height) {
    CWallHost* host = GetWallHost();
    // Window mode 2 and panorama use the whole client area, with no strip for text. Native size
    // still goes first in LayoutMonitorVideo.
    const bool fill = (host && host->GetWindowMode() == 2) || m_bPanorama;
    int nw = m_nLayoutState ? m_streamSize.cx : 352, nh = m_nLayoutState ? m_streamSize.cy : 240;
    if (m_bNativeSize && (nw <= 0 || nh <= 0)) {
        // Native size before the stream's size is known: its size once a
        // picture came, else the standard picture (never an empty one).
        const SIZE s = GetVideoSize();
        if (s.cx > 0 && s.cy > 0) m_streamSize = s;
        nw = s.cx > 0 ? s.cx : 352;
        nh = s.cy > 0 ? s.cy : 240;
    }
    m_video = LayoutMonitorVideo(width, height, fill, m_bNativeSize, nw, nh);
}

// Can be called when there is no buffer. Afterwards m_pMemDC is null, which is what the drawing
// methods test before they touch the buffer.
void CWndMonitor::ReleaseBackBuffer() {
    if (m_pMemDC) {
        // The bitmap can go only once no context holds it.
        if (m_pOldBitmap) m_pMemDC->SelectObject(m_pOldBitmap);
        m_pMemDC->DeleteDC();
        delete m_pMemDC;
    }
    delete m_pBitmap;
    m_pMemDC = nullptr;
    m_pBitmap = nullptr;
    m_pOldBitmap = nullptr;
    m_nBufW = m_nBufH = 0;
    m_video = MonitorVideoRect{0, 0, 0, 0};
}

// Makes a new buffer of the given size and draws the tile into it again. With an empty size or no
// window the tile is left without a buffer.
void CWndMonitor::RebuildBackBuffer(int width, int height) {
    ReleaseBackBuffer();
    if (width <= 0 || height <= 0 || !GetSafeHwnd()) return;
    CClientDC wdc(this);
    m_pMemDC = new CDC();
    m_pMemDC->CreateCompatibleDC(&wdc);
    m_pBitmap = new CBitmap();
    m_pBitmap->CreateCompatibleBitmap(&wdc, width, height);
    m_pOldBitmap = m_pMemDC->SelectObject(m_pBitmap);
    m_nBufW = width;
    m_nBufH = height;
    m_pMemDC->SetBkMode(TRANSPARENT);
    // The order matters: DrawTitle shortens the title to the width of m_video and MoveRenderWindow
    // moves the render to it, so the rectangle must be worked out first.
    LayoutVideoRect(width, height);
    DrawTitle();
    MoveRenderWindow();
    if (!m_strCaption.IsEmpty()) {
        // A live tile shows its info lines and keeps the caption text unseen. For a tile that is
        // not live, the empty caption lets SetCaption decide whether the render window stays; a
        // real caption hides it.
        if (m_bLive) DrawInfoLines();
        else if (!m_bError && m_bRenderShown) SetCaption("");
        else SetCaption(m_strCaption);
    } else {
        DrawInfoLines();
    }
}

bool CWndMonitor::IsAlert() const {
    // Only these rows colour the background. The numbered inputs of rows 1 and 5 appear as words
    // in the indicator line without raising the alert.
    for (int row : {0, 3, 4, 6})
        for (int i = 0; i < 64; ++i)
            if (m_indicators[row][i] == 1) return true;
    return false;
}

void CWndMonitor::FillBackground(bool alert) {
    if (!m_pMemDC) return;
    m_pMemDC->FillSolidRect(0, 0, m_nBufW, m_nBufH, alert ? m_clrAlert : m_clrBack);
    // The picture area is blackened only while the tile has a session; otherwise it keeps the
    // background colour like the rest of the tile.
    if (CMemoryChecker::IsValidMemory(GetSession(), nullptr, FALSE))
        m_pMemDC->FillSolidRect(m_video.x, m_video.y, m_video.width, m_video.height, 0);
}

// Joins the words with single spaces in a fixed order. With recording at 5 seconds, sound on and
// index 2 of row 1 lit, the line is "REC 00:05 Audio SD3". Row 2 is recorded by ApplyEventRecord
// but has no word here.
CString CWndMonitor::BuildIndicatorLine() const {
    CString line;
    auto word = [&](const CString& w) {
        if (!line.IsEmpty()) line += " ";
        line += w;
    };
    // No separator is needed after REC because m_strElapsed begins with its own space.
    if (m_bRecording) word(CString("REC") + m_strElapsed);
    if (m_bSpeakerOn) word("Audio");
    if (m_bMicOn) word("Mic");
    if (m_indicators[0][0]) word("MD");
    for (int i = 0; i < 64; ++i)
        if (m_indicators[1][i]) {
            CString w;
            // Indexes count from 0 and the shown numbers from 1.
            w.Format("SD%d", i + 1);
            word(w);
        }
    if (m_indicators[3][0]) word("PD");
    if (m_indicators[4][0]) word("VL");
    for (int i = 0; i < 64; ++i)
        if (m_indicators[5][i]) {
            CString w;
            w.Format("R%d", i + 1);
            word(w);
        }
    if (m_indicators[6][0]) word("TD");
    return line;
}

void CWndMonitor::DrawInfoLines() {
    if (!m_pMemDC) return;
    // Clears the whole buffer, so a caption drawn earlier is lost as well. SetCaption therefore
    // calls this method before it draws its own text.
    FillBackground(IsAlert());
    CWallHost* host = GetWallHost();
    const int mode = host ? host->GetWindowMode() : 1;
    // Window mode 2 leaves no strip under the picture, and a negative key means that no camera is
    // assigned. Without a host the mode counts as 1 and the text is drawn.
    if (mode != 2 && m_info.lMonitorKey >= 0) {
        CFont font;
        font.Attach(ToGdiObj(MakeFont(13, FW_NORMAL, "MS Sans Serif")));
        CFont* old = m_pMemDC->SelectObject(&font);
        m_pMemDC->SetTextColor(m_clrText);
        m_pMemDC->SetBkMode(TRANSPARENT);
        const CString line = BuildIndicatorLine();
        // Both lines lie in the strip below the picture, 3 and 21 pixels under its edge. Only the
        // buffer changes here: the caller asks for the repaint with Redraw.
        m_pMemDC->TextOut(m_video.x, m_video.y + m_video.height + 3, m_strTitle, m_strTitle.GetLength());
        m_pMemDC->TextOut(m_video.x, m_video.y + m_video.height + 21, line, line.GetLength());
        // The font has to be out of the context before its CFont is destroyed at the end of the
        // block.
        m_pMemDC->SelectObject(old);
    }
}

// Draws nothing itself: it works out m_strTitle, which DrawInfoLines and OnInitOSD put on screen
// later.
void CWndMonitor::DrawTitle() {
    if (m_info.lMonitorKey < 0) {
        m_strTitle.Empty();
        return;
    }
    CString text;
    text.Format("%s.%s", m_info.DeviceInfo.Name, m_info.szCameraName);
    // Without a buffer there is no context to measure with, so the full text is kept.
    // RebuildBackBuffer calls again once there is one.
    if (!m_pMemDC) {
        m_strTitle = text;
        return;
    }
    CFont font;
    // Must be the same font that DrawInfoLines uses, or the measured width would not match the
    // drawn one.
    font.Attach(ToGdiObj(MakeFont(13, FW_NORMAL, "MS Sans Serif")));
    CFont* old = m_pMemDC->SelectObject(&font);
    m_strTitle = ShortenText(m_pMemDC, text, m_video.width, 0);
    m_pMemDC->SelectObject(old);
}

CString CWndMonitor::ShortenText(CDC* dc, const CString& text, int width, int offset) const {
    if (width < 0) width = 0;
    // A text exactly as wide as the space still counts as fitting.
    if (text.IsEmpty() || dc->GetTextExtent(text).cx + offset < width + 1) return text;
    std::string rest(text);
    const int dots = dc->GetTextExtent(CString("...")).cx;
    while (rest.size() > 1) {
        // The new length comes from Utf8CutLength instead of just dropping one byte, since a UTF-8
        // character can take several bytes and half of one must not remain.
        rest.resize(zyv::Utf8CutLength(rest.data(), rest.size(), rest.size() - 1));
        // With width 50, offset 0 and dots 9 pixels wide, the first remainder of at most 40 pixels
        // is taken. If nothing fits, the loop ends on a tiny remainder and the result is wider
        // than asked.
        if (dots + offset + dc->GetTextExtent(CString(rest.c_str())).cx < width) break;
    }
    return CString((rest + "...").c_str());
}

// A null or empty text does not erase m_strCaption. It asks instead for the render window to be
// shown, if the channel is in a state for it.
void CWndMonitor::SetCaption(const char* text) {
    const bool empty = !text || !*text;
    if (!empty) m_strCaption = text;
    if (!m_pMemDC) return;
    LayoutVideoRect(m_nBufW, m_nBufH);
    DrawInfoLines();
    // Blackens the picture area once more, because FillBackground does so only for a tile with a
    // session and the caption is drawn in white.
    m_pMemDC->FillSolidRect(m_video.x, m_video.y, m_video.width, m_video.height, 0);
    if (!m_bLive) {
        CFont font;
        font.Attach(ToGdiObj(MakeFont(13, FW_NORMAL, "MS Sans Serif")));
        CFont* old = m_pMemDC->SelectObject(&font);
        m_pMemDC->SetTextColor(0xFFFFFF);
        m_pMemDC->TextOut(m_video.x + 5, m_video.y + 5, m_strCaption, m_strCaption.GetLength());
        m_pMemDC->SelectObject(old);
    }
    // A real caption always hides the render window, which would otherwise cover the text.
    bool show = false;
    CZyvSession* s = GetSession();
    if (empty && CMemoryChecker::IsValidMemory(s, nullptr, FALSE) && CZyvSession::IsValidSession(s))
        show = (s->GetChannelState(GetChannel()) & 0x400001) == 1;
    ShowRenderWindow(show);
    Redraw();
}

void CWndMonitor::Redraw() {
    // Asks for no erase, as PaintTo copies the finished buffer over the old contents.
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CWndMonitor::PaintTo(CDC* dc) {
    if (m_pMemDC) dc->BitBlt(0, 0, m_nBufW, m_nBufH, m_pMemDC, 0, 0, SRCCOPY);
}

// Wipes the buffer to the background colour, text and picture area included, and queues a repaint.
// The copying itself is done by PaintTo.
void CWndMonitor::BlitToScreen() {
    if (!m_pMemDC) return;
    m_pMemDC->FillSolidRect(0, 0, m_nBufW, m_nBufH, m_clrBack);
    Redraw();
}

void CWndMonitor::ShowRenderWindow(bool show) {
    CWnd* r = GetVideoRenderWnd();
    if (!r || !r->GetSafeHwnd()) {
        // The flag must not stay set without a window: the manager reads it when it shows a tile
        // again, and RebuildBackBuffer when it chooses between caption and picture.
        m_bRenderShown = 0;
        return;
    }
    m_bRenderShown = show;
    r->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CWndMonitor::MoveRenderWindow() {
    CWnd* r = GetVideoRenderWnd();
    if (!r || !r->GetSafeHwnd()) return;
    RECT cur;
    r->GetWindowRect(&cur);
    ScreenToClient(&cur);
    const RECT want{m_video.x, m_video.y, m_video.x + m_video.width, m_video.y + m_video.height};
    // The render is set up again only when its place really differs, so rebuilding the buffer at
    // the same size leaves it alone.
    if (std::memcmp(&cur, &want, sizeof cur) != 0) EnableVideoRender(want, this);
}

// Applies the host's display settings to the tile. Without a host, deinterlacing and the on-screen
// text are off and the pixel format is 1.
void CWndMonitor::ApplyRenderOptions() {
    CWallHost* host = GetWallHost();
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        RebuildBackBuffer(client.Width(), client.Height());
    }
    SetVideoDeInteraced(host && host->GetDeinterlace() == 1);
    // Window mode 2 is the one where DrawInfoLines leaves out its text, so title and events are
    // drawn into the picture instead.
    SetEnableOSD(host && host->GetWindowMode() == 2);
    SetPixelFormat(host && host->GetYUVRGB() == 2 ? 6 : 1);
}

void CWndMonitor::ToggleOriginalView(bool notify) {
    if (m_bNativeSize) {
        m_bNativeSize = 0;
    } else {
        SIZE s = GetVideoSize();
        // An unknown size does not block the switch: the last known one is kept, and
        // LayoutVideoRect looks for a better one or falls back to 352 x 240.
        if (s.cx > 0 && s.cy > 0) m_streamSize = s;
        m_bNativeSize = 1;
    }
    ApplyRenderOptions();
    Redraw();
    // The parent gets 2 for native and 1 for fitted size. The manager passes false while it resets
    // all tiles, so that only the final state is reported.
    if (notify)
        if (CWnd* p = GetParent()) p->PostMessage(WM_MONITORORIGINALVIEW, 0, m_bNativeSize ? 2 : 1);
}

void CWndMonitor::SetOsdEventBits(int code) {
    int bit = 0;
    switch (code) {
    case 19:
    case 20: bit = 1; break;
    case 21:
    case 22: bit = 0x10; break;
    case 23:
    case 24: bit = 8; break;
    case 25:
    case 26: bit = 2; break;
    case 27:
    case 28: bit = 0x80; break;
    case 29:
    case 30: bit = 0x20; break;
    // Clears the codec text only. It returns before the OSD is drawn, so the old text stays until
    // the next drawing.
    case 64:
        m_strCodecName.Empty();
        m_strResolution.Empty();
        return;
    default: return;
    }
    // In each pair the odd code switches the signal on and the even one off: 23 sets bit 8 and 24
    // clears it. A new pair must keep this parity.
    if (code & 1) m_nOsdEventBits |= bit;
    else m_nOsdEventBits &= ~bit;
    if (GetEnableOSD() == 1) OnInitOSD(0);
}

// Each word brings its own leading space, and the order is fixed by the code, not by arrival. Bits
// 1 and 8 together give " [MD] [SD]".
CString CWndMonitor::GetOsdEventWords() const {
    CString s;
    if (m_nOsdEventBits & 1) s += " [MD]";
    if (m_nOsdEventBits & 8) s += " [SD]";
    if (m_nOsdEventBits & 2) s += " [SI]";
    if (m_nOsdEventBits & 0x80) s += " [TI]";
    if (m_nOsdEventBits & 0x20) s += " [RO]";
    if (m_nOsdEventBits & 0x10) s += " [VL]";
    return s;
}

BOOL CWndMonitor::ApplyEventRecord(const tagDeviceEventInfo* record) {
    if (!record) return FALSE;
    const int code = record->nEventCode;
    // Runs before any comparison, so the OSD also follows codes 27 and 28, which have no indicator
    // row.
    SetOsdEventBits(code);
    // Keeps the indicators as they were for the comparison below. The dimensions must stay those
    // of m_indicators.
    BYTE shown[7][64];
    std::memcpy(shown, m_indicators, sizeof shown);
    auto set = [&](int row, int index, bool on) {
        m_indicators[row][index] = on ? 1 : 0;
        // The record is stored even when the indicator was already in that state, so m_lastEvents
        // holds the latest report of each row.
        m_lastEvents[row] = *record;
    };
    const int input = record->nChannel;
    switch (code) {
    case 19:
    case 20: set(0, 0, code == 19); break;
    case 21:
    case 22: set(4, 0, code == 21); break;
    case 59:
    case 60: set(6, 0, code == 59); break;
    case 23:
    case 24:
        // Inputs count from 1: input 3 sets index 2 and is shown as SD3. Other numbers are
        // ignored, since they would index outside the row of 64.
        if (input >= 1 && input <= 64) set(1, input - 1, code == 23);
        break;
    case 25:
    case 26:
        if (input >= 1 && input <= 64) set(2, input - 1, code == 25);
        break;
    case 29:
    case 30:
        if (input >= 1 && input <= 64) set(5, input - 1, code == 29);
        break;
    default: break;
    }
    // A signal reported again in the state already shown changes nothing
    // drawn (the indicator line and the alert background follow the
    // indicators alone): the tile is drawn again only when one changed.
    if (std::memcmp(shown, m_indicators, sizeof shown) == 0) return FALSE;
    DrawInfoLines();
    Redraw();
    return TRUE;
}

void CWndMonitor::SetAudioIndicator(int on) {
    m_bSpeakerOn = on != 0;
    DrawInfoLines();
    Redraw();
}

void CWndMonitor::SetMicIndicator(int on) {
    m_bMicOn = on != 0;
    DrawInfoLines();
    Redraw();
}

void CWndMonitor::SetZoomArea(int left, int top, int right, int bottom) {
    // Stored before the render is looked up, so the area is remembered even while the tile has no
    // render.
    m_zoom = RECT{left, top, right, bottom};
    CZyvVideoRender* r = GetVideoRender();
    if (!r) return;
    const RECT old = r->GetZoom();
    r->SetZoom(m_zoom);
    // An empty rectangle means that zoom is off. The last decoded picture is drawn again only when
    // zoom goes on or off, so that the switch shows without waiting for a new picture; moving from
    // one area to another does not do it.
    const bool wasOn = old.right > old.left && old.bottom > old.top;
    const bool isOn = right > left && bottom > top;
    if (wasOn != isOn) {
        CZyvSession* s = GetSession();
        if (CZyvSession::IsValidSession(s))
            if (CZyvCodec* c = s->GetZyvVCodec(GetChannel()))
                if (auto pic = c->GetLastDecode()) r->Draw(pic);
    }
}

void CWndMonitor::CaptureFrame() {
    std::memset(&m_captureHeader, 0, sizeof m_captureHeader);
    CZyvTime t;
    // Any result other than 0 is a failure, and the header stays as SnapShot left it after the
    // clearing above.
    if (SnapShot(&t, &m_captureHeader, &m_captureBits) != 0) return;
    // The manager's still is bottom-up and the zoom window turns the rows
    // over as it loads them: the still is kept as it came unless the render
    // shows the picture inverted, when its rows are reversed, so that the
    // preview shows the picture the way the tile does.
    CZyvVideoRender* r = GetVideoRender();
    if (!r || !r->IsInvert()) return;
    // A bitmap header may hold a negative height to mark top-down rows; only the number of rows
    // matters here.
    const int h = std::abs(m_captureHeader.biHeight);
    const int row = m_captureHeader.biWidth * m_captureHeader.biBitCount / 8;
    // Rows in a bitmap are padded to 4 bytes. At 101 pixels and 24 bits a row holds 303 bytes of
    // picture but takes 304, and whole rows of that length must be moved.
    const int stride = ((m_captureHeader.biWidth * m_captureHeader.biBitCount + 31) / 32) * 4;
    // When the buffer holds fewer bytes than the header calls for, the still is left unturned
    // instead of reading past its end.
    if (h <= 0 || row <= 0 || stride * h > m_captureBits.GetSize()) return;
    std::vector<BYTE> flipped(m_captureBits.GetSize());
    const BYTE* src = m_captureBits;
    for (int i = 0; i < h; ++i) std::memcpy(&flipped[size_t(h - 1 - i) * stride], src + size_t(i) * stride, stride);
    std::memcpy(static_cast<BYTE*>(m_captureBits), flipped.data(), flipped.size());
}

void CWndMonitor::OnInitOSD(int reason) {
    // Only reason 0 draws. SetOsdEventBits calls with it to refresh the text after an event.
    if (reason != 0) return;
    CZyvVideoRender* r = GetVideoRender();
    if (!r || !r->GetEnableOSD()) return;
    CZyvVRDC* dc = r->GetDC(0, nullptr);
    if (!dc) return;
    const RECT full = dc->GetFullRect();
    const int L = full.left, T = full.top, R = full.right, B = full.bottom;
    dc->FillSolidRect(L, T, R - L, B - T, 0);
    // COLORREF keeps red in the lowest byte, so 0x181880 is a dark red: the bands turn red while
    // any event bit is set and are nearly black otherwise.
    const COLORREF band = m_nOsdEventBits ? 0x181880 : 0x040404;
    auto checker = [&](int top, int bottom) {
        dc->FillSolidRect(L, top, R - L, bottom - top, band);
        // Every second pixel is set to 0, and the start moves by one from row to row to form a
        // checkerboard. With L = 0, row 0 starts at x = 1 and row 1 at x = 0.
        for (int y = top; y < bottom; ++y)
            for (int x = L + ((L + y + 1) & 1); x < R; x += 2) dc->SetPixel(x, y, 0);
    };
    CFont font;
    font.Attach(ToGdiObj(MakeFont(14, FW_BOLD, "Arial")));
    CFont* old = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    // Two bands of 16 pixels lie at the bottom edge: the title in the upper one, events and
    // recording time in the lower.
    checker(B - 32, B - 16);
    RECT title{L + 1, B - 30, R - 1, B - 16};
    dc->SetTextColor(m_nOsdEventBits ? 0xFFFFFF : 0xD0FFFF);
    dc->DrawText(m_strTitle, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    checker(B - 16, B);
    RECT ev{L + 1, B - 14, R - 1, B};
    dc->SetTextColor(0xD0FFFF);
    // The event words and the recording time share one rectangle; they keep apart by being aligned
    // right and left.
    dc->DrawText(GetOsdEventWords(), &ev, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    if (IsInstantRecording()) {
        CString rec;
        // StartRecording empties m_strElapsed and the timer fills it a second later; until then
        // 00:00 stands in.
        rec.Format("R %s", m_strElapsed.IsEmpty() ? " 00:00" : (const char*)m_strElapsed);
        dc->SetTextColor(m_nOsdEventBits ? 0xFFFFFF : 0x181880);
        dc->DrawText(rec, &ev, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
    if (!m_strCodecName.IsEmpty()) {
        CFont small;
        small.Attach(ToGdiObj(MakeFont(12, FW_BOLD, "Arial")));
        dc->SelectObject(&small);
        RECT codec{L + 1, T + 1, R - 1, T + 14};
        dc->SetTextColor(0x2B72FF);
        const CString text = m_strCodecName + " " + m_strResolution;
        dc->DrawText(text, &codec, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        // The larger font goes back in before small is destroyed at the end of this block.
        dc->SelectObject(&font);
    }
    // The context must be free of the local font before it is handed back. Every path after a
    // successful GetDC has to reach ReleaseDC.
    dc->SelectObject(old);
    r->ReleaseDC(dc);
}

// ---- snapshots ----

std::string SanitizeFileNamePart(const char* name) {
    std::string out;
    // Read as unsigned bytes: as signed ones, the bytes of non-Latin UTF-8 letters would be
    // negative and be replaced as control characters. A null name counts as empty and ends up as
    // "_".
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : ""); *p; ++p) {
        const unsigned char c = *p;
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|')
            out += '_';
        else out += char(c);
    }
    // No part may climb out of its folder or hide itself.
    for (size_t i = 0; i < out.size() && out[i] == '.'; ++i) out[i] = '_';
    if (out.empty()) out = "_";
    return out;
}

// Takes a picture and writes it to the user's folder or, for sending, to Temp. The outcome also
// stays in m_snapResult, which the send commands read instead of the return value.
BOOL CWndMonitor::SaveSnapshot(bool toUserFolder) {
    // Cleared before the first exit, so a failed attempt can never pass for the previous snapshot.
    std::memset(&m_snapResult, 0, sizeof m_snapResult);
    CWallHost* host = GetWallHost();
    if (!host || m_info.lMonitorKey < 0) return FALSE;
    std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
    CZyvTime t;
    if (SnapShot(&t, &m_snapHeader, &m_snapBits) != 0) return FALSE;
    const CString folder = toUserFolder ? host->GetSnapshotFolder() : GetInstallPath() + "Temp";
    // The name and the stamp use the time that comes with the picture, not the moment of saving.
    const struct tm when = LocalTm(t.GetTime());
    CString name;
    // Device and camera names are free text and may hold characters that a file name cannot. Hall
    // and Door give "Hall_Door_", followed by the day and time.
    name.Format("%s_%s", SanitizeFileNamePart(m_info.DeviceInfo.Name).c_str(),
                SanitizeFileNamePart(m_info.szCameraName).c_str());
    name += FormatTm("_%Y%m%d_%H%M%S", when);
    const CString timeText = FormatTm("%Y/%m/%d %H:%M:%S", when);
    const int format = host->GetSnapshotFormat();
    const BOOL saved = SaveSnapshotFile(format, folder, name, timeText);
    m_snapResult.bSaved = saved ? 1 : 0;
    m_snapResult.nFormat = format;
    zyv::Utf8CopyToField(m_snapResult.szFolder, sizeof m_snapResult.szFolder, folder);
    // The stored name has no extension; nFormat tells which kind of file was written.
    zyv::Utf8CopyToField(m_snapResult.szFileName, sizeof m_snapResult.szFileName, name);
    zyv::Utf8CopyToField(m_snapResult.szTime, sizeof m_snapResult.szTime, timeText);
    if (toUserFolder && saved) host->ShowTrayNotification("Скопировать экран");
    std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
    return saved;
}

BOOL CWndMonitor::SaveSnapshotFile(int format, const CString& folderIn, const CString& name, const CString& timeText) {
    // Backslashes are the native separator here, so the folder keeps them
    // (turning them into "/" would hide a drive letter's folder).
    const std::string folder(folderIn);
    // The added backslash makes the loop create the last folder too. For C:\Shots\A it checks
    // "C:", "C:\Shots" and "C:\Shots\A" in turn, since CreateDirectory makes only one level at a
    // time.
    const std::string probe = folder + "\\";
    for (size_t i = 1; i < probe.size(); ++i) {
        if (probe[i] != '/' && probe[i] != '\\') continue;
        const CString part(probe.substr(0, i).c_str());
        if (!PathExists(part)) CreateDirectoryA(part, nullptr);
    }
    m_snapResult.szTime[0] = 0;
    // Has to be set before the file is written, because the two save methods stamp this text into
    // the picture. OnPrint comes here without SaveSnapshot having filled it.
    zyv::Utf8CopyToField(m_snapResult.szTime, sizeof m_snapResult.szTime, timeText);
    const CString base = CString(folder.c_str()) + "\\" + name;
    // Format 0 is BMP and 1 is JPEG; any other value writes nothing and counts as failed.
    if (format == 0) return SaveBitmapFile(base + ".bmp");
    if (format == 1) return SaveJpegFile(base + ".jpg");
    return FALSE;
}

void CWndMonitor::StampTime(const char* text, bool upright) {
    // Pictures of another colour depth are saved without the time. The stamp goes into m_snapBits
    // itself, so whatever uses these bits afterwards shows it too.
    if (m_snapHeader.biBitCount != 24) return;
    clientdb::StampSnapshotText(m_snapHeader, static_cast<BYTE*>(m_snapBits), size_t(m_snapBits.GetSize()), text,
                                upright);
}

// Writes the stamped picture as a BMP; FALSE (and no file) when the file
// cannot be created or written whole.
BOOL CWndMonitor::SaveBitmapFile(const CString& path) {
    if (!GetWallHost() || m_info.lMonitorKey < 0) return FALSE;
    std::string native;
    // The path is resolved before stamping, so a path that cannot be resolved leaves the picture
    // unchanged.
    if (!zyv::NativePath(path, native)) return FALSE;
    StampTime(m_snapResult.szTime, true);
    return clientdb::WriteSnapshotBmp(m_snapHeader, static_cast<BYTE*>(m_snapBits), size_t(m_snapBits.GetSize()),
                                      native.c_str());
}

BOOL CWndMonitor::SaveJpegFile(const CString& pathIn) {
    if (!GetWallHost() || m_info.lMonitorKey < 0) return FALSE;
    StampTime(m_snapResult.szTime, true);
    // The picture library takes native paths: a drive letter is resolved here.
    std::string path;
    // Unlike the BMP case, an unresolved path is not an error here: the name is tried as it was
    // given.
    if (!zyv::NativePath(pathIn, path)) path = std::string(pathIn);
    return clientdb::SaveSnapshotJpeg(m_snapHeader, static_cast<BYTE*>(m_snapBits), path.c_str());
}

void CWndMonitor::OnCopyScreen() { SaveSnapshot(true); }

void CWndMonitor::OnPrint() {
    if (!GetWallHost() || m_info.lMonitorKey < 0) return;
    std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
    CZyvTime t;
    if (SnapShot(&t, &m_snapHeader, &m_snapBits) != 0) return;
    const struct tm when = LocalTm(t.GetTime());
    CString name;
    name.Format("%s_%s", SanitizeFileNamePart(m_info.DeviceInfo.Name).c_str(),
                SanitizeFileNamePart(m_info.szCameraName).c_str());
    name += FormatTm("_%Y%m%d_%H%M%S", when);
    const CString timeText = FormatTm("%Y/%m/%d %H:%M:%S", when);
    CString camera;
    camera.Format("%s.%s", m_info.DeviceInfo.Name, m_info.szCameraName);
    // Writing the BMP also stamps the time into m_snapBits, so the printed page carries it. If the
    // file cannot be written, nothing is printed.
    if (SaveSnapshotFile(0, GetInstallPath() + "Temp", name, timeText)) {
        PRINTDLG defaults{};
        CPrintDialog dlg(FALSE, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE,
                         this);
        CDC dc;
        // Asked before the dialog opens, so that a computer without a default printer gets a
        // message and no print dialog.
        if (!AfxGetPrinterDeviceDefaults(&defaults)) {
            Box("Нет принтера по умолчанию");
        } else if (dlg.DoModal() == IDOK && dc.Attach(dlg.GetPrinterDC())) {
            const clientdb::SnapshotPrintForm form{"Weskomar CMS - печать", "Время ", "Камера", 972};
            clientdb::PrintSnapshotPage(dc, m_snapHeader, static_cast<BYTE*>(m_snapBits), form, timeText, camera,
                                        "Talvora Print");
            dc.Detach();  // the context is the dialog's
        }
    }
    std::memset(&m_snapHeader, 0, sizeof m_snapHeader);
}

namespace {
const char kSendersMissing[] = "Отправка недоступна: служба отправки не запущена.";
}

void CWndMonitor::OnSendFtp() {
    CWallHost* host = GetWallHost();
    if (!host) return;
    tagFtpInfo ftp{};
    host->LoadDefaultFtp(host->GetUserID(), reinterpret_cast<BYTE*>(&ftp));
    // Without a default FTP entry the command ends silently, before a picture is taken.
    if (ftp.Default != 1) return;
    SaveSnapshot(false);
    if (m_snapResult.bSaved != 1) return;
    auto* job = new tagFtpJob();
    job->Ftp = ftp;
    // The job carries its own copies, because the next snapshot overwrites m_snapResult while the
    // sender thread may still be working.
    job->Snapshot = m_snapResult;
    const DWORD thread = host->GetFtpSenderThreadId();
    // Once the message is posted the job belongs to the sender thread. If there is no thread or
    // the post fails, nobody else will free it, so it is deleted here and the operator is told.
    if (!thread || !PostThreadMessage(thread, WM_FTPJOB, 1, LPARAM(job))) {
        delete job;
        host->ShowTrayNotification(kSendersMissing);
    }
}

// Follows the same steps as OnSendFtp: load the default entry, save to Temp, check bSaved, hand a
// job to the sender thread.
void CWndMonitor::OnSendEMail() {
    CWallHost* host = GetWallHost();
    if (!host) return;
    tagEMailInfo mail{};
    host->LoadDefaultEMail(host->GetUserID(), reinterpret_cast<BYTE*>(&mail));
    if (mail.Default != 1) return;
    SaveSnapshot(false);
    if (m_snapResult.bSaved != 1) return;
    auto* job = new tagEMailJob();
    job->nKind = kEMailFromTile;
    zyv::Utf8CopyToField(job->szSubject, sizeof job->szSubject, SenderString(IDS_MANUAL_SUBJECT));
    // The time in the mail is the moment of sending; the time of the picture travels in Snapshot.
    zyv::Utf8CopyToField(job->szTime, sizeof job->szTime, FormatTm("%Y/%m/%d %H:%M:%S", LocalTm(std::time(nullptr))));
    CString camera;
    camera.Format("%s.%s", m_info.DeviceInfo.Name, m_info.szCameraName);
    zyv::Utf8CopyToField(job->szSource, sizeof job->szSource, camera);
    job->bAttach = 1;
    job->EMail = mail;
    job->Snapshot = m_snapResult;
    const DWORD thread = host->GetEMailSenderThreadId();
    // The job changes hands as in OnSendFtp: after a successful post it must not be touched here.
    if (!thread || !PostThreadMessage(thread, WM_EMAILJOB, 1, LPARAM(job))) {
        delete job;
        host->ShowTrayNotification(kSendersMissing);
    }
}

// ---- instant recording ----

CString FindRecordingDrive(int minGiB) {
    // Tries C to Z and takes the first fixed disk with enough room, not the one with the most.
    // Drives that cannot be queried are skipped, and an empty string means that none will do.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        char root[4] = {letter, ':', '\\', 0};
        if (GetDriveTypeA(root) != DRIVE_FIXED) continue;
        ULARGE_INTEGER avail{}, total{}, freeBytes{};
        if (!GetDiskFreeSpaceExA(root, &avail, &total, &freeBytes)) continue;
        // Free space is passed in MiB while the minimum is in GiB; the comparison has to allow for
        // the two units.
        const uint64_t freeMB = freeBytes.QuadPart / (1024 * 1024);
        if (DriveHasRoomForRecording(freeMB, minGiB)) return CString(root);
    }
    return CString();
}

// Builds the path without an extension and creates nothing on disk. The drive must end with a
// backslash, as FindRecordingDrive returns it.
CString MakeRecordingPath(const CString& drive, int deviceID, int cameraID, const struct tm& t) {
    CString dir;
    dir.Format("%sQZRecordingSR\\%d_%d\\", (const char*)drive, deviceID, cameraID);
    CString name;
    // struct tm counts years from 1900 and months from 0.
    name.Format("%04d%02d%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
    // A name is taken while a file of it exists, with or without the extension the manager may add.
    auto taken = [&](const CString& p) {
        if (PathExists(p)) return true;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(p + ".*", &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        return true;
    };
    CString path = dir + name;
    // A second recording within the same second gets "(2)" added, the next "(3)" and so on up to
    // "(1000)". After that the path is empty and StartRecording gives up.
    for (int n = 2; taken(path); ++n) {
        if (n > 1000) return CString();
        CString numbered;
        numbered.Format("%s(%d)", (const char*)name, n);
        path = dir + numbered;
    }
    return path;
}

void CWndMonitor::StartRecording() {
    // Starting again ends the running recording first, so the timer and the filter bit are not set
    // up twice.
    if (m_bRecording) StopRecordingAndNotify();
    const CString drive = FindRecordingDrive(5);
    if (drive.IsEmpty()) return;
    CZyvSession* s = GetSession();
    if (!CZyvSession::IsValidSession(s)) return;
    // If the 0x800 filter is already on, no new file is started: the tile only shows the recording
    // and counts its time from now.
    if (!(GetFilter() & 0x800)) {
        const CZyvTime now = CZyvTime::CurrentTime(CZyvTimeZone(-1));
        const struct tm t = LocalTm(now.GetTime());
        const CString path = MakeRecordingPath(drive, m_info.nDeviceID, m_info.nCameraID, t);
        if (path.IsEmpty()) return;
        // The folder of the device and camera is made here; the manager writes the file.
        std::string folder(path);
        folder.resize(folder.find_last_of('\\'));
        const std::string root = std::string(drive) + "QZRecordingSR";
        // The root must be made before the device folder, because each call creates a single
        // level.
        if (!PathExists(root.c_str())) CreateDirectoryA(root.c_str(), nullptr);
        if (!PathExists(folder.c_str())) CreateDirectoryA(folder.c_str(), nullptr);
        std::string native;
        if (!zyv::NativePath(path, native)) return;
        // The filter goes on before the recording is started and must come off again if that
        // fails; otherwise the next attempt would take the branch for a running one.
        AddFilter(0x800);
        if (StartInstantRecording(native.c_str(), m_info.DeviceInfo.Name, m_info.nCameraID, m_info.szCameraName) != 0) {
            RemoveFilter(0x800);
            return;
        }
        m_strRecordingPath = path;
    }
    m_bRecording = 1;
    m_strElapsed.Empty();
    m_recordStart = std::time(nullptr);
    // One tick a second updates the elapsed time. Without a window there is no timer, and 0 tells
    // the stop methods that there is nothing to kill.
    m_nRecordTimer = GetSafeHwnd() ? SetTimer(3, 1000) : 0;
    DrawInfoLines();
    Redraw();
    // Posted with 1 for started; StopRecordingAndNotify posts 0.
    if (CWnd* p = GetParent()) p->PostMessage(WM_MONITORRECORDING, m_nMonitorNumber, 1);
}

void CWndMonitor::OnRecordTimer() {
    // The manager ended the recording by itself: a write failed, the disk is
    // full. The file holds what was written; the operator is told where.
    if (m_bRecording && (GetFilter() & 0x800) && !IsInstantRecording()) {
        StopRecordingAndNotify();
        CString folder = m_strRecordingPath;
        const int slash = folder.ReverseFind('\\');
        if (slash > 0) folder = folder.Left(slash);
        RegisterDiskSpaceWarningResources();
        // No pointer is kept once the dialog is shown, so it has to free itself; only a failed
        // Create is cleaned up here.
        auto* warning = new CDialogDiskSpaceWarning(this, folder);
        if (!warning->Create(CDialogDiskSpaceWarning::IDD, GetParent())) delete warning;
        else warning->ShowWindow(SW_SHOW);
        return;
    }
    const int64_t elapsed = std::time(nullptr) - m_recordStart;
    const int64_t minutes = elapsed / 60;
    CWallHost* host = GetWallHost();
    const int limit = host ? host->GetRecordTime() : 5;
    // The limit is in whole minutes, 5 without a host. At 299 seconds the tile shows 04:59, and
    // the tick at 300 stops the recording.
    if (minutes < limit) {
        // Minutes wrap at the hour: after 3725 seconds the text is 02:05. The leading space
        // separates it from REC in the indicator line.
        m_strElapsed.Format(" %02d:%02d", int(minutes % 60), int(elapsed % 60));
        DrawInfoLines();
        Redraw();
    } else {
        StopRecordingAndNotify();
    }
}

// Does not check whether a recording is running: it brings the tile to the stopped state and tells
// the parent in any case.
void CWndMonitor::StopRecordingAndNotify() {
    if (m_nRecordTimer && GetSafeHwnd()) KillTimer(m_nRecordTimer);
    m_nRecordTimer = 0;
    // Cleared before DrawInfoLines, which would otherwise draw REC once more.
    m_bRecording = 0;
    CZyvSession* s = GetSession();
    // The filter is asked for only with a valid session, and the bit is removed only if it is
    // still set.
    if (CZyvSession::IsValidSession(s) && (GetFilter() & 0x800)) RemoveFilter(0x800);
    DrawInfoLines();
    Redraw();
    if (CWnd* p = GetParent()) p->PostMessage(WM_MONITORRECORDING, m_nMonitorNumber, 0);
}

// The quiet variant: it does nothing when the tile is not recording and posts nothing to the
// parent, so the caller has to update whatever shows the state.
void CWndMonitor::StopRecording() {
    if (!m_bRecording) return;
    if (m_nRecordTimer && GetSafeHwnd()) KillTimer(m_nRecordTimer);
    m_nRecordTimer = 0;
    m_bRecording = 0;
    CZyvSession* s = GetSession();
    if (CZyvSession::IsValidSession(s) && (GetFilter() & 0x800)) RemoveFilter(0x800);
    DrawInfoLines();
    Redraw();
    WallTrace("****************** Stop Recording m_nMonitorNumber = %d\n", m_nMonitorNumber);
}

void CWndMonitor::OnRecord() {
    if (m_bRecording) StopRecordingAndNotify();
    else StartRecording();
}
