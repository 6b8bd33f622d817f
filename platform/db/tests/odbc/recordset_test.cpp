// CRecordset on both engines: binding in order, every column kind, filters,
// sort, AddNew/Edit/Update/Delete, moves and the errors Access raised.
#include <db/afxdb.h>
#include <db/jet.h>
#include <db/schema.h>

#include <cstring>

#include "engines.h"

using zyv::db::ColumnKind;
using zyvtest::BothEngines;
using zyvtest::DbError;

namespace {

// The definition is built on the first call and the same object is returned after that. Probe
// holds one column of each kind under test. Its columns stand in the order in which CRSProbe binds
// them, so position 3 is Small in both. Count, Default and User are words SQL itself uses, so they
// need quoting on the way to the engine.
const zyv::db::DatabaseDef& ProbeDef() {
    static const zyv::db::DatabaseDef def{"probe",
                                          {{"Probe",
                                            {{"ProbeID", ColumnKind::Long},
                                             {"Name", ColumnKind::Text},
                                             {"Count", ColumnKind::Long},
                                             {"Small", ColumnKind::Int},
                                             {"Default", ColumnKind::Bool},
                                             {"Taken", ColumnKind::Date},
                                             {"Image", ColumnKind::LongBinary}}},
                                           {"User", {{"UserID", ColumnKind::Long}, {"UserName", ColumnKind::Text}}}}};
    return def;
}

// Maps the Probe table to members. Callers name a field by the address of its member, as in
// IsFieldNull(&rs.m_Name), so a member has to be bound in DoFieldExchange before such a call can
// find it.
class CRSProbe : public CRecordset {
public:
    explicit CRSProbe(CDatabase* db) : CRecordset(db) {
        // The numeric members and the timestamp are plain C types with no constructor of their
        // own, so they get defined values here. The CString and CLongBinary members initialise
        // themselves.
        m_ProbeID = m_Count = 0;
        m_Small = 0;
        m_Default = FALSE;
        m_Taken = TIMESTAMP_STRUCT{};
        // Must equal the number of RFX calls in DoFieldExchange. A column added there needs this
        // count raised too.
        m_nFields = 7;
        m_nDefaultType = dynaset;
    }
    LONG m_ProbeID, m_Count;
    CString m_Name;
    int m_Small;
    BOOL m_Default;
    TIMESTAMP_STRUCT m_Taken;
    CLongBinary m_Image;
    CString GetDefaultSQL() override { return "[Probe]"; }
    // The order of these calls gives the zero-based positions that the tests pass to
    // GetFieldValue: 1 is Name, 3 is Small, 4 is Default and 6 is Image. Moving a line shifts
    // those positions.
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[ProbeID]", m_ProbeID);
        RFX_Text(pFX, "[Name]", m_Name);
        RFX_Long(pFX, "[Count]", m_Count);
        RFX_Int(pFX, "[Small]", m_Small);
        RFX_Bool(pFX, "[Default]", m_Default);
        RFX_Date(pFX, "[Taken]", m_Taken);
        RFX_LongBinary(pFX, "[Image]", m_Image);
    }
};

class CRSUserProbe : public CRecordset {
public:
    explicit CRSUserProbe(CDatabase* db) : CRecordset(db) {
        m_UserID = 0;
        m_nFields = 2;
        m_nDefaultType = dynaset;
    }
    LONG m_UserID;
    CString m_UserName;
    CString GetDefaultSQL() override { return "[User]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        RFX_Long(pFX, "[UserID]", m_UserID);
        RFX_Text(pFX, "[UserName]", m_UserName);
    }
};

// Whether the call raised a database error (the exception is freed).
template <class F>
bool ThrowsDbError(F&& call) {
    // Only CDBException counts as a database error. Any other exception passes through and fails
    // the test. The exception is thrown as a pointer, so it is released with Delete before the
    // result is returned.
    try {
        call();
    } catch (CDBException* e) {
        e->Delete();
        return true;
    }
    return false;
}

// Each test gets its own scratch database from the base class, with the tables of ProbeDef created
// empty in it. Add and Names open a recordset of their own on db_ for each call, so what Names
// returns comes from a new select and not from the state of a recordset the test still holds.
class Recordset : public BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Without
        // this check the schema would be created on a database that is not open.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, ProbeDef());
    }
    // Adds a row with a name and a count; returns nothing (the key is the
    // database's), like the system's code.
    void Add(const char* name, LONG count, int small = 0, BOOL def = FALSE) {
        // Nothing is caught here, so a refused row surfaces as an exception in the calling test.
        CRSProbe rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_Name = name;
        rs.m_Count = count;
        rs.m_Small = small;
        rs.m_Default = def;
        rs.Update();
        rs.Close();
    }
    std::vector<std::string> Names(const char* filter, const char* sort = "") {
        CRSProbe rs(&db_);
        // An empty filter selects the whole table. With an empty sort the engine chooses the
        // order, so a test that expects several names in sequence has to pass one. Errors from a
        // bad filter reach the caller, which the test with pasted filters relies on.
        rs.m_strFilter = filter;
        rs.m_strSort = sort;
        rs.Open();
        std::vector<std::string> out;
        while (!rs.IsEOF()) {
            out.push_back(rs.m_Name.GetString());
            rs.MoveNext();
        }
        return out;
    }
    long Count() { return static_cast<long>(Names("").size()); }
};

