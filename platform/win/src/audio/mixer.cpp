// The mixer calls over a back end of sound-card mixers (ALSA's by default).
// Each open handle holds its own card and a watcher thread that waits on the
// card's descriptors and posts every control whose value changed to the
// handle's window.
#include "win/message.h"
#include "win/mixerbackend.h"
#include "win/mmsystem.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace zyv::mixer {

Card::~Card() = default;
Backend::~Backend() = default;

Backend& AlsaBackend();  // alsa_mixer.cpp

namespace {

// Null stands for the ALSA back end.
std::atomic<Backend*> g_backend{nullptr};

Backend& Current() {
    // Loaded once, so that the test and the use see the same pointer even if SetBackend runs in
    // between.
    Backend* b = g_backend.load();
    return b ? *b : AlsaBackend();
}

// The lines' ids and their controls' ids.
constexpr DWORD kSpeakersLineID = 0x00000000u;
constexpr DWORD kMicLineID = 0x00010000u;

struct ControlRef {
    Line line;
    bool mute;
};

// Speakers have volume 1 and mute 2, the microphone volume 3 and mute 4. ControlOf turns the
// numbers back and must be changed along with this.
DWORD ControlID(Line line, bool mute) { return (line == Line::Speakers ? 1u : 3u) + (mute ? 1u : 0u); }

bool ControlOf(DWORD id, ControlRef& ref) {
    if (id < 1 || id > 4) return false;
    ref.line = id <= 2 ? Line::Speakers : Line::Microphone;
    ref.mute = id == 2 || id == 4;
    return true;
}

// One open handle. m_lock guards the card and the last known values, which the callers and the
// watcher share.
class Mixer {
public:
    Mixer(HMIXER handle, unsigned cardIndex, std::unique_ptr<Card> card, HWND window)
        : m_handle(handle), m_cardIndex(cardIndex), m_card(std::move(card)), m_window(window) {
        // The starting values against which PostChanges compares. No lock is needed, as the
        // watcher does not run yet. A control that is absent still gets its entry in the map.
        for (DWORD id = 1; id <= 4; ++id) Read(id, m_values[id]);
        // Only a handle with a window needs a watcher. If the pipe fails there is none either, and
        // the window then hears only of changes made through mixerSetControlDetails.
        if (m_window && ::pipe(m_wake) == 0) m_watcher = std::thread([this] { Watch(); });
    }
    ~Mixer() {
        if (m_watcher.joinable()) {
            const char stop = 1;
            // The byte wakes the watcher from a poll that has no timeout.
            ssize_t n = ::write(m_wake[1], &stop, 1);
            (void)n;
            m_watcher.join();
        }
        // Closed after the join, since the watcher polls the reading end until it leaves.
        for (int fd : m_wake)
            if (fd >= 0) ::close(fd);
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    unsigned CardIndex() const { return m_cardIndex; }

    // Under the card's lock.
    template <class Fn>
    auto WithCard(Fn&& fn) {
        // The mutex is not recursive: fn may call Read, which takes no lock, but not PostChanges
        // or WithCard.
        std::lock_guard<std::mutex> lock(m_lock);
        return fn(*m_card);
    }

    // A control's value as the page reads it (volume, or 1 when muted);
    // false when it cannot be read. Under the lock.
    bool Read(DWORD id, long& value) {
        ControlRef ref{};
        if (!ControlOf(id, ref)) return false;
        if (ref.mute) {
            bool muted = false;
            if (!m_card->GetMute(ref.line, muted)) return false;
            value = muted ? 1 : 0;
            return true;
        }
        return m_card->GetVolume(ref.line, value);
    }

    // Reads every control again and posts those whose value changed.
    void PostChanges() {
        std::vector<DWORD> changed;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (DWORD id = 1; id <= 4; ++id) {
                long v = 0;
                // A control that cannot be read now keeps its old value and is not posted.
                if (Read(id, v) && v != m_values[id]) {
                    // Stored with the comparison under one lock, so when the watcher and a setter
                    // come here together, only one of them posts the change.
                    m_values[id] = v;
                    changed.push_back(id);
                }
            }
        }
        if (!m_window) return;
        // Posted after the lock is released. The window gets the handle and the control's id and
        // has to ask for the value itself.
        for (DWORD id : changed)
            ::PostMessage(m_window, MM_MIXM_CONTROL_CHANGE, reinterpret_cast<WPARAM>(m_handle), static_cast<LPARAM>(id));
    }

private:
    void Watch() {
        for (;;) {
            // Built anew each round, so descriptors the card changes while handling events are
            // picked up.
            std::vector<pollfd> fds;
            // The wake pipe is always first, and the check after the poll relies on that index.
            fds.push_back({m_wake[0], POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(m_lock);
                for (int fd : m_card->PollDescriptors()) fds.push_back({fd, POLLIN, 0});
            }
            const int n = ::poll(fds.data(), fds.size(), -1);
            // A signal only interrupts the wait; any other failure ends the watcher.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (fds[0].revents & POLLIN)) return;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                // Lets the card take in its events before the values are read again. The lock ends
                // with this block, because PostChanges takes it itself.
                m_card->HandleEvents();
            }
            PostChanges();
        }
    }

