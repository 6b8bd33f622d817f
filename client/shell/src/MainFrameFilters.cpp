// The logged-in user's event and alarm filters, audio options and alarm
// rules: the rows kept in step with the devices and event kinds that exist,
// the process-wide caches, and the row operations on the four filter tables.
//
// The four filter tables share one shape: row id, UserID, Select, DeviceID
// or EventItemID, name. A row is only ever read, rewritten or deleted as a
// row of the user it names.
#include <alarmconsole/AlarmRuleRows.h>
#include <shell/Helpers.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <shell/UserCache.h>

#include "DbUse.h"

#include <zyvcommon/Console.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using shell::UseRecordset;

std::vector<tagFilterRow> _FilterDeviceCache;
std::vector<tagFilterRow> _FilterEventCache;
std::vector<tagFilterRow> _AlarmFilterDeviceCache;
std::vector<tagFilterRow> _AlarmFilterEventCache;
std::vector<tagVideoOptRow> _VideoOptionCache;
std::vector<tagAudioOptRow> _AudioOptionCache;

namespace {

bool IsFilteredEventKind(int id) { return (id >= 19 && id <= 30) || (id >= 58 && id <= 60); }

CString UserFilter(int user) {
    CString f;
    f.Format("[UserID] = %d", user);
    return f;
}

// The columns of a filter table's recordset, in binding order.
struct FilterCols {
    LONG* id;
    LONG* user;
    BOOL* select;
    LONG* key;
    CString* name;
};

FilterCols Cols(CRecordset& rs) {
    const auto& f = rs.GetBoundFields();
    return {static_cast<LONG*>(f[0].ptr), static_cast<LONG*>(f[1].ptr), static_cast<BOOL*>(f[2].ptr),
            static_cast<LONG*>(f[3].ptr), static_cast<CString*>(f[4].ptr)};
}

tagFilterRow ReadRow(CRecordset& rs) {
    FilterCols c = Cols(rs);
    tagFilterRow r{};
    r.nRowID = *c.id;
    r.nUserID = *c.user;
    r.bSelect = *c.select != 0;
    r.nKeyID = *c.key;
    zyv::Utf8CopyToField(r.szName, *c.name);
    return r;
}

void WriteRow(CRecordset& rs, const tagFilterRow& r) {
    FilterCols c = Cols(rs);
    *c.user = r.nUserID;
    *c.select = r.bSelect ? TRUE : FALSE;
    *c.key = r.nKeyID;
    *c.name = r.szName;
}

template <class RS>
void LoadRows(std::vector<tagFilterRow>& out, int user, bool eventKindsOnly) {
    out.clear();
    UseRecordset<RS>(shell::SetupDb(), UserFilter(user), nullptr, [&](RS& rs) {
        while (!rs.IsEOF()) {
            tagFilterRow r = ReadRow(rs);
            if (!eventKindsOnly || IsFilteredEventKind(r.nKeyID)) out.push_back(r);
            rs.MoveNext();
        }
    });
}

template <class RS>
int Exists(int user, const char* keyColumn, int key) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    CString f;
    f.Format("[UserID] = %d AND [%s] = %d", user, keyColumn, key);
    bool found = false;
    UseRecordset<RS>(db, f, nullptr, [&](RS& rs) { found = !rs.IsEOF(); });
    return found ? 1 : 0;
}

template <class RS>
int Add(const tagFilterRow* p) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return 0;
    bool ok = false;
    // The recordset is opened on no row: adding needs none of the user's rows read.
    CString none;
    none.Format("[UserID] = %d AND [UserID] <> %d", p->nUserID, p->nUserID);
    UseRecordset<RS>(db, none, nullptr, [&](RS& rs) {
        rs.AddNew();
        WriteRow(rs, *p);
        ok = rs.Update() != FALSE;
    });
    return ok ? 1 : 0;
}

// What a write or look-up of one filter row found: the row, no row (the
// caller shows its message box), or no database to ask.
enum class RowFound { Yes, Missing, NoDatabase };