// Writes one row for each of four names, then a fifth with no date or image. It reads them back in
// key order, through the bound members and also through GetFieldValue, so both paths are held to
// the same values.
TEST_P(Recordset, EveryKindRoundTripsWithNulls) {
    const std::string quoted = "O'Brien \"and\" ; -- Ёжик Ü";
    const std::string longest(255, 'x');
    std::string cyrLongest;
    // The limit on a text field counts characters, so this name must fit just as the 255 Latin
    // letters do, although it takes twice the bytes.
    for (int i = 0; i < 255; ++i) cyrLongest += "Ж";  // 255 characters, 510 bytes
    const std::vector<std::string> names = {quoted, longest, cyrLongest, ""};
    for (const std::string& n : names) {
        CRSProbe rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_Name = n.c_str();
        // The lowest 32-bit value, built by subtraction because 2147483648 does not fit an int
        // before the minus sign is applied.
        rs.m_Count = -2147483647 - 1;
        rs.m_Small = -1;
        rs.m_Default = TRUE;
        rs.m_Taken = TIMESTAMP_STRUCT{2024, 2, 29, 23, 59, 58, 0};
        // The zero bytes at the start and in the middle would cut the data short if it were
        // handled as a terminated string. The 0xFF byte shows that high values survive unchanged.
        const unsigned char blob[] = {0, 1, 2, 0xFF, 0, 'z'};
        rs.m_Image.SetData(blob, sizeof blob);
        // A change inside a CLongBinary is not detected by comparing values, as it is for the
        // simple fields. The field has to be marked dirty and not null by hand, or Update would
        // leave the image out.
        rs.SetFieldDirty(&rs.m_Image);
        rs.SetFieldNull(&rs.m_Image, FALSE);
        rs.Update();
    }
    Add("nulls", 5);  // Taken and Image stay NULL, Name set

    CRSProbe rs(&db_);
    // Keys rise in the order of insertion, so sorting by them lets the loop walk the names in the
    // order they were written, with the "nulls" row last.
    rs.m_strSort = "[ProbeID]";
    rs.Open();
    for (const std::string& n : names) {
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(std::string(rs.m_Name.GetString()), n);
        EXPECT_EQ(rs.m_Count, INT32_MIN);
        EXPECT_EQ(rs.m_Small, -1) << "a 16-bit column reads back sign-extended";
        EXPECT_EQ(rs.m_Default, TRUE);
        EXPECT_EQ(rs.m_Taken.year, 2024);
        EXPECT_EQ(rs.m_Taken.day, 29);
        EXPECT_EQ(rs.m_Taken.second, 58);
        ASSERT_EQ(rs.m_Image.m_dwDataLength, 6u);
        EXPECT_EQ(rs.m_Image.GetData()[3], 0xFF);
        CDBVariant v;
        rs.GetFieldValue(short(3), v);
        EXPECT_EQ(v.m_dwType, DBVT_SHORT);
        EXPECT_EQ(v.m_iVal, -1);
        rs.GetFieldValue(short(4), v);
        EXPECT_EQ(v.m_dwType, DBVT_BOOL);
        // Checks for non-zero only, so a true value passes whether it arrives as 1 or as -1.
        EXPECT_NE(v.m_boolVal, 0);
        CString s;
        rs.GetFieldValue(short(1), s);
        EXPECT_EQ(std::string(s.GetString()), n);
        rs.MoveNext();
    }
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Image));
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Taken));
    CDBVariant v;
    rs.GetFieldValue(short(6), v);
    EXPECT_EQ(v.m_dwType, DBVT_NULL);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(Recordset, YesNoIsStoredAsAccessStoredIt) {
    Add("yes", 1, 0, TRUE);
    Add("no", 2, 0, FALSE);
    // "[Default] = TRUE" as the system writes it, and a raw look at the stored value.
    EXPECT_EQ(Names("[Default] = TRUE"), std::vector<std::string>{"yes"});
    EXPECT_EQ(Names("[Default] = FALSE"), std::vector<std::string>{"no"});
    // Access stores Yes as -1, so a filter that compares with the number must find the same row as
    // one that compares with TRUE.
    EXPECT_EQ(Names("[Default] = -1"), std::vector<std::string>{"yes"});
}

