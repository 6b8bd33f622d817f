// The tile's context menu as a plain decision: what the tile, the user's
// rights and the manager's model description say, and which items that
// enables, checks and names. The tile gathers the facts and applies the menu.
#pragma once

struct TileMenuFacts {
    bool bEditable = false;  // the tile's camera may be taken off
    bool bSpeakerOn = false;
    bool bMicOn = false;
    bool bFullScreen = false;  // the tile's view shows one tile
    bool bRecording = false;
    bool bFlipRequested = false;
    bool bLive = false;   // live video shows (status live)
    bool bAdmin = false;  // a user of the administrators' group: every right
    // The user's rights on the tile's channel (not read for administrators).
    bool bRightPtz = false, bRightAudioIn = false, bRightAudioOut = false, bRightRelay = false, bRightHdd = false;
    // The user's access lists (audio in, audio out, relay) name the device
    // with some channel allowed (not read for administrators).
    bool bAccessAudioIn = false, bAccessAudioOut = false, bAccessRelay = false;
    int nDeviceModel = 0;  // the model id of the tile's device record
    // The manager's description of the channel's model (bChannelSpec) and of
    // the device's own model.
    bool bChannelSpec = false;
    int nSpecModel = 0;
    int nChannel = 0;
    int nSpecChannels = 0;
    int nResolutions = 0;
    int nAudioInCodecs = 0;
    int nAudioOutCodecs = 0;
    int nDeviceRelays = 0;  // of the device's own model; 0 without a description
};

struct TileMenu {
    bool bDisconnect, bFullScreen, bPtz, bCopy, bPrint, bFlip, bInstant, bRecord, bVideoOptions, bProperties;
    bool bZoom, bEmail, bFtp, bSpeaker, bMic, bRelay;
    bool bRecordChecked, bFlipChecked;
    const char* pszSpeaker;  // the speaker item's text
    const char* pszMic;
    const char* pszFullScreen;
};

TileMenu DecideTileMenu(const TileMenuFacts& facts);