// Rewrites the rows of the row id that belong to the row's user.
template <class RS>
RowFound Update(const tagFilterRow* p, const char* idColumn) {
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return RowFound::NoDatabase;
    CString f;
    f.Format("[%s] = %d AND [UserID] = %d", idColumn, p->nRowID, p->nUserID);
    bool any = false;
    UseRecordset<RS>(db, f, nullptr, [&](RS& rs) {
        while (!rs.IsEOF()) {
            any = true;
            rs.Edit();
            WriteRow(rs, *p);
            rs.Update();
            rs.MoveNext();
        }
    });
    return any ? RowFound::Yes : RowFound::Missing;
}

template <class RS>
int Delete(int rowID, int user, const char* idColumn) {
    CDatabase* db = shell::SetupDb();
    if (!db) return 0;
    CString f;
    f.Format("[%s] = %d AND [UserID] = %d", idColumn, rowID, user);
    bool any = false;
    UseRecordset<RS>(db, f, nullptr, [&](RS& rs) {
        while (!rs.IsEOF()) {
            any = true;
            rs.Delete();
            rs.MoveNext();
        }
    });
    return any ? 1 : 0;
}

// The id of the user's row of the row's key (in *id).
template <class RS>
RowFound RowId(const tagFilterRow* p, const char* keyColumn, int* id) {
    *id = -1;
    CDatabase* db = shell::SetupDb();
    if (!db || !p) return RowFound::NoDatabase;
    CString f;
    f.Format("[UserID] = %d AND [%s] = %d", p->nUserID, keyColumn, p->nKeyID);
    UseRecordset<RS>(db, f, nullptr, [&](RS& rs) {
        if (!rs.IsEOF()) *id = *Cols(rs).id;
    });
    return *id == -1 ? RowFound::Missing : RowFound::Yes;
}

// The frame's answer to a filter row that is not in its table: string
// `message` in a box. Returns whether the row was found.
bool ShowIfMissing(RowFound found, UINT message) {
    if (found == RowFound::Missing) shell::ShowStringBox(message);
    return found == RowFound::Yes;
}

template <class RS>
int UpdateOrShow(const tagFilterRow* p, const char* idColumn, UINT message) {
    return ShowIfMissing(Update<RS>(p, idColumn), message) ? 1 : 0;
}

template <class RS>
int RowIdOrShow(const tagFilterRow* p, const char* keyColumn, UINT message) {
    int id;
    return ShowIfMissing(RowId<RS>(p, keyColumn, &id), message) ? id : -1;
}

// Defaults of the device filters: every cached device (administrators) or
// every device of the user's camera access list with a known name.
void BuildDeviceDefaults(std::vector<tagFilterRow>& out, int user) {
    out.clear();
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) {
        for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it) {
            tagFilterRow r{};
            r.bSelect = true;
            r.nUserID = user;
            r.nKeyID = it->DeviceID;
            zyv::Utf8CopyToField(r.szName, it->Name);
            out.push_back(r);
        }
        return;
    }
    for (auto it = _CameraAccess.rbegin(); it != _CameraAccess.rend(); ++it) {
        const tagDeviceCameraInfo* d = FindCachedDevice(it->DeviceID);
        if (!d || !d->Name[0]) continue;
        tagFilterRow r{};
        r.bSelect = true;
        r.nUserID = user;
        r.nKeyID = it->DeviceID;
        zyv::Utf8CopyToField(r.szName, d->Name);
        out.push_back(r);
    }
}

void BuildEventDefaults(std::vector<tagFilterRow>& out, int user) {
    out.clear();
    bool any = false;
    bool ok = UseRecordset<CRSEventItem>(shell::SetupDb(), "", nullptr, [&](CRSEventItem& rs) {
        while (!rs.IsEOF()) {
            any = true;
            if (IsFilteredEventKind(rs.m_EventItemID)) {
                tagFilterRow r{};
                r.bSelect = true;
                r.nUserID = user;
                r.nKeyID = rs.m_EventItemID;
                zyv::Utf8CopyToField(r.szName, rs.m_Name);
                out.push_back(r);
            }
            rs.MoveNext();
        }
    });
    if (ok && !any) shell::ShowStringBox(287);
}

