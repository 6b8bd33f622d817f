/*
 * Finds journal rows spread over many data files and hands them out as pages, CSV text or print
 * rows, or deletes them. Search asks an index database which files may match, counts their rows
 * and notes where each page begins and ends. The readers turn those ranges back into SQL with the
 * stored filter and times, so they need a Search first. Rows whose user, group or, for events,
 * device has no name are left out of both counting and reading, which keeps the pages in step.
 * Opened data files stay in a bounded cache that the searches and readers share.
 */
#include <journal/JournalQuery.h>

#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <clientdb/userecordset.h>
#include <shell/Helpers.h>
#include <shell/UserCache.h>
#include <zyvcommon/Console.h>

#include <win/files.h>

#include <cstdio>
#include <cstring>

// ---- name tables -------------------------------------------------------------------

void JournalNames::Clear() {
    // The logon actions are kept, as they come from fixed texts in BuildLogonActions and not from
    // the setup database.
    users.clear();
    groups.clear();
    devices.clear();
    eventItems.clear();
}

// Appends to the tables, so they have to be cleared before a second load or entries would be
// doubled. It stops at the first table that can't be read or has no rows. The tables read before
// that stay filled.
bool JournalNames::Load(CDatabase* setup) {
    bool any = false;
    auto read = [&](auto tag, auto&& take) {
        using RS = typename decltype(tag)::type;
        // The flag is shared by the four reads, so it starts anew each time. Otherwise an empty
        // table would pass on the strength of the one before.
        any = false;
        bool ok = clientdb::UseRecordset<RS>(setup, CString(), nullptr, [&](RS& rs) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                take(rs);
                any = true;
            }
        });
        return ok && any;
    };
    // These small tags carry the recordset type into the generic lambda, which picks it up through
    // decltype.
    struct U {
        using type = CRSUser;
    };
    struct G {
        using type = CRSUserGroup;
    };
    struct D {
        using type = CRSDevice;
    };
    struct E {
        using type = CRSEventItem;
    };
    if (!read(U{}, [&](CRSUser& rs) {
            tagHistoryUser u{};
            u.UserID = rs.m_UserID;
            zyv::Utf8CopyToField(u.Name, rs.m_UserName);
            u.UserGroupID = rs.m_UserGroupID;
            users.push_back(u);
        }))
        return false;
    if (!read(G{}, [&](CRSUserGroup& rs) {
            tagHistoryUserGroup g{};
            g.UserGroupID = rs.m_UserGroupID;
            zyv::Utf8CopyToField(g.Name, rs.m_Name);
            groups.push_back(g);
        }))
        return false;
    if (!read(D{}, [&](CRSDevice& rs) {
            tagHistoryDevice d{};
            d.DeviceID = rs.m_DeviceID;
            zyv::Utf8CopyToField(d.Name, rs.m_Name);
            devices.push_back(d);
        }))
        return false;
    return read(E{}, [&](CRSEventItem& rs) {
        tagHistoryEventItem e{};
        e.EventItemID = rs.m_EventItemID;
        zyv::Utf8CopyToField(e.Name, rs.m_Name);
        eventItems.push_back(e);
    });
}

void JournalNames::BuildLogonActions() {
    logonActions.clear();
    // The position in this list gives the id: the first text is 1, the last is 3. Reordering the
    // texts would relabel rows already in the journal. 0 stays free for the "all" entry of the
    // filter.
    const char* texts[] = {"Регистрационное имя", "Ошибка входа", "Выход"};
    for (int i = 0; i < 3; ++i) {
        tagHistoryLogonAction a{};
        a.LogonActionID = i + 1;
        zyv::Utf8CopyToField(a.Text, texts[i]);
        logonActions.push_back(a);
    }
}

namespace {
// Scans from the front and returns the first match, or null for an unknown id. The pointer refers
// into the vector, so it must not be kept across a clear or reload of the tables.
template <class T, class Id>
const T* FindById(const std::vector<T>& v, int id, Id idOf) {
    for (const T& e : v)
        if (idOf(e) == id) return &e;
    return nullptr;
}
}  // namespace

const tagHistoryUser* JournalNames::User(int id) const {
    return FindById(users, id, [](const tagHistoryUser& e) { return e.UserID; });
}
const tagHistoryUserGroup* JournalNames::Group(int id) const {
    return FindById(groups, id, [](const tagHistoryUserGroup& e) { return e.UserGroupID; });
}
const tagHistoryDevice* JournalNames::Device(int id) const {
    return FindById(devices, id, [](const tagHistoryDevice& e) { return e.DeviceID; });
}
const tagHistoryEventItem* JournalNames::EventItem(int id) const {
    return FindById(eventItems, id, [](const tagHistoryEventItem& e) { return e.EventItemID; });
}
// For an unknown id these name getters return an empty text instead of failing.
CString JournalNames::UserName(int id) const { return User(id) ? CString(User(id)->Name) : CString(); }
CString JournalNames::GroupName(int id) const { return Group(id) ? CString(Group(id)->Name) : CString(); }
CString JournalNames::DeviceName(int id) const { return Device(id) ? CString(Device(id)->Name) : CString(); }
CString JournalNames::EventItemName(int id) const { return EventItem(id) ? CString(EventItem(id)->Name) : CString(); }
CString JournalNames::LogonActionText(int id) const {
    const auto* a = FindById(logonActions, id, [](const tagHistoryLogonAction& e) { return e.LogonActionID; });
    return a ? CString(a->Text) : CString();
}

