// The video renderer: a primary surface clipped to the window and two
// off-screen copies of the picture.
#include "talview/TalView.h"

#include "win/module.h"
#include "win/thread.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Holds the renderer's lock for a scope.
class Held {
public:
    explicit Held(CTalCritialSection& l) : m_l(l) { m_l.Lock(); }
    ~Held() { m_l.Unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    // Methods call each other with the lock held (Draw, DrawOSDText, Refresh), so the same thread
    // must be able to take it again.
    CTalCritialSection& m_l;
};

TALRESULT Result(LONG code, LONG detail = 0) { return TALRESULT{code, detail}; }

template <class T>
void Drop(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

constexpr DWORD kYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
// The pause comes before each attempt but the first, so a creation that keeps failing sleeps 10
// times 100 ms, with the renderer's lock held.
constexpr int kAttempts = 11;
constexpr DWORD kAttemptPauseMs = 100;

// Carried through the enumeration as its void pointer: the callback compares each device with
// wanted, fills info on a match and sets found, which tells GetMonInfo whether it must use its
// fallback.
struct EnumContext {
    HMONITOR wanted;
    CTalVideoRender::MONINFO* info;
    bool found = false;
};

// GetMonInfo and its callback store a zero GUID when a device has none; CreateDDObjects turns it
// back into a null pointer.
bool IsZero(const GUID& g) {
    static const GUID zero{};
    return g == zero;
}

}  // namespace

CTalVideoRender::CTalVideoRender() = default;

// A copy starts detached. The interface pointers are released by their holder, so sharing them
// would release them twice.
CTalVideoRender::CTalVideoRender(const CTalVideoRender&) : CTalVideoRender() {}

// Takes nothing from the other renderer; the target only gives up its own window and surfaces.
CTalVideoRender& CTalVideoRender::operator=(const CTalVideoRender& other) {
    if (this != &other) Detach();
    return *this;
}

CTalVideoRender::~CTalVideoRender() {
    if (m_hWnd) Detach();
}

TALRESULT CTalVideoRender::Attach(HWND window, CSize& sourceSize, UINT format) {
    Held g(m_lock);
    // A set m_hWnd is what marks the renderer as attached, so it needs a Detach before it can take
    // another window.
    if (m_hWnd) return Result(TALERR_ALREADY);
    if (!window || !IsWindow(window) || sourceSize.cx <= 0 || sourceSize.cy <= 0) return Result(TALERR_INVALID);
    m_hWnd = window;
    m_bInvert = FALSE;
    m_sizeSource = sourceSize;
    m_nVideoFormat = format;
    m_osd.clear();
    m_pDD = nullptr;
    m_pPrimary = m_pFront = m_pBack = nullptr;
    m_pClipper = nullptr;
    m_monitor = MONINFO();
    const TALRESULT r = CreateDDObjects(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    // Clears m_hWnd again, so that a failed Attach can be repeated instead of answering
    // TALERR_ALREADY.
    if (!r.Succeeded()) Detach();
    m_rcZoom.SetRectEmpty();
    return r;
}

TALRESULT CTalVideoRender::Detach() {
    Held g(m_lock);
    ReleaseAll();
    m_hWnd = HWND{};
    // With no bit count left, Snapshot refuses to run.
    m_dwBitCount = 0;
    return Result(TAL_OK);
}

// Releases the surfaces and the clipper before the device that created them. Drop nulls each
// pointer, so a second call does nothing. The window, source size, format and zoom stay, which
// lets CreateDDObjects rebuild from them.
void CTalVideoRender::ReleaseAll() {
    Held g(m_lock);
    Drop(m_pBack);
    Drop(m_pFront);
    Drop(m_pClipper);
    Drop(m_pPrimary);
    Drop(m_pDD);
}

// Finds the DirectDraw device that drives a monitor. The callbacks run inside the enumeration
// call, so ctx can live on the stack and is complete when the call returns.
TALRESULT CTalVideoRender::GetMonInfo(HMONITOR monitor, MONINFO* info) {
    if (!info) return Result(TALERR_INVALID);
    HMODULE dll = LoadLibraryA("ddraw.dll");
    if (!dll) return Result(TALERR_NOLIBRARY, static_cast<LONG>(GetLastError()));
    EnumContext ctx{monitor, info};
    // The Ex form is preferred because it passes a monitor handle for each device; the plain form
    // is tried only where that export does not exist.
    if (auto ex = zyv::GetProc<HRESULT(WINAPI*)(LPDDENUMCALLBACKEXA, void*, DWORD)>(dll, "DirectDrawEnumerateExA"))
        ex(&CTalVideoRender::DDEnumCallbackEx, &ctx, DDENUM_ATTACHEDSECONDARYDEVICES);
    else if (auto plain = zyv::GetProc<HRESULT(WINAPI*)(LPDDENUMCALLBACKA, void*)>(dll, "DirectDrawEnumerateA"))
        plain(&CTalVideoRender::DDEnumCallback, &ctx);
    FreeLibrary(dll);
    if (ctx.found) return Result(TAL_OK);
    // No device was matched: describe the monitor from the window system and leave the GUID zero,
    // which selects the default device.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfo(monitor, &mi)) return Result(TALERR_NOMONITOR);
    info->hMonitor = monitor;
    info->rcMonitor = mi.rcMonitor;
    info->rcWork = mi.rcWork;
    info->guid = GUID{};
    info->strDriverName = "Default";
    info->strDriverDescription = "Default";
    return Result(TAL_OK);
}

BOOL CALLBACK CTalVideoRender::DDEnumCallbackEx(GUID* guid, LPSTR description, LPSTR name, void* context,
                                                HMONITOR monitor) {
    auto* ctx = static_cast<EnumContext*>(context);
    // TRUE asks for the next device and FALSE ends the enumeration, so the search stops at the
    // first match.
    if (monitor != ctx->wanted) return TRUE;
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfo(monitor, &mi)) return FALSE;
    MONINFO& info = *ctx->info;
    info.hMonitor = monitor;
    info.rcMonitor = mi.rcMonitor;
    info.rcWork = mi.rcWork;
    info.guid = guid ? *guid : GUID{};
    info.strDriverName = name ? name : "";
    info.strDriverDescription = description ? description : "";
    ctx->found = true;
    return FALSE;
}

// The plain enumeration gives no monitor, so a null one is passed on. It does not equal a real
// wanted handle, and GetMonInfo then goes on to its default entry.
BOOL CALLBACK CTalVideoRender::DDEnumCallback(GUID* guid, LPSTR description, LPSTR name, void* context) {
    DDEnumCallbackEx(guid, description, name, context, HMONITOR{});
    return FALSE;
}

// Builds the whole chain: device, cooperative level, primary surface, clipper, off-screen
// surfaces. A step that fails releases what the attempt had built, so the next one starts from
// nothing; after the last attempt its result is returned. Callers run ReleaseAll first, since an
// existing device is answered with TALERR_ALREADY.
TALRESULT CTalVideoRender::CreateDDObjects(HMONITOR monitor) {
    Held g(m_lock);
    TALRESULT r;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt) Sleep(kAttemptPauseMs);
        if (m_pDD) {
            r = Result(TALERR_ALREADY);
            continue;
        }
        r = GetMonInfo(monitor, &m_monitor);
        if (!r.Succeeded()) continue;
        HRESULT hr;
        void* dd = nullptr;
        hr = DirectDrawCreateEx(IsZero(m_monitor.guid) ? nullptr : &m_monitor.guid, &dd, IID_IDirectDraw7, nullptr);
        if (FAILED(hr)) {
            r = Result(TALERR_CREATEDEVICE, hr);
            continue;
        }
        m_pDD = static_cast<IDirectDraw7*>(dd);
        auto fail = [&](LONG code, HRESULT h) {
            r = Result(code, h);
            ReleaseAll();
        };
        // DirectDraw refuses to create surfaces until a cooperative level is set, so this must
        // come before CreateSurface.
        if (FAILED(hr = m_pDD->SetCooperativeLevel(m_hWnd, DDSCL_NORMAL))) {
            fail(TALERR_COOPLEVEL, hr);
            continue;
        }
        DDSURFACEDESC2 sd{};
        sd.dwSize = sizeof sd;
        sd.dwFlags = DDSD_CAPS;
        sd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
        if (FAILED(hr = m_pDD->CreateSurface(&sd, &m_pPrimary, nullptr))) {
            fail(TALERR_CREATESURFACE, hr);
            continue;
        }
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        m_pPrimary->GetPixelFormat(&pf);
        // Formats 2 and 3 take 16 bits per pixel whatever the screen uses. Other formats follow
        // the primary surface, so a 32-bit desktop gives 32; a primary that is not RGB gives 0.
        if (m_nVideoFormat == 2 || m_nVideoFormat == 3) m_dwBitCount = 16;
        else m_dwBitCount = (pf.dwFlags & DDPF_RGB) ? pf.dwRGBBitCount : 0;
        if (FAILED(hr = m_pDD->CreateClipper(0, &m_pClipper, nullptr))) {
            fail(TALERR_CREATECLIPPER, hr);
            continue;
        }
        // The clipper follows the window's visible region. Without it, a blit to the primary
        // surface would paint over other windows that cover this one.
        if (FAILED(hr = m_pClipper->SetHWnd(0, m_hWnd)) || FAILED(hr = m_pPrimary->SetClipper(m_pClipper))) {
            fail(TALERR_BINDCLIPPER, hr);
            continue;
        }
        CSize size = m_sizeSource;
        r = CreateBackSurfaces(size);
        if (!r.Succeeded()) {
            ReleaseAll();
            continue;
        }
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = m_nVideoFormat == 3 ? 0x808080 : 0x7D7D7D;
        // New surfaces have undefined contents, so all three are filled before the first picture
        // arrives. On the primary the clipper limits the fill to the window. These results are not
        // checked: a failed fill does not fail the creation.
        m_pPrimary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        m_pFront->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        m_pBack->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        return Result(TAL_OK);
    }
    return r;
}