// Each case lies one step past a limit: 256 characters against 255, 32768 against 32767 and -32769
// against -32768. Other tests here store the last permitted values, so the limits are pinned from
// both sides.
TEST_P(Recordset, ValuesTheAccessEngineRefusedAreRefused) {
    struct Case {
        const char* what;
        std::string name;
        int small;
    } cases[] = {
        {"256 characters", std::string(256, 'y'), 0},
        {"Int above 32767", "a", 32768},
        {"Int below -32768", "b", -32769},
    };
    for (const Case& c : cases) {
        CRSProbe rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_Name = c.name.c_str();
        rs.m_Small = c.small;
        EXPECT_TRUE(ThrowsDbError([&] { rs.Update(); })) << c.what;
    }
    // One count after the loop covers the three cases, since they all write to the same table.
    EXPECT_EQ(Count(), 0) << "nothing was written";
}

// The filter differs from the stored text only in case, and the name comes back as it was stored.
// The Cyrillic and ü cases need more than ASCII case folding. The last check shows that a mere
// prefix does not match.
TEST_P(Recordset, TextComparesWithoutCaseAsJetDid) {
    Add("ИВАНОВ Пётр", 1);
    Add("Müller", 2);
    Add("smith", 3);
    EXPECT_EQ(Names("[Name] = 'иванов пётр'"), std::vector<std::string>{"ИВАНОВ Пётр"});
    EXPECT_EQ(Names("[Name] = 'MÜLLER'"), std::vector<std::string>{"Müller"});
    EXPECT_EQ(Names("[Name] = 'SMITH'"), std::vector<std::string>{"smith"});
    EXPECT_TRUE(Names("[Name] = 'smit'").empty());
}

TEST_P(Recordset, QuotedNamesMatchOnlyThemselvesAndInjectionChangesNothing) {
    Add("O'Brien", 1);
    Add("x", 2);
    Add("y", 3);
    EXPECT_EQ(Names("[Name] = 'O''Brien'"), std::vector<std::string>{"O'Brien"});
    {
        CRSProbe rs(&db_);
        rs.m_strFilter = "[Name] = ? AND [Count] = ?";
        // Values fill the question marks in the order they are added. Pasted into the SQL, this
        // text would give [Name] = 'x' OR '1'='1' AND [Count] = 2, which selects row x, so an
        // empty result shows that it was compared as a plain value.
        rs.AddFilterParam(CString("x' OR '1'='1"));
        rs.AddFilterParam(LONG(2));
        rs.Open();
        EXPECT_TRUE(rs.IsEOF()) << "a bound value is a value, never SQL";
    }
    // Filters built by pasting typed text without doubling its quotes: each
    // either fails or selects rows; none writes or drops anything.
    const char* typed[] = {
        "x'; DELETE FROM Probe; --",
        "x' OR '1'='1",
        "x'); DROP TABLE Probe; --",
        "x' UNION SELECT 1,2,3,4,5,6,7 --",
        "x' OR (SELECT count(*) FROM \"User\") > 0 OR 'a'='b",
        "x'/**/OR/**/1=1",
    };
    for (const char* t : typed) {
        // The first text, for example, becomes [Name] = 'x'; DELETE FROM Probe; --', where its own
        // quote closes the literal early.
        std::string filter = std::string("[Name] = '") + t + "'";
        try {
            std::vector<std::string> got = Names(filter.c_str());
            // The table holds three rows, so even a condition that is true for every row yields at
            // most three. A fourth would have come from somewhere else.
            EXPECT_LE(got.size(), 3u) << filter;
        } catch (CDBException* e) {
            e->Delete();
        }
    }
    // Checked once after all the filters have run: a deleted row or a dropped table would show
    // here.
    EXPECT_EQ(Count(), 3);
}

TEST_P(Recordset, AddEditDeleteAndKeys) {
    Add("a", 1);
    Add("b", 2);
    {
        CRSProbe rs(&db_);
        rs.m_strSort = "[ProbeID]";
        rs.Open();
        LONG first = rs.m_ProbeID;
        rs.MoveNext();
        EXPECT_NE(rs.m_ProbeID, first) << "two added rows get distinct keys";
        EXPECT_GT(rs.m_ProbeID, 0);
    }
    {
        CRSProbe rs(&db_);
        rs.m_strFilter = "[Count] = 2";
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(rs.CanUpdate());
        // Edit must come before the member is changed, because Update writes what differs from the
        // values held when Edit was called.
        rs.Edit();
        rs.m_Name = "b2";
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(std::string(rs.m_Name.GetString()), "b2");
        rs.Edit();
        EXPECT_FALSE(rs.Update()) << "an edit that changes nothing writes nothing";
    }
    EXPECT_EQ(Names("", "[Count]"), (std::vector<std::string>{"a", "b2"}));
    {
        CRSProbe rs(&db_);
        rs.Open();
        while (!rs.IsEOF()) {
            // Delete leaves the cursor on the deleted row, so a MoveNext is needed before the next
            // row can be read or deleted.
            rs.Delete();
            EXPECT_TRUE(rs.IsDeleted());
            rs.MoveNext();
        }
    }
    EXPECT_EQ(Count(), 0);
    Add("c", 3);
    EXPECT_EQ(Names("[Name] = 'c'"), std::vector<std::string>{"c"});
}

