// What the remote page and its search sub-pages share: the from-time
// picker's time of day on a chosen day, and the thumbnails' bitmap files.
#pragma once

#include <mfc/cstring.h>
#include <win/types.h>

#include <ctime>

class CDateTimeCtrl;
class CDialogTreePanel;
class CWnd;
class CTalPlayerView;
class CWndDayTimeline;
struct ZYVI_EVENT_ENTRY;

namespace talplayer {

// The picker's time of day on the day (local clock); 0 without a valid time
// or day.
time_t PickerTimeOnDay(const CDateTimeCtrl& picker, int year, int month, int day);
// Sets the picker's time of day.
void SetPickerTimeOfDay(CDateTimeCtrl& picker, int hour, int minute, int second);

// The device and camera panel popped up under a search page's "..." button
// in the selection mode; true when it ended with OK.
bool ChooseDeviceUnder(CWnd* page, UINT button, int mode, CDialogTreePanel& panel);

// The month caption as the remote page writes it, shown there and on a
// sub-page's caption button id.
void CopyMonthCaption(CWnd* page, UINT id, int year, int month);

// A log search's entries on a page's day timeline (PC times through the
// view's clocks); the walk ends at a code of no kind. Null entries redraw it.
void MarkDayTimeline(CWndDayTimeline& timeline, const CTalPlayerView* view, const ZYVI_EVENT_ENTRY* entries,
                     int count);
// The selected day's recorded minutes (1,440 flags) on a page's day timeline.
void ShowDayMinutes(CWndDayTimeline& timeline, const BYTE* minutes);
// " HH:MM:SS ~ HH:MM:SS" of a day's span (hour, minute, second packed in
// bytes 0, 1, 2); empty when not valid.
CString DaySpanText(unsigned start, unsigned end, int valid);

// A Windows bitmap file of a picture: the 14-byte file header ("BM", the
// file's real size, pixel offset 54), the 40-byte information header as
// given, then the pixel rows (reversed when asked). Only 16, 24 and 32-bit
// pictures with a size, width and height are written; false otherwise or
// when the file cannot be written.
bool WriteBitmapFile(const char* path, const BITMAPINFOHEADER& header, const BYTE* pixels, bool reverseRows);

// "ThumbSch_HHMMSS.bmp" of a PC time in folder (a separator added when it
// lacks one).
CString ThumbnailFileName(const CString& folder, time_t t);

}  // namespace talplayer
