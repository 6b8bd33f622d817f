// A Rifatron recorder's remote play in the view. The query is played in
// blocks of at most one clock hour (the SDK plays one hour's recordings per
// request): the start searches the query's first recorded hour, the search's
// end starts the first block, the SDK's block end (notification 19) moves to
// the next. Commands go to the SDK in its own codes and speeds; a go-to
// pauses first and is sent when timer 16 fires.
#include <playershell/DialogPlayerControl.h>
#include <playershell/PlayerHelpers.h>
#include <playershell/TalPlayerView.h>

#include <playeradapters/DebugTrace.h>
#include <playeradapters/RifaControl.h>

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
