// The mixer's default back end: ALSA's simple mixer on the machine's cards.
// libasound is loaded when first needed; without it, or without a card,
// there are no mixer devices.
#include "win/mixerbackend.h"

#include "alsa_library.h"

#include <poll.h>

#include <string>

namespace zyv::mixer {
namespace {

// Finds a sound card's speaker and microphone controls and reads or changes their volume and mute
// state through libasound's simple mixer. The backend counts the cards and opens one by its
// position; the resulting card object owns the mixer handle and picks its two elements once, when
// it is built. Later calls choose the element and the playback or capture function from the line
// they are given. The shared function table must be fully loaded before a card is opened, since
// the card's own methods call through it without checking. Changes from outside arrive through the
// poll descriptors and the event handler.
struct AlsaMixer {
    decltype(&snd_card_next) card_next = nullptr;
    decltype(&snd_card_get_name) card_get_name = nullptr;
    decltype(&snd_mixer_open) open = nullptr;
    decltype(&snd_mixer_attach) attach = nullptr;
    decltype(&snd_mixer_selem_register) selem_register = nullptr;
    decltype(&snd_mixer_load) load = nullptr;
    decltype(&snd_mixer_close) close = nullptr;
    decltype(&snd_mixer_first_elem) first_elem = nullptr;
    decltype(&snd_mixer_elem_next) elem_next = nullptr;
    decltype(&snd_mixer_selem_get_name) selem_get_name = nullptr;
    decltype(&snd_mixer_selem_is_active) selem_is_active = nullptr;
    decltype(&snd_mixer_selem_has_playback_volume) has_playback_volume = nullptr;
    decltype(&snd_mixer_selem_has_capture_volume) has_capture_volume = nullptr;
    decltype(&snd_mixer_selem_has_playback_switch) has_playback_switch = nullptr;
    decltype(&snd_mixer_selem_has_capture_switch) has_capture_switch = nullptr;
    decltype(&snd_mixer_selem_get_playback_volume_range) playback_range = nullptr;
    decltype(&snd_mixer_selem_get_capture_volume_range) capture_range = nullptr;
    decltype(&snd_mixer_selem_get_playback_volume) get_playback_volume = nullptr;
    decltype(&snd_mixer_selem_get_capture_volume) get_capture_volume = nullptr;
    decltype(&snd_mixer_selem_set_playback_volume_all) set_playback_volume = nullptr;
    decltype(&snd_mixer_selem_set_capture_volume_all) set_capture_volume = nullptr;
    decltype(&snd_mixer_selem_get_playback_switch) get_playback_switch = nullptr;
    decltype(&snd_mixer_selem_get_capture_switch) get_capture_switch = nullptr;
    decltype(&snd_mixer_selem_set_playback_switch_all) set_playback_switch = nullptr;
    decltype(&snd_mixer_selem_set_capture_switch_all) set_capture_switch = nullptr;
    decltype(&snd_mixer_poll_descriptors_count) poll_count = nullptr;
    decltype(&snd_mixer_poll_descriptors) poll_descriptors = nullptr;
    decltype(&snd_mixer_handle_events) handle_events = nullptr;
    bool loaded = false;
};

using zyv::audio::AlsaLoad;

// The table is filled once, on first use, and a failure is kept for the rest of the process. The
// chain of && stops at the first missing function and leaves the later pointers null, so no
// pointer may be called until loaded has been seen true.
const AlsaMixer& Lib() {
    static AlsaMixer a = [] {
        AlsaMixer r;
        void* lib = zyv::audio::AlsaLibrary();
        if (!lib) return r;
        r.loaded = AlsaLoad(lib, "snd_card_next", r.card_next) && AlsaLoad(lib, "snd_card_get_name", r.card_get_name) &&
                   AlsaLoad(lib, "snd_mixer_open", r.open) && AlsaLoad(lib, "snd_mixer_attach", r.attach) &&
                   AlsaLoad(lib, "snd_mixer_selem_register", r.selem_register) && AlsaLoad(lib, "snd_mixer_load", r.load) &&
                   AlsaLoad(lib, "snd_mixer_close", r.close) && AlsaLoad(lib, "snd_mixer_first_elem", r.first_elem) &&
                   AlsaLoad(lib, "snd_mixer_elem_next", r.elem_next) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_name", r.selem_get_name) &&
                   AlsaLoad(lib, "snd_mixer_selem_is_active", r.selem_is_active) &&
                   AlsaLoad(lib, "snd_mixer_selem_has_playback_volume", r.has_playback_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_has_capture_volume", r.has_capture_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_has_playback_switch", r.has_playback_switch) &&
                   AlsaLoad(lib, "snd_mixer_selem_has_capture_switch", r.has_capture_switch) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_playback_volume_range", r.playback_range) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_capture_volume_range", r.capture_range) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_playback_volume", r.get_playback_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_capture_volume", r.get_capture_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_set_playback_volume_all", r.set_playback_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_set_capture_volume_all", r.set_capture_volume) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_playback_switch", r.get_playback_switch) &&
                   AlsaLoad(lib, "snd_mixer_selem_get_capture_switch", r.get_capture_switch) &&
                   AlsaLoad(lib, "snd_mixer_selem_set_playback_switch_all", r.set_playback_switch) &&
                   AlsaLoad(lib, "snd_mixer_selem_set_capture_switch_all", r.set_capture_switch) &&
                   AlsaLoad(lib, "snd_mixer_poll_descriptors_count", r.poll_count) &&
                   AlsaLoad(lib, "snd_mixer_poll_descriptors", r.poll_descriptors) &&
                   AlsaLoad(lib, "snd_mixer_handle_events", r.handle_events);
        return r;
    }();
    return a;
}

