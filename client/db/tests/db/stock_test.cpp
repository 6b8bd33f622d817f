// The stock rows of a fresh setup database on both engines: the revision and
// the highest derived keys the converter checks, every model with its
// derived rows, and the event and action items those rows name.
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>
#include <clientdb/stock.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <db/ado.h>

#include "odbc/engines.h"

using zyvtest::BothEngines;

namespace {

// Builds a fresh setup database and event log through clientdb::EnsureDatabases and checks the
// rows it leaves, once per engine. SetUp does this before each test and opens ado_ on the result,
// so a failure there stops the test before its body. Highest, Pairs and Keys read a table through
// ado_ into plain values or containers, which the tests compare with StockModels() or with literal
// keys. Where typed recordsets are needed, a test opens its own CDatabase on the same scratch
// connection.
class Stock : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or fatal failure in the base SetUp ends only that function, so it has to be
        // checked here before scratch_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string err;
        // Both connection strings come from scratch_->Connect(), which is why the one ado_ can
        // read setup tables and event-log tables alike.
        ASSERT_TRUE(clientdb::EnsureDatabases(scratch_->Connect(), scratch_->Connect(), err)) << err;
        ASSERT_TRUE(ado_.Open(scratch_->Connect().c_str())) << ado_.GetLastErrorString().GetString();
    }

    // The converter's way of finding the highest key: the last row in key order.
    long Highest(const std::string& table, const std::string& key) {
        CADORecordSet rs;
        ado_.OpenRecordSet(("SELECT * FROM " + table + " order by " + key + " ASC").c_str(), rs);
        // An empty table gives -1, which matches none of the expected keys, so missing rows show
        // up as a plain mismatch.
        if (rs.IsEOF()) return -1;
        rs.MoveLast();
        LONG v = -1;
        rs.GetFieldValue(key.c_str(), v);
        return v;
    }

    std::multimap<long, long> Pairs(const std::string& table, const std::string& item) {
        // A multimap keeps an item listed twice for one model, so a duplicate row raises that
        // model's count instead of vanishing.
        std::multimap<long, long> m;
        CADORecordSet rs;
        ado_.OpenRecordSet(("SELECT [ModelID], [" + item + "] FROM [" + table + "]").c_str(), rs);
        for (; !rs.IsEOF(); rs.MoveNext()) m.emplace(rs.GetLong(0), rs.GetLong(1));
        return m;
    }

    std::set<long> Keys(const std::string& sql) {
        // Duplicates collapse here, so this suits existence checks and distinct counts, not row
        // counts.
        std::set<long> s;
        CADORecordSet rs;
        ado_.OpenRecordSet(sql.c_str(), rs);
        for (; !rs.IsEOF(); rs.MoveNext()) s.insert(rs.GetLong(0));
        return s;
    }

    CADODataBase ado_;
};

TEST_P(Stock, RevisionAndTheHighestKeysTheConverterChecks) {
    CADORecordSet version;
    ado_.OpenRecordSet("SELECT * FROM Version", version);
    ASSERT_FALSE(version.IsEOF());
    CString name, description;
    version.GetFieldValue("VersionName", name);
    version.GetFieldValue("Description", description);
    EXPECT_STREQ(name.GetString(), "Ver.2.0.3.2");
    EXPECT_STREQ(description.GetString(), "Ver.2.3.7");
    EXPECT_EQ(version.GetRecordCount(), 1);

    struct Case {
        const char* table;
        const char* key;
        long highest;
    } cases[] = {{"ModelVideo", "ModelVideoID", 208},
                 {"ModelAudio", "ModelAudioID", 208},
                 {"Firmware", "FirmwareID", 208},
                 {"Action", "ActionID", 1566},
                 {"Event", "EventID", 1512}};
    for (const Case& c : cases) EXPECT_EQ(Highest(c.table, c.key), c.highest) << c.table;

    // A row added later continues after the stock keys.
    CDatabase db;
    db.OpenEx(scratch_->Connect().c_str());
    CRSAction action(&db);
    action.Open();
    action.AddNew();
    action.m_ModelID = clientdb::StockModels().front().modelId;
    action.m_ActionItemID = 2;
    action.Update();
    action.Close();
    // The filter takes effect at Open, hence the Close before it. It drops the stock rows, so the
    // first row is the new one: 1566 + 1 = 1567. A key counter that lagged behind the stock rows
    // would collide or give another number.
    action.m_strFilter = "[ActionID] > 1566";
    action.Open();
    ASSERT_FALSE(action.IsEOF());
    EXPECT_EQ(action.m_ActionID, 1567);
}

