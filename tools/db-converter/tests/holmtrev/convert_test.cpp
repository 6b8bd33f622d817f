// The converter's chain on databases of the revisions it meets, on both
// engines: what each start revision ends with, the guards and their check
// values, the schema statements, the Version row; and the model lists.
#include "fixture.h"

#include <holmtrev/ModelLists.h>

#include <map>
#include <set>

using namespace holmtrevtest;

namespace {

class Convert : public zyvtest::BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db_.Close();
        connect_ = scratch_->Connect();
    }
    std::string connect_;
};

// The model tables' row counts, to compare two conversions.
std::map<std::string, long> Counts(const std::string& connect) {
    std::map<std::string, long> out;
    for (const char* t : {"Model", "ModelVideo", "ModelAudio", "Firmware", "Action", "Event", "EventView", "WindowOpt"})
        out[t] = zyvtest::QueryLong(connect, std::string("SELECT COUNT(*) FROM ") + t);
    return out;
}

TEST(ModelLists, RowsAndWorkedModelIds) {
    size_t n = 0, inserted = 0, updated = 0;
    const holmtrev::DataStep* steps = holmtrev::DataSteps(n);
    std::map<LONG, std::set<std::string>> names;
    for (size_t i = 0; i < n; ++i) {
        const holmtrev::DataStep& s = steps[i];
        auto count = [&](const holmtrev::ModelList& l, bool update) {
            (update ? updated : inserted) += l.count;
            for (size_t k = 0; k < l.count; ++k) names[l.rows[k].modelId].insert(l.rows[k].name);
        };
        count(s.first, s.form == holmtrev::StepForm::Update);
        count(s.second, s.form == holmtrev::StepForm::InsertThenUpdate);
    }
    EXPECT_EQ(inserted, 522u);
    EXPECT_EQ(updated, 76u);
    struct Worked {
        LONG id;
        const char* name;
    } worked[] = {
        {0x00030013, "[Axis] 212PTZ"},     {0x0405080D, "[Wooju/TNH] O0824"}, {0x00031818, "[Axis] 243QA"},
        {0x00040023, "[Sony] SNC-DM160"},  {0x00040024, "[Sony] SNC-DM160"},  {0x04058012, "[Wooju/TNH] CN Series"},
        {0x0004980A, "[CNB] IBE5810"},     {0x0004980A, "[CNB] Reserve1"},    {0x0004800A, "[CNB] IBE5810N"},
        {0x00050814, "[Ruvoro] CTRD0412"}, {0x00050814, "[Ruvoro] P0412"},    {0x0004800B, "[CNB] IBE3815N"},
    };
    for (const Worked& w : worked) EXPECT_TRUE(names[w.id].count(w.name)) << std::hex << w.id << " " << w.name;
    // The stock revision's highest ids guard the first step; its 19 models
    // (18 recorders and a camera, all with relays) give the next guard.
    EXPECT_EQ(holmtrev::GuardValues(8, 0), (holmtrev::CheckValues{208, 208, 208, 1566, 1512}));
    EXPECT_EQ(holmtrev::GuardValues(9, 0), (holmtrev::CheckValues{227, 227, 227, 1717, 1662}));
    EXPECT_EQ(holmtrev::GuardValues(9, 1), holmtrev::GuardValues(9, 0)) << "the first list of 2.3.9 adds no rows here";
}

TEST_P(Convert, SchemaOfEachRevision) {
    struct Mark {
        const char* table;
        const char* column;
        int since;
    } marks[] = {{"VideoOpt2", "ModelID", 10}, {"WindowOpt", "YUVRGB", 15},   {"EventView", "EventViewID", 20},
                 {"WindowOpt", "Render", 23},  {"WindowOpt", "OSD", 23},      {"WindowOpt", "Deinterlace", 25},
                 {"Camera", "Favorite", 32},   {"WindowOpt", "WindowMode", 0}};
    for (int build : {7, 14, 23, 64}) {
        zyvtest::ScratchDatabase db(GetParam());
        std::string error;
        ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(db.Connect(), clientdb::SetupRevision(2, 3, build), error))
            << error;
        CADODataBase ado;
        ASSERT_TRUE(ado.Open(db.Connect().c_str()));
        for (const Mark& m : marks) {
            bool present = true;
            try {
                CADORecordSet rs;
                ado.OpenRecordSet((std::string("SELECT ") + m.column + " FROM " + m.table + " WHERE 1 = 0").c_str(),
                                  rs);
            } catch (const _com_error&) {
                present = false;
            }
            EXPECT_EQ(present, m.since <= build) << "2.3." << build << " " << m.table << "." << m.column;
        }
    }
}