// ---- texts -------------------------------------------------------------------------

namespace {
// Seconds since 1970 as the journal shows them, nothing when not above 0.
void AppendJournalSeconds(std::string& out, long long s) {
    if (s <= 0) return;
    std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    // The caller has already added zone and daylight saving, so the value is split as UTC.
    // localtime_r would shift it a second time.
    if (!gmtime_r(&t, &tm)) return;
    const int year = tm.tm_year + 1900;
    // The digit code below has room for four year digits. A larger year would make year / 1000
    // exceed 9 and give a character that is no digit.
    if (year > 9999) {
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", year, tm.tm_mon + 1,
                                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        out.append(text, static_cast<size_t>(n));
        return;
    }
    // A journal's times are written by the hundred thousand in an export:
    // the digits are put down here rather than through a format.
    char text[19] = {static_cast<char>('0' + year / 1000),
                     static_cast<char>('0' + year / 100 % 10),
                     static_cast<char>('0' + year / 10 % 10),
                     static_cast<char>('0' + year % 10),
                     '/',
                     static_cast<char>('0' + (tm.tm_mon + 1) / 10),
                     static_cast<char>('0' + (tm.tm_mon + 1) % 10),
                     '/',
                     static_cast<char>('0' + tm.tm_mday / 10),
                     static_cast<char>('0' + tm.tm_mday % 10),
                     ' ',
                     static_cast<char>('0' + tm.tm_hour / 10),
                     static_cast<char>('0' + tm.tm_hour % 10),
                     ':',
                     static_cast<char>('0' + tm.tm_min / 10),
                     static_cast<char>('0' + tm.tm_min % 10),
                     ':',
                     static_cast<char>('0' + tm.tm_sec / 10),
                     static_cast<char>('0' + tm.tm_sec % 10)};
    out.append(text, sizeof text);
}
}  // namespace

// Zone and DST are minutes that are added to the time. For example 86400 with zone 180 and DST 0
// gives 86400 + 10800 = 97200, shown as 1970/01/02 03:00:00. The sum is done in 64 bits so that it
// can't overflow an int.
CString FormatJournalTime(int time, int zone, int dst) {
    std::string text;
    AppendJournalSeconds(text, static_cast<long long>(time) + (static_cast<long long>(zone) + dst) * 60);
    return CString(text);
}

// Takes the day from one moment and the clock from another, both in local time. A date of 5 March
// 18:40 with a time of 3 July 07:30 gives 5 March 07:30. The PC's zone values are returned along
// with it.
tagHistoryTime ComposeJournalTime(std::time_t date, std::time_t timeOfDay) {
    std::tm d{}, t{};
    localtime_r(&date, &d);
    localtime_r(&timeOfDay, &t);
    d.tm_hour = t.tm_hour;
    d.tm_min = t.tm_min;
    d.tm_sec = t.tm_sec;
    // The flag still describes the clock time that came with the date. The new hour may lie on the
    // other side of a daylight saving change, so mktime decides anew.
    d.tm_isdst = -1;
    UpdateTimeZoneBias();
    return {static_cast<int>(std::mktime(&d)), PcTimeZoneInfo.nBias, PcTimeZoneInfo.nDaylight};
}

namespace {
// Events whose device text also names the channel. The set equals that of IsVideoEvent plus the
// ids 25 to 30.
bool IsChannelEvent(int id) { return (id >= 17 && id <= 31) || id == 52 || id == 53 || (id >= 55 && id <= 60); }
}  // namespace

CString FormatDeviceName(const tagJournalEventRow& row, const JournalNames& names) {
    const tagHistoryDevice* d = names.Device(row.DeviceID);
    // A device missing from the name tables gives an empty text, even when the row carries a
    // channel name.
    if (!d) return CString();
    CString s;
    if (IsChannelEvent(row.EventItemID)) s.Format("%s.%s", d->Name, row.EventChannelName);
    else s = d->Name;
    return s;
}

void AppendCsvField(std::string& out, std::string_view text) {
    // Most texts need no quoting and are copied whole. A comma, quote or line break would split
    // the field or the line, so such a text is put in quotes and its own quotes are doubled: a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
}

std::string CsvField(const CString& text) {
    std::string s;
    AppendCsvField(s, text.View());
    return s;
}

// ---- event lookups -----------------------------------------------------------------------