// A (user, key) pair as one number, for look-ups over whole lists.
uint64_t PairKey(int user, int key) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(user)) << 32) | static_cast<uint32_t>(key);
}

// The (user, key) pairs a list holds.
std::unordered_set<uint64_t> PairsOf(const std::vector<tagFilterRow>& list) {
    std::unordered_set<uint64_t> pairs;
    pairs.reserve(list.size());
    for (const tagFilterRow& r : list) pairs.insert(PairKey(r.nUserID, r.nKeyID));
    return pairs;
}

// Step 4/5 of a sync: defaults missing from the user's rows are appended,
// renamed ones take the default's name (the first row of a pair is the one
// compared, an appended one included). True when the list changed.
bool MergeDefaults(std::vector<tagFilterRow>& user, const std::vector<tagFilterRow>& defaults) {
    bool changed = false;
    std::unordered_map<uint64_t, size_t> first;
    first.reserve(user.size() + defaults.size());
    for (size_t i = 0; i < user.size(); ++i) first.emplace(PairKey(user[i].nUserID, user[i].nKeyID), i);
    for (const tagFilterRow& d : defaults) {
        auto found = first.find(PairKey(d.nUserID, d.nKeyID));
        if (found == first.end()) {
            first.emplace(PairKey(d.nUserID, d.nKeyID), user.size());
            user.push_back(d);
            changed = true;
        } else if (std::strncmp(user[found->second].szName, d.szName, sizeof d.szName) != 0) {
            zyv::Utf8CopyToField(user[found->second].szName, d.szName);
            changed = true;
        }
    }
    return changed;
}

void CacheRows(std::vector<tagFilterRow>& cache, const std::vector<tagFilterRow>& rows) { cache = rows; }

}  // namespace

// ---- row operations ------------------------------------------------------------

int CMainFrame::FilterDeviceExists(int u, int d) { return Exists<CRSFilterDevice>(u, "DeviceID", d); }
int CMainFrame::AlarmFilterDeviceExists(int u, int d) { return Exists<CRSAlarmFilterDevice>(u, "DeviceID", d); }
int CMainFrame::FilterEventExists(int u, int e) { return Exists<CRSFilterEvent>(u, "EventItemID", e); }
int CMainFrame::AlarmFilterEventExists(int u, int e) { return Exists<CRSAlarmFilterEvent>(u, "EventItemID", e); }
int CMainFrame::AddFilterDevice(const tagFilterRow* p) { return Add<CRSFilterDevice>(p); }
int CMainFrame::AddAlarmFilterDevice(const tagFilterRow* p) { return Add<CRSAlarmFilterDevice>(p); }
int CMainFrame::AddFilterEvent(const tagFilterRow* p) { return Add<CRSFilterEvent>(p); }
int CMainFrame::AddAlarmFilterEvent(const tagFilterRow* p) { return Add<CRSAlarmFilterEvent>(p); }
int CMainFrame::UpdateFilterDevice(const tagFilterRow* p) {
    return UpdateOrShow<CRSFilterDevice>(p, "FilterDeviceID", 288);
}
int CMainFrame::UpdateAlarmFilterDevice(const tagFilterRow* p) {
    return UpdateOrShow<CRSAlarmFilterDevice>(p, "AlarmFilterDeviceID", 290);
}
int CMainFrame::UpdateFilterEvent(const tagFilterRow* p) {
    return UpdateOrShow<CRSFilterEvent>(p, "FilterEventID", 289);
}
int CMainFrame::UpdateAlarmFilterEvent(const tagFilterRow* p) {
    return UpdateOrShow<CRSAlarmFilterEvent>(p, "AlarmFilterEventID", 291);
}
int CMainFrame::DeleteFilterDevice(int id) { return Delete<CRSFilterDevice>(id, _UserInfo.UserID, "FilterDeviceID"); }
int CMainFrame::DeleteFilterEvent(int id) { return Delete<CRSFilterEvent>(id, _UserInfo.UserID, "FilterEventID"); }
int CMainFrame::GetFilterDeviceID(const tagFilterRow* p) { return RowIdOrShow<CRSFilterDevice>(p, "DeviceID", 288); }
int CMainFrame::GetAlarmFilterDeviceID(const tagFilterRow* p) {
    return RowIdOrShow<CRSAlarmFilterDevice>(p, "DeviceID", 290);
}
int CMainFrame::GetFilterEventID(const tagFilterRow* p) { return RowIdOrShow<CRSFilterEvent>(p, "EventItemID", 289); }
int CMainFrame::GetAlarmFilterEventID(const tagFilterRow* p) {
    return RowIdOrShow<CRSAlarmFilterEvent>(p, "EventItemID", 291);
}

