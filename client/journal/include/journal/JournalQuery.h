// The journal's searches as plain work over the files: the data files a
// search window can hold rows of (from the index), the rows of those files
// that meet the filters counted into pages of 31, and each page's rows read
// again for showing, CSV export, printing and deletion. The journal window's
// query pages and lists drive it; nothing here touches a window.
//
// Every statement of a page carries the search's filter and time clause, also
// in a file between a page's first and last file, and every operation keeps
// exactly the rows the count kept (the same name-table checks), so a page
// shows, exports, prints and deletes the rows that were counted into it.
// Values are bound as parameters.
#pragma once

#include <journal/ADOHistory.h>

#include <db/afxdb.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- rows and pages --------------------------------------------------------------
struct tagJournalLogonRow {
    int LogonID, FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, LogonActionID;
};
struct tagJournalEventRow {
    int NormalEventID, FileID, UserID, UserGroupID, PCTime, PCTimezone, PCDST, DeviceTime, DeviceTimezone, DeviceDST,
        EventItemID, DeviceID, EventChannelNumber;
    char EventChannelName[256];
};
// One page: its first and last row (id in its data file, and the file).
struct tagJournalPageRange {
    int FirstID, FirstFileID, LastID, LastFileID;
};
constexpr int kJournalPageRows = 31;

// ---- name tables -------------------------------------------------------------------
struct tagHistoryUser {
    int UserID;
    char Name[256];
    int UserGroupID;
};
struct tagHistoryUserGroup {
    int UserGroupID;
    char Name[256];
};
struct tagHistoryDevice {
    int DeviceID;
    char Name[256];
};
struct tagHistoryEventItem {
    int EventItemID;
    char Name[516];
};
struct tagHistoryLogonAction {
    int LogonActionID;
    char Text[512];
};

// The ids of journal rows turned into names; a lookup takes the first entry
// with the id and gives "" when there is none.
struct JournalNames {
    std::vector<tagHistoryUser> users;
    std::vector<tagHistoryUserGroup> groups;
    std::vector<tagHistoryDevice> devices;
    std::vector<tagHistoryEventItem> eventItems;
    std::vector<tagHistoryLogonAction> logonActions;

    void Clear();  // all but the logon actions
    // The four setup tables one after the other; a table without rows ends
    // the load (devices need users and groups, event items need devices).
    // True when all four were read.
    bool Load(CDatabase* setup);
    void BuildLogonActions();  // "Регистрационное имя", "Ошибка входа", "Выход"

    const tagHistoryUser* User(int id) const;
    const tagHistoryUserGroup* Group(int id) const;
    const tagHistoryDevice* Device(int id) const;
    const tagHistoryEventItem* EventItem(int id) const;
    CString UserName(int id) const;
    CString GroupName(int id) const;
    CString DeviceName(int id) const;
    CString EventItemName(int id) const;
    CString LogonActionText(int id) const;
};

// ---- texts -------------------------------------------------------------------------
// "%04d/%02d/%02d %02d:%02d:%02d" of time + (zone + dst) x 60 as UTC, "" when not above 0.
CString FormatJournalTime(int time, int zone, int dst);
// The local date of one and the time of day of the other, in seconds since
// 1970 UTC, with the PC's zone and daylight offsets now.
tagHistoryTime ComposeJournalTime(std::time_t date, std::time_t timeOfDay);
// The device's name, with ".channel" for the events tied to a channel.
CString FormatDeviceName(const tagJournalEventRow& row, const JournalNames& names);
// A CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
std::string CsvField(const CString& text);
// The same field appended to out.
void AppendCsvField(std::string& out, std::string_view text);

// ---- event lookups the panes share -------------------------------------------------------
// The event's image in the event image lists, -1 for none.
int GetEventImage(int nEventItemID);
// The events tied to a camera, for which the viewer and player are offered.
BOOL IsVideoEvent(int nEventItemID);
// The logged-in group's cached CameraAccess flag of camera n (from 1).
BOOL HasCameraAccess(int nDeviceID, int nCameraNumber);

// ---- conditions ---------------------------------------------------------------------
struct JournalFilter {
    int UserID = 0, UserGroupID = 0;
    int LogonActionID = 0;              // logons
    int EventItemID = 0, DeviceID = 0;  // device events
};
struct JournalCondition {
    std::string text;
    std::vector<LONG> values;
    void Add(const char* clause, std::initializer_list<LONG> v);
    std::string Where() const { return text.empty() ? std::string() : "WHERE " + text; }
};

enum class JournalKind { Logon, NormalEvent };
enum class JournalClock { PC, Device };