TEST_P(Recordset, AddNewWritesOnlyWhatWasSetAndKeepsTheCurrentRow) {
    Add("first", 10);
    CRSProbe rs(&db_);
    rs.Open();
    ASSERT_EQ(std::string(rs.m_Name.GetString()), "first");
    // Only Count is assigned before Update, so Name has to stay NULL and Small has to take its
    // default of 0. The reopened recordset below checks both in the stored row.
    rs.AddNew();
    rs.m_Count = 7;
    rs.Update();
    EXPECT_EQ(std::string(rs.m_Name.GetString()), "first") << "after AddNew/Update the current row is back";
    // The filter takes effect when the recordset is opened, so the same object is closed and
    // opened again to look at the new row.
    rs.Close();
    rs.m_strFilter = "[Count] = 7";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Name));
    EXPECT_EQ(rs.m_Small, 0) << "an unset number keeps the column's default";
}

TEST_P(Recordset, MovesAndEmptyResults) {
    {
        CRSProbe rs(&db_);
        rs.m_strFilter = "[Count] = 99";
        rs.Open();
        // An empty result is at both ends at once, which is how callers tell it from a recordset
        // that has merely been scrolled past one end.
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_TRUE(rs.IsBOF());
        EXPECT_TRUE(ThrowsDbError([&] { rs.Edit(); })) << "no current record to edit";
    }
    for (int i = 1; i <= 5; ++i) Add(("n" + std::to_string(i)).c_str(), i);
    CRSProbe rs(&db_);
    rs.m_strSort = "[Count] DESC";
    rs.Open();
    EXPECT_EQ(rs.m_Count, 5);
    // With a descending sort the rows run 5, 4, 3, 2, 1, so the last one holds 1. Going to the end
    // first also makes the record count below complete, because it covers only the rows reached so
    // far.
    rs.MoveLast();
    EXPECT_EQ(rs.m_Count, 1);
    EXPECT_EQ(rs.GetRecordCount(), 5);
    rs.MovePrev();
    EXPECT_EQ(rs.m_Count, 2);
    rs.MoveFirst();
    EXPECT_EQ(rs.m_Count, 5);
    // Stepping back from the first row is allowed and sets BOF. The recordset stays usable, as the
    // next positioning call shows.
    rs.MovePrev();
    EXPECT_TRUE(rs.IsBOF());
    // Positions start at 1: the third row of 5, 4, 3, 2, 1 holds 3, while a zero-based 3 would
    // give 2.
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.m_Count, 3);
    rs.MoveLast();
    // The first step past the last row only sets EOF. It is the second step, from EOF, that raises
    // the error.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(ThrowsDbError([&] { rs.MoveNext(); })) << "scrolling past the end is an error";
}

// USER is a reserved word in PostgreSQL, so the select and the insert work only if the bracketed
// table name reaches the engine quoted. The lower-case filter also has to find the capitalised
// Cyrillic name.
TEST_P(Recordset, ReservedTableNameUser) {
    CRSUserProbe rs(&db_);
    rs.Open();
    rs.AddNew();
    rs.m_UserName = "Администратор";
    rs.Update();
    rs.Close();
    rs.m_strFilter = "[UserName] = 'администратор'";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_GT(rs.m_UserID, 0);
}

// Takes one row's name from NULL to a text and back to NULL, with a new recordset for each step so
// that each starts from what is stored.
TEST_P(Recordset, AValueGivenToAColumnReadAsNullIsWritten) {
    {
        CRSProbe rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_Count = 5;  // the name stays NULL
        ASSERT_TRUE(rs.Update());
    }
    {
        CRSProbe rs(&db_);
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_TRUE(rs.IsFieldNull(&rs.m_Name));
        rs.Edit();
        // Assigning the member is all the caller does. Update has to notice that a field read as
        // NULL now has a value, without a call to SetFieldNull.
        rs.m_Name = "named";
        ASSERT_TRUE(rs.Update());
    }
    EXPECT_EQ(Names("[Count] = 5"), std::vector<std::string>{"named"});
    {
        CRSProbe rs(&db_);
        rs.Open();
        rs.Edit();
        rs.SetFieldNull(&rs.m_Name);
        ASSERT_TRUE(rs.Update());
    }
    CRSProbe rs(&db_);
    rs.Open();
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Name)) << "a field set null on purpose is written as NULL";
}