int GetEventImage(int id) {
    struct Span {
        int from, to, image;
    };
    // Both ends of a span are included, so id 44 falls into 42 to 45 and gives image 4. The spans
    // don't overlap and together cover 1 to 60, so their order has no effect. Other ids give -1. A
    // new span must not cross an existing one, since the first match wins.
    static const Span spans[] = {
        {1, 2, 2},    {3, 4, 3},    {5, 8, 4},    {42, 45, 4},  {9, 10, 5},   {50, 51, 5},  {11, 13, 6},  {16, 16, 6},
        {14, 15, 7},  {17, 18, 7},  {52, 56, 7},  {19, 20, 8},  {58, 58, 8},  {57, 57, 9},  {21, 22, 10}, {23, 24, 11},
        {25, 26, 12}, {27, 28, 13}, {29, 30, 14}, {31, 31, 15}, {32, 33, 16}, {34, 34, 17}, {35, 35, 18}, {36, 36, 19},
        {37, 37, 20}, {38, 39, 21}, {40, 41, 22}, {46, 46, 23}, {47, 47, 24}, {48, 49, 25}, {59, 60, 34},
    };
    for (const Span& s : spans)
        if (id >= s.from && id <= s.to) return s.image;
    return -1;
}

BOOL IsVideoEvent(int id) {
    return (id >= 17 && id <= 24) || id == 31 || id == 52 || id == 53 || (id >= 55 && id <= 60);
}

BOOL HasCameraAccess(int nDeviceID, int nCameraNumber) {
    for (const tagDeviceAccessInfo& r : _CameraAccess) {
        // The first record of the device decides. Camera numbers start at 1, so camera 1 reads
        // Flags[0]. A number below 1, above FlagCount or above 64 is refused, as is a device
        // without a record.
        if (r.DeviceID != nDeviceID) continue;
        if (nCameraNumber < 1 || nCameraNumber > r.FlagCount || nCameraNumber > 64) return FALSE;
        return r.Flags[nCameraNumber - 1] ? TRUE : FALSE;
    }
    return FALSE;
}

// ---- conditions ------------------------------------------------------------------------

void JournalCondition::Add(const char* clause, std::initializer_list<LONG> v) {
    // Values are bound by position, so each clause must bring as many values as it has question
    // marks, in the same order. Clauses are joined with AND and without brackets. A clause
    // containing OR would need its own.
    text += (text.empty() ? "" : " AND ") + std::string(clause);
    values.insert(values.end(), v.begin(), v.end());
}

bool JournalFileMayHold(int fileStatus, int first, int last, const tagHistoryTime& start, const tagHistoryTime& end) {
    // An empty span, with equal start and end, rules out no file.
    if (start.Time == end.Time && start.Timezone == end.Timezone && start.DST == end.DST) return true;
    // With status -1 both ends of the file's times are used. A file from 100 to 200 may match a
    // span of 150 to 300, as 100 <= 300 and 200 >= 150, but not 250 to 300. The test of first
    // against start also admits a file whose last time is smaller than its first.
    if (fileStatus == -1) return first <= end.Time && (first >= start.Time || last >= start.Time);
    // For status 0 the end time is not looked at, so the file counts as open towards later times.
    if (fileStatus == 0) return first <= end.Time;
    return false;
}

// The name comes from the index and is joined to the journal folder. A separator or a dot name
// would lead to another place, and an empty name stands for a failed lookup in DeleteRows.
bool IsPlainDataFileName(const CString& name) {
    std::string s = name.GetString();
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

// ---- the search ------------------------------------------------------------------------

void CJournalSearch::Reset() {
    CloseFiles();
    // Files, ranges and total belong together, because a range names its files by ids found in
    // m_files. The filter, clock and times stay as they are.
    m_files.clear();
    m_ranges.clear();
    m_total = 0;
}

namespace {

// Columns are read by position, so the recordset must come from a SELECT * on HistoryManager.
tagHistoryFileRow FileEntry(const CADORecordSet& rs) {
    tagHistoryFileRow f{};
    f.FileID = rs.GetLong(kHmFileID);
    zyv::Utf8CopyToField(f.FileName, rs.GetString(kHmFileName));
    zyv::Utf8CopyToField(f.FileLocation, rs.GetString(kHmFileLocation));
    return f;
}

}  // namespace

bool CJournalSearch::OpenFile(CADODataBase& data, const tagHistoryFileRow& file) const {
    if (!IsPlainDataFileName(file.FileName)) return false;
    const CString path = HistoryPath(m_folder, file.FileName);
    // A file that does not exist is never handed to Open. The trace names the path in both cases
    // of failure, and the callers then pass over the file.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES || !data.Open(HistoryConnectString(path))) {
        CConsole::Trace("Journal file not opened: %s\n", path.GetString());
        return false;
    }
    return true;
}

