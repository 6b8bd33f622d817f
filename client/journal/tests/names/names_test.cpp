// The journal window's name tables from the setup database, on SQLite and on
// PostgreSQL: read in table order, a table without rows ends the load (devices
// need users and groups, event items need devices), texts with quotes intact.
#include "odbc/engines.h"

#include <clientdb/schema.h>
#include <journal/JournalQuery.h>

#include <db/schema.h>

#include <gtest/gtest.h>

namespace {

// Runs each test once per database engine, on a database that SetUp has just given the setup
// tables. The tests add rows through Run and then call JournalNames::Load, whose result says
// whether every needed table had rows.
class Names : public zyvtest::BothEngines {
protected:
    void SetUp() override {
        BothEngines::SetUp();
        // A skip or fatal failure in the base SetUp leaves only that function, so without this
        // check the schema would be created on a database that was never opened.
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
    // A failing statement becomes a non-fatal failure that carries its SQL, so the checks after it
    // still run.
    void Run(const char* sql) {
        try {
            db_.ExecuteSQL(sql);
        } catch (CDBException* e) {
            ADD_FAILURE() << zyvtest::DbError(e) << " in " << sql;
        }
    }
};

TEST_P(Names, TablesLoadInOrderAndStopAtTheFirstEmptyOne) {
    JournalNames names;
    EXPECT_FALSE(names.Load(&db_)) << "no users";
    EXPECT_TRUE(names.users.empty());
    Run("INSERT INTO [UserGroup] ([UserGroupID], [Name]) VALUES (2, 'Операторы')");
    Run("INSERT INTO [UserGroup] ([UserGroupID], [Name]) VALUES (1, 'Администраторы')");
    // The doubled quote is SQL's escape: the stored name is O'Brien.
    Run("INSERT INTO [User] ([UserID], [UserName], [UserGroupID]) VALUES (5, 'O''Brien', 2)");
    Run("INSERT INTO [User] ([UserID], [UserName], [UserGroupID]) VALUES (1, 'Администратор', 1)");
    names.Clear();
    EXPECT_FALSE(names.Load(&db_)) << "no devices";
    // Fatal on purpose: User(5) is dereferenced below and needs the row to be there.
    ASSERT_EQ(names.users.size(), 2u);
    EXPECT_EQ(names.groups.size(), 2u);
    EXPECT_TRUE(names.devices.empty());
    EXPECT_TRUE(names.eventItems.empty());
    EXPECT_EQ(names.UserName(5), CString("O'Brien"));
    EXPECT_EQ(names.User(5)->UserGroupID, 2);
    EXPECT_EQ(names.GroupName(2), CString("Операторы"));
    Run("INSERT INTO [Device] ([DeviceID], [Name], [ModelID]) VALUES (10, 'NVR ''A''', 0)");
    Run("INSERT INTO [EventItem] ([EventItemID], [Name], [Mode]) VALUES (19, 'Обнаружено движение', 0)");
    names.Clear();
    EXPECT_TRUE(names.Load(&db_));
    EXPECT_EQ(names.DeviceName(10), CString("NVR 'A'"));
    EXPECT_EQ(names.EventItemName(19), CString("Обнаружено движение"));
    // An ID without a row gives an empty text, not an error.
    EXPECT_EQ(names.EventItemName(20), CString(""));
    names.BuildLogonActions();
    EXPECT_EQ(names.LogonActionText(2), CString("Ошибка входа"));
    EXPECT_FALSE(names.Load(nullptr));
}

ZYV_BOTH_ENGINES(Names);

}  // namespace
