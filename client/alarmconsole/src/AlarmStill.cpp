/*
 * Finds the still picture that belongs to an alarm and loads or draws it. The path runs from the
 * history index to the data file covering the alarm's time, then to its AlarmEvent row, and from
 * there to a .jpg or .bmp on disk. Files can be read into a tagStillPicture or, for JPEG, drawn
 * straight into a device context through GDI+. Two helpers compute the size for the screen and for
 * print. Failures come back as false, -1 or an empty string, and database errors are caught here.
 */
#include <alarmconsole/AlarmStill.h>

#include <alarmconsole/DialogAlarmControl.h>

#include <db/ado.h>
#include <journal/ADOHistory.h>
#include <mfc/gdiplus.h>
#include <zyvcommon/Console.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// AlarmEvent columns the still look-up reads (the table's order).
enum {
    // These are positions in the result of SELECT *, so a column put in front of one of them in
    // the table would shift it.
    kAeID = 0,
    kAePCTime = 6,
    kAeDeviceID = 13,
    kAeStillImageName = 28,
    kAeStillImageLocation = 29,
    kAeStillImageDeviceID = 30,
    kAeStillImageChannelNumber = 31,
    kAeStillImageDateTime = 32,
};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a signed char gives for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Adds the index rows to the vector in file name order, which decides the winner when
// MatchAlarmDataFile finds overlapping ranges. After false the vector may hold part of the rows
// and must not be used.
bool ReadIndexRows(const CString& dataFolder, std::vector<tagAlarmIndexRow>& rows) {
    CADODataBase index;
    if (!index.Open(HistoryConnectString(HistoryPath(dataFolder, "QHistoryManager.mdb")))) return false;
    bool ok = false;
    // The error is caught here so that Close below runs on this path too.
    try {
        CADORecordSet rs(&index);
        if (rs.Open("SELECT * FROM HistoryManager order by FileName ASC")) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                rows.push_back({rs.GetString(kHmFileName), static_cast<int>(rs.GetLong(kHmFileStatus)),
                                static_cast<int>(rs.GetLong(kHmAlarmEventStartTime)),
                                static_cast<int>(rs.GetLong(kHmAlarmEventEndTime))});
            ok = true;
        }
    } catch (const _com_error&) {
        ok = false;
    }
    index.Close();
    return ok;
}

}  // namespace

// Returns the first row whose time range holds t, or -1. Status -1 and 1 need both ends,
// inclusive; status 0 has no upper end; other values never match. With rows (1, 100..200) and (0,
// from 201), t = 200 gives 0, t = 250 gives 1 and t = 50 gives -1.
int MatchAlarmDataFile(const std::vector<tagAlarmIndexRow>& rows, int t) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const tagAlarmIndexRow& r = rows[i];
        const bool closed = r.FileStatus == -1 || r.FileStatus == 1;
        if (closed && r.AlarmEventStartTime <= t && r.AlarmEventEndTime >= t) return static_cast<int>(i);
        if (r.FileStatus == 0 && r.AlarmEventStartTime <= t) return static_cast<int>(i);
    }
    return -1;
}

// Reads "2024/03/05 14:07:09" as local time. On false, t keeps its old value.
bool ParseStillDateTime(const char* text, int64_t& t) {
    if (!text) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The extra %c detects text after the seconds: "14:07:09x" makes seven conversions and a time
    // without seconds makes five, so only exactly six pass.
    if (std::sscanf(text, "%d/%d/%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const std::time_t v = std::mktime(&tm);
    if (v == static_cast<std::time_t>(-1)) return false;
    t = static_cast<int64_t>(v);
    return true;
}

// Compares names without regard to case and returns the path as it is spelled on disk. The folder
// is walked once per extension, so an earlier extension wins over a later one.
CString FindFileAnyCase(const CString& folder, const CString& baseName, std::initializer_list<const char*> exts) {
    // With an error code the iterator doesn't throw. A missing or unreadable folder just ends the
    // loop and leads to the empty result.
    std::error_code ec;
    const std::filesystem::path dir(std::string(folder.GetString()));
    for (const char* ext : exts) {
        const std::string want = Lower(std::string(baseName.GetString()) + ext);
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            if (Lower(it->path().filename().string()) == want) return CString(it->path().string().c_str());
        }
    }
    return CString();
}

// False means there is no still to show. The info may be partly filled by then, so its fields
// count only after true.
bool LocateAlarmStill(const CString& dataFolder, const tagAlarmInfo& alarm, tagAlarmStillInfo& info) {
    info = tagAlarmStillInfo{};
    if (alarm.AlarmEventID <= 0) return false;
    std::vector<tagAlarmIndexRow> rows;
    if (!ReadIndexRows(dataFolder, rows)) return false;
    const int match = MatchAlarmDataFile(rows, alarm.PCTime);
    if (match < 0) return false;
    info.DataFile = rows[static_cast<size_t>(match)].FileName;
    CADODataBase data;
    if (!data.Open(HistoryConnectString(HistoryPath(dataFolder, info.DataFile)))) return false;
    CString location, name, when;
    bool found = false;
    try {
        CADORecordSet rs(&data);
        if (rs.Open("SELECT * FROM AlarmEvent WHERE AlarmEventID = ?", std::vector<LONG>{alarm.AlarmEventID})) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                // Keys start again in every data file: the row must be this alarm's.
                if (rs.GetLong(kAePCTime) != alarm.PCTime || rs.GetLong(kAeDeviceID) != alarm.DeviceID) continue;
                // The loop goes on after a match, so if several rows fit, the last one supplies
                // the values.
                found = true;
                name = rs.GetString(kAeStillImageName);
                location = rs.GetString(kAeStillImageLocation);
                info.DeviceID = static_cast<int>(rs.GetLong(kAeStillImageDeviceID));
                info.Channel = static_cast<int>(rs.GetLong(kAeStillImageChannelNumber));
                when = rs.GetString(kAeStillImageDateTime);
            }
        }
    } catch (const _com_error&) {
        found = false;
    }
    data.Close();
    if (!found || name.IsEmpty() || location.IsEmpty()) return false;
    int64_t t = 0;
    if (!ParseStillDateTime(when, t)) {
        CConsole::Trace("[ AlarmStill ] alarm %d: the still's time \"%s\" is not a date\n", alarm.AlarmEventID,
                        when.GetString());
        return false;
    }
    // A local time just after the start of 1970 can lie before the epoch: 00:00:00 at UTC+1 is
    // -3600 and becomes 0.
    info.Time = t < 0 ? 0 : t;
    info.JpegPath = FindFileAnyCase(location, name, {".jpg"});
    info.BmpPath = FindFileAnyCase(location, name, {".bmp"});
    // One of the two files is enough, so a caller must test the path it wants before using it.
    return !info.JpegPath.IsEmpty() || !info.BmpPath.IsEmpty();
}

