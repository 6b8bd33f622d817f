// A Rifatron recorder's remote play in the view. The query is played in
// blocks of at most one clock hour (the SDK plays one hour's recordings per
// request): the start searches the query's first recorded hour, the search's
// end starts the first block, the SDK's block end (notification 19) moves to
// the next. Commands go to the SDK in its own codes and speeds; a go-to
// pauses first and is sent when timer 16 fires.
//
// A Rifatron-made backup file plays through the SDK's file player, whose
// pictures come decoded (5027): each goes into its tile and, on the export
// tab, into the AVI export.
#include <playershell/DialogPlayerControl.h>
#include <playershell/DialogPlayerExportPage.h>
#include <playershell/WndPlayerMonitorManager.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>

#include <playeradapters/DebugTrace.h>
#include <playeradapters/RifaControl.h>

#include <cstring>
#include <ctime>

namespace {
CDebugTrace s_trace;
constexpr UINT_PTR kRifaGotoTimer = 16;
constexpr UINT kRifaGotoMs = 2000;

RIFA_DATETIME Fields(time_t t) { return RIFA_DATETIME::FromTime(t); }

time_t HourStart(time_t t) {
    struct tm l {};
    localtime_r(&t, &l);
    l.tm_min = l.tm_sec = 0;
    l.tm_isdst = -1;
    return mktime(&l);
}

time_t KeyStart(const RifaKey& k) {
    struct tm t {};
    t.tm_year = k.year - 1900;
    t.tm_mon = k.month - 1;
    t.tm_mday = k.day < 1 ? 1 : k.day;
    t.tm_hour = k.hour < 0 ? 0 : k.hour;
    t.tm_isdst = -1;
    return mktime(&t);
}

IRifaSdk* RifaSdk() {
    CRifaControl* rifa = GetRifaControl();
    return rifa ? rifa->Sdk() : nullptr;
}
}  // namespace

int CTalPlayerView::RifaSpeedPercent(int speedIndex) {
    static const int kPercent[6] = {50, 100, 200, 400, 800, 0xFFFF};
    return speedIndex >= 0 && speedIndex <= 5 ? kPercent[speedIndex] : 0;
}

int CTalPlayerView::RifaControlCode(int control) {
    if (control & 0x100) return 256;
    switch (control & 0xFF) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 3;
    case 4: return 6;
    default: return -1;
    }
}

// The query start's recorded hour (or the next recorded one) is searched;
// 193 when nothing is recorded from the start to the query end.
bool CTalPlayerView::StartRifaSearch() {
    CRifaControl* rifa = GetRifaControl();
    RifaSession* s = rifa ? rifa->FindSession(m_nSession) : nullptr;
    int at = -1;
    if (s) {
        const RIFA_DATETIME f = Fields(m_query[1]);
        const RifaKey key{f.year, f.month, f.day, f.hour};
        at = s->dates.Find(key);
        if (at < 0) at = s->dates.FindInsertPos(key);
    }
    if (at < 0 || KeyStart(s->dates.At(at).key) >= m_query[2]) {
        ShowMessage(193);
        return false;
    }
    const RifaKey k = s->dates.At(at).key;
    m_rifaKey[0] = k.year;
    m_rifaKey[1] = k.month;
    m_rifaKey[2] = k.day;
    m_rifaKey[3] = k.hour < 0 ? 0 : k.hour;
    rifa->SearchDate(m_nSession, m_rifaKey[0], m_rifaKey[1], m_rifaKey[2], m_rifaKey[3], m_masks[0]);
    if (m_pControl) m_pControl->SetPlayState(4);
    return true;
}

// The query as blocks within clock hours; the first is played from the
// search's go-to time, or from its start.
void CTalPlayerView::StartRifaPlay() {
    const time_t start = m_query[1], end = m_query[2];
    const time_t next = HourStart(start) + 3600;
    m_rifaBlocks.clear();
    // A query ending on the full hour is one block: the next hour holds none of it.
    if (end > next) {
        m_rifaBlocks.push_back({start, next});
        m_rifaBlocks.push_back({next, end});
    } else {
        m_rifaBlocks.push_back({start, end});
    }
    m_nRifaBlock = 0;
    time_t go = start;
    if (m_bPlayFromSearch) {
        m_bPlayFromSearch = false;
        go = m_tGoto;
    }
    m_tPlayPosition = go;
    // The new play's pictures are the ones the gate admits.
    ClearStreamAccepted(true);
    ResetPlaybackDecoder();
    IRifaSdk* sdk = RifaSdk();
    const RifaPlayBlock& b = m_rifaBlocks.front();
    if (!sdk || sdk->PlayVideoStart(m_nSession, Fields(b.start), Fields(b.end), Fields(go), 0, m_masks[0]) != RIFA_OK) {
        CDebugTrace::Trace(s_trace, "PlayVideoStart Failed!! Session=%d", m_nSession);
        return;
    }
    SetStreamAccepted();
    // A wait a window move opened ends as the play starts.
    EndWaiting();
}