// Returns the open connection for a file, or null when it can't be opened. The cache owns it, and
// a later call may evict it, so the pointer is to be used before the next file is asked for.
CADODataBase* CJournalSearch::DataFile(const tagHistoryFileRow& file) const {
    auto found = m_open.find(file.FileID);
    if (found != m_open.end()) {
        found->second.used = ++m_uses;
        return found->second.db.get();
    }
    auto db = std::make_unique<CADODataBase>();
    // The file is opened before anything is evicted, so a failed open costs no cached connection.
    if (!OpenFile(*db, file)) return nullptr;
    if (m_open.size() >= kMostOpenFiles) {
        // m_uses grows with each successful request, so the entry with the smallest number is the
        // one unused for longest.
        auto oldest = m_open.begin();
        for (auto it = m_open.begin(); it != m_open.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        m_open.erase(oldest);
    }
    OpenFileEntry& e = m_open[file.FileID];
    e.db = std::move(db);
    e.used = ++m_uses;
    return e.db.get();
}

bool CJournalSearch::Counted(const CADORecordSet& rs, const JournalNameColumns& at) const {
    // Without name tables all rows count. The positions in "at" must fit the select list of the
    // recordset, as the export reads fewer columns than the pages.
    if (!m_names) return true;
    if (!m_names->User(rs.GetLong(at.user)) || !m_names->Group(rs.GetLong(at.group))) return false;
    return m_kind == JournalKind::Logon || m_names->Device(rs.GetLong(at.device));
}

namespace {

void AddFilter(JournalCondition& c, JournalKind kind, const JournalFilter& f) {
    // An id of 0 means "all" and adds no condition.
    if (f.UserID) c.Add("UserID = ?", {f.UserID});
    if (f.UserGroupID) c.Add("UserGroupID = ?", {f.UserGroupID});
    if (kind == JournalKind::Logon) {
        if (f.LogonActionID) c.Add("LogonActionID = ?", {f.LogonActionID});
    } else {
        if (f.EventItemID) c.Add("EventItemID = ?", {f.EventItemID});
        if (f.DeviceID) c.Add("DeviceID = ?", {f.DeviceID});
    }
}

void AddTime(JournalCondition& c, JournalKind kind, JournalClock clock, const tagHistoryTime& start,
             const tagHistoryTime& end) {
    // Both ends are included. A span ending at 23:59:59 thus takes in the last second of the day.
    if (kind == JournalKind::NormalEvent && clock == JournalClock::Device)
        c.Add("DeviceTime >= ? AND DeviceTime <= ?", {start.Time, end.Time});
    else c.Add("PCTime >= ? AND PCTime <= ?", {start.Time, end.Time});
}

}  // namespace

// Runs the count and fills m_files, m_ranges and m_total, on which the page readers depend. It
// returns the total, which is 0 when the index can't be opened. An unreadable data file is left
// out and the search goes on.
int CJournalSearch::Search(const JournalFilter& filter, JournalClock clock, const tagHistoryTime& start,
                           const tagHistoryTime& end, bool recount) {
    // Copied before Reset, which empties m_ranges. It marks the last row of the old result.
    const tagJournalPageRange marker = recount && !m_ranges.empty() ? m_ranges.back() : tagJournalPageRange{};
    Reset();
    m_filter = filter;
    // The device clock is used just for an event search with one chosen device, because the index
    // keeps device times per device. In other cases the PC clock applies, and PageCondition later
    // reads the same stored choice.
    m_clock = m_kind == JournalKind::NormalEvent && clock == JournalClock::Device && filter.DeviceID ? clock
                                                                                                     : JournalClock::PC;
    m_start = start;
    m_end = end;

    CADODataBase index;
    const CString indexPath = HistoryPath(m_folder, clientdb::kJournalIndexName);
    if (GetFileAttributesA(indexPath) == INVALID_FILE_ATTRIBUTES || !index.Open(HistoryConnectString(indexPath))) {
        CConsole::Trace("Journal index not opened: %s\n", indexPath.GetString());
        return 0;
    }
    try {
        CADORecordSet rs(&index);
        if (m_clock == JournalClock::Device) {
            // This table holds the time span of one device within each file, so files are chosen
            // by the device's own clock.
            rs.Open("SELECT * FROM SubHistoryManagerNormal WHERE DeviceID = ?", {filter.DeviceID});
            for (; !rs.IsEOF(); rs.MoveNext()) {
                if (!JournalFileMayHold(rs.GetShort(kShFileStatus), rs.GetLong(kShDeviceStartTime),
                                        rs.GetLong(kShDeviceEndTime), start, end))
                    continue;
                CADORecordSet file(&index);
                file.Open("SELECT * FROM HistoryManager WHERE FileID = ?", {rs.GetLong(kShFileID)});
                // An entry without a matching file in HistoryManager is skipped. If there are
                // several, the last one is taken.
                if (file.GetRecordCount() == 0) continue;
                file.MoveLast();
                m_files.push_back(FileEntry(file));
            }
        } else {
            // The index keeps separate time spans for logons and events, so a file can qualify for
            // one kind and not for the other.
            const int first = m_kind == JournalKind::Logon ? kHmLogonStartTime : kHmNormalEventStartTime;
            const int last = m_kind == JournalKind::Logon ? kHmLogonEndTime : kHmNormalEventEndTime;
            rs.Open("SELECT * FROM HistoryManager order by FileName ASC");
            for (; !rs.IsEOF(); rs.MoveNext())
                if (JournalFileMayHold(rs.GetShort(kHmFileStatus), rs.GetLong(first), rs.GetLong(last), start, end))
                    m_files.push_back(FileEntry(rs));
        }
    } catch (const _com_error& e) {
        // Files found before the error stay in the list and are still searched.
        CConsole::Trace("Journal index: %s\n", e.Description());
    }
    index.Close();

    JournalCondition c;
    AddFilter(c, m_kind, m_filter);
    AddTime(c, m_kind, m_clock, m_start, m_end);
    // The count reads only what it needs. The name tables' ids go into the
    // statement while they are few, so that only the id is read; with
    // longer tables the rows' UserID, UserGroupID and (events)
    // DeviceID are read and checked here.
    const bool inStatement = AddNameClauses(c);
    // AddNameClauses returns false for two reasons. An empty name table leaves "0 = 1" as the
    // text, and nothing can be found. Tables that are too long leave the text alone, and the names
    // are checked row by row below.
    if (!inStatement && c.text == "0 = 1") return 0;
    const std::string id = IdColumn();
    // A recount keeps out the rows journaled since the last page's end.
    if (recount && (marker.LastFileID || marker.LastID))
        c.Add(("NOT (" + id + " > ? AND FileID >= ?)").c_str(), {marker.LastID, marker.LastFileID});
    // Only the rows of the file's own FileID count, as only those are paged.
    c.Add("FileID = ?", {0});
    // The place of the FileID value is remembered so that one statement serves all files. The 0 is
    // replaced before each file is read.
    const size_t fileValue = c.values.size() - 1;
    const std::string sql = "SELECT " + id +
                            (inStatement                    ? ""
                             : m_kind == JournalKind::Logon ? ", UserID, UserGroupID"
                                                            : ", UserID, UserGroupID, DeviceID") +
                            " FROM " + Table() + " " + c.Where() + " order by " + id + " ASC";
    int inPage = 0;  // rows on the open page, 0 when the next row starts one
    // Pages run on across file borders, as inPage is not reset per file. With pages of 3 rows and
    // files of 2 and 4 rows, page 1 takes two rows from the first file and one from the second,
    // and page 2 takes the other three.
    for (const tagHistoryFileRow& file : m_files) {
        CADODataBase* data = DataFile(file);
        if (!data) continue;
        c.values[fileValue] = file.FileID;
        try {
            CADORecordSet rs(data);
            rs.Open(sql.c_str(), c.values);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // The same name check as in Counted, but here the extra columns follow the id at
                // positions 1 to 3.
                if (!inStatement && m_names &&
                    (!m_names->User(rs.GetLong(1)) || !m_names->Group(rs.GetLong(2)) ||
                     (m_kind == JournalKind::NormalEvent && !m_names->Device(rs.GetLong(3)))))
                    continue;
                const int rowID = rs.GetLong(0);
                if (inPage == 0) {
                    // The first row is entered as both start and end, so a page with a single row
                    // is already a complete range. Further rows just move the end.
                    m_ranges.push_back({rowID, file.FileID, rowID, file.FileID});
                } else {
                    m_ranges.back().LastID = rowID;
                    m_ranges.back().LastFileID = file.FileID;
                }
                // Falls back to 0 when the page is full, and the next row then opens a new range.
                inPage = (inPage + 1) % kJournalPageRows;
                ++m_total;
            }
        } catch (const _com_error& e) {
            // Rows of this file that were read before the error remain counted.
            CConsole::Trace("Journal file %s skipped: %s\n", file.FileName, e.Description());
        }
    }
    return m_total;
}