// Replaces both off-screen surfaces, or leaves neither. The old picture is lost, so a Draw has to
// follow. m_sizeSource changes only on success and then matches the surfaces, which the row copies
// rely on.
TALRESULT CTalVideoRender::CreateBackSurfaces(CSize& size) {
    Held g(m_lock);
    if (!m_pDD) return Result(TALERR_NOTATTACHED);
    Drop(m_pBack);
    Drop(m_pFront);
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    sd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    sd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    sd.dwWidth = static_cast<DWORD>(size.cx);
    sd.dwHeight = static_cast<DWORD>(size.cy);
    // Formats 2 and 3 state their pixel layout. For other formats the description has none, and
    // DirectDraw then uses the layout of the primary surface, which is also where m_dwBitCount
    // comes from.
    if (m_nVideoFormat == 2) {
        sd.dwFlags |= DDSD_PIXELFORMAT;
        sd.ddpfPixelFormat.dwSize = sizeof sd.ddpfPixelFormat;
        sd.ddpfPixelFormat.dwFlags = DDPF_RGB;
        sd.ddpfPixelFormat.dwRGBBitCount = 16;
        sd.ddpfPixelFormat.dwRBitMask = 0x7C00;
        sd.ddpfPixelFormat.dwGBitMask = 0x3E0;
        sd.ddpfPixelFormat.dwBBitMask = 0x1F;
    } else if (m_nVideoFormat == 3) {
        sd.dwFlags |= DDSD_PIXELFORMAT;
        sd.ddpfPixelFormat.dwSize = sizeof sd.ddpfPixelFormat;
        sd.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        sd.ddpfPixelFormat.dwFourCC = kYuy2;
        sd.ddpfPixelFormat.dwRGBBitCount = 16;
    }
    HRESULT hr = m_pDD->CreateSurface(&sd, &m_pFront, nullptr);
    if (SUCCEEDED(hr)) hr = m_pDD->CreateSurface(&sd, &m_pBack, nullptr);
    if (FAILED(hr)) {
        Drop(m_pFront);
        Drop(m_pBack);
        return Result(TALERR_CREATESURFACE, hr);
    }
    m_sizeSource = size;
    return Result(TAL_OK);
}

