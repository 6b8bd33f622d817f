// What the mixer calls of win/mmsystem.h stand on: the sound cards' mixers.
// The default back end is ALSA's simple mixer (libasound, loaded when first
// needed): card 0's playback master serves the speakers line, its first
// capture element the microphone line. A test installs a back end of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zyv::mixer {

// The two lines the mixer offers.
enum class Line { Speakers, Microphone };

// One element of a card's mixer as a line sees it.
struct Element {
    std::string name;
    bool hasVolume = false;
    long minVolume = 0, maxVolume = 0;
    bool hasSwitch = false;  // the mute control: switch off is muted
};

// One open card. Its calls come from the mixer's threads one at a time
// (the mixer serialises them).
class Card {
public:
    virtual ~Card();
    virtual std::string Name() = 0;
    // The element of the line; false when the card has none.
    virtual bool Find(Line line, Element& element) = 0;
    // The volume (averaged over its channels) and the mute state; false when
    // they cannot be read or written.
    virtual bool GetVolume(Line line, long& value) = 0;
    virtual bool SetVolume(Line line, long value) = 0;
    virtual bool GetMute(Line line, bool& muted) = 0;
    virtual bool SetMute(Line line, bool muted) = 0;
    // The descriptors that become readable when something changed on the
    // card (by any program), and what to call when one did: the card then
    // takes in the change.
    virtual std::vector<int> PollDescriptors() = 0;
    virtual void HandleEvents() = 0;
};

class Backend {
public:
    virtual ~Backend();
    virtual unsigned CardCount() = 0;
    // Card n opened for one mixer handle; null when it cannot be opened.
    virtual std::unique_ptr<Card> Open(unsigned card) = 0;
};

// The back end the mixer calls use from now on (null: the default, ALSA's);
// mixers already open keep theirs. Kept by pointer: the caller keeps it alive
// while mixers opened on it are open.
void SetBackend(Backend* backend);

}  // namespace zyv::mixer