// ---- caches ----------------------------------------------------------------------

BOOL CMainFrame::IsDeviceInEventFilter(const tagDeviceEventInfo* p) {
    for (const tagFilterRow& r : _FilterDeviceCache)
        if (r.nKeyID == p->nDeviceID) return r.bSelect ? TRUE : FALSE;
    return FALSE;
}

BOOL CMainFrame::IsEventItemInEventFilter(const tagDeviceEventInfo* p) {
    for (const tagFilterRow& r : _FilterEventCache)
        if (r.nKeyID == p->nEventCode) return r.bSelect ? TRUE : FALSE;
    return FALSE;
}

void CMainFrame::ReloadFilterDeviceCache() {
    std::vector<tagFilterRow> rows;
    LoadRows<CRSFilterDevice>(rows, _UserInfo.UserID, false);
    CacheRows(_FilterDeviceCache, rows);
}
void CMainFrame::ReloadFilterEventCache() {
    std::vector<tagFilterRow> rows;
    LoadRows<CRSFilterEvent>(rows, _UserInfo.UserID, false);
    CacheRows(_FilterEventCache, rows);
}
void CMainFrame::ReloadAlarmFilterDeviceCache() {
    std::vector<tagFilterRow> rows;
    LoadRows<CRSAlarmFilterDevice>(rows, _UserInfo.UserID, false);
    CacheRows(_AlarmFilterDeviceCache, rows);
}
void CMainFrame::ReloadAlarmFilterEventCache() {
    std::vector<tagFilterRow> rows;
    LoadRows<CRSAlarmFilterEvent>(rows, _UserInfo.UserID, false);
    CacheRows(_AlarmFilterEventCache, rows);
}

void CMainFrame::ReloadVideoOptionCache() {
    _VideoOptionCache.clear();
    UseRecordset<CRSVideoOpt>(shell::SetupDb(), UserFilter(_UserInfo.UserID), nullptr, [&](CRSVideoOpt& rs) {
        while (!rs.IsEOF()) {
            tagVideoOptRow r{rs.m_VideoOptID,
                             rs.m_UserID,
                             rs.m_DeviceID,
                             static_cast<short>(rs.m_ResolutionValue),
                             static_cast<short>(rs.m_QualityValue),
                             static_cast<short>(rs.m_FrameRateValue),
                             static_cast<short>(rs.m_BitRateValue)};
            _VideoOptionCache.push_back(r);
            rs.MoveNext();
        }
    });
}

namespace {
void LoadAudioRows(std::vector<tagAudioOptRow>& out, int user) {
    out.clear();
    UseRecordset<CRSAudioOpt>(shell::SetupDb(), UserFilter(user), nullptr, [&](CRSAudioOpt& rs) {
        while (!rs.IsEOF()) {
            out.push_back({rs.m_AudioOptID, rs.m_UserID, rs.m_DeviceID, static_cast<short>(rs.m_SpeakerValue),
                           static_cast<short>(rs.m_MicValue)});
            rs.MoveNext();
        }
    });
}
}  // namespace