// Puts the known ids into the statement as IN lists. True means the statement alone decides, also
// when there are no name tables. False means the caller must look at the text to tell an empty
// table from a long one.
bool CJournalSearch::AddNameClauses(JournalCondition& c) const {
    if (!m_names) return true;
    constexpr size_t kMost = 400;
    std::vector<std::vector<LONG>> lists(3);
    for (const tagHistoryUser& u : m_names->users) lists[0].push_back(u.UserID);
    for (const tagHistoryUserGroup& g : m_names->groups) lists[1].push_back(g.UserGroupID);
    if (m_kind == JournalKind::NormalEvent)
        for (const tagHistoryDevice& d : m_names->devices) lists[2].push_back(d.DeviceID);
    const char* columns[] = {"UserID", "UserGroupID", "DeviceID"};
    const size_t used = m_kind == JournalKind::NormalEvent ? 3 : 2;
    // All lists are checked before the first clause is added, so a return for length leaves the
    // condition untouched rather than half extended.
    for (size_t i = 0; i < used; ++i) {
        if (lists[i].empty()) {
            // Nothing can be counted without names.
            c.text = "0 = 1";
            return false;
        }
        if (lists[i].size() > kMost) return false;
    }
    for (size_t i = 0; i < used; ++i) {
        std::string clause = std::string(columns[i]) + " IN (";
        // One placeholder per id: three users give "UserID IN (?, ?, ?)", with the ids appended to
        // the values in the same order.
        for (size_t k = 0; k < lists[i].size(); ++k) clause += k ? ", ?" : "?";
        c.text += (c.text.empty() ? "" : " AND ") + clause + ")";
        c.values.insert(c.values.end(), lists[i].begin(), lists[i].end());
    }
    return true;
}