TEST_P(Recordset, AnInsertReportsTheKeyItWroteWhileAnotherConnectionAdds) {
    // A second station on the same database adds between our insert and our
    // read of the key: the key reported is still our row's.
    CDatabase other;
    // A second connection to the same scratch database, with its own session and its own last
    // inserted key.
    other.OpenEx(scratch_->Connect().c_str());
    CRSProbe mine(&db_);
    mine.Open();
    EXPECT_EQ(mine.GetInsertedKey(), 0);
    mine.AddNew();
    mine.m_Name = "same";
    mine.m_Count = 1;
    ASSERT_TRUE(mine.Update());
    const LONG key = mine.GetInsertedKey();
    {
        CRSProbe theirs(&other);
        theirs.Open();
        theirs.AddNew();
        theirs.m_Name = "same";
        theirs.m_Count = 2;
        ASSERT_TRUE(theirs.Update());
        EXPECT_NE(theirs.GetInsertedKey(), key);
    }
    // Asked again after the other insert, because a key looked up as the newest in the table would
    // now be the other row's.
    EXPECT_EQ(mine.GetInsertedKey(), key);
    CRSProbe check(&db_);
    check.m_strFilter.Format("[ProbeID] = %d", key);
    check.Open();
    ASSERT_FALSE(check.IsEOF());
    // Both rows are named "same", so the count is what tells them apart: 1 is ours and 2 is
    // theirs.
    EXPECT_EQ(check.m_Count, 1);
    // A key given by the writer is the one reported.
    mine.AddNew();
    mine.m_ProbeID = key + 100;
    mine.m_Count = 3;
    ASSERT_TRUE(mine.Update());
    EXPECT_EQ(mine.GetInsertedKey(), key + 100);
    other.Close();
}

// Add opens its recordset on db_, the connection that began the transaction, so its insert belongs
// to that transaction. The second round shows that the connection can begin and commit a new one
// after a rollback.
TEST_P(Recordset, TransactionRollbackLeavesNothing) {
    ASSERT_TRUE(db_.BeginTrans());
    Add("gone", 1);
    ASSERT_TRUE(db_.Rollback());
    EXPECT_EQ(Count(), 0);
    ASSERT_TRUE(db_.BeginTrans());
    Add("kept", 1);
    ASSERT_TRUE(db_.CommitTrans());
    EXPECT_EQ(Count(), 1);
}

TEST_P(Recordset, ClosedDatabaseIsAnError) {
    // TearDown closes db_ again, so Close has to accept a database that is already closed.
    db_.Close();
    CRSProbe rs(&db_);
    EXPECT_TRUE(ThrowsDbError([&] { rs.Open(); }));
}