// Copies a packed picture into the back surface, then DrawOSDText moves it to the front and
// Refresh to the screen. The buffer must hold m_sizeSource.cy rows of the length computed below;
// its size cannot be checked here.
TALRESULT CTalVideoRender::Draw(void* picture, UINT format) {
    Held g(m_lock);
    if (!m_pDD || !m_pBack) return Result(TALERR_NOTATTACHED);
    if (!picture) return Result(TALERR_INVALID);
    // A surface's pixel layout is fixed when it is created, so another format means rebuilding
    // everything. If that fails the renderer is detached and needs a new Attach.
    if (format != m_nVideoFormat) {
        m_nVideoFormat = format;
        ReleaseAll();
        const TALRESULT r = CreateDDObjects(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST));
        if (!r.Succeeded()) {
            Detach();
            return r;
        }
        m_rcZoom.SetRectEmpty();
    }
    // Computed after a possible rebuild, which can change m_dwBitCount. A width of 320 gives 640
    // bytes in format 2 and 1280 at 32 bits.
    const size_t row = m_nVideoFormat == 2 ? static_cast<size_t>(m_sizeSource.cx) * 2
                                           : static_cast<size_t>(m_sizeSource.cx) * m_dwBitCount / 8;
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    HRESULT hr = m_pBack->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(hr)) return Result(TALERR_LOCK, hr);
    const int h = m_sizeSource.cy;
    const auto* src = static_cast<const BYTE*>(picture);
    auto* dst = static_cast<BYTE*>(sd.lpSurface);
    // The surface's lines may be longer than the picture's rows, so the two sides step by
    // different amounts; the smaller length keeps each copy inside its line.
    const size_t n = std::min<size_t>(row, static_cast<size_t>(sd.lPitch));
    for (int i = 0; i < h; ++i) {
        const int to = m_bInvert ? h - 1 - i : i;
        std::memcpy(dst + static_cast<size_t>(to) * sd.lPitch, src + static_cast<size_t>(i) * row, n);
    }
    // The surface must be unlocked before DrawOSDText, since a locked surface cannot be blitted.
    if (FAILED(hr = m_pBack->Unlock(nullptr))) return Result(TALERR_UNLOCK, hr);
    return DrawOSDText();
}