    HMIXER m_handle;
    unsigned m_cardIndex;
    std::unique_ptr<Card> m_card;
    HWND m_window;
    std::mutex m_lock;
    // The value last seen for each control id, whether or not there was a window to tell.
    std::map<DWORD, long> m_values;
    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
};

// The open handles, by a counter (never reused).
struct Table {
    std::mutex lock;
    // Shared, so a call that has found its mixer can finish with it even if another thread closes
    // the handle meanwhile.
    std::map<uintptr_t, std::shared_ptr<Mixer>> open;
    // Begins at 1, so that no handle is null.
    uintptr_t next = 1;
};
Table& Handles() {
    static Table t;
    return t;
}

std::shared_ptr<Mixer> Find(HMIXEROBJ h, DWORD flags) {
    // Only objects named by a mixer handle are found here; device numbers and other kinds give
    // null.
    if ((flags & MIXER_OBJECTF_HMIXER) != MIXER_OBJECTF_HMIXER) return nullptr;
    Table& t = Handles();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.open.find(reinterpret_cast<uintptr_t>(h));
    return it == t.open.end() ? nullptr : it->second;
}

// Every open handle of the card but one: their values are posted again.
std::vector<std::shared_ptr<Mixer>> OthersOfCard(const Mixer& except) {
    // Collected under the table's lock and returned as shared pointers, so the caller can read
    // cards and post messages without holding it.
    std::vector<std::shared_ptr<Mixer>> r;
    Table& t = Handles();
    std::lock_guard<std::mutex> lock(t.lock);
    for (auto& [key, m] : t.open)
        if (m.get() != &except && m->CardIndex() == except.CardIndex()) r.push_back(m);
    return r;
}

void CopyName(CHAR* to, size_t size, const std::string& from) {
    // With the field cleared and at most size - 1 characters copied, the result always ends in a
    // zero; a field of 16 takes 15 characters.
    std::memset(to, 0, size);
    std::strncpy(to, from.c_str(), size - 1);
}

}  // namespace

// The pointer is not owned, and null brings ALSA back. Handles already open keep the cards they
// were opened with.
void SetBackend(Backend* backend) { g_backend.store(backend); }

}  // namespace zyv::mixer

using namespace zyv::mixer;

UINT WINAPI mixerGetNumDevs() { return Current().CardCount(); }