TEST_P(Stock, EveryModelHasItsDerivedRowsAndTheirItemsExist) {
    const auto& models = clientdb::StockModels();
    std::set<long> modelIds = Keys("SELECT [ModelID] FROM [Model]");
    EXPECT_EQ(modelIds.size(), models.size());
    for (const char* table : {"ModelVideo", "ModelAudio", "Firmware"}) {
        std::multimap<long, long> rows;
        CADORecordSet rs;
        ado_.OpenRecordSet(("SELECT [ModelID] FROM [" + std::string(table) + "]").c_str(), rs);
        std::multiset<long> perModel;
        for (; !rs.IsEOF(); rs.MoveNext()) perModel.insert(rs.GetLong(0));
        // One row for each known model plus an equal total also rules out rows for models that the
        // Model table does not hold.
        for (long id : modelIds) EXPECT_EQ(perModel.count(id), 1u) << table << " of model " << id;
        EXPECT_EQ(perModel.size(), modelIds.size()) << table;
    }
    auto actions = Pairs("Action", "ActionItemID");
    auto events = Pairs("Event", "EventItemID");
    std::set<long> actionItems = Keys("SELECT [ActionItemID] FROM [ActionItem]");
    std::set<long> eventItems = Keys("SELECT [EventItemID] FROM [EventItem]");
    for (const clientdb::StockModel& m : models) {
        SCOPED_TRACE(m.name);
        std::multiset<long> a, e;
        for (auto [it, end] = actions.equal_range(m.modelId); it != end; ++it) a.insert(it->second);
        for (auto [it, end] = events.equal_range(m.modelId); it != end; ++it) e.insert(it->second);
        // Bits 11 to 14 of the model id hold the kind: with 4096 in those bits, 4096 >> 11 gives
        // 2.
        long kind = (m.modelId >> 11) & 0xF;
        // Kinds 0 and 3 have 6 actions and the others 7, with one more for relays: kind 2 with
        // relay outputs expects 7 + 1 = 8.
        EXPECT_EQ(a.size(), (kind == 0 || kind == 3 ? 6u : 7u) + (m.relayOutputs > 0 ? 1u : 0u));
        EXPECT_EQ(e.size(), kind == 0 ? 6u : 8u);
        EXPECT_EQ(a.count(16), m.relayOutputs > 0 ? 1u : 0u) << "the relay action only with relays";
        for (long item : a) EXPECT_TRUE(actionItems.count(item)) << "action item " << item;
        for (long item : e) EXPECT_TRUE(eventItems.count(item)) << "event item " << item;
    }
    // The models the plug-ins serve: the maker's NVRs (kind 2), its cameras
    // (kind 0) and Panasonic cameras (vendor 15).
    std::set<std::pair<long, long>> vendorKinds;
    // The vendor sits in the nine bits above the kind: an id of 15 << 15 = 491520 gives the pair
    // {15, 0}.
    for (long id : modelIds) vendorKinds.insert({(id >> 15) & 0x1FF, (id >> 11) & 0xF});
    EXPECT_TRUE(vendorKinds.count({0, 2}));
    EXPECT_TRUE(vendorKinds.count({0, 0}));
    EXPECT_TRUE(vendorKinds.count({15, 0}));
}

TEST_P(Stock, EventCodesThePlugInsRaiseHaveNamedItems) {
    // The frame drops an event whose item has no name.
    CDatabase db;
    db.OpenEx(scratch_->Connect().c_str());
    std::map<long, std::string> names;
    CRSEventItem rs(&db);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) names[rs.m_EventItemID] = rs.m_Name.GetString();
    std::vector<long> codes;
    for (long c = 19; c <= 30; ++c) codes.push_back(c);
    for (long c : {58, 59, 60, 61, 62, 100, 101, 102, 103}) codes.push_back(c);
    for (long c : codes) {
        // Fatal, because names[c] on a missing code would insert an empty name and blur the cause.
        ASSERT_TRUE(names.count(c)) << "event item " << c;
        EXPECT_FALSE(names[c].empty()) << "event item " << c;
    }
    CRSUserGroup group(&db);
    group.m_strFilter = "[UserGroupID] = 1";
    group.Open();
    ASSERT_FALSE(group.IsEOF());
    EXPECT_STREQ(group.m_Name.GetString(), "Администраторы");
}

TEST_P(Stock, TheScreenLayoutListsHaveTheirTwoColumns) {
    // The layout manager and the layout property refuse to open without them.
    for (const char* table : {"ScreenLayoutList", "ScreensList"})
        EXPECT_EQ(Keys(std::string("SELECT [ListID] FROM [") + table + "] WHERE [Width] > 0"), (std::set<long>{1, 2}))
            << table;
}

// The panes' list layouts of a fresh event-log database, whole Cyrillic
// titles included; a second start gives no rows twice.
TEST_P(Stock, FreshEventLogsHoldThePanesListColumns) {
    std::string err;
    // SetUp has already run this once; rows added again would make the lists longer than the
    // expected five and three.
    ASSERT_TRUE(clientdb::EnsureDatabases(scratch_->Connect(), scratch_->Connect(), err)) << err;
    const struct {
        const char* table;
        std::vector<std::pair<std::string, long>> rows;
    } cases[] = {
        {"AlarmEventList", {{"", 24}, {"Событие", 150}, {"Время", 130}, {"Источник", 150}, {"Комментарий", 200}}},
        {"NormalEventList", {{"Событие", 150}, {"Время", 130}, {"Источник", 150}}},
    };
    for (const auto& c : cases) {
        CADORecordSet rs;
        ado_.OpenRecordSet(
            (std::string("SELECT [ListID], [Title], [Width] FROM [") + c.table + "] ORDER BY [ListID]").c_str(), rs);
        std::vector<std::pair<std::string, long>> got;
        long id = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            // Keys must run from 1 without a gap; ++id also moves the expectation on for the next
            // row.
            EXPECT_EQ(rs.GetLong(0), ++id) << c.table;
            CString title;
            rs.GetFieldValue(1, title);
            got.emplace_back(title.GetString(), rs.GetLong(2));
        }
        EXPECT_EQ(got, c.rows) << c.table;
    }
}

ZYV_BOTH_ENGINES(Stock);

}  // namespace
