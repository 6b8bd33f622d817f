/*
 * Works out which toolbar buttons to switch on, switch off or leave alone for a numeric state
 * code. ComputeToolbarState starts with every entry on Keep, fills in what the code asks for, then
 * lays the recorder family's restrictions over the result. Both steps use arrays in the order of
 * kToolbarCommands, so they can be merged entry by entry.
 */
#include <playershell/PlayerHelpers.h>
#include <playershell/ToolbarRules.h>

namespace talplayer {

int ToolbarIndex(UINT command) {
    for (size_t i = 0; i < kToolbarCommands.size(); ++i)
        if (kToolbarCommands[i] == command) return static_cast<int>(i);
    return -1;
}

namespace {
void Set(ToolbarSwitches& s, UINT command, bool on) { s[ToolbarIndex(command)] = on ? TbSwitch::On : TbSwitch::Off; }
}  // namespace

ToolbarSwitches FamilyRestrictions(int family) {
    ToolbarSwitches s;
    s.fill(TbSwitch::Keep);
    if (family == RECORDER_RIFATRON) Set(s, kTbRefresh, false);
    if (family == RECORDER_INTELLIX)
        for (UINT c : {kTbRefresh, kTbPrint, kTbZoom, kTbSnapshot}) Set(s, c, false);
    return s;
}

ToolbarSwitches ComputeToolbarState(const ToolbarInputs& in) {
    ToolbarSwitches s;
    s.fill(TbSwitch::Keep);
    switch (in.code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        for (UINT c : {kTbRefresh, kTbSnapshot, kTbPrint, kTbZoom, kTbOriginalSize, kTbInstantView}) Set(s, c, false);
        Set(s, kTbFullScreen, true);
        break;
    case 7:
        // Refresh and instant view go with tab 0 alone, and original size needs a single tile;
        // tabs other than 0 and 1 leave only full screen on.
        if (in.tab == 0 || in.tab == 1) {
            Set(s, kTbRefresh, in.tab == 0);
            for (UINT c : {kTbSnapshot, kTbPrint, kTbZoom, kTbFullScreen}) Set(s, c, true);
            Set(s, kTbOriginalSize, in.singleTile);
            Set(s, kTbInstantView, in.tab == 0);
        } else {
            for (UINT c : {kTbSnapshot, kTbPrint, kTbZoom, kTbOriginalSize, kTbInstantView}) Set(s, c, false);
            Set(s, kTbFullScreen, true);
        }
        break;
    case 15: Set(s, kTbOriginalSize, true); break;
    case 16: Set(s, kTbOriginalSize, false); break;
    case 17: Set(s, kTbInstantView, false); break;
    case 18: Set(s, kTbInstantView, true); break;
    default: break;
    }
    // The restrictions come last so that they win: code 7 on tab 0 turns kTbRefresh on, but for
    // RECORDER_RIFATRON it ends Off. Entries on Keep leave the state's choice as it is.
    const ToolbarSwitches r = FamilyRestrictions(in.family);
    for (size_t i = 0; i < s.size(); ++i)
        if (r[i] != TbSwitch::Keep) s[i] = r[i];
    return s;
}

}  // namespace talplayer