MMRESULT WINAPI mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen) {
    if (!phmx) return MMSYSERR_INVALPARAM;
    *phmx = nullptr;
    const DWORD kind = fdwOpen & CALLBACK_TYPEMASK;
    // Only a window or nothing can be told of changes; the other callback kinds are refused before
    // a card is opened.
    if (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW) return MMSYSERR_NOTSUPPORTED;
    Backend& backend = Current();
    if (uMxId >= backend.CardCount()) return MMSYSERR_BADDEVICEID;
    std::unique_ptr<Card> card = backend.Open(uMxId);
    if (!card) return MMSYSERR_NODRIVER;
    const HWND window = kind == CALLBACK_WINDOW ? HwndFromValue(static_cast<uint32_t>(dwCallback)) : HWND{};
    Table& t = Handles();
    uintptr_t key = 0;
    {
        std::lock_guard<std::mutex> lock(t.lock);
        // The number is taken first because the mixer puts its handle in its messages. The table
        // is then unlocked while the mixer is built, as that reads the card.
        key = t.next++;
    }
    auto mixer = std::make_shared<Mixer>(reinterpret_cast<HMIXER>(key), uMxId, std::move(card), window);
    {
        std::lock_guard<std::mutex> lock(t.lock);
        // Calls can find the handle only from here on, when the mixer is complete.
        t.open.emplace(key, std::move(mixer));
    }
    *phmx = reinterpret_cast<HMIXER>(key);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerClose(HMIXER hmx) {
    std::shared_ptr<Mixer> closing;
    {
        Table& t = Handles();
        std::lock_guard<std::mutex> lock(t.lock);
        auto it = t.open.find(reinterpret_cast<uintptr_t>(hmx));
        if (it == t.open.end()) return MMSYSERR_INVALHANDLE;
        // Moved out of the table under its lock, so no later call finds it. A call that still uses
        // the mixer keeps it alive, and it then ends with that call.
        closing = std::move(it->second);
        t.open.erase(it);
    }
    closing.reset();  // stops the watcher (outside the table's lock)
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetDevCaps(UINT_PTR uMxId, LPMIXERCAPS pmxcaps, UINT cbmxcaps) {
    if (!pmxcaps || cbmxcaps < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
    std::memset(pmxcaps, 0, sizeof *pmxcaps);
    std::string name;
    unsigned index = 0;
    // A handle names its own card; otherwise the number is the device's.
    if (std::shared_ptr<Mixer> m = Find(reinterpret_cast<HMIXEROBJ>(uMxId), MIXER_OBJECTF_HMIXER)) {
        index = m->CardIndex();
        name = m->WithCard([](Card& c) { return c.Name(); });
    } else {
        Backend& backend = Current();
        if (uMxId >= backend.CardCount()) return MMSYSERR_BADDEVICEID;
        index = static_cast<unsigned>(uMxId);
        // Opened only to learn its name, and closed again at the end of this branch.
        std::unique_ptr<Card> card = backend.Open(index);
        if (!card) return MMSYSERR_NODRIVER;
        name = card->Name();
    }
    CopyName(pmxcaps->szPname, sizeof pmxcaps->szPname, name);
    // The speakers and the microphone, which mixerGetLineInfo reports as destinations 0 and 1.
    pmxcaps->cDestinations = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineInfo(HMIXEROBJ hmxobj, LPMIXERLINE pmxl, DWORD fdwInfo) {
    if (!pmxl || pmxl->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    std::shared_ptr<Mixer> m = Find(hmxobj, fdwInfo);
    if (!m) return MMSYSERR_INVALHANDLE;
    Line line;
    // A line is asked for by its component type or by its id; both ways lead to the same answer
    // below.
    switch (fdwInfo & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        if (pmxl->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) line = Line::Speakers;
        else if (pmxl->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) line = Line::Microphone;
        else return MIXERR_INVALLINE;
        break;
    case MIXER_GETLINEINFOF_LINEID:
        if (pmxl->dwLineID == kSpeakersLineID) line = Line::Speakers;
        else if (pmxl->dwLineID == kMicLineID) line = Line::Microphone;
        else return MIXERR_INVALLINE;
        break;
    default: return MMSYSERR_NOTSUPPORTED;
    }
    Element e;
    // The id may be right and the card still have no such line, which is reported as an invalid
    // line too.
    if (!m->WithCard([&](Card& c) { return c.Find(line, e); })) return MIXERR_INVALLINE;
    // Kept aside because the clearing wipes it, and the caller's size may be larger than this
    // structure.
    const DWORD cb = pmxl->cbStruct;
    std::memset(pmxl, 0, sizeof *pmxl);
    pmxl->cbStruct = cb;
    const bool speakers = line == Line::Speakers;
    pmxl->dwDestination = speakers ? 0 : 1;
    pmxl->dwLineID = speakers ? kSpeakersLineID : kMicLineID;
    pmxl->dwComponentType = speakers ? MIXERLINE_COMPONENTTYPE_DST_SPEAKERS : MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    pmxl->cChannels = 1;
    // Between 0 and 2, according to what the element offers: a volume, a switch, both or neither.
    pmxl->cControls = (e.hasVolume ? 1 : 0) + (e.hasSwitch ? 1 : 0);
    CopyName(pmxl->szShortName, sizeof pmxl->szShortName, e.name);
    CopyName(pmxl->szName, sizeof pmxl->szName, e.name);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerGetLineControls(HMIXEROBJ hmxobj, LPMIXERLINECONTROLS pmxlc, DWORD fdwControls) {
    if (!pmxlc || pmxlc->cbStruct < sizeof(MIXERLINECONTROLSA)) return MMSYSERR_INVALPARAM;
    // Only the search for one control by type is supported, so exactly one entry is filled in and
    // the caller must ask for one.
    if ((fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK) != MIXER_GETLINECONTROLSF_ONEBYTYPE)
        return MMSYSERR_NOTSUPPORTED;
    if (pmxlc->cControls != 1 || pmxlc->cbmxctrl < sizeof(MIXERCONTROLA) || !pmxlc->pamxctrl)
        return MMSYSERR_INVALPARAM;
    std::shared_ptr<Mixer> m = Find(hmxobj, fdwControls);
    if (!m) return MMSYSERR_INVALHANDLE;
    Line line;
    if (pmxlc->dwLineID == kSpeakersLineID) line = Line::Speakers;
    else if (pmxlc->dwLineID == kMicLineID) line = Line::Microphone;
    else return MIXERR_INVALLINE;
    const bool mute = pmxlc->dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE;
    if (!mute && pmxlc->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
    Element e;
    if (!m->WithCard([&](Card& c) { return c.Find(line, e); })) return MIXERR_INVALLINE;
    // The line exists but may lack this control, such as a microphone with a volume and no switch.
    if (mute ? !e.hasSwitch : !e.hasVolume) return MIXERR_INVALCONTROL;
    MIXERCONTROLA& c = *pmxlc->pamxctrl;
    std::memset(&c, 0, sizeof c);
    c.cbStruct = sizeof c;
    c.dwControlID = ControlID(line, mute);
    c.dwControlType = pmxlc->dwControlType;
    CopyName(c.szShortName, sizeof c.szShortName, mute ? "Mute" : "Volume");
    CopyName(c.szName, sizeof c.szName, e.name + (mute ? " Mute" : " Volume"));
    if (mute) {
        c.Bounds.dwMinimum = 0;
        c.Bounds.dwMaximum = 1;
    } else {
        c.Bounds.dwMinimum = static_cast<DWORD>(e.minVolume);
        c.Bounds.dwMaximum = static_cast<DWORD>(e.maxVolume);
        // The number of steps is the width of the card's own range: from 0 to 87 it is 87.
        c.Metrics.cSteps = static_cast<DWORD>(e.maxVolume - e.minVolume);
    }
    return MMSYSERR_NOERROR;
}

namespace {
MMRESULT CheckDetails(LPMIXERCONTROLDETAILS d, ControlRef& ref) {
    // Both value structures hold one 32-bit number, so a single channel takes exactly 4 bytes.
    if (!d || d->cbStruct < sizeof(MIXERCONTROLDETAILS) || !d->paDetails || d->cbDetails != 4 || d->cChannels != 1)
        return MMSYSERR_INVALPARAM;
    if (!ControlOf(d->dwControlID, ref)) return MIXERR_INVALCONTROL;
    return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT WINAPI mixerGetControlDetails(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
    ControlRef ref{};
    if (MMRESULT r = CheckDetails(pmxcd, ref)) return r;
    std::shared_ptr<Mixer> m = Find(hmxobj, fdwDetails);
    if (!m) return MMSYSERR_INVALHANDLE;
    long value = 0;
    // Goes through WithCard for the lock, which Read expects to be held.
    if (!m->WithCard([&](Card&) { return m->Read(pmxcd->dwControlID, value); })) return MMSYSERR_ERROR;
    if (ref.mute) static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(pmxcd->paDetails)->fValue = value ? 1 : 0;
    else static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(pmxcd->paDetails)->dwValue = static_cast<DWORD>(value);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI mixerSetControlDetails(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
    ControlRef ref{};
    if (MMRESULT r = CheckDetails(pmxcd, ref)) return r;
    std::shared_ptr<Mixer> m = Find(hmxobj, fdwDetails);
    if (!m) return MMSYSERR_INVALHANDLE;
    // Finding the element, checking the value against its range and setting it happen under one
    // lock, so the watcher cannot handle events in between.
    const MMRESULT r = m->WithCard([&](Card& c) -> MMRESULT {
        Element e;
        if (!c.Find(ref.line, e) || (ref.mute ? !e.hasSwitch : !e.hasVolume)) return MIXERR_INVALCONTROL;
        if (ref.mute) {
            const LONG v = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(pmxcd->paDetails)->fValue;
            return c.SetMute(ref.line, v != 0) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
        }
        const long v = static_cast<long>(static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(pmxcd->paDetails)->dwValue);
        // A value out of range is refused, not moved to the nearest end.
        if (v < e.minVolume || v > e.maxVolume) return MIXERR_INVALVALUE;
        return c.SetVolume(ref.line, v) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
    });
    // A failed change posts nothing.
    if (r != MMSYSERR_NOERROR) return r;
    // Every handle on the card hears of the change, this one too, as the
    // mixer tells its windows; a card's own event that follows finds the
    // values already taken.
    m->PostChanges();
    // Each other handle compares with its own stored values, so its window hears of the change
    // once, even if its watcher wakes for it later.
    for (const std::shared_ptr<Mixer>& other : OthersOfCard(*m)) other->PostChanges();
    return MMSYSERR_NOERROR;
}