// Rows written one after another through one recordset (the way a list of
// rows is written back): each row keeps its own values, whatever the rows
// before it held (NULLs, longer and shorter texts, other columns set), an
// edit or delete between adds, and a row the engine refused.
TEST_P(Recordset, RowsWrittenOneAfterAnotherKeepTheirOwnValues) {
    struct Row {
        const char* name;  // nullptr: not set, the column stays NULL
        LONG count;
        int small;
        BOOL def;
        bool countOnly;  // only the count is set (another column list)
    };
    const std::string longName(200, 'x');
    // The counts run from 1 to 8 in array order, so the row with count c is rows[c - 1]. The check
    // below relies on this when it looks up the expected values.
    const Row rows[] = {
        {"первый", 1, -5, TRUE, false}, {longName.c_str(), 2, 32767, FALSE, false},
        {"b", 3, 0, TRUE, false},       {nullptr, 4, 7, FALSE, false},
        {nullptr, 5, 0, FALSE, true},   {"после", 6, -32768, TRUE, false},
        {nullptr, 7, 1, FALSE, false},  {"Ж'7", 8, 2, TRUE, false},
    };
    {
        CRSProbe rs(&db_);
        // Keys given by the database are above 0, so this opens an empty recordset that serves
        // only for adding.
        rs.m_strFilter = "[ProbeID] = 0";
        rs.Open();
        for (const Row& r : rows) {
            rs.AddNew();
            rs.m_Count = r.count;
            if (!r.countOnly) {
                if (r.name) rs.m_Name = r.name;
                rs.m_Small = r.small;
                rs.m_Default = r.def;
            }
            EXPECT_TRUE(rs.Update()) << r.count;
        }
    }
    // Expects exactly the rows listed, in ascending order of count. The factor allows for counts
    // multiplied since they were written: with a factor of 10, entry 4 must read 40 while its
    // other values still come from rows[3].
    auto check = [&](const std::vector<LONG>& counts, LONG factor) {
        CRSProbe rs(&db_);
        rs.m_strSort = "[Count]";
        rs.Open();
        for (LONG c : counts) {
            SCOPED_TRACE(c);
            ASSERT_FALSE(rs.IsEOF());
            const Row& r = rows[c - 1];
            EXPECT_EQ(rs.m_Count, c * factor);
            EXPECT_EQ(rs.IsFieldNull(&rs.m_Name) != FALSE, r.name == nullptr);
            if (r.name) {
                EXPECT_EQ(std::string(rs.m_Name.GetString()), r.name);
            }
            EXPECT_EQ(rs.m_Small, r.countOnly ? 0 : r.small);
            EXPECT_EQ(rs.m_Default != FALSE, !r.countOnly && r.def);
            rs.MoveNext();
        }
        EXPECT_TRUE(rs.IsEOF());
    };
    check({1, 2, 3, 4, 5, 6, 7, 8}, 1);

    // Edits and deletions in turn through one recordset.
    {
        CRSProbe rs(&db_);
        rs.m_strSort = "[Count]";
        rs.Open();
        while (!rs.IsEOF()) {
            // Counts 3 and 6 are deleted and the others are multiplied by ten. The walk is sorted
            // by the column it changes, so it depends on the row order being fixed at Open: if 10
            // moved behind 8, the first row would be met again.
            if (rs.m_Count % 3 == 0) {
                rs.Delete();
            } else {
                rs.Edit();
                rs.m_Count *= 10;
                EXPECT_TRUE(rs.Update());
            }
            rs.MoveNext();
        }
    }
    check({1, 2, 4, 5, 7, 8}, 10);

    // A row the engine refuses (a key that is taken) fails on its own; the
    // rows after it are written with their own values.
    LONG taken = 0;
    {
        CRSProbe rs(&db_);
        rs.Open();
        taken = rs.m_ProbeID;
    }
    {
        CRSProbe rs(&db_);
        rs.m_strFilter = "[ProbeID] = 0";
        rs.Open();
        // The taken key stands between two free ones, so the refusal follows a successful insert
        // and is followed by another. The counts are 1000, 1001 and 1002, and only 1001 is missing
        // afterwards.
        const LONG ids[] = {500001, taken, 500002};
        for (LONG i = 0; i < 3; ++i) {
            const LONG id = ids[i];
            rs.AddNew();
            rs.m_ProbeID = id;
            rs.m_Name = ("ключ " + std::to_string(id)).c_str();
            rs.m_Count = 1000 + i;
            bool refused = false;
            try {
                rs.Update();
            } catch (CDBException* e) {
                refused = true;
                e->Delete();
                // Leaves the add that failed, so that the next AddNew starts from a clean record.
                rs.CancelUpdate();
            }
            EXPECT_EQ(refused, id == taken) << id;
        }
    }
    EXPECT_EQ(Names("[Count] >= 1000", "[Count]"), (std::vector<std::string>{"ключ 500001", "ключ 500002"}));
    EXPECT_EQ(Names("[ProbeID] = 500002"), std::vector<std::string>{"ключ 500002"});
}

// Many rows added at once: they arrive in their order with their own values
// across the statements they are grouped into (other column lists break a
// group); a row refused by the layer or by the engine is reported and left
// out, every other row of its group is added; the current row is kept.
TEST_P(Recordset, AddRowsKeepsOrderValuesAndLeavesOutOnlyRefusedRows) {
    Add("текущая", -1);
    LONG taken = 0;
    {
        CRSProbe rs(&db_);
        rs.Open();
        taken = rs.m_ProbeID;
    }
    const size_t kCount = 200;
    // Row i: count i; rows 25 and 125 set only the count; row 70 has a name too
    // long for its field; rows 96..104 set their own keys, free ones but for
    // row 100's, which is taken.
    auto longName = std::string(300, 'z');
    auto nameOf = [](size_t i) { return "Ж'" + std::to_string(i); };
    auto OwnKey = [](size_t i) { return i >= 96 && i <= 104; };
    std::vector<size_t> refused;
    size_t added = 0;
    {
        CRSProbe rs(&db_);
        rs.m_strFilter = "[Count] = -1";
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        // The first callback fills the members for row i and the second receives the index of a
        // row that was refused. Both capture locals by reference, which works because the results
        // are ready when AddRows returns.
        added = rs.AddRows(
            kCount,
            [&](size_t i) {
                rs.m_Count = static_cast<LONG>(i);
                if (OwnKey(i)) rs.m_ProbeID = i == 100 ? taken : static_cast<LONG>(600000 + i);
                // Returning early leaves the name and the other columns untouched, so rows 25 and
                // 125 have a shorter column list than their neighbours.
                if (i % 100 == 25) return;
                rs.m_Name = i == 70 ? longName.c_str() : nameOf(i).c_str();
                rs.m_Small = static_cast<int>(i) - 75;
                rs.m_Default = TRUE;
            },
            [&](size_t i) { refused.push_back(i); });
        EXPECT_EQ(std::string(rs.m_Name.GetString()), "текущая") << "the current row is kept";
        EXPECT_EQ(rs.m_Count, -1);
    }
    EXPECT_EQ(refused, (std::vector<size_t>{70, 100}));
    EXPECT_EQ(added, kCount - 2);
    // Keys 600096 to 600104 would be nine rows. Row 100 asked for the taken key instead of 600100,
    // which leaves eight.
    EXPECT_EQ(Names("[ProbeID] >= 600096 AND [ProbeID] <= 600104").size(), 8u)
        << "the rows grouped with the refused one are added";
    CRSProbe rs(&db_);
    rs.m_strFilter = "[Count] >= 0";
    rs.m_strSort = "[ProbeID]";
    rs.Open();
    std::vector<LONG> order;
    while (!rs.IsEOF()) {
        const size_t i = static_cast<size_t>(rs.m_Count);
        SCOPED_TRACE(i);
        if (i % 100 == 25) {
            EXPECT_TRUE(rs.IsFieldNull(&rs.m_Name));
            EXPECT_EQ(rs.m_Small, 0);
            EXPECT_FALSE(rs.m_Default);
        } else {
            EXPECT_EQ(std::string(rs.m_Name.GetString()), nameOf(i));
            // Small runs from -75 to 124 and so differs in every row, which would expose a value
            // carried over from a neighbour.
            EXPECT_EQ(rs.m_Small, static_cast<int>(i) - 75);
            EXPECT_TRUE(rs.m_Default);
        }
        // Rows that brought their own key say nothing about the order in which the database hands
        // out keys, so they are kept out of that list.
        if (OwnKey(i)) {
            EXPECT_EQ(rs.m_ProbeID, static_cast<LONG>(600000 + i));
        } else {
            order.push_back(rs.m_Count);
        }
        rs.MoveNext();
    }
    // The keys the database gives follow the order the rows were given in.
    std::vector<LONG> expected;
    // Row 70 was not stored and the nine rows from 96 to 104 have their own keys, so 190 of the
    // 200 counts remain.
    for (LONG i = 0; i < static_cast<LONG>(kCount); ++i)
        if (i != 70 && !OwnKey(static_cast<size_t>(i))) expected.push_back(i);
    EXPECT_EQ(::testing::PrintToString(order), ::testing::PrintToString(expected));
}