// Built only by Alsa::Open, after loaded has been checked, which is why the methods here use Lib()
// directly. The object owns the mixer handle it receives.
class AlsaCard : public Card {
public:
    AlsaCard(snd_mixer_t* mixer, std::string name) : m_mixer(mixer), m_name(std::move(name)) {
        const AlsaMixer& a = Lib();
        // Speakers: the playback master, else the first element with a
        // playback volume. Microphone: the first element that captures.
        snd_mixer_elem_t* firstPlayback = nullptr;
        // Elements come in the library's order, so both "first" rules depend on it. With active
        // elements "PCM" (playback), "Master" (playback) and "Capture", firstPlayback becomes PCM,
        // m_speakers Master and m_mic Capture. Without Master the speakers would be PCM.
        for (snd_mixer_elem_t* e = a.first_elem(m_mixer); e; e = a.elem_next(e)) {
            if (!a.selem_is_active(e)) continue;
            const std::string n = a.selem_get_name(e);
            if (a.has_playback_volume(e)) {
                if (!firstPlayback) firstPlayback = e;
                if (n == "Master" && !m_speakers) m_speakers = e;
            }
            // A capture switch alone is enough, so the microphone line can exist with mute but no
            // volume; Find reports the two separately. One element may serve as both speakers and
            // microphone.
            if (!m_mic && (a.has_capture_volume(e) || a.has_capture_switch(e))) m_mic = e;
        }
        // Still null when no active element has a playback volume; calls for the speaker line then
        // return false.
        if (!m_speakers) m_speakers = firstPlayback;
    }
    // Closing the mixer also frees its elements, so m_speakers and m_mic are valid only while this
    // object lives.
    ~AlsaCard() override { Lib().close(m_mixer); }

    std::string Name() override { return m_name; }

    // Returns false and leaves out untouched when the card has no element for the line.
    bool Find(Line line, Element& out) override {
        const AlsaMixer& a = Lib();
        snd_mixer_elem_t* e = Elem(line);
        if (!e) return false;
        // Clears whatever the caller's structure held, because the range below is filled in only
        // when there is a volume.
        out = Element{};
        out.name = a.selem_get_name(e);
        const bool play = line == Line::Speakers;
        out.hasVolume = play ? a.has_playback_volume(e) : a.has_capture_volume(e);
        out.hasSwitch = play ? a.has_playback_switch(e) : a.has_capture_switch(e);
        if (out.hasVolume) (play ? a.playback_range : a.capture_range)(e, &out.minVolume, &out.maxVolume);
        return true;
    }