// Surfaces lose their memory on events such as a display mode change. Restoring gives the memory
// back but not the contents, so the picture returns only with the next Draw. Callers hold the
// lock.
void CTalVideoRender::RestoreLost() {
    const bool lost = (m_pPrimary && m_pPrimary->IsLost() == DDERR_SURFACELOST) ||
                      (m_pFront && m_pFront->IsLost() == DDERR_SURFACELOST) ||
                      (m_pBack && m_pBack->IsLost() == DDERR_SURFACELOST);
    if (lost && m_pDD) m_pDD->RestoreAllSurfaces();
}

// Copies the whole back surface over the front one and has Refresh show it. Draw, SetInvert and
// ReleaseDC all end here.
TALRESULT CTalVideoRender::DrawOSDText() {
    Held g(m_lock);
    if (!m_pFront || !m_pBack) return Result(TALERR_NOTATTACHED);
    RestoreLost();
    HRESULT hr = m_pFront->Blt(nullptr, m_pBack, nullptr, DDBLT_WAIT, nullptr);
    // A surface can still be lost between the check above and the blit. That is not reported as an
    // error: the surfaces are restored and the refresh goes on.
    if (hr == DDERR_SURFACELOST) m_pDD->RestoreAllSurfaces();
    else if (FAILED(hr)) return Result(TALERR_BLIT, hr);
    return Refresh();
}