void CMainFrame::ReloadAudioOptionCache() { LoadAudioRows(_AudioOptionCache, _UserInfo.UserID); }

namespace {
// Adds the rows through one recordset opened on no row, in their order; a
// row the database refuses is left out and the others are still added.
void AddAudioRows(const std::vector<tagAudioOptRow*>& rows) {
    CString none;
    none.Format("[UserID] = %d AND [UserID] <> %d", rows.front()->UserID, rows.front()->UserID);
    UseRecordset<CRSAudioOpt>(shell::SetupDb(), none, nullptr, [&](CRSAudioOpt& rs) {
        rs.AddRows(rows.size(), [&](size_t i) {
            const tagAudioOptRow* p = rows[i];
            rs.m_UserID = p->UserID;
            rs.m_DeviceID = p->DeviceID;
            rs.m_SpeakerValue = p->SpeakerValue;
            rs.m_MicValue = p->MicValue;
        });
    });
}
}  // namespace

// ---- reconciliation -----------------------------------------------------------------

namespace {

using RowCall = int (CMainFrame::*)(const tagFilterRow*);

}  // namespace

namespace shell {

CWriteBatch::CWriteBatch() : m_db(SetupDb()) {
    try {
        m_on = m_db && m_db->BeginTrans();
    } catch (CException* e) {
        e->Delete();
    }
}

CWriteBatch::~CWriteBatch() {
    if (!m_on) return;
    try {
        if (m_db->IsOpen()) m_db->CommitTrans();
    } catch (CException* e) {
        e->Delete();
    }
}

}  // namespace shell

namespace {

// Writes merged rows back: a row the table has is updated (its key looked
// up when not known yet), any other is added and takes its new key (or
// message `missing` when it cannot be found). The user's rows are read once
// before and once after the adds instead of once or twice per row, and the
// new rows are added through one recordset; a key that comes twice in the
// list rewrites the row added for its first.
template <class RS>
void WriteBackRows(CMainFrame* f, std::vector<tagFilterRow>& rows, RowCall update, UINT missing) {
    shell::CWriteBatch batch;
    // (user, key) -> the first stored row's id, as a look-up by both finds it.
    using Key = std::pair<int, int>;
    std::map<Key, int> stored;
    std::set<int> users;
    auto readUser = [&](int user) {
        std::vector<tagFilterRow> now;
        LoadRows<RS>(now, user, false);
        for (const tagFilterRow& r : now) stored.emplace(Key{r.nUserID, r.nKeyID}, r.nRowID);
    };
    std::set<Key> addedHere;
    std::vector<tagFilterRow*> added, again;
    for (tagFilterRow& r : rows) {
        if (users.insert(r.nUserID).second) readUser(r.nUserID);
        const Key key{r.nUserID, r.nKeyID};
        if (addedHere.count(key)) {
            again.push_back(&r);  // rewrites the row added for the key
            continue;
        }
        auto it = stored.find(key);
        if (it != stored.end()) {
            if (r.nRowID == 0) r.nRowID = it->second;
            (f->*update)(&r);
        } else {
            addedHere.insert(key);
            added.push_back(&r);
        }
    }
    if (added.empty()) return;
    // The new rows through one recordset opened on no row; a row the
    // database refuses is left out and the others are still added.
    {
        CString none;
        none.Format("[UserID] = %d AND [UserID] <> %d", added.front()->nUserID, added.front()->nUserID);
        shell::UseRecordset<RS>(shell::SetupDb(), none, nullptr,
                                [&](RS& rs) { rs.AddRows(added.size(), [&](size_t i) { WriteRow(rs, *added[i]); }); });
    }
    stored.clear();
    for (int user : users) readUser(user);
    for (tagFilterRow* r : added) {
        auto it = stored.find(Key{r->nUserID, r->nKeyID});
        if (it != stored.end()) r->nRowID = it->second;
        else shell::ShowStringBox(missing);
    }
    for (tagFilterRow* r : again) {
        if (r->nRowID == 0) {
            auto it = stored.find(Key{r->nUserID, r->nKeyID});
            if (it != stored.end()) r->nRowID = it->second;
            else shell::ShowStringBox(missing);
        }
        (f->*update)(r);
    }
}

}  // namespace

