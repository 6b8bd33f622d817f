// Small helpers the player's parts share: the recorder family of a device
// model, the 128-channel masks, SQL quoting and the program folder.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <cstddef>

class CWnd;

// Recorder families: which library or adapter drives a device.
enum PlayerRecorderFamily : int {
    RECORDER_NONE = 0,
    RECORDER_RIFATRON = 1,
    RECORDER_NVR = 3,  // the maker's NVR, through the NVR client SDK
    RECORDER_NADATEL = 4,
    RECORDER_INTELLIX = 5,
    RECORDER_IDIS = 6,
    RECORDER_RUVORO = 9,
};

// The family of a model id by its maker group (bits 15 to 23); 0 for a
// group without a family.
int RecorderTypeFromModelId(int modelId);

// Channel masks of 128 channels: a low half (two words, channels 1-32 and
// 33-64) and an optional high half (65-96, 97-128). Channel n is bit
// (n - 1) mod 32 of its word. A channel above 64 without a high half is
// ignored by the setters, which still return 1.
// Clears both halves and sets the channel; 0 for channel 0, above 128 or no low half.
int MakeChannelMask(int channel, DWORD* low, DWORD* high = nullptr);
// Sets the channel without clearing; results as MakeChannelMask.
int AddChannelToMask(int channel, DWORD* low, DWORD* high = nullptr);
// 1 when the channel is set.
int IsChannelInMask(int channel, const DWORD* low, const DWORD* high = nullptr);
int CountChannelsInMask(const DWORD* low, const DWORD* high = nullptr);
// The zero-based position of channel n among the set channels (set channels
// among 1..n, minus one); -1 for n 0, above 128, no low half or no set channel.
int ChannelToTileIndex(int channel, const DWORD* low, const DWORD* high = nullptr);
// The cell (0-15) of a recorded picture in the 4 x 4 preview grid: the
// channel's place among the chosen ones; -1 for a channel that was not chosen
// (ChannelToTileIndex alone would put it over the chosen one before it) or
// that falls past the sixteenth cell.
int PreviewCellOfChannel(int channel, const DWORD* low, const DWORD* high = nullptr);
// The 1-based number of the first set channel whose zero-based index is at
// least start; 0 when there is none.
int NextChannelInMask(const DWORD* low, const DWORD* high, int start);

// The text with every apostrophe doubled, for a quoted SQL literal.
CString EscapeSqlQuotes(const CString& text);

// The text of a Windows Sockets error code (the player's string table), ""
// for other codes.
CString GetSocketErrorText(int code);

// Packed 4:2:2 (Y0 U Y1 V) to 24- or 32-bit blue, green, red rows in source
// order (the last row first with flip); 1 when done, 0 for a null pointer or
// another bit depth.
int ConvertYuy2ToRgb(const BYTE* source, int width, int height, int bitsPerPixel, BYTE* destination, int flip);

// The folder of the running program with its trailing separator; "" (and a
// trace) when it cannot be read.
CString GetModuleFolder();

// A control's place on a page, in pixels of the page's client area.
struct PlayerControlPlace {
    UINT id;
    int x, y, cx, cy;
};
// Moves each control of the page that exists to its place.
void PlaceControls(CWnd* page, const PlayerControlPlace* places, size_t count);
template <size_t N>
void PlaceControls(CWnd* page, const PlayerControlPlace (&places)[N]) {
    PlaceControls(page, places, N);
}