// Whether an index row's span can hold rows of the window (the window's
// equal ends take every file; a closed file when the spans overlap, the
// current one when it started before the window ends).
bool JournalFileMayHold(int fileStatus, int first, int last, const tagHistoryTime& start, const tagHistoryTime& end);
// A name the data folder holds directly (no folder, no "." or "..").
bool IsPlainDataFileName(const CString& name);

// Where a select list puts the UserID, UserGroupID and DeviceID a search's
// name checks read: the table's own positions for "*".
struct JournalNameColumns {
    int user = kJrUserID, group = kJrUserGroupID, device = kJrDeviceID;
};

// ---- a search over the files --------------------------------------------------------
class CJournalSearch {
public:
    explicit CJournalSearch(JournalKind kind) : m_kind(kind) {}
    JournalKind Kind() const { return m_kind; }
    void SetFolder(const CString& folder) { m_folder = folder; }
    void SetNames(const JournalNames* names) { m_names = names; }

    // Chooses the files and counts the rows into pages; the number of rows.
    // A recount keeps out rows journaled since (behind the last page's end).
    int Search(const JournalFilter& filter, JournalClock clock, const tagHistoryTime& start, const tagHistoryTime& end,
               bool recount = false);
    void Reset();  // no result

    int Total() const { return m_total; }
    int PageCount() const { return (m_total + kJournalPageRows - 1) / kJournalPageRows; }
    const std::vector<tagJournalPageRange>& Ranges() const { return m_ranges; }
    const std::vector<tagHistoryFileRow>& Files() const { return m_files; }

    // The rows of page n (from 1), in file and id order.
    std::vector<tagJournalLogonRow> LogonPage(int page) const;
    std::vector<tagJournalEventRow> EventPage(int page) const;
    // The CSV text of every page, header first.
    std::string CsvText() const;
    // The printed cells of page n (four per row).
    std::vector<std::array<CString, 4>> PrintRows(int page) const;
    // Deletes every counted row of every page while stop() is false, calling
    // step() after each; the number deleted.
    int DeleteAll(const std::function<bool()>& stop = {}, const std::function<void()>& step = {});
    // Deletes rows given as (FileID, id) in the shown page; the number deleted.
    // A file that cannot be opened is reported through fileMissing.
    int DeleteRows(const std::vector<std::pair<int, int>>& rows, const std::function<bool()>& stop = {},
                   const std::function<void()>& step = {}, const std::function<void(const CString&)>& fileMissing = {});

private:
    struct Row;
    // Runs fn on the counted rows of page n, file after file.
    void ForEachPageRow(int page, const std::function<void(CADODataBase&, const CADORecordSet&)>& fn) const;
    // The same over a range of rows (one page, or the whole result); with a
    // transaction around each file's work. columns is the select list, at
    // the positions it puts the names' ids.
    void ForEachRangeRow(const tagJournalPageRange& range, bool transaction,
                         const std::function<void(CADODataBase&, const CADORecordSet&)>& fn,
                         const std::string& columns = "*", const JournalNameColumns& at = {}) const;
    tagJournalPageRange WholeResult() const;
    bool Counted(const CADORecordSet& rs, const JournalNameColumns& at) const;
    // Adds the name tables' ids to a count's condition; false when the rows
    // must be checked one by one instead (long tables) or, with the text
    // "0 = 1", when a table is empty and nothing can count.
    bool AddNameClauses(JournalCondition& c) const;
    JournalCondition PageCondition(int fileID, const tagJournalPageRange& range) const;
    bool OpenFile(CADODataBase& data, const tagHistoryFileRow& file) const;
    // The data file's connection, opened once and kept while the result
    // stands (at most kMostOpenFiles, the least recently used closed first);
    // null when the file cannot be opened.
    CADODataBase* DataFile(const tagHistoryFileRow& file) const;
    void CloseFiles() const { m_open.clear(); }
    const char* Table() const { return m_kind == JournalKind::Logon ? "Logon" : "NormalEvent"; }
    const char* IdColumn() const { return m_kind == JournalKind::Logon ? "LogonID" : "NormalEventID"; }
    void AppendCsvLine(std::string& text, const CADORecordSet& rs) const;
    // An export line's channel and device texts, kept from line to line.
    mutable std::string m_csvChannel, m_csvDevice;

    JournalKind m_kind;
    CString m_folder;
    const JournalNames* m_names = nullptr;
    JournalFilter m_filter;
    JournalClock m_clock = JournalClock::PC;
    tagHistoryTime m_start, m_end;
    std::vector<tagHistoryFileRow> m_files;
    std::vector<tagJournalPageRange> m_ranges;
    int m_total = 0;
    struct OpenFileEntry {
        std::unique_ptr<CADODataBase> db;
        unsigned long long used = 0;
    };
    static constexpr size_t kMostOpenFiles = 8;
    mutable std::map<int, OpenFileEntry> m_open;  // by FileID
    mutable unsigned long long m_uses = 0;
};
