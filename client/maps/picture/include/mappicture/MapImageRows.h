// The MapImage rows of a layer's screens and their entries in memory.
#pragma once

#include <db/afxdb.h>

#include <vector>

#include "mappicture/MapPicture.h"

inline constexpr int kMapScreens = 64;

struct tagMapImageInfo {
    LONG MapImageID = -1;  // -1 while the picture is not stored
    LONG MapGroupLayerID = 0;
    int ScreenNumber = 0;
    char Name[256] = {};
    char Description[256] = {};
    char FileName[256] = {};
    LONG FileSize = 0;
    int Width = 0;
    int Height = 0;
    mappicture::PictureBytes Picture;  // shared with the canvases that show it; null when there is none
    int Stored = 0;
    int Changed = 0;
};

namespace mappicture {

// Appends an entry (stored 1, changed 0) for every row matching filter in
// MapImageID order. A row whose ScreenNumber lies outside 0 to 63 is skipped
// and traced; a row whose picture does not read back keeps its texts and
// sizes without picture. False when the table cannot be read.
bool LoadImageRows(CDatabase* db, const CString& filter, std::vector<tagMapImageInfo>& entries);

// Adds a row for every entry whose MapImageID is -1; the entries keep -1, so
// the caller reloads the list afterwards. An entry whose picture cannot be
// packed is not stored.
bool InsertNewImageRows(CDatabase* db, const std::vector<tagMapImageInfo>& entries);

// Rewrites every row with that MapImageID from the entry (its ScreenNumber
// too when withScreen is set). False when no row has the id.
bool RewriteImageRows(CDatabase* db, LONG mapImageId, const tagMapImageInfo& entry, bool withScreen);

// Two screens swapped: the two rows exchange their ScreenNumbers, so each
// picture keeps its MapImageID, texts and the components placed on it.
// False, and nothing changed, unless both rows exist.
bool SwapImageScreens(CDatabase* db, LONG firstId, LONG secondId);

// One picture moved to another screen of its layer: only the row's
// ScreenNumber changes. False when no row has the id.
bool SetImageScreen(CDatabase* db, LONG mapImageId, int screen);

// Deletes every row with that MapImageID together with the components placed
// on it: its MapComponents rows and their device and link component rows.
// False when no MapImage row has the id (nothing is deleted then).
bool DeleteImageRows(CDatabase* db, LONG mapImageId);

}  // namespace mappicture