// Narrows the stored search to the part of a range that lies in one file. For a range from file 4,
// id 90 to file 6, id 12, file 4 gives ids from 90, file 5 all its rows and file 6 ids up to 12.
// The name clauses are not included, so the reader has to apply Counted.
JournalCondition CJournalSearch::PageCondition(int fileID, const tagJournalPageRange& r) const {
    JournalCondition c;
    AddFilter(c, m_kind, m_filter);
    AddTime(c, m_kind, m_clock, m_start, m_end);
    const std::string id = IdColumn();
    // This case must come first. For a range within one file both ends apply, while the branches
    // below would use just one of them.
    if (r.FirstFileID == r.LastFileID)
        c.Add(("FileID = ? AND " + id + " >= ? AND " + id + " <= ?").c_str(), {fileID, r.FirstID, r.LastID});
    else if (fileID == r.FirstFileID) c.Add(("FileID = ? AND " + id + " >= ?").c_str(), {fileID, r.FirstID});
    else if (fileID == r.LastFileID) c.Add(("FileID = ? AND " + id + " <= ?").c_str(), {fileID, r.LastID});
    else c.Add("FileID = ?", {fileID});
    return c;
}

void CJournalSearch::ForEachPageRow(int page,
                                    const std::function<void(CADODataBase&, const CADORecordSet&)>& fn) const {
    // Pages are numbered from 1. A number outside the result calls nothing, so the page functions
    // return empty lists.
    if (page < 1 || page > static_cast<int>(m_ranges.size())) return;
    ForEachRangeRow(m_ranges[static_cast<size_t>(page - 1)], false, fn);
}

// Joins the start of the first page and the end of the last into one range. An empty result gives
// a range of zeros, which the callers avoid by testing m_ranges first.
tagJournalPageRange CJournalSearch::WholeResult() const {
    if (m_ranges.empty()) return {};
    return {m_ranges.front().FirstID, m_ranges.front().FirstFileID, m_ranges.back().LastID, m_ranges.back().LastFileID};
}

// Reads the range file by file and calls fn for the rows that pass the name check. The positions
// in "at" have to match the given columns. With a transaction, each file gets its own, committed
// after its last row.
void CJournalSearch::ForEachRangeRow(const tagJournalPageRange& r, bool transaction,
                                     const std::function<void(CADODataBase&, const CADORecordSet&)>& fn,
                                     const std::string& columns, const JournalNameColumns& at) const {
    for (const tagHistoryFileRow& file : m_files) {
        // Files are picked by comparing FileID with both ends, so a range across files needs its
        // last FileID to be the higher one.
        if (file.FileID < r.FirstFileID || file.FileID > r.LastFileID) continue;
        CADODataBase* data = DataFile(file);
        if (!data) continue;
        const JournalCondition c = PageCondition(file.FileID, r);
        const std::string sql =
            "SELECT " + columns + " FROM " + Table() + " " + c.Where() + " order by " + IdColumn() + " ASC";
        // Declared outside the try block so that the handler knows whether there is something to
        // roll back. It stays false when the transaction could not be started.
        bool inTransaction = false;
        try {
            CADORecordSet rs(data);
            rs.Open(sql.c_str(), c.values);
            if (transaction) inTransaction = data->BeginTransaction();
            for (; !rs.IsEOF(); rs.MoveNext())
                if (Counted(rs, at)) fn(*data, rs);
            if (inTransaction) data->CommitTransaction();
        } catch (const _com_error& e) {
            // The connection stays for later pages: nothing of this work is left open on it.
            if (inTransaction) data->RollbackTransaction();
            // A database error thrown inside fn lands here too. It ends the work on this file, and
            // the next file is still read.
            CConsole::Trace("Journal file %s skipped: %s\n", file.FileName, e.Description());
        }
    }
}

std::vector<tagJournalLogonRow> CJournalSearch::LogonPage(int page) const {
    std::vector<tagJournalLogonRow> rows;
    ForEachPageRow(page, [&](CADODataBase&, const CADORecordSet& rs) {
        // The values are listed in the field order of the row type. The kJr positions fit the
        // default select list, not the shorter one of the export.
        rows.push_back({static_cast<int>(rs.GetLong(kJrID)), static_cast<int>(rs.GetLong(kJrFileID)),
                        static_cast<int>(rs.GetLong(kJrUserID)), static_cast<int>(rs.GetLong(kJrUserGroupID)),
                        static_cast<int>(rs.GetLong(kJrPCTime)), rs.GetShort(kJrPCTimezone), rs.GetShort(kJrPCDST),
                        static_cast<int>(rs.GetLong(kJrLogonActionID))});
    });
    return rows;
}