void CMainFrame::SyncEventFilters() {
    const int user = _UserInfo.UserID;
    shell::CUserRowsLock lock(user);
    LoadRows<CRSFilterDevice>(m_vUserFilterDevices, user, false);
    LoadRows<CRSFilterEvent>(m_vUserFilterEvents, user, true);
    BuildDeviceDefaults(m_vDefaultFilterDevices, user);
    BuildEventDefaults(m_vDefaultFilterEvents, user);

    // Rows of devices and event kinds that are gone are deleted. With no
    // defaults at all (an empty or unreadable device cache or event table)
    // nothing is deleted: that would wipe every choice the user made.
    if (!m_vDefaultFilterDevices.empty()) {
        const std::unordered_set<uint64_t> known = PairsOf(m_vDefaultFilterDevices);
        for (const tagFilterRow& r : m_vUserFilterDevices)
            if (!known.count(PairKey(r.nUserID, r.nKeyID))) DeleteFilterDevice(r.nRowID);
        LoadRows<CRSFilterDevice>(m_vUserFilterDevices, user, false);
    }
    if (!m_vDefaultFilterEvents.empty()) {
        const std::unordered_set<uint64_t> known = PairsOf(m_vDefaultFilterEvents);
        for (const tagFilterRow& r : m_vUserFilterEvents)
            if (!known.count(PairKey(r.nUserID, r.nKeyID))) DeleteFilterEvent(r.nRowID);
        LoadRows<CRSFilterEvent>(m_vUserFilterEvents, user, true);
    }

    bool devChanged = MergeDefaults(m_vUserFilterDevices, m_vDefaultFilterDevices);
    bool evChanged = MergeDefaults(m_vUserFilterEvents, m_vDefaultFilterEvents);
    if (devChanged) WriteBackRows<CRSFilterDevice>(this, m_vUserFilterDevices, &CMainFrame::UpdateFilterDevice, 288);
    if (evChanged) WriteBackRows<CRSFilterEvent>(this, m_vUserFilterEvents, &CMainFrame::UpdateFilterEvent, 289);
    ReloadFilterDeviceCache();
    ReloadFilterEventCache();
}

void CMainFrame::SyncAlarmFilters() {
    const int user = _UserInfo.UserID;
    shell::CUserRowsLock lock(user);
    LoadRows<CRSAlarmFilterDevice>(m_vUserAlarmFilterDevices, user, false);
    LoadRows<CRSAlarmFilterEvent>(m_vUserAlarmFilterEvents, user, true);
    BuildDeviceDefaults(m_vDefaultAlarmFilterDevices, user);
    BuildEventDefaults(m_vDefaultAlarmFilterEvents, user);
    bool devChanged = MergeDefaults(m_vUserAlarmFilterDevices, m_vDefaultAlarmFilterDevices);
    bool evChanged = MergeDefaults(m_vUserAlarmFilterEvents, m_vDefaultAlarmFilterEvents);
    if (devChanged)
        WriteBackRows<CRSAlarmFilterDevice>(this, m_vUserAlarmFilterDevices, &CMainFrame::UpdateAlarmFilterDevice, 290);
    if (evChanged)
        WriteBackRows<CRSAlarmFilterEvent>(this, m_vUserAlarmFilterEvents, &CMainFrame::UpdateAlarmFilterEvent, 291);
    ReloadAlarmFilterDeviceCache();
    ReloadAlarmFilterEventCache();
}