int CTalPlayerView::FindRifaBlock(time_t t) const {
    const int c = m_nPlayControl.load();
    const bool forward = (c & 1) || (c & 3) == 3;
    const bool backward = !forward && (c & 6);
    for (size_t i = 0; i < m_rifaBlocks.size(); ++i) {
        const RifaPlayBlock& b = m_rifaBlocks[i];
        if (forward && b.start <= t && t < b.end) return static_cast<int>(i);
        if (backward && b.start < t && t <= b.end) return static_cast<int>(i);
    }
    return -1;
}

void CTalPlayerView::PlayRifaBlockAt(time_t t) {
    // The end of the file player's play ends the export it feeds.
    if (m_pExportPage && m_pExportPage->IsConverting()) return m_pExportPage->FinishAviExport();
    if (m_rifaBlocks.size() < 2) return;
    const int b = FindRifaBlock(t);
    if (b < 0 || b == m_nRifaBlock) return;
    m_nRifaBlock = b;
    time_t go = t;
    // Backward into a block from the full hour: the SDK starts two seconds
    // before it, in the previous hour.
    if ((m_nPlayControl.load() & 0xFFFF) == 2) {
        const RIFA_DATETIME f = Fields(t);
        if (f.minute == 0 && f.second == 0) go = t - 2;
    }
    IRifaSdk* sdk = RifaSdk();
    const RifaPlayBlock& block = m_rifaBlocks[static_cast<size_t>(b)];
    if (!sdk ||
        sdk->PlayVideoStart(m_nSession, Fields(block.start), Fields(block.end), Fields(go), 0, m_masks[0]) != RIFA_OK)
        CDebugTrace::Trace(s_trace, "PlayVideoStart Failed!! Session=%d", m_nSession);
}

void CTalPlayerView::ReissueRifaControl() {
    ClearStreamAccepted();
    const int control = m_nPlayControl.load();
    if (!(control & 0x10000)) {
        if (m_nRifaTimer) {
            KillTimer(kRifaGotoTimer);
            m_nRifaTimer = 0;
        }
        RifaPlayControl(control, m_nPlaySpeed, m_tPlayPosition);
        return;
    }
    // A go-to: pause first; timer 16 sends it.
    if (IRifaSdk* sdk = RifaSdk()) sdk->PlayControl(m_nSession, 256, RifaSpeedPercent(m_nPlaySpeed));
    m_nRifaTimer = SetTimer(kRifaGotoTimer, kRifaGotoMs, nullptr);
}

void CTalPlayerView::RifaPlayControl(int control, int speed, time_t t) {
    SetStreamAccepted();
    ResetPlaybackDecoder();
    IRifaSdk* sdk = RifaSdk();
    if (!sdk) return;
    if (control == 0) {
        sdk->DisconnectPlay(m_nSession);
        return;
    }
    if (control & 0x10000) {
        if (FindRifaBlock(t) == m_nRifaBlock) {
            m_nPlayControl = control & ~0x10000;
            ReissueRifaControl();
            sdk->PlayGoto(m_nSession, Fields(t));
        } else {
            // The other block plays from the time: the go-to is done.
            m_nPlayControl = control & ~0x10000;
            sdk->DisconnectPlay(m_nSession);
            PlayRifaBlockAt(t);
        }
        return;
    }
    const int code = RifaControlCode(control), percent = RifaSpeedPercent(speed);
    if (code < 0 || !percent) return;
    if (sdk->PlayControl(m_nSession, code, percent) != RIFA_OK)
        CDebugTrace::Trace(s_trace, "PlaybackControl Failed!! Control=0x%08X, Speed=0x%08X, GotoTime=%010u",
                           static_cast<unsigned>(control), static_cast<unsigned>(speed), static_cast<unsigned>(t));
    sdk->PlaySpeed(m_nSession, percent);
}

void CTalPlayerView::StopRifaPlay() {
    m_nPlayControl = 0;
    ReissueRifaControl();
    m_tPlayPosition = 0;
}

// The SDK lost its play (notification 21): the current mode again.
void CTalPlayerView::RepeatPlayControl() {
    const int c = m_nPlayControl.load();
    if (c & 0x100) return PausePlayback();
    switch (c & 0xF) {
    case 1: PlayForward(); break;
    case 2: PlayBackward(); break;
    case 3: StepForward(); break;
    case 4: StepBackward(); break;
    default: break;
    }
}

// ---- the Rifatron file player ---------------------------------------------------------