namespace {
tagJournalEventRow EventRow(const CADORecordSet& rs) {
    tagJournalEventRow e{};
    e.NormalEventID = rs.GetLong(kJrID);
    e.FileID = rs.GetLong(kJrFileID);
    e.UserID = rs.GetLong(kJrUserID);
    e.UserGroupID = rs.GetLong(kJrUserGroupID);
    e.PCTime = rs.GetLong(kJrPCTime);
    e.PCTimezone = rs.GetLong(kJrPCTimezone);
    e.PCDST = rs.GetShort(kJrPCDST);
    e.DeviceTime = rs.GetLong(kJrDeviceTime);
    e.DeviceTimezone = rs.GetLong(kJrDeviceTimezone);
    e.DeviceDST = rs.GetShort(kJrDeviceDST);
    e.EventItemID = rs.GetLong(kJrEventItemID);
    e.DeviceID = rs.GetLong(kJrDeviceID);
    e.EventChannelNumber = rs.GetShort(kJrEventChannelNumber);
    // The name goes into a field of fixed size, which is why the export cuts its channel text to
    // the same length.
    zyv::Utf8CopyToField(e.EventChannelName, rs.GetString(kJrEventChannelName));
    return e;
}
}  // namespace

std::vector<tagJournalEventRow> CJournalSearch::EventPage(int page) const {
    std::vector<tagJournalEventRow> rows;
    ForEachPageRow(page, [&](CADODataBase&, const CADORecordSet& rs) { rows.push_back(EventRow(rs)); });
    return rows;
}

namespace {
// The export's select list: what its lines show and the name checks read,
// each value once, a time with its zone and DST minutes added in (as
// FormatJournalTime adds them, a missing one as 0), so that the driver
// hands over as few values as the text needs.
enum CsvColumn {
    kCsvUserID,
    kCsvUserGroupID,
    kCsvDeviceID,  // events
    kCsvEventItemID,
    kCsvDeviceSeconds,
    kCsvChannelName,
    kCsvPCSeconds,
    // The logon select has no device and event columns, so its time already stands at position 2.
    // The numbers must change together with CsvColumns.
    kCsvLogonPCSeconds = 2,  // logons
    kCsvLogonActionID = 3,
};

// In SQL a missing value would make the whole sum NULL, so each part is replaced by 0 on its own.
// A row without zone values still shows its time.
std::string Seconds(const char* clock) {
    const std::string c = clock;
    return "COALESCE(" + c + "Time, 0) + (COALESCE(" + c + "Timezone, 0) + COALESCE(" + c + "DST, 0)) * 60";
}

std::string CsvColumns(JournalKind kind) {
    // UserID and UserGroupID come first for both kinds, which lets CsvText pass the same name
    // positions for either.
    if (kind == JournalKind::Logon) return "UserID, UserGroupID, " + Seconds("PC") + ", LogonActionID";
    return "UserID, UserGroupID, DeviceID, EventItemID, " + Seconds("Device") + ", EventChannelName, " + Seconds("PC");
}

LONGLONG Int64(const CADORecordSet& rs, int column) {
    // The sum with the zone can pass the 32-bit range, so it is read as 64 bits. If no value is
    // delivered, 0 remains and the time is written as empty text.
    LONGLONG v = 0;
    rs.GetFieldValue(column, v);
    return v;
}
}  // namespace

void CJournalSearch::AppendCsvLine(std::string& text, const CADORecordSet& rs) const {
    static const JournalNames none;
    const JournalNames& n = m_names ? *m_names : none;
    // A comma follows each value, including the last one of the line.
    auto field = [&](std::string_view s) {
        AppendCsvField(text, s);
        text += ',';
    };
    // The view points at the name inside the tables, so no text is copied per row. An unknown id
    // gives an empty field.
    auto name = [](const auto* entry) { return entry ? std::string_view(entry->Name) : std::string_view(); };
    // Times hold neither commas, quotes nor line breaks: never quoted.
    auto time = [&](int column) {
        AppendJournalSeconds(text, Int64(rs, column));
        text += ',';
    };
    if (m_kind == JournalKind::Logon) {
        field(name(n.Group(rs.GetLong(kCsvUserGroupID))));
        field(name(n.User(rs.GetLong(kCsvUserID))));
        time(kCsvLogonPCSeconds);
        field(n.LogonActionText(rs.GetLong(kCsvLogonActionID)).View());
    } else {
        field(name(n.EventItem(rs.GetLong(kCsvEventItemID))));
        time(kCsvDeviceSeconds);
        // The channel's name as a row holds it: cut to its field's length.
        std::string& channel = m_csvChannel;
        // The member strings keep their memory from row to row, which saves allocations in a long
        // export. Because of them two exports must not run on the same object at once.
        rs.GetFieldValue(kCsvChannelName, channel);
        // One byte is taken off for the terminating zero of the field, so the export shows the
        // same text as the pages.
        channel.resize(zyv::Utf8CutLength(channel.data(), channel.size(),
                                          sizeof tagJournalEventRow::EventChannelName - 1));
        std::string& device = m_csvDevice;
        device.assign(name(n.Device(rs.GetLong(kCsvDeviceID))));
        device += '.';
        device += channel;
        field(device);
        field(name(n.User(rs.GetLong(kCsvUserID))));
        time(kCsvPCSeconds);
    }
    text += '\n';
}