// Without this line the parameterised tests above would not be run. Each one runs once per engine,
// with the engine's name at the end of the test name.
ZYV_BOTH_ENGINES(Recordset);

// Recordsets without long binary columns read their rows in blocks of bound
// buffers: rows across block boundaries, NULLs, moves, edits while walking,
// and a text longer than its buffer (written by someone else).
const zyv::db::DatabaseDef& BlockDef() {
    // Note is declared 4000 characters wide while CRSRow binds it with the usual limit, so the
    // table can hold a text that does not fit the bound buffer.
    static const zyv::db::DatabaseDef def{"block",
                                          {{"Row",
                                            {{"RowID", ColumnKind::Long},
                                             {"Name", ColumnKind::Text},
                                             {"Small", ColumnKind::Int},
                                             {"Flag", ColumnKind::Bool},
                                             {"Taken", ColumnKind::Date},
                                             {"Note", ColumnKind::Text, 4000}}}}};
    return def;
}

class CRSRow : public CRecordset {
public:
    explicit CRSRow(CDatabase* db, bool withNote) : CRecordset(db), withNote_(withNote) {
        m_RowID = 0;
        m_Small = 0;
        m_Flag = FALSE;
        m_Taken = TIMESTAMP_STRUCT{};
        // Has to agree with DoFieldExchange, which binds Note as a sixth column only when
        // withNote_ is set.
        m_nFields = withNote ? 6 : 5;
        m_nDefaultType = dynaset;
    }
    LONG m_RowID;
    CString m_Name, m_Note;
    int m_Small;
    BOOL m_Flag;
    TIMESTAMP_STRUCT m_Taken;
    CString GetDefaultSQL() override { return "[Row]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        RFX_Long(pFX, "[RowID]", m_RowID);
        RFX_Text(pFX, "[Name]", m_Name);
        RFX_Int(pFX, "[Small]", m_Small);
        RFX_Bool(pFX, "[Flag]", m_Flag);
        RFX_Date(pFX, "[Taken]", m_Taken);
        if (withNote_) RFX_Text(pFX, "[Note]", m_Note);  // the usual 255 limit
    }

private:
    bool withNote_;
};