int CTalPlayerView::RifaFileSpeedPercent(int speedIndex) {
    static const int kPercent[6] = {50, 100, 200, 400, 0xFFFF, 0};
    return speedIndex >= 0 && speedIndex <= 5 ? kPercent[speedIndex] : 0;
}

void CTalPlayerView::SetRifaFileChannels(const BYTE* channels, int count) {
    for (int i = 0; i < 16; ++i) m_rifaChannelTile[i] = channels && i < count ? channels[i] : -1;
}

BOOL CTalPlayerView::StartRifaFilePlay(const char* path) {
    IRifaSdk* sdk = RifaSdk();
    m_bRifaFilePlay = true;
    m_bRifaFilePosition = false;
    if (!sdk || !path || sdk->FilePlayOpen(path) != RIFA_OK) {
        CDebugTrace::Trace(s_trace, "Rifatron FilePlayOpen Failed! FilePath=%s\n", path ? path : "");
        m_bRifaFilePlay = false;
        return FALSE;
    }
    std::vector<BYTE> blocks;
    int count = 0;
    if (sdk->FilePlayGetHeader(&blocks, &count) && m_pControl && count > 0 &&
        blocks.size() >= static_cast<size_t>(count) * 24)
        m_pControl->ShowRifaBlocks(blocks.data(), count);
    if (m_nPageTab == 3 && m_pExportPage) {
        sdk->FilePlaySetViewVideo(m_pExportPage->IsPreviewChecked() ? 1 : 0);
        const int index = m_pExportPage->GetSourceChannelIndex();
        sdk->FilePlaySetExportPlay(true, index >= 0 && index < 16 ? m_rifaChannelTile[index] : -1);
    } else {
        sdk->FilePlaySetViewVideo(1);
        sdk->FilePlaySetExportPlay(false, -1);
    }
    const RIFA_DATETIME whole{};
    if (sdk->FilePlayStart(whole, whole, whole, 0, 0xFFFF) != RIFA_OK) {
        CDebugTrace::Trace(s_trace, "Rifatron FilePlayStart Failed! FilePath=%s\n", path);
        sdk->FilePlayStop();
        m_bRifaFilePlay = false;
        return FALSE;
    }
    return TRUE;
}

void CTalPlayerView::StopRifaFilePlay() {
    if (IRifaSdk* sdk = RifaSdk()) sdk->FilePlayStop();
    m_bRifaFilePlay = false;
}

void CTalPlayerView::RifaFileControl(int control) {
    IRifaSdk* sdk = RifaSdk();
    const int code = RifaControlCode(control);
    if (sdk && code >= 0) sdk->FilePlayControl(code, RifaFileSpeedPercent(m_nPlaySpeed));
}

void CTalPlayerView::RifaFileSpeed(int speedIndex) {
    if (IRifaSdk* sdk = RifaSdk()) sdk->FilePlaySpeed(RifaFileSpeedPercent(speedIndex));
}

// The file player goes to t and plays on in the current mode.
void CTalPlayerView::RifaFileGoto(time_t t) {
    IRifaSdk* sdk = RifaSdk();
    m_bRifaFilePlay = true;
    m_tPlayPosition = t;
    if (sdk) sdk->FilePlayGoto(Fields(t));
    const int control = m_nPlayControl.load() & 0xFFFF;
    m_nPlayControl = control;
    switch (control) {
    case 1: PlayForward(); break;
    case 2: PlayBackward(); break;
    case 3: StepForward(); break;
    case 4: StepBackward(); break;
    default: break;
    }
    m_bRifaFilePosition = false;
}

namespace {

// A file picture's rows widened to 32-bit BGRA, in the same row order.
// 16-bit rows are 5-5-5; every source row is padded to 4 bytes.
void WidenRows(const BITMAPINFOHEADER& h, const BYTE* pixels, std::vector<BYTE>* out) {
    const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const size_t stride = (static_cast<size_t>(w) * h.biBitCount + 31) / 32 * 4;
    out->resize(static_cast<size_t>(w) * rows * 4);
    BYTE* o = out->data();
    for (int r = 0; r < rows; ++r) {
        const BYTE* p = pixels + stride * r;
        for (int c = 0; c < w; ++c, o += 4) {
            if (h.biBitCount == 16) {
                uint16_t v;
                std::memcpy(&v, p + c * 2, 2);
                const int b = v & 31, g = (v >> 5) & 31, red = (v >> 10) & 31;
                o[0] = static_cast<BYTE>(b << 3 | b >> 2);
                o[1] = static_cast<BYTE>(g << 3 | g >> 2);
                o[2] = static_cast<BYTE>(red << 3 | red >> 2);
            } else {
                o[0] = p[c * 3];
                o[1] = p[c * 3 + 1];
                o[2] = p[c * 3 + 2];
            }
            o[3] = 0;
        }
    }
}

}  // namespace

