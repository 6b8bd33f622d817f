// The icons of the event lists (the alarm pane's, the normal-event pane's
// and the journal's device events), by icon resource in image order. Each
// list's images 2 and on are the event kinds' pictures that GetEventImage
// gives (JournalQuery.h); the images before them are the list's own marks.
#pragma once

#include <mfc/listctrl.h>

// The alarm pane: 0 an alarm not yet acknowledged, 1 an acknowledged one.
extern const UINT kAlarmListIcons[35];
// The normal-event pane (0 and 1: the check boxes, unused by events).
extern const UINT kEventListIcons[35];
// The journal's device events: 34 icons, so image 34 shows none there.
extern const UINT kJournalEventIcons[34];

// The two image lists of an event list: 17 x 17, 32-bit colour, made with
// room for one and growing by one, each holding the icons in order; the
// first on the window colour (rows), the second on the highlight colour
// (the selected row).
void MakeEventImageLists(CImageList& normal, CImageList& selected, const UINT* icons, int count);