void CMainFrame::SyncAudioOptions() {
    const int user = _UserInfo.UserID;
    shell::CUserRowsLock lock(user);
    LoadAudioRows(m_vUserAudioOptions, user);
    m_vDefaultAudioOptions.clear();
    // A model's audio row is read once for all its devices.
    std::unordered_map<int, std::pair<int, decltype(m_ModelAudio)>> modelAudio;
    auto addDefault = [&](int deviceID, int modelID) {
        auto known = modelAudio.find(modelID);
        if (known == modelAudio.end())
            known = modelAudio.emplace(modelID, std::make_pair(LoadModelAudio(modelID), m_ModelAudio)).first;
        else m_ModelAudio = known->second.second;
        if (!known->second.first) return;
        m_vDefaultAudioOptions.push_back({0, user, deviceID, m_ModelAudio.SpeakerDefault, m_ModelAudio.MicDefault});
    };
    if (_UserInfo.UserGroupID == kAdministratorsGroupID) {
        for (auto it = _DeviceCache.rbegin(); it != _DeviceCache.rend(); ++it) addDefault(it->DeviceID, it->ModelID);
    } else {
        for (auto it = _CameraAccess.rbegin(); it != _CameraAccess.rend(); ++it) {
            int model = GetDeviceModelId(it->DeviceID);
            if (model >= 0) addDefault(it->DeviceID, model);
        }
    }
    bool changed = false;
    std::unordered_set<uint64_t> have;
    for (const tagAudioOptRow& r : m_vUserAudioOptions) have.insert(PairKey(r.UserID, r.DeviceID));
    for (const tagAudioOptRow& d : m_vDefaultAudioOptions) {
        if (have.insert(PairKey(d.UserID, d.DeviceID)).second) {
            m_vUserAudioOptions.push_back(d);
            changed = true;
        }
    }
    shell::CWriteBatch batch;
    if (changed) {
        // The user's rows are read once before and once after the adds, and
        // the new rows are added through one recordset after the stored ones
        // are rewritten; a device that comes twice is looked up row by row
        // once the adds are done.
        using Key = std::pair<int, int>;
        std::map<Key, int> stored;
        std::set<int> users;
        auto readUser = [&](int u) {
            std::vector<tagAudioOptRow> now;
            LoadAudioRows(now, u);
            for (const tagAudioOptRow& r : now) stored.emplace(Key{r.UserID, r.DeviceID}, r.AudioOptID);
        };
        std::set<Key> addedHere;
        std::vector<tagAudioOptRow*> added, again;
        for (tagAudioOptRow& r : m_vUserAudioOptions) {
            if (users.insert(r.UserID).second) readUser(r.UserID);
            const Key key{r.UserID, r.DeviceID};
            if (addedHere.count(key)) {
                again.push_back(&r);
                continue;
            }
            auto it = stored.find(key);
            if (it != stored.end()) {
                if (r.AudioOptID == 0) r.AudioOptID = it->second;
                UpdateAudioOption(&r);
            } else {
                addedHere.insert(key);
                added.push_back(&r);
            }
        }
        if (!added.empty()) {
            AddAudioRows(added);
            stored.clear();
            for (int u : users) readUser(u);
            for (tagAudioOptRow* r : added) {
                auto it = stored.find(Key{r->UserID, r->DeviceID});
                if (it != stored.end()) r->AudioOptID = it->second;
                else shell::ShowStringBox(292);
            }
        }
        for (tagAudioOptRow* r : again) {
            if (AudioOptionExists(r->UserID, r->DeviceID)) {
                if (r->AudioOptID == 0) r->AudioOptID = FindAudioOption(r);
                UpdateAudioOption(r);
            } else {
                AddAudioOption(r);
                int id = FindAudioOption(r);
                if (id >= 0) r->AudioOptID = id;
            }
        }
    }
    ReloadAudioOptionCache();
}

