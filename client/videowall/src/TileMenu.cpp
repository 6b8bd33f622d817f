/*
 * Decides which commands of a tile's popup menu are enabled or ticked and how its toggles are
 * worded, from plain facts and without touching a window. CWndMonitor::ShowContextMenu gathers the
 * facts, calls DecideTileMenu and copies the answer into the menu. Without live video only
 * disconnect, full screen, the texts and the ticks are decided.
 */
#include <videowall/TileMenu.h>

#include <zyvcommon/ModelId.h>

TileMenu DecideTileMenu(const TileMenuFacts& f) {
    TileMenu m{};
    m.bDisconnect = f.bEditable;
    m.bFullScreen = true;
    // The text names what a click will do, so a speaker that is on is offered as "выкл.".
    m.pszSpeaker = f.bSpeakerOn ? "Громкоговоритель выкл." : "Громкоговоритель вкл.";
    m.pszMic = f.bMicOn ? "Микрофон выкл." : "Микрофон вкл.";
    m.pszFullScreen = f.bFullScreen ? "Заранее заданный экран" : "Полный экран";
    m.bRecordChecked = f.bRecording;
    m.bFlipChecked = f.bFlipRequested;
    // Everything the camera and the user's rights decide needs live video.
    if (!f.bLive) return m;
    const bool ptz = f.bAdmin || f.bRightPtz, ain = f.bAdmin || f.bRightAudioIn, aout = f.bAdmin || f.bRightAudioOut;
    const bool relay = f.bAdmin || f.bRightRelay, hdd = f.bAdmin || f.bRightHdd;
    const int model = f.nDeviceModel;
    // A camera of vendor code 0 with bit 0x400 and none of 0x380 has no
    // microphone and no video options.
    const bool noMic = ZyvModelVendorCode(model) == 0 && (model & 0x400) && !(model & 0x380);
    const bool video = f.bChannelSpec && f.nChannel >= 1 && f.nChannel <= f.nSpecChannels;
    if (video) {
        m.bPtz = ptz && f.bFullScreen;
        m.bCopy = m.bPrint = m.bFlip = m.bProperties = true;
        m.bRecord = !(ZyvModelVendorCode(model) == 21 && ZyvModelKind(model) == 1);
        m.bVideoOptions = f.nResolutions > 0 && !noMic;
        m.bSpeaker = f.nAudioInCodecs > 0 && ain && (f.bAdmin || f.bAccessAudioIn);
        m.bMic = f.nAudioOutCodecs > 0 && aout && !noMic && (f.bAdmin || f.bAccessAudioOut);
    }
    const int kind = ZyvModelKind(f.nSpecModel);
    // Stands outside the channel test because it depends on the specification's model, not on a
    // valid channel.
    m.bInstant = (kind == 1 || kind == 2) && hdd && ZyvModelVendorCode(f.nSpecModel) != 21;
    m.bRelay = f.nDeviceRelays > 0 && relay && (f.bAdmin || f.bAccessRelay);
    return m;
}