// Each column's value is computed from the row number i, and ExpectRow repeats the same formulas,
// so a row read from the wrong place shows up in several fields at once.
class BlockReads : public BothEngines {
protected:
    static constexpr int kRows = 150;
    static std::string NameOf(int i) { return "Ж'" + std::to_string(i); }
    static bool NullName(int i) { return i % 7 == 0; }
    static std::string NoteOf(int i) { return i == 100 ? std::string(2000, 'n') : "note " + std::to_string(i); }
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, BlockDef());
        db_.BeginTrans();
        // The rows are written as plain SQL because a recordset would refuse the 2000-character
        // note of row 100.
        for (int i = 1; i <= kRows; ++i) {
            // The quote is doubled for the SQL literal: for row 1, 'Ж''1' stores Ж'1, which is
            // what NameOf(1) returns. Every seventh row gets an unquoted NULL instead.
            std::string name = NullName(i) ? "NULL" : "'" + std::string("Ж''") + std::to_string(i) + "'";
            char date[64];
            // The day stays between 1 and 28, so it is valid in February. Row 30, for example,
            // gets day 3 and second 30.
            std::snprintf(date, sizeof date, "#2024-02-%02d 10:20:%02d#", i % 28 + 1, i % 60);
            // Small reaches -30000 at row 150, still within 16 bits. With this factor the table
            // could grow to 163 rows before the value fell below -32768.
            db_.ExecuteSQL(("INSERT INTO [Row] ([RowID], [Name], [Small], [Flag], [Taken], [Note]) VALUES (" +
                            std::to_string(i) + ", " + name + ", " + std::to_string(-i * 200) + ", " +
                            (i % 2 ? "TRUE" : "FALSE") + ", " + date + ", '" + NoteOf(i) + "')")
                               .c_str());
        }
        db_.CommitTrans();
    }
    static void ExpectRow(const CRSRow& rs, int i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs.m_RowID, i);
        // A NULL name leaves the member empty, so this cannot tell NULL from an empty text. The
        // walking test asks IsFieldNull for that.
        EXPECT_EQ(std::string(rs.m_Name.GetString()), NullName(i) ? "" : NameOf(i));
        EXPECT_EQ(rs.m_Small, -i * 200);
        EXPECT_EQ(rs.m_Flag != FALSE, i % 2 == 1);
        EXPECT_EQ(rs.m_Taken.day, i % 28 + 1);
        EXPECT_EQ(rs.m_Taken.second, i % 60);
    }
};

TEST_P(BlockReads, RowsAcrossBlocksWithNullsMovesAndEdits) {
    CRSRow rs(&db_, false);
    rs.m_strSort = "[RowID]";
    rs.Open();
    int i = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++i;
        ExpectRow(rs, i);
        EXPECT_EQ(rs.IsFieldNull(&rs.m_Name) != FALSE, NullName(i));
        // The edit happens in the middle of the walk, so the rows after it also show that Update
        // did not disturb the cursor or the rows already fetched.
        if (i == 65) {  // just past the first block
            rs.Edit();
            rs.m_Small = 1234;
            rs.Update();
        }
    }
    EXPECT_EQ(i, kRows);
    rs.MoveLast();
    ExpectRow(rs, kRows);
    rs.MovePrev();
    ExpectRow(rs, kRows - 1);
    rs.MoveFirst();
    ExpectRow(rs, 1);
    // Row 129 is 2 × 64 + 1, the first row of a third block if each one holds 64. The jump comes
    // from row 1, so it skips the rows between.
    rs.SetAbsolutePosition(129);
    ExpectRow(rs, 129);
    rs.Close();
    rs.m_strFilter = "[RowID] = 65";
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Small, 1234);
}

// Only row 100 exceeds the limit, with 2000 characters against 255. The fifty rows after it show
// that reading goes on correctly once a long text has been met.
TEST_P(BlockReads, TextLongerThanItsBufferIsReadWhole) {
    CRSRow rs(&db_, true);
    rs.m_strSort = "[RowID]";
    rs.Open();
    int i = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++i;
        ExpectRow(rs, i);
        EXPECT_EQ(std::string(rs.m_Note.GetString()), NoteOf(i)) << i;
    }
    EXPECT_EQ(i, kRows);
}

TEST_P(BlockReads, TextsReadInPlaceAcrossBlocksAndPastALongText) {
    CRSRow rs(&db_, true);
    // Set before Open. From then on the texts are fetched through GetTextInPlace, where the member
    // passed in only identifies the column and its own content is not used.
    rs.SetTextsInPlace(TRUE);
    rs.m_strSort = "[RowID]";
    rs.Open();
    int i = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++i;
        SCOPED_TRACE(i);
        EXPECT_EQ(rs.m_RowID, i);
        EXPECT_EQ(rs.m_Small, -i * 200);
        // Read in either order: the look-up does not depend on the binding order.
        const std::string note = rs.GetTextInPlace(rs.m_Note);
        const std::string name = rs.GetTextInPlace(rs.m_Name);
        EXPECT_EQ(name, NullName(i) ? "" : NameOf(i));
        EXPECT_EQ(note, NoteOf(i));  // row 100 outgrows its buffer: read row by row from there
    }
    EXPECT_EQ(i, kRows);
    CString unbound;
    EXPECT_EQ(rs.GetTextInPlace(unbound), nullptr);
    // A recordset whose members were not loaded writes nothing.
    rs.MoveFirst();
    EXPECT_TRUE(ThrowsDbError([&] { rs.Edit(); }));
}

ZYV_BOTH_ENGINES(BlockReads);

}  // namespace
