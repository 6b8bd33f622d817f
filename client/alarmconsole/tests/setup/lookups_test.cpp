// The setup-database look-ups the action editors and the alarm pane share,
// on both engines: the action of a model's item, event items by name, the
// e-mail messages, the user-defined message names and the application and
// telephone action rows of a rule (newest first).
#include "setup_fixture.h"

#include <alarmconsole/AlarmRuleRows.h>

#include <string>
#include <vector>

namespace setuptest {
namespace {

// The tests insert rows through the recordset classes, call the free look-up functions and compare
// the answers with the ids Insert returned. A miss shows in two ways: the id look-ups return -1,
// the loaders return false. The first test empties the Action table at its end, so checks that
// need an action must stand before that.
class LookupsTest : public SetupTest {};

TEST_P(LookupsTest, ActionsEventItemsAndMessagesAreFoundByTheirKeys) {
    const int action = Insert<CRSAction>([](CRSAction& rs) {
        rs.m_ModelID = 77;
        rs.m_ActionItemID = 7;
    });
    EXPECT_EQ(FindActionId(77, 7), action);
    EXPECT_EQ(FindActionId(77, 99), -1) << "none of the item: no box while the table has rows";

    EventItemList items;
    ASSERT_TRUE(LoadAllEventItems(items));
    EXPECT_EQ(static_cast<int>(items.size()), Count<CRSEventItem>());
    std::string sensor;
    // The name comes from the loaded list, not from a literal, so the way from name back to id 25
    // does not depend on its wording.
    for (const tagEventItemRecord& e : items)
        if (e.EventItemID == 25) sensor = e.Name;
    ASSERT_FALSE(sensor.empty());
    EXPECT_EQ(FindEventItemIdByName(sensor.c_str()), 25);
    EXPECT_EQ(FindEventItemIdByName("x' OR '1' = '1"), -1) << "a name is a value, never SQL";

    Insert<CRSEMailMessage>([](CRSEMailMessage& rs) {
        rs.m_UserID = 1;
        rs.m_EventItemID = 25;
        rs.m_Subject = "Вход датчика";
    });
    Insert<CRSEMailUserDefineMessage>([](CRSEMailUserDefineMessage& rs) {
        rs.m_UserID = 1;
        // The apostrophes are deliberate input: the look-up below has to match the name with its
        // quotes.
        rs.m_UserDefineName = "Смена 'Б'";
        rs.m_Subject = "Обход";
    });
    tagEMailMessageRecord message;
    EXPECT_TRUE(LoadDefaultMailMessage(1, 25, message));
    EXPECT_STREQ(message.Subject, "Вход датчика");
    // The record still holds user 1's message from the call before, so the zero below shows that a
    // miss clears it.
    EXPECT_FALSE(LoadDefaultMailMessage(2, 25, message));
    EXPECT_EQ(message.EventItemID, 0) << "cleared when none";
    tagEMailUserDefineMessageRecord own;
    EXPECT_TRUE(LoadUserDefineMailMessage(1, "Смена 'Б'", own));
    EXPECT_STREQ(own.Subject, "Обход");
    // The stored name merely begins with this text; a partial match does not count.
    EXPECT_FALSE(LoadUserDefineMailMessage(1, "Смена", own));

    UserDefineNameList names, listed;
    MakeUserDefineNames(names);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names.front(), "Определение пользователя 1");
    EXPECT_EQ(names.back(), "Определение пользователя 10");
    // The old entry shows that the list is replaced: 10 names afterwards, not 11.
    listed.push_back("stale");
    FillUserDefineMessageNames(names, listed);
    ASSERT_EQ(listed.size(), 10u);
    EXPECT_EQ(listed[1], "Определение пользователя 2 - ");

    // The table empty: string 320.
    Run("DELETE FROM [Action]");
    boxes_->Expect("База данных не содержит действий.", IDOK);
    EXPECT_EQ(FindActionId(77, 7), -1);
    EXPECT_EQ(boxes_->Pending(), 0u);
}

TEST_P(LookupsTest, ApplicationAndTelephoneRowsComeNewestFirst) {
    auto app = [&](int alarm, const char* name) {
        return Insert<CRSSubAlarmAppAction>([&](CRSSubAlarmAppAction& rs) {
            rs.m_AlarmID = alarm;
            rs.m_ActionItemID = 12;
            rs.m_ActionName = name;
        });
    };
    const int first = app(5, "first");
    const int second = app(5, "second");
    // Inserted last, this row would come first if the rule's number were ignored.
    app(6, "another rule's");
    CString sql;
    // The older row gets a dwell time of its own, so back() is checked for its content as well as
    // its id, and the update must not move it forward.
    sql.Format("UPDATE [SubAlarmAppAction] SET [DwellTime] = 3 WHERE [SubAlarmAppActionID] = %d", first);
    Run(sql);
    SubAlarmAppActionList apps;
    ASSERT_TRUE(LoadSubAlarmAppActions(5, apps));
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps.front().SubAlarmAppActionID, second);
    EXPECT_EQ(apps.back().SubAlarmAppActionID, first);
    EXPECT_EQ(apps.back().DwellTime, 3);

    Insert<CRSSubAlarmPhoneAction>([](CRSSubAlarmPhoneAction& rs) {
        rs.m_AlarmID = 5;
        rs.m_ActionItemID = 15;
        rs.m_PhoneName = "Дежурный";
    });
    SubAlarmPhoneActionList phones;
    ASSERT_TRUE(LoadSubAlarmPhoneActions(5, phones));
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_STREQ(phones.front().PhoneName, "Дежурный");
    // The list still holds the row of rule 5: a load without rows returns false and leaves it
    // alone, unlike the mail record above, which is cleared.
    EXPECT_FALSE(LoadSubAlarmPhoneActions(6, phones)) << "no rows: nothing read";
    EXPECT_EQ(phones.size(), 1u);
}

ZYV_BOTH_ENGINES(LookupsTest);

}  // namespace
}  // namespace setuptest
