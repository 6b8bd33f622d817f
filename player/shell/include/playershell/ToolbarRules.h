// The view's toolbar: its buttons and the rule that switches them as the
// play state, the page tab and the recorder family change, apart from the
// toolbar window (computed here, applied by the view).
#pragma once

#include <win/types.h>

#include <array>

namespace talplayer {

// The toolbar's commands; each button's tool tip is the string of its id.
enum ToolbarCommand : UINT {
    kTbRefresh = 32955,       // "Обновить"
    kTbSnapshot = 32956,      // "Скопировать экран"
    kTbPrint = 32957,         // "Печать"
    kTbZoom = 32958,          // "Зум"
    kTbFullScreen = 32961,    // "Полный экран"
    kTbInstantView = 32962,   // "Мгновенный просмотр"
    kTbOriginalSize = 32965,  // "Исходный размер"
};
// The buttons in the toolbar's order.
constexpr std::array<UINT, 7> kToolbarCommands = {kTbRefresh,    kTbSnapshot,    kTbPrint,       kTbZoom,
                                                  kTbFullScreen, kTbInstantView, kTbOriginalSize};
// The index of a command in kToolbarCommands, -1 for another id.
int ToolbarIndex(UINT command);

// What a state code does to each button of kToolbarCommands' order.
enum class TbSwitch : signed char { Keep = -1, Off = 0, On = 1 };
using ToolbarSwitches = std::array<TbSwitch, 7>;

struct ToolbarInputs {
    int code = 0;    // the control bar's play state, or 15-18 of the view
    int tab = 0;     // the page panel's tab: 0 remote, 1 local, 2 backup, 3 export
    int family = 0;  // the recorder family
    // The camera block holds one camera, or the tile grid shows one tile.
    bool singleTile = false;
};

// The switches of a state code, with the family's restrictions applied
// after it (Rifatron: no refresh; Intellix: no refresh, snapshot, print or
// zoom). Codes 9 to 14 and unknown codes change nothing but the restrictions.
ToolbarSwitches ComputeToolbarState(const ToolbarInputs& in);
// The family's restrictions alone (every switch Keep but the restricted Off).
ToolbarSwitches FamilyRestrictions(int family);

}  // namespace talplayer