// An empty result still gives the header line. The text is built in memory as a whole.
std::string CJournalSearch::CsvText() const {
    std::string text = m_kind == JournalKind::Logon ? "Группа пользователей,Пользователь,Время ,Действия\n"
                                                    : "Событие,Время устройства,Устройство,Пользователь,Время ПК\n";
    // The pages follow each other, so the whole result is read file by file at once.
    if (!m_ranges.empty())
        ForEachRangeRow(
            WholeResult(), false, [&](CADODataBase&, const CADORecordSet& rs) { AppendCsvLine(text, rs); },
            CsvColumns(m_kind), {kCsvUserID, kCsvUserGroupID, kCsvDeviceID});
    return text;
}

// Gives four texts per row for both kinds: group, user, time and action for logons, and event,
// device time, device and channel for events. Unknown ids become empty cells.
std::vector<std::array<CString, 4>> CJournalSearch::PrintRows(int page) const {
    static const JournalNames none;
    const JournalNames& n = m_names ? *m_names : none;
    std::vector<std::array<CString, 4>> rows;
    ForEachPageRow(page, [&](CADODataBase&, const CADORecordSet& rs) {
        if (m_kind == JournalKind::Logon) {
            rows.push_back({n.GroupName(rs.GetLong(kJrUserGroupID)), n.UserName(rs.GetLong(kJrUserID)),
                            FormatJournalTime(rs.GetLong(kJrPCTime), rs.GetLong(kJrPCTimezone), rs.GetShort(kJrPCDST)),
                            n.LogonActionText(rs.GetLong(kJrLogonActionID))});
        } else {
            const tagJournalEventRow e = EventRow(rs);
            rows.push_back({n.EventItemName(e.EventItemID),
                            FormatJournalTime(e.DeviceTime, e.DeviceTimezone, e.DeviceDST), n.DeviceName(e.DeviceID),
                            CString(e.EventChannelName)});
        }
    });
    return rows;
}

int CJournalSearch::DeleteAll(const std::function<bool()>& stop, const std::function<void()>& step) {
    int deleted = 0;
    // Without this test the range of zeros from WholeResult would be used as if it were a result.
    if (m_ranges.empty()) return 0;
    const std::string sql = std::string("DELETE FROM ") + Table() + " WHERE " + IdColumn() + " = ?";
    // Each file's deletions share one transaction, so the database need not commit row by row. The
    // ranges and the total still describe the old result afterwards, and a new search is needed
    // before pages are read again.
    ForEachRangeRow(WholeResult(), true, [&](CADODataBase& data, const CADORecordSet& rs) {
        // Asked again for every row. A yes leaves this row in place but does not undo earlier
        // deletions.
        if (stop && stop()) return;
        if (data.Execute(sql.c_str(), std::vector<LONG>{rs.GetLong(kJrID)}, {})) ++deleted;
        if (step) step();
    });
    return deleted;
}

// Deletes chosen rows, given as pairs of file id and row id, without using the page ranges. It
// works on its own connection, not on the cached ones. When the index can't be opened it returns 0
// at once and calls neither step nor fileMissing.
int CJournalSearch::DeleteRows(const std::vector<std::pair<int, int>>& rows, const std::function<bool()>& stop,
                               const std::function<void()>& step,
                               const std::function<void(const CString&)>& fileMissing) {
    CADODataBase index, data;
    const CString indexPath = HistoryPath(m_folder, clientdb::kJournalIndexName);
    if (GetFileAttributesA(indexPath) == INVALID_FILE_ATTRIBUTES || !index.Open(HistoryConnectString(indexPath)))
        return 0;
    const std::string sql = std::string("DELETE FROM ") + Table() + " WHERE " + IdColumn() + " = ?";
    int deleted = 0, lastFile = -1;
    bool open = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (stop && stop()) break;
        const auto [fileID, id] = rows[i];
        // The file is looked up and opened when the id changes, so rows should come grouped by
        // file. Mixed ids still work but reopen the files each time.
        if (fileID != lastFile) {
            lastFile = fileID;
            // Starts empty for each file. If the lookup finds nothing or throws, the empty name
            // makes OpenFile refuse, and the rows of that file are passed over.
            tagHistoryFileRow file{};
            try {
                CADORecordSet rs(&index);
                rs.Open("SELECT * FROM HistoryManager WHERE FileID = ?", {fileID});
                // If the index holds several entries for the id, the last one is used, as in
                // Search.
                if (rs.GetRecordCount()) {
                    rs.MoveLast();
                    file = FileEntry(rs);
                }
            } catch (const _com_error&) {}
            CConsole::Trace(" -- FileName : %s\n", file.FileName);
            // One connection object serves all files in turn, so the previous file is closed
            // first.
            if (data.IsOpen()) data.Close();
            open = OpenFile(data, file);
            // Reported once per run of rows with the same file, not once per row.
            if (!open && fileMissing) fileMissing(file.FileName);
        }
        // A row that is already gone executes without error but affects nothing, so it is not
        // counted.
        if (open && data.Execute(sql.c_str(), std::vector<LONG>{id}, {}) && data.GetRecordsAffected() > 0) {
            ++deleted;
            CConsole::Trace(" --- Sel ITEM : %d, %d\n", static_cast<int>(i), id);
        }
        // Called for failed rows as well, so a progress display reaches the full number unless the
        // work is stopped.
        if (step) step();
    }
    return deleted;
}
