// The local and export pages' query of recorder segments: the PC time range
// that the type, the pickers and the duration give, and the scan of the
// selection's first camera's recording folders into the page's catalogue
// and result tree.
#pragma once

#include <playershell/PlayerRecords.h>
#include <playerrecorded/SegmentCatalog.h>

#include <win/message.h>

#include <ctime>

class CTreeCtrl;

enum { kQueryAll = 0, kQueryDay = 1, kQueryGoTo = 2, kQueryLast = 3 };

// The range of a query (PC time). Type 2 ("Перейти"): from the from pickers
// for the duration, FALSE when that start lies after now (string 193); type
// 3 ("Последний"): the last duration up to now; types 0 and 1 keep the
// pickers. A go-to or last start at minute 59 past second 55 moves back to
// second 55.
BOOL ComputeSegmentQueryRange(int type, time_t from, time_t to, int durationSeconds, time_t now, time_t* start,
                              time_t* end);

// Empties the catalogue and the tree, then, when the selection holds a
// camera, scans its device's and first camera's folders (all of them for
// type 0) and fills the tree. TRUE when the tree holds results.
BOOL RunSegmentQuery(CSegmentCatalog& catalog, CTreeCtrl& tree, const tagDeviceSelectInfo& selection, int type,
                     time_t start, time_t end);

class CWnd;
// The PC time of a page's date picker and time picker together.
time_t ReadDateAndTimePickers(CWnd* page, UINT dateId, UINT timeId);

// The view's camera block of a selection: the device name (31 characters at
// most), the camera count and each camera's slot, id, channel, name and model.
tagPlayerCameraBlock MakeCameraBlock(const tagDeviceSelectInfo& selection);

// A page's query (the local page's and the export page's controls: device
// edit, type, from and to pickers, with the duration in seconds): the tiles
// and the timeline cleared, the catalogue and the tree filled. 0 when there
// is no device, 193 for a go-to start after now, 194 when nothing was found
// for a chosen camera, 5 when the tree holds results, -1 without a camera.
int QueryPageSegments(CWnd* page, CSegmentCatalog& catalog, CTreeCtrl& tree, const tagDeviceSelectInfo& selection,
                      int durationSeconds);

// The start-up that the local and export pages share: the controls that are
// never shown hidden, the device edit read-only, the type and duration lists
// filled with their first items chosen.
void InitLocalFilePageControls(CWnd* page);
// The keys both pages swallow: Escape, Enter, and Ctrl or Alt with a letter.
bool IsLocalFilePageKeySwallowed(const MSG* msg);
// The duration list's seconds: 600 .. 86400 for items 0..6, 0 for none.
int LocalFilePageDurationSeconds(CWnd* page);
