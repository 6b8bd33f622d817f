// The still picture of an alarm as the alarm control station finds and uses
// it: the alarm's own journal row names it (its data file found by the
// alarm's PC time in the journal index, its AlarmEvent row by its key, the
// row's StillImageLocation and StillImageName), so a later alarm, or an
// alarm of another data file with the same key, never lends its picture.
// Also the checked reader of bitmap stills, the snapshot rectangle of the
// picture areas and the size of the printed picture.
#pragma once

#include <alarmconsole/StillBitmap.h>
#include <alarms/AlarmRecords.h>
#include <mfc/cstring.h>
#include <mfc/gdi.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One row of the journal index as the still look-up reads it.
struct tagAlarmIndexRow {
    CString FileName;
    int FileStatus;  // 0 current; a closed file reads -1 (or 1)
    int AlarmEventStartTime;
    int AlarmEventEndTime;
};

// The data file of an alarm of the PC time: of the rows in ascending file
// name order, the first closed file whose alarm range holds the time, or the
// current file whose first alarm is not later than it; -1 when none does.
int MatchAlarmDataFile(const std::vector<tagAlarmIndexRow>& rows, int nTime);

// "YYYY/MM/DD hh:mm:ss" (the pane writes the month and day without leading
// zeros allowed as well) read as a local time; false when the text is not a
// date.
bool ParseStillDateTime(const char* text, int64_t& t);

// What the journal says of an alarm's still.
struct tagAlarmStillInfo {
    CString DataFile;  // the data file that holds the alarm's row
    int DeviceID = -1;
    int Channel = -1;
    int64_t Time = 0;  // the still's time, seconds since 1970
    CString JpegPath;  // the still's JPEG file, found whatever the case of its extension
    CString BmpPath;   // a bitmap still beside it, when there is one
};

// Finds the alarm's still through its journal row in the data folder (the
// journal's folder, ending with a separator): false when the index cannot be
// read, no data file is the alarm's, the file has no row of the alarm's key
// that is the alarm's own (same PC time and device), or the row names no
// still file that exists. The journal connections are the call's own.
bool LocateAlarmStill(const CString& dataFolder, const tagAlarmInfo& alarm, tagAlarmStillInfo& info);

// A file of the folder whose name is the base name with one of the
// extensions, compared without regard to case; empty when none.
CString FindFileAnyCase(const CString& folder, const CString& baseName, std::initializer_list<const char*> exts);

// The same from a file.
bool ReadStillBitmapFile(const CString& path, tagStillPicture& picture);
// Decodes a JPEG file into 24-bit bottom-up rows; false when it cannot be read.
bool ReadStillJpegFile(const CString& path, tagStillPicture& picture);

// Where a 352:240 snapshot goes in a picture area of the size: in window
// mode 2 the whole area, else the largest 352:240 rectangle inside a
// 10-pixel margin, centred across, 10 pixels from the top.
RECT ComputeSnapshotRect(int width, int height, int windowMode);

// The printed size of a picture in 0.1 mm: twice its pixels, at most 1440
// across (720 pixels and more) and 972 down (486 pixels and more).
SIZE PrintedPictureSize(int width, int height);