void CMainFrame::ReloadAlarmRules() {
    m_vAlarmRules.clear();
    CDatabase* db = shell::SetupDb();
    UseRecordset<CRSAlarm>(db, UserFilter(_UserInfo.UserID), nullptr, [&](CRSAlarm& rs) {
        while (!rs.IsEOF()) {
            if (static_cast<short>(rs.m_Use) > 0) {
                tagAlarmRule a{};
                a.AlarmID = rs.m_AlarmID;
                a.UserID = rs.m_UserID;
                a.Use = static_cast<short>(rs.m_Use);
                a.Mode = static_cast<short>(rs.m_Mode);
                a.DeviceID = rs.m_DeviceID;
                zyv::Utf8CopyToField(a.DeviceName, rs.m_DeviceName);
                a.ModelID = rs.m_ModelID;
                a.EventID = rs.m_EventID;
                a.EventItemID = rs.m_EventItemID;
                a.EventChannelNumber = static_cast<short>(rs.m_EventChannelNumber);
                a.AlarmID2 = rs.m_AlarmID;
                a.WorkingHoursID = rs.m_WorkingHoursID;
                a.Priority = static_cast<short>(rs.m_Priority);
                a.AcknowledgmentMode = static_cast<short>(rs.m_AcknowledgmentMode);
                a.AcknowledgmentTime = rs.m_AcknowledgmentTime;
                m_vAlarmRules.push_back(std::move(a));
            }
            rs.MoveNext();
        }
    });
    // The rule rows through the alarm rules' loaders, newest first as they keep them.
    for (tagAlarmRule& a : m_vAlarmRules) {
        SubAlarmActionList actions;
        SubAlarmAppActionList appActions;
        LoadSubAlarmActions(a.AlarmID, actions);
        LoadSubAlarmAppActions(a.AlarmID, appActions);
        a.Actions.assign(actions.begin(), actions.end());
        a.AppActions.assign(appActions.begin(), appActions.end());
    }
    CConsole::Trace("Alarm Count = %d\n", static_cast<int>(m_vAlarmRules.size()));
}

void CMainFrame::ReloadAfterConfiguration() {
    ReloadEventDevices();
    SyncEventFilters();
    SyncAlarmFilters();
    SyncAudioOptions();
    ReloadAlarmRules();
}

namespace {
template <class RS>
void DeleteUserRows(int user) {
    UseRecordset<RS>(shell::EventLogDb(), UserFilter(user), nullptr, [&](RS& rs) {
        while (!rs.IsEOF()) {
            rs.Delete();
            rs.MoveNext();
        }
    });
}
}  // namespace

void CMainFrame::ClearUserNormalEvents(int nUserID) { DeleteUserRows<CELRSNormalEvent>(nUserID); }
void CMainFrame::ClearUserAlarmEvents(int nUserID) { DeleteUserRows<CELRSAlarmEvent>(nUserID); }

// ---- messages --------------------------------------------------------------------

LRESULT CMainFrame::OnFilterDeviceChanged(WPARAM, LPARAM) {
    ReloadFilterDeviceCache();
    NotifyInstantViewers(1);
    return 0;
}
LRESULT CMainFrame::OnAlarmFilterDeviceChanged(WPARAM, LPARAM) {
    ReloadAlarmFilterDeviceCache();
    return 0;
}
LRESULT CMainFrame::OnFilterEventChanged(WPARAM, LPARAM) {
    ReloadFilterEventCache();
    NotifyInstantViewers(1);
    return 0;
}
LRESULT CMainFrame::OnAlarmFilterEventChanged(WPARAM, LPARAM) {
    ReloadAlarmFilterEventCache();
    return 0;
}
LRESULT CMainFrame::OnVideoOptionsChanged(WPARAM wParam, LPARAM) {
    ReloadVideoOptionCache();
    if (m_hWnd) ::SendMessage(m_hWnd, WM_CHANNELOPTIONSNOTICE, 2, static_cast<LPARAM>(wParam));
    return 0;
}
LRESULT CMainFrame::OnAudioOptionsChanged(WPARAM, LPARAM) {
    ReloadAudioOptionCache();
    return 0;
}
LRESULT CMainFrame::OnReloadUserSettings(WPARAM, LPARAM) {
    SyncEventFilters();
    SyncAlarmFilters();
    SyncAudioOptions();
    ReloadAlarmRules();
    return 0;
}