    // Reads the front left channel alone to stand for the whole element, while SetVolume writes
    // every channel; a balance set elsewhere is therefore not seen here and is levelled by the
    // next set. The value is in the element's own units, between the minVolume and maxVolume given
    // by Find, and is written only on success.
    bool GetVolume(Line line, long& value) override {
        const AlsaMixer& a = Lib();
        snd_mixer_elem_t* e = Elem(line);
        if (!e) return false;
        long v = 0;
        auto get = line == Line::Speakers ? a.get_playback_volume : a.get_capture_volume;
        if (get(e, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0) return false;
        value = v;
        return true;
    }
    bool SetVolume(Line line, long value) override {
        snd_mixer_elem_t* e = Elem(line);
        if (!e) return false;
        const AlsaMixer& a = Lib();
        return (line == Line::Speakers ? a.set_playback_volume : a.set_capture_volume)(e, value) >= 0;
    }
    // ALSA's switch is the reverse of mute: 1 lets sound through and 0 silences it, so a switch
    // read as 0 gives muted = true. As with the volume, front left stands for all channels.
    bool GetMute(Line line, bool& muted) override {
        snd_mixer_elem_t* e = Elem(line);
        if (!e) return false;
        const AlsaMixer& a = Lib();
        int on = 1;
        if ((line == Line::Speakers ? a.get_playback_switch : a.get_capture_switch)(e, SND_MIXER_SCHN_FRONT_LEFT, &on) <
            0)
            return false;
        muted = on == 0;
        return true;
    }
    bool SetMute(Line line, bool muted) override {
        snd_mixer_elem_t* e = Elem(line);
        if (!e) return false;
        const AlsaMixer& a = Lib();
        // Inverts in the same way as GetMute: muting writes 0 to every channel's switch.
        return (line == Line::Speakers ? a.set_playback_switch : a.set_capture_switch)(e, muted ? 0 : 1) >= 0;
    }

    // Gives the descriptors to wait on for mixer changes; when one becomes ready, HandleEvents
    // should be called. Only the descriptor numbers are passed on, not the poll event masks. An
    // empty list means there is nothing to wait on or the query failed.
    std::vector<int> PollDescriptors() override {
        const AlsaMixer& a = Lib();
        const int n = a.poll_count(m_mixer);
        // A negative count is an error code; cast straight to size_t it would ask for an enormous
        // vector, so it is turned into 0 first.
        std::vector<pollfd> p(static_cast<size_t>(n > 0 ? n : 0));
        std::vector<int> fds;
        if (n <= 0 || a.poll_descriptors(m_mixer, p.data(), static_cast<unsigned>(n)) < 0) return fds;
        for (const pollfd& d : p) fds.push_back(d.fd);
        return fds;
    }
    // Lets the library take in pending changes and refresh the element values it caches. Without
    // this call the getters can go on returning the old values after another program has moved a
    // control.
    void HandleEvents() override { Lib().handle_events(m_mixer); }

private:
    // May return null; each caller checks for that before using the element.
    snd_mixer_elem_t* Elem(Line line) const { return line == Line::Speakers ? m_speakers : m_mic; }
    snd_mixer_t* m_mixer;
    std::string m_name;
    snd_mixer_elem_t* m_speakers = nullptr;
    snd_mixer_elem_t* m_mic = nullptr;
};

class Alsa : public Backend {
public:
    unsigned CardCount() override {
        const AlsaMixer& a = Lib();
        if (!a.loaded) return 0;
        unsigned n = 0;
        // Starting from -1, card_next moves to the next existing card number and gives -1 after
        // the last. Numbers may have gaps: cards 0 and 2 count as 2.
        for (int card = -1; a.card_next(&card) == 0 && card >= 0;) ++n;
        return n;
    }
    // Returns null when the library is not loaded, the index is past the last card, or the mixer
    // can't be set up.
    std::unique_ptr<Card> Open(unsigned index) override {
        const AlsaMixer& a = Lib();
        if (!a.loaded) return nullptr;
        // The index-th card in ALSA's order.
        int card = -1;
        // Walks index + 1 steps, since the position is not the card number. With cards 0 and 2,
        // index 1 goes from -1 to 0 to 2 and opens "hw:2".
        for (unsigned i = 0; i <= index; ++i)
            if (a.card_next(&card) != 0 || card < 0) return nullptr;
        snd_mixer_t* mixer = nullptr;
        if (a.open(&mixer, 0) < 0) return nullptr;
        const std::string device = "hw:" + std::to_string(card);
        // The order matters: load creates the elements, so the card must be attached and the
        // simple element class registered before it. The handle is already open here, so a failure
        // in any of the three has to close it.
        if (a.attach(mixer, device.c_str()) < 0 || a.selem_register(mixer, nullptr, nullptr) < 0 || a.load(mixer) < 0) {
            a.close(mixer);
            return nullptr;
        }
        // The device string remains as the name when the card's own name can't be read.
        std::string name = device;
        char* cardName = nullptr;
        if (a.card_get_name(card, &cardName) == 0 && cardName) {
            name = cardName;
            // The library allocates the name with malloc and leaves it to the caller to free; it
            // has been copied into name by now.
            free(cardName);
        }
        // Ownership of the mixer handle passes to the card, whose destructor closes it.
        return std::make_unique<AlsaCard>(mixer, name);
    }
};

}  // namespace

// The backend holds no state of its own, so one shared instance serves every caller; it is created
// on the first call.
Backend& AlsaBackend() {
    static Alsa backend;
    return backend;
}

}  // namespace zyv::mixer