// Shows the front surface in the window. The device belongs to one monitor, so the window's
// position decides the path: blit on the same monitor, rebuild on another, and do nothing while
// the window spans two.
TALRESULT CTalVideoRender::Refresh() {
    Held g(m_lock);
    if (!m_pDD) return Result(TALERR_NOTATTACHED);
    RECT wr{};
    if (!GetWindowRect(m_hWnd, &wr)) return Result(TALERR_INVALID, static_cast<LONG>(GetLastError()));
    // The corners are the window's first and last pixels.
    const HMONITOR a = MonitorFromPoint(POINT{wr.left, wr.top}, MONITOR_DEFAULTTONEAREST);
    // Right and bottom lie one past the window. On a screen 1920 wide, a window ending at 1920
    // would otherwise count as touching the next screen.
    const HMONITOR b = MonitorFromPoint(
        POINT{wr.right > wr.left ? wr.right - 1 : wr.left, wr.bottom > wr.top ? wr.bottom - 1 : wr.top},
        MONITOR_DEFAULTTONEAREST);
    // Spanning two monitors counts as success: nothing is drawn until both corners are on one
    // screen again.
    if (a != b) return Result(TAL_OK);
    if (a == m_monitor.hMonitor) {
        if (!m_pPrimary || !m_pFront || !m_pBack) return Result(TAL_OK);
        RestoreLost();
        RECT client{};
        GetClientRect(m_hWnd, &client);
        CRect dest(client);
        // The primary surface's coordinates start at its monitor's corner, not the desktop's: a
        // window at x 2020 on a monitor starting at 1920 is drawn from x 100.
        dest.OffsetRect(wr.left - m_monitor.rcMonitor.left, wr.top - m_monitor.rcMonitor.top);
        RECT zoom = m_rcZoom;
        const bool zoomed = !m_rcZoom.IsRectEmpty();
        // A null source rectangle means the whole front surface; the blit stretches or shrinks it
        // to fill dest.
        HRESULT hr = m_pPrimary->Blt(&dest, m_pFront, zoomed ? &zoom : nullptr, DDBLT_WAIT, nullptr);
        if (hr == DDERR_SURFACELOST) m_pDD->RestoreAllSurfaces();
        else if (FAILED(hr)) return Result(TALERR_BLIT, hr);
        return Result(TAL_OK);
    }
    // The window has moved to another screen: rebuild there with the picture.
    DWORD oldBits = 0;
    // The depth and the picture must be read before ReleaseAll, which frees the back surface they
    // come from.
    GetBitCount(oldBits);
    std::vector<BYTE> picture(static_cast<size_t>(m_sizeSource.cx) * m_sizeSource.cy * oldBits / 8, 0);
    // If the surface cannot be read, the move goes on with a zeroed picture rather than failing.
    if (!GetSourceImage(picture.data()).Succeeded()) std::fill(picture.begin(), picture.end(), 0);
    ReleaseAll();
    TALRESULT r = CreateDDObjects(a);
    if (!r.Succeeded()) return r;
    DWORD newBits = 0;
    GetBitCount(newBits);
    // The new screen may have another depth. At 640 by 480, going from 16 to 32 bits turns 614400
    // bytes into 1228800. Formats 2 and 3 stay at 16 and skip this.
    if (newBits != oldBits && newBits) {
        std::vector<BYTE> converted(static_cast<size_t>(m_sizeSource.cx) * m_sizeSource.cy * newBits / 8, 0);
        ConvRGBtoRGB(picture.data(), converted.data(), static_cast<DWORD>(picture.size()), static_cast<BYTE>(oldBits),
                     static_cast<BYTE>(newBits));
        picture.swap(converted);
    }
    // Draw leads back into Refresh. CreateDDObjects has stored the new monitor in m_monitor, so
    // that call takes the blit path and the recursion ends while the window stays there.
    return Draw(picture.data(), m_nVideoFormat);
}