BOOL CTalPlayerView::TakeRifaFilePicture(DWORD result, const RIFA_FILE_FRAME* f, RifaFilePicture* out) {
    auto refuse = [&](const char* why) {
        CDebugTrace::Trace(s_trace, "Rifatron file picture refused: %s. Channel=%d\n", why, f ? f->channel : -1);
        return FALSE;
    };
    if (!f) return refuse("no record");
    if (result != RIFA_OK) return refuse("failed result");
    const BITMAPINFOHEADER& h = f->header;
    if (h.biSize != 40) return refuse("header size");
    const int w = h.biWidth, rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) return refuse("depth");
    if (h.biCompression != BI_RGB) return refuse("compressed");
    if (w <= 0 || rows <= 0 || w > 8192 || rows > 8192 || static_cast<DWORD>(w) * rows * 4 > kPictureBufferSize)
        return refuse("picture size");
    if (!f->pixels) return refuse("no pixels");
    // The tile: the channel's own while a file plays; on the local tab its
    // place among the file's channels, on the export tab the one tile of the
    // exported channel.
    const int channel = f->channel;
    int tile = 0;
    if (m_bRifaFilePlay) {
        DWORD cameras[4] = {m_fileInfo.masks[0], m_fileInfo.masks[1], 0, 0};
        if (channel < 1 || channel > 16 || !IsChannelInMask(channel, cameras, cameras + 2))
            return refuse("channel outside the file");
        tile = m_nPageTab == 3 ? ChannelToTileIndex(channel, cameras, cameras + 2) : channel - 1;
        if (m_nPageTab == 1)
            for (int i = 0; i < 16; ++i)
                if (m_rifaChannelTile[i] == channel) {
                    tile = i;
                    break;
                }
    }
    if (f->month < 1 || f->month > 12 || f->day < 1 || f->day > 31 || f->hour > 23 || f->minute > 59 ||
        f->second > 59 || f->year < 1970)
        return refuse("time");
    const time_t t = RIFA_DATETIME{f->year, f->month, f->day, f->hour, f->minute, f->second}.ToTime();
    if (t <= 0) return refuse("time");
    out->header = h;
    out->header.biBitCount = 32;
    out->header.biSizeImage = static_cast<DWORD>(w) * rows * 4;
    if (h.biBitCount == 32) {
        out->pixels = f->pixels;
    } else {
        WidenRows(h, f->pixels, &m_rifaPicture);
        out->pixels = m_rifaPicture.data();
    }
    out->t = t;
    out->tile = tile;
    return TRUE;
}

BOOL CTalPlayerView::OnRifaFileFrame(DWORD result, const RIFA_FILE_FRAME* record) {
    RifaFilePicture p;
    return TakeRifaFilePicture(result, record, &p) && ShowRifaFilePicture(*record, p);
}

BOOL CTalPlayerView::ShowRifaFilePicture(const RIFA_FILE_FRAME& f, const RifaFilePicture& p) {
    const int tiles = m_pMonitors ? m_pMonitors->GetDivision() : 0;
    if (p.tile >= tiles) {
        CDebugTrace::Trace(s_trace, "Rifatron file picture refused: tile outside the layout. Channel=%d\n", f.channel);
        return FALSE;
    }
    if (m_bRifaFilePlay) m_nRifaChannel = f.channel;
    m_tRifaFileFrame = p.t;
    FollowPicturePosition(p.t);
    SetTileVideoFlags(p.tile, f.events);
    RenderFrame(p.tile, p.header, p.pixels, p.t, 1);
    return TRUE;
}

BOOL CTalPlayerView::WriteRifaFilePicture(const RIFA_FILE_FRAME& f, const RifaFilePicture& p) {
    if (!m_pExportPage || !m_pExportPage->IsConverting()) return FALSE;
    return m_pExportPage->FrameWriter().Write(p.header, p.pixels, p.t, f.millisecond);
}

LRESULT CTalPlayerView::OnRifaFileNotify(WPARAM wParam, LPARAM lParam) {
    const auto* record = reinterpret_cast<const RIFA_FILE_FRAME*>(lParam);
    RifaFilePicture p;
    if (!TakeRifaFilePicture(static_cast<DWORD>(wParam), record, &p)) return 0;
    ShowRifaFilePicture(*record, p);
    if (m_nPageTab == 3) WriteRifaFilePicture(*record, p);
    // The file player's first picture: the play goes forward.
    if (m_bRifaFilePlay && !m_bRifaFilePosition) {
        m_bRifaFilePosition = true;
        if (m_nPageTab == 1 || m_nPageTab == 3) PlayForward();
    }
    return 0;
}
