/*
 * Supplies the shared steps of the search pages: reading and setting time pickers, choosing a
 * device in a popup, filling the day timeline and saving thumbnails. Recorder data arrives as
 * event entries or as one byte for each minute of a day, and is converted before the timeline
 * receives it. Event times pass through the view, which knows how to turn recorder time into local
 * time. Thumbnails take a name from their local time and are written as bitmap files.
 */
#include <playershell/DialogPlayerRemotePage.h>
#include <playershell/DialogTreePanel.h>
#include <playershell/SearchPages.h>
#include <playershell/TalPlayerView.h>
#include <playershell/Timelines.h>
#include <playershell/resource.h>

#include <zyvisdk/ZyviTypes.h>

#include <mfc/tabctrl.h>
#include <win/utf8text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace talplayer {

// Takes only the time of day from the picker and the date from the arguments, with month counted
// from 1. The result is 0 when the picker has no window or no valid time, or when a date part is
// 0.
time_t PickerTimeOnDay(const CDateTimeCtrl& picker, int year, int month, int day) {
    SYSTEMTIME st{};
    if (!picker.m_hWnd || picker.GetTime(&st) != GDT_VALID || year == 0 || month == 0 || day == 0) return 0;
    struct tm f{};
    f.tm_year = year - 1900;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = st.wHour;
    f.tm_min = st.wMinute;
    f.tm_sec = st.wSecond;
    // -1 lets mktime work out whether daylight saving applies on that day.
    f.tm_isdst = -1;
    return mktime(&f);
}

void SetPickerTimeOfDay(CDateTimeCtrl& picker, int hour, int minute, int second) {
    if (!picker.m_hWnd) return;
    SYSTEMTIME st{};
    // The picker needs a complete, valid date even though only the time matters, and
    // PickerTimeOnDay ignores this one.
    st.wYear = 2000;
    st.wMonth = 1;
    st.wDay = 1;
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    picker.SetTime(&st);
}

bool ChooseDeviceUnder(CWnd* page, UINT button, int mode, CDialogTreePanel& panel) {
    CRect r;
    if (CWnd* b = page ? page->GetDlgItem(button) : nullptr) b->GetWindowRect(&r);
    // The popup is 225 wide and 540 high, hangs below the button and lines up with its right edge.
    // A button ending at 800, 100 gives 575, 100, 800, 640.
    panel.SetPopupRect(r.right - 225, r.bottom, r.right, r.bottom + 540);
    panel.SetSelectMode(mode);
    return panel.DoModal() == IDOK;
}

void CopyMonthCaption(CWnd* page, UINT id, int year, int month) {
    CTalPlayerView* v = CTalPlayerView::Get();
    CDialogPlayerRemotePage* remote = v ? v->RemotePage() : nullptr;
    if (!remote || !page) return;
    // The remote page builds the caption and the text is then read back from its control, so its
    // own caption changes as well.
    remote->SetMonthCaption(year, month);
    CString caption;
    remote->GetDlgItemText(IDC_RP_MONTH, caption);
    page->SetDlgItemText(id, caption);
}

void MarkDayTimeline(CWndDayTimeline& timeline, const CTalPlayerView* view, const ZYVI_EVENT_ENTRY* entries,
                     int count) {
    if (!entries || !view) {
        timeline.Redraw();
        return;
    }
    for (int i = 0; i < count; ++i) {
        int phase = 0;
        const int kind = EventKindOfCode(entries[i].dwCode, &phase);
        // The first entry without a known kind ends the list; entries after it are not marked.
        if (!kind) break;
        timeline.AddEventMark(entries[i].byChannel, view->RecorderTimeToLocal(entries[i].time.dwTime), kind, phase);
    }
}

void ShowDayMinutes(CWndDayTimeline& timeline, const BYTE* minutes) {
    if (!minutes) return;
    tagDayTimelineRecord record;
    // Starts from the current record so that fields other than the minutes and the data flag keep
    // their values.
    timeline.CopyRecord(&record);
    record.hasData = 1;
    for (int m = 0; m < 1440; ++m) record.minutes[m] = minutes[m] ? 1 : 0;
    timeline.LoadRecord(&record);
    timeline.Redraw();
}

CString DaySpanText(unsigned start, unsigned end, int valid) {
    CString text;
    if (valid)
        text.Format(" %02d:%02d:%02d ~ %02d:%02d:%02d", start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF,
                    end & 0xFF, (end >> 8) & 0xFF, (end >> 16) & 0xFF);
    return text;
}

bool WriteBitmapFile(const char* path, const BITMAPINFOHEADER& header, const BYTE* pixels, bool reverseRows) {
    const int bits = header.biBitCount;
    if (!path || !pixels || (bits != 16 && bits != 24 && bits != 32) || header.biWidth <= 0 || header.biHeight == 0)
        return false;
    const size_t stride = static_cast<size_t>(header.biWidth) * bits / 8;
    // A negative height is a top-down picture in the bitmap format, so the row count uses its
    // absolute value.
    const size_t rows = static_cast<size_t>(std::abs(header.biHeight));
    const size_t size = stride * rows;
    if (size == 0 || size > 0x7FFFFFFF - 54) return false;
    // The file's size is of the picture as it is, whatever its depth.
    BYTE file[14] = {'B', 'M'};
    // 54 is the 14-byte file header plus the 40-byte info header. A 320 by 240 picture at 24 bits
    // has 230400 pixel bytes, so the total is 230454.
    const DWORD total = static_cast<DWORD>(54 + size), offset = 54;
    std::memcpy(file + 2, &total, 4);
    std::memcpy(file + 10, &offset, 4);
    BITMAPINFOHEADER info = header;
    info.biSize = 40;
    info.biSizeImage = static_cast<DWORD>(size);
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(file, 1, 14, f) == 14 && std::fwrite(&info, 1, 40, f) == 40;
    for (size_t r = 0; ok && r < rows; ++r) {
        const BYTE* row = pixels + (reverseRows ? rows - 1 - r : r) * stride;
        ok = std::fwrite(row, 1, stride, f) == stride;
    }
    // fclose stands first so that the file is closed even after a failed write, and because
    // buffered data can still fail to reach the disk here. An incomplete file is then removed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::remove(path);
    return ok;
}

CString ThumbnailFileName(const CString& folder, time_t t) {
    struct tm f{};
    localtime_r(&t, &f);
    CString name = folder;
    if (!name.IsEmpty() && name[name.GetLength() - 1] != '/' && name[name.GetLength() - 1] != '\\') name += "/";
    CString file;
    // The name holds only the time of day, so pictures from the same second of different days get
    // the same name.
    file.Format("ThumbSch_%02d%02d%02d.bmp", f.tm_hour, f.tm_min, f.tm_sec);
    return name + file;
}

}  // namespace talplayer