// The rectangle is in picture pixels, as Refresh uses it as the source of its blit. An empty one
// shows the whole picture again.
void CTalVideoRender::Zoom(CRect source, BOOL refresh) {
    Held g(m_lock);
    if ((source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) || source.IsRectEmpty())
        m_rcZoom.SetRectEmpty();
    else m_rcZoom = source;
    if (refresh) Refresh();
}

TALRESULT CTalVideoRender::SetInvert(int& invert) {
    Held g(m_lock);
    // Draw applies the flag while it copies rows, so it takes effect with the next picture.
    m_bInvert = invert;
    return DrawOSDText();
}

int CTalVideoRender::GetInvert() {
    Held g(m_lock);
    return m_bInvert;
}

// On failure bitCount is left as it was, so callers such as Refresh set it to 0 first.
TALRESULT CTalVideoRender::GetBitCount(DWORD& bitCount) {
    Held g(m_lock);
    if (!m_pDD || !m_pPrimary) return Result(TALERR_NOTATTACHED);
    bitCount = m_dwBitCount;
    return Result(TAL_OK);
}

CSize CTalVideoRender::GetSourceSize() {
    Held g(m_lock);
    return m_sizeSource;
}

TALRESULT CTalVideoRender::SetSouceSize(CSize& size) {
    Held g(m_lock);
    // The sizes are cast to DWORD for the surface description, where a negative one would become
    // huge.
    if (size.cx <= 0 || size.cy <= 0) return Result(TALERR_INVALID);
    return CreateBackSurfaces(size);
}

void CTalVideoRender::SetVideoFormat(UINT format) {
    Held g(m_lock);
    // Only stores the number; surfaces take it up when they are next created.
    m_nVideoFormat = format;
}

// The reverse of Draw: rows come out packed and, when inverted, are flipped back, so the result
// can be passed to Draw again. The buffer needs width times height times depth / 8 bytes: 320 by
// 240 at 16 bits is 153600.
TALRESULT CTalVideoRender::GetSourceImage(void* buffer) {
    Held g(m_lock);
    if (!m_pDD || !m_pBack) return Result(TALERR_NOTATTACHED);
    if (!buffer) return Result(TALERR_INVALID);
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    HRESULT hr = m_pBack->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr);
    if (FAILED(hr)) return Result(TALERR_LOCK, hr);
    const size_t row = static_cast<size_t>(m_sizeSource.cx) * m_dwBitCount / 8;
    const int h = m_sizeSource.cy;
    const auto* src = static_cast<const BYTE*>(sd.lpSurface);
    auto* dst = static_cast<BYTE*>(buffer);
    for (int i = 0; i < h; ++i) {
        const int to = m_bInvert ? h - 1 - i : i;
        std::memcpy(dst + static_cast<size_t>(to) * row, src + static_cast<size_t>(i) * sd.lPitch, row);
    }
    if (FAILED(hr = m_pBack->Unlock(nullptr))) return Result(TALERR_UNLOCK, hr);
    return Result(TAL_OK);
}