// Every guarded insert finds the highest ids its check values name, step by
// step from the stock revision; the chain then ends with the whole schema.
TEST_P(Convert, FromStockRevisionEachGuardFindsItsCheckValues) {
    MakeDatabaseAt(connect_, 7);
    Converter c(connect_);
    for (int build = 8; build <= 64; ++build) {
        const holmtrev::DataStep* s = holmtrev::FindDataStep(build);
        if (s && (s->form == holmtrev::StepForm::GuardedInsert || s->form == holmtrev::StepForm::TwoGuardedInserts)) {
            ASSERT_TRUE(c.OpenSetupDatabase(connect_.c_str()));
            holmtrev::CheckValues found{};
            ASSERT_TRUE(
                c.ReadHighestIds(found.modelVideo, found.modelAudio, found.firmware, found.action, found.event));
            c.CloseSetupDatabase();
            EXPECT_EQ(found, holmtrev::GuardValues(build, 0)) << "before 2.3." << build;
        }
        ASSERT_TRUE(c.RunStep(build, "")) << "2.3." << build;
    }
    ASSERT_TRUE(c.WriteTargetVersion(""));
    std::string missing;
    EXPECT_TRUE(HasLatestSchema(connect_, missing)) << missing;
    EXPECT_EQ(
        zyvtest::QueryLong(
            connect_, "SELECT COUNT(*) FROM Model WHERE ModelID = 67469330 AND ModelName = '[Wooju/TNH] CN-S3500'"),
        1);
    EXPECT_EQ(zyvtest::QueryText(connect_, "SELECT ModelName FROM Model WHERE ModelID = " + std::to_string(0x0004980A)),
              "[CNB] Reserve1");
    EXPECT_EQ(zyvtest::QueryText(connect_, "SELECT ModelName FROM Model WHERE ModelID = " + std::to_string(0x0004800A)),
              "[CNB] IBE5810N");
    // Both Sony rows of one name, and the Sanyo rows renamed by 2.3.59.
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Model WHERE ModelName = '[Sony] SNC-DM160'"), 2);
    EXPECT_EQ(zyvtest::QueryText(connect_, "SELECT ModelName FROM Model WHERE ModelID = " + std::to_string(23 << 15)),
              "[SANYO] VDC-HD3500");
    // A recorder with relays: eight Action rows (1, 2, 3, 7, 12, 13, 14, 16);
    // a camera six Event rows.
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Action WHERE ModelID = " + std::to_string(0x0405080D)),
              8);
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Event WHERE ModelID = " + std::to_string(0x00030013)),
              6);
    CADODataBase ado;
    ASSERT_TRUE(ado.Open(connect_.c_str()));
    CADORecordSet rs;
    ado.OpenRecordSet("SELECT VersionName, Description FROM Version", rs);
    EXPECT_EQ(std::string(rs.GetString(0).GetString()), "Ver.2.0.3.2");
    EXPECT_EQ(std::string(rs.GetString(1).GetString()), "Ver.2.3.64");
}

// 2.3.14 as the chain left it ends with what 2.3.7 ends with; 2.3.63 runs
// only the last step.
TEST_P(Convert, LaterStartRevisionsEndAlike) {
    MakeDatabaseAt(connect_, 7);
    Converter from7(connect_);
    ASSERT_TRUE(from7.RunSteps(Packed(7), ""));
    zyvtest::ScratchDatabase at14(GetParam()), at63(GetParam());
    MakeDatabaseAt(at14.Connect(), 14);
    Converter from14(at14.Connect());
    ASSERT_TRUE(from14.RunSteps(Packed(14), ""));
    EXPECT_EQ(Counts(at14.Connect()), Counts(connect_));
    std::string missing;
    EXPECT_TRUE(HasLatestSchema(at14.Connect(), missing)) << missing;

    MakeDatabaseAt(at63.Connect(), 63);
    long before = zyvtest::QueryLong(at63.Connect(), "SELECT COUNT(*) FROM Model");
    Converter from63(at63.Connect());
    ASSERT_TRUE(from63.RunSteps(Packed(63), ""));
    EXPECT_EQ(zyvtest::QueryLong(at63.Connect(), "SELECT COUNT(*) FROM Model"), before + 19)
        << "the 19 models of 2.3.64";
    EXPECT_EQ(Counts(at63.Connect()), Counts(connect_));
}

// A guard that finds other highest ids fails its step before writing; an
// update that finds no row changes nothing and succeeds.
TEST_P(Convert, GuardsAndUpdates) {
    MakeDatabaseAt(connect_, 7);
    Exec(connect_, "INSERT INTO Action (ActionID, ModelID, ActionItemID) VALUES (1567, 1, 1)");
    long models = zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Model");
    Converter c(connect_);
    EXPECT_FALSE(c.RunStep(8, ""));
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Model"), models);
    // The update steps of Ruvoro rows no step inserted: no row, no change.
    EXPECT_TRUE(c.RunStep(47, ""));
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Model"), models);
    // An insert step on an empty Event table reads no highest id and fails.
    Exec(connect_, "DELETE FROM Event");
    EXPECT_FALSE(c.RunStep(30, ""));
    EXPECT_EQ(zyvtest::QueryLong(connect_, "SELECT COUNT(*) FROM Model"), models);
}

// Schema steps pass over what is there already and fail on any other refusal;
// the Version update fails when it writes no row.
TEST_P(Convert, SchemaRefusalsAndTheVersionRow) {
    std::string error;
    ASSERT_TRUE(clientdb::CreateSetupDatabaseAt(connect_, clientdb::kSetupRevisionLatest, error)) << error;
    Converter c(connect_);
    for (int build : {10, 15, 20, 23, 25, 32}) {
        ASSERT_TRUE(c.OpenSetupDatabase(connect_.c_str()));
        EXPECT_TRUE(build == 10 ? c.AddVideoOpt2ModelID() : c.RunStep(build, "")) << "2.3." << build;
        c.CloseSetupDatabase();
    }
    Exec(connect_, "DROP TABLE WindowOpt");
    EXPECT_FALSE(c.RunStep(15, ""));
    EXPECT_FALSE(c.RunStep(25, ""));
    EXPECT_TRUE(c.WriteTargetVersion(""));
    Exec(connect_, "DELETE FROM Version");
    EXPECT_FALSE(c.WriteTargetVersion(""));
}

ZYV_BOTH_ENGINES(Convert);

}  // namespace
