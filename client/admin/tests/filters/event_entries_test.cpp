// The event filter pages' lines: which codes each page keeps, how pairs are
// named and joined, and which rows a click or a select-all marks.
#include <admin/FilterEntries.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using admin::EventFilterKind;
using admin::tagFilterEntry;
using admin::tagFilterRow;

TEST(EventEntries, PairNamesAreTheCommonBeginningOfTheTwoItems) {
    struct Case {
        const char* a;
        const char* b;
        const char* want;
    } cases[] = {
        {"Микрофон вкл.", "Микрофон выкл.", "Микрофон"},  // differ at the second letter after the blank
        {"Тревога вкл", "Тревога откл", "Тревога"},       // ... and at the first
        {"Motion on", "Motion off", "Motion"},
        {"Датчик", "Датчик", "Датчик"},       // equal names keep the first
        {"Вход", "Выход", "Вход"},            // differ at the second character
        {"Abc", "Xbc", "Abc"},                // ... at the first
        {"Вход 1 вкл", "Вход 1", "Вход 1"},   // the second begins the first
        {"Вход 1 вкл", "Вход 1 ", "Вход 1"},  // ... less a trailing blank
        {"Вход", "Вход 1", "Вход"},           // the first begins the second
        {"", "x", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(admin::PairedEventName(c.a, c.b), c.want) << c.a << " / " << c.b;
}

tagFilterRow Row(int id, int key, const char* name, BYTE select = 1) {
    tagFilterRow r{};
    r.ID = id;
    r.Select = select;
    r.UserID = 5;
    r.Key = key;
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    return r;
}

TEST(EventEntries, EachPageKeepsItsCodesAndJoinsPairsWhereverTheyStand) {
    // 20 before 19, 30 and 29 only for the alarm page, 61 on neither, 22 without its 21.
    const std::vector<tagFilterRow> read = {Row(1, 20, "Движение выкл."), Row(2, 58, "Потеря видео"),
                                            Row(3, 19, "Движение вкл."),  Row(4, 29, "Тревога вкл."),
                                            Row(5, 30, "Тревога выкл."),  Row(6, 61, "Прочее"),
                                            Row(7, 22, "Вход выкл.")};
    std::vector<tagFilterRow> kept;
    std::vector<tagFilterEntry> entries;
    admin::BuildEventEntries(EventFilterKind::Event, read, kept, entries);
    ASSERT_EQ(kept.size(), 4u);  // 20, 58, 19, 22 in the order read
    EXPECT_EQ(kept[1].Key, 58);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Pair, 0);
    EXPECT_STREQ(entries[0].Name, "Потеря видео");
    EXPECT_EQ(entries[1].Pair, 1);
    EXPECT_STREQ(entries[1].Name, "Движение");
    EXPECT_EQ(entries[1].Second.ID, 1);

    // A click unmarks both rows of the pair, a second marks them again.
    admin::ToggleEventEntry(entries[1], kept);
    EXPECT_EQ(kept[0].Select, 0);
    EXPECT_EQ(kept[2].Select, 0);
    EXPECT_EQ(kept[1].Select, 1);
    EXPECT_EQ(kept[3].Select, 1);
    admin::ToggleEventEntry(entries[1], kept);
    EXPECT_EQ(kept[0].Select + kept[2].Select, 2);

    admin::BuildEventEntries(EventFilterKind::AlarmEvent, read, kept, entries);
    ASSERT_EQ(kept.size(), 6u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[2].Name, "Тревога");
    // Select none on the alarm page reaches the rows too.
    for (tagFilterEntry& e : entries) admin::SetEventEntry(e, kept, false);
    for (const tagFilterRow& r : kept) EXPECT_EQ(r.Select, r.Key == 22 ? 1 : 0) << r.Key;
}

TEST(EventEntries, AFirstItemWithoutItsPartnerIsALineOfItsOwnRow) {
    std::vector<tagFilterRow> kept;
    std::vector<tagFilterEntry> entries;
    admin::BuildEventEntries(EventFilterKind::Event, {Row(1, 19, "Движение вкл."), Row(2, 0, "нет")}, kept, entries);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].Name, "Движение вкл.");
    admin::ToggleEventEntry(entries[0], kept);
    EXPECT_EQ(kept[0].Select, 0);
}

}  // namespace
