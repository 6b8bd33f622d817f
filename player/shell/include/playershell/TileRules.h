// The video tiles' and the tile grid's decisions, apart from their windows:
// the video area over the text band, the grid's cells, the status texts, the
// text band's colour and second line.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <ctime>

namespace talplayer {

// The height of the text band under the video.
constexpr int kTileTextBand = 43;
// The status code of a playing video (stored, its text not shown).
constexpr int kTileStatusPlaying = 17;
// The text the next decoded picture shows once.
extern const char kNoVideoText[];  // "Error : No Video"

struct TileRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The video area of a tile of w x h: fitted, the 352 x 240 shape scaled into
// the part above the band, centred across; in original size the decoded
// picture's size (at most the room), centred.
TileRect ComputeVideoArea(int w, int h, bool originalSize, int decodedWidth, int decodedHeight);

// The place of tile index in a grid of division tiles (1, 4, 9, 16, ... a
// square) over a client of w x h with the gaps; the zoomed tile and division 1
// fill the grid inside the gaps.
TileRect GridTileRect(int index, int division, int w, int h, int gapX = 2, int gapY = 2);

// Whether the snapshot, print, e-mail and FTP items of the tile's menu are
// enabled: only while the tile plays (status 17).
inline bool TilePictureCommandsEnabled(int status) { return status == kTileStatusPlaying; }

// The string of a status code (0 for a code without text; 17 shows none).
UINT TileStatusStringId(int code);

// The band's colour: dark red while an event bit other than video loss is set.
COLORREF TileBandColor(unsigned flags);
// The second line: the frame time as local "%H:%M:%S" (when there is one)
// and the event tags " MD", " SI", " PD", " SD", " RO", " VL".
CString TileTimeLine(time_t frameTime, unsigned flags);

}  // namespace talplayer