bool ReadStillBitmapFile(const CString& path, tagStillPicture& picture) {
    picture.Clear();
    std::ifstream in(std::string(path.GetString()), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    // An empty file gives 0 and a failed tellg gives -1, and the next test rejects both. Its upper
    // bound is 16384 * 16384 * 4 = 2^30 bytes of pixels plus 14 + 40 bytes of bitmap headers.
    const std::streamoff n = in.tellg();
    // A still of 16384 x 16384 at 32 bits is the largest the reader takes.
    if (n <= 0 || n > (std::streamoff(1) << 30) + 54) return false;
    in.seekg(0);
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), n)) return false;
    return ReadStillBitmap(bytes.data(), bytes.size(), picture);
}

// Decodes through GDI+ and converts to a 24-bit DIB, the form tagStillPicture holds. On failure
// the picture stays cleared.
bool ReadStillJpegFile(const CString& path, tagStillPicture& picture) {
    picture.Clear();
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    if (Gdiplus::GdiplusStartup(&token, &in, nullptr) != Gdiplus::Ok) return false;
    bool ok = false;
    {
        // The inner block destroys the GDI+ image before GdiplusShutdown, after which no GDI+
        // object may be used.
        const std::u16string wide = path.ToUtf16();
        Gdiplus::Bitmap image(reinterpret_cast<const WCHAR*>(wide.c_str()));
        HBITMAP hbm{};
        const int w = static_cast<int>(image.GetWidth()), h = static_cast<int>(image.GetHeight());
        // The side limit also keeps the buffer size in range: 16384 * 3 * 16384 is about 805
        // million bytes, which fits an int.
        if (image.GetLastStatus() == Gdiplus::Ok && w > 0 && h > 0 && w <= 16384 && h <= 16384 &&
            image.GetHBITMAP(0, &hbm) == Gdiplus::Ok && hbm) {
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = 40;
            bmi.bmiHeader.biWidth = w;
            // A positive height asks for rows from the bottom up.
            bmi.bmiHeader.biHeight = h;
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 24;
            bmi.bmiHeader.biSizeImage = static_cast<DWORD>(DibRowBytes(w, 24) * h);
            std::vector<BYTE> bits(bmi.bmiHeader.biSizeImage);
            // Anything but the full number of lines counts as failure. The bitmap handle is
            // deleted in both cases, since GetHBITMAP hands it to the caller.
            if (GetDIBits(nullptr, hbm, 0, static_cast<UINT>(h), bits.data(), &bmi, DIB_RGB_COLORS) == h) {
                picture.Header = bmi.bmiHeader;
                picture.Bits = std::move(bits);
                ok = true;
            }
            DeleteObject(ToGdiObj(hbm));
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}

// Mode 2 fills the whole area. Otherwise the largest 352:240 box inside a margin of 10 is used,
// centred across and set at the top. For 800 x 260 the scale is min(2.21, 1) = 1 and x is 10 +
// (780 - 352) / 2 = 224, giving {224, 10, 576, 250}. An area of 20 or less in either direction
// gives an empty box.
RECT ComputeSnapshotRect(int width, int height, int windowMode) {
    if (windowMode == 2) return RECT{0, 0, width, height};
    const double s = std::min((width - 20) / 352.0, (height - 20) / 240.0);
    const int w = s > 0 ? static_cast<int>(s * 352) : 0;
    const int h = s > 0 ? static_cast<int>(s * 240) : 0;
    const int x = 10 + ((width - 20) - w) / 2;
    return RECT{x, 10, x + w, 10 + h};
}

// Doubles each side up to a cap, independently of the other: 352 x 240 becomes 704 x 480, while
// 1920 x 1080 becomes 1440 x 972 and so changes its proportions.
SIZE PrintedPictureSize(int width, int height) {
    return SIZE{width >= 720 ? 1440 : 2 * width, height >= 486 ? 972 : 2 * height};
}

// Stretches the picture to the rectangle whatever its own proportions. As in ReadStillJpegFile,
// the image and graphics objects must be gone before the shutdown.
bool DrawJpegInto(CDC& dc, const CString& path, const RECT& rect) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput in;
    if (Gdiplus::GdiplusStartup(&token, &in, nullptr) != Gdiplus::Ok) return false;
    bool ok = false;
    {
        const std::u16string wide = path.ToUtf16();
        Gdiplus::Image image(reinterpret_cast<const WCHAR*>(wide.c_str()));
        if (image.GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics g(dc.GetSafeHdc());
            ok =
                g.DrawImage(&image, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top) == Gdiplus::Ok;
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return ok;
}