// Returns 1 on success and 0 on failure. The buffer must hold biSizeImage bytes, which the caller
// has to work out beforehand, as the header is filled in the same call.
int CTalVideoRender::Snapshot(BITMAPINFOHEADER* header, BYTE* buffer) {
    Held g(m_lock);
    if (!m_pDD || !m_pBack || !m_dwBitCount || !header || !buffer) return 0;
    DDSURFACEDESC2 sd{};
    sd.dwSize = sizeof sd;
    if (FAILED(m_pBack->Lock(nullptr, &sd, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) return 0;
    const int w = m_sizeSource.cx, h = m_sizeSource.cy;
    std::memset(header, 0, sizeof *header);
    header->biSize = 40;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(m_dwBitCount);
    header->biCompression = 0;
    header->biSizeImage = static_cast<DWORD>(static_cast<size_t>(w) * h * m_dwBitCount / 8);
    const size_t row = static_cast<size_t>(w) * m_dwBitCount / 8;
    const auto* src = static_cast<const BYTE*>(sd.lpSurface);
    for (int i = 0; i < h; ++i)
        std::memcpy(buffer + static_cast<size_t>(h - 1 - i) * row, src + static_cast<size_t>(i) * sd.lPitch, row);
    return SUCCEEDED(m_pBack->Unlock(nullptr)) ? 1 : 0;
}

TALRESULT CTalVideoRender::GetDC(HDC* dc) {
    // Format 3 hands out no DC: the objects are rebuilt, which discards the picture, and the
    // answer is TALERR_INVALID even when the rebuild succeeds.
    if (m_nVideoFormat == 3) {
        Held g(m_lock);
        ReleaseAll();
        const TALRESULT r = CreateDDObjects(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST));
        if (!r.Succeeded()) {
            Detach();
            return r;
        }
        m_rcZoom.SetRectEmpty();
        return Result(TALERR_INVALID);
    }
    if (!dc) return Result(TALERR_INVALID);
    Held g(m_lock);
    if (!m_pBack) return Result(TALERR_NOTATTACHED);
    // DirectDraw keeps the surface locked until ReleaseDC, while the renderer's own lock ends with
    // this method. Each success therefore needs a matching ReleaseDC before the next Draw.
    const HRESULT hr = m_pBack->GetDC(dc);
    if (FAILED(hr)) return Result(TALERR_LOCK, hr);
    return Result(TAL_OK);
}

TALRESULT CTalVideoRender::ReleaseDC(HDC dc) {
    Held g(m_lock);
    if (!m_pBack) return Result(TALERR_NOTATTACHED);
    const HRESULT hr = m_pBack->ReleaseDC(dc);
    if (FAILED(hr)) return Result(TALERR_UNLOCK, hr);
    // What was drawn through the DC is in the back surface only; this brings it to the screen.
    return DrawOSDText();
}

// Format 1 has no pixel layout of its own, so the rebuilt surfaces follow the screen. Nothing is
// returned: after a failure the renderer is detached and later calls report it.
void CTalVideoRender::ResetVideoMode() {
    Held g(m_lock);
    m_nVideoFormat = 1;
    ReleaseAll();
    if (!CreateDDObjects(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST)).Succeeded()) Detach();
    else m_rcZoom.SetRectEmpty();
}

// An existing id has its text replaced, so ids stay unique and the other methods can stop at the
// first match.
void CTalVideoRender::SetOSDText(DWORD id, OSD_TEXT& text) {
    Held g(m_lock);
    for (auto& e : m_osd)
        if (e.first == id) {
            e.second = text;
            return;
        }
    m_osd.emplace_back(id, text);
}

int CTalVideoRender::GetOSDText(DWORD id, OSD_TEXT* text) {
    // Taken under the lock too: the list may change on another thread.
    Held g(m_lock);
    for (const auto& e : m_osd)
        if (e.first == id) {
            // A null text is allowed and makes the call a plain test for the id.
            if (text) *text = e.second;
            return 1;
        }
    return 0;
}

void CTalVideoRender::RemoveOSDText(DWORD id) {
    Held g(m_lock);
    for (auto it = m_osd.begin(); it != m_osd.end(); ++it)
        if (it->first == id) {
            // Erasing invalidates the iterator, so the loop must not go on.
            m_osd.erase(it);
            return;
        }
}

void CTalVideoRender::RemoveAllOSDText() {
    Held g(m_lock);
    m_osd.clear();
}
