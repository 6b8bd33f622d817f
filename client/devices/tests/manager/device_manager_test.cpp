// The device manager on a fresh installation: its columns and cells, its
// buttons, the widths it keeps, and the delete command with its checks and
// its confirmation.
#include "../../../shell/tests/core/core_fixture.h"
#include "../../../shell/tests/core/engines_fixture.h"

#include <devices/DeviceStore.h>
#include <devices/DialogDeviceManager.h>
#include <devices/DialogAddDevice.h>
#include <devices/DialogCameraSettings.h>
#include <devices/DialogDVRProperty.h>
#include <devices/DialogEditCustomCaption.h>

#include "../../../shell/src/DeviceInfoTable.h"

#include <clientdb/credentials.h>
#include <mfc/msgbox.h>
#include <mfc/winuser.h>
#include <shell/UserCache.h>
#include <win/utf8text.h>
#include <zyvtest/ModalScript.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using coretest::CoreTest;

// A fresh installation whose setup database is the SQLite file, or a scratch
// schema of the PostgreSQL server when one is given.
class OnBothEngines : public coretest::OnEachEngine<CoreTest> {
protected:
    // A failure or a skip in the base SetUp does not stop a derived SetUp, so the derived fixtures
    // ask this before they touch the database.
    bool Ready() { return !HasFatalFailure() && !IsSkipped(); }
};

// Zeroes the whole record before filling it, padding included, because a test further down
// compares records byte for byte. NumberOfChannels is 4 here on purpose: the manager shows a
// device with another number, taken from elsewhere.
tagDeviceInfo Info(const char* name, const char* password) {
    tagDeviceInfo d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.Name, name);
    std::strcpy(d.Password, password);
    std::strcpy(d.Connection, "10.0.0.1");
    d.Port = 9000;
    d.NumberOfChannels = 4;
    std::strcpy(d.Location[2], "Пермский край");
    std::strcpy(d.Notes[0], "первая");
    return d;
}

// Grabs a shown dialog; kept where the variable names a file.
void GrabIfAsked(CWnd& dlg, const char* variable) {
    // The variable's value is the path of the picture. Without it the dialog is neither shown nor
    // grabbed, so an ordinary run is not affected.
    const char* keep = std::getenv(variable);
    if (!keep) return;
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
}

// Checks the rules behind the list and the buttons as plain functions, without a window or a
// database.
TEST(DeviceManagerCells, TextsImagesAndButtons) {
    const tagDeviceInfo d = Info("Склад", "пароль");
    struct Cell {
        int column;
        // The password cell shows one star per character, not per byte: "пароль" is 6 characters
        // in 12 bytes and gives 6 stars. Column 18 is the first of the four notes, so column 21 is
        // the fourth, which Info leaves blank.
        const char* text;
    } cells[] = {{0, "Склад"},          {4, "4"},       {7, "10.0.0.1"}, {8, "9000"}, {10, "******"},
                 {15, "Пермский край"}, {18, "первая"}, {21, ""},        {22, ""}};
    for (const Cell& c : cells) EXPECT_EQ(devices::DeviceCellText(d, c.column), c.text) << c.column;
    EXPECT_EQ(devices::DeviceCellText(Info("a", ""), 10), "");
    struct Kind {
        // The picture follows the kind held in the bits from 11 up: 3 << 11 = 6144 gives picture
        // 1, kinds 0 and 4 share picture 2, and a kind outside the table, such as 5, gives -1.
        int modelID, image;
    } kinds[] = {{1 << 11, 0}, {3 << 11, 1}, {0, 2}, {4 << 11, 2}, {2 << 11, 3}, {5 << 11, -1}};
    for (const Kind& k : kinds) EXPECT_EQ(devices::DeviceKindImage(k.modelID), k.image) << k.modelID;
    struct Buttons {
        int selected;
        bool plugin;
        bool edit, cameras;
    } buttons[] = {{-1, false, false, false}, {0, false, true, true}, {2, true, true, false}};
    for (const Buttons& b : buttons) {
        const devices::DeviceButtons got = devices::DeviceButtonsFor(b.selected, b.plugin);
        EXPECT_EQ(got.edit, b.edit);
        EXPECT_EQ(got.remove, b.edit);
        EXPECT_EQ(got.properties, b.edit);
        EXPECT_EQ(got.cameras, b.cameras);
    }
}

// Opens the real manager dialog on a prepared database, drives it with messages as a user's clicks
// would, and then reads the dialog's own rows and the tables behind them.
class DeviceManager : public OnBothEngines {
protected:
    void SetUp() override {
        OnBothEngines::SetUp();
        if (!Ready()) return;
        // These captions are global to the process and are filled before a dialog is created,
        // because the manager takes the titles of its note columns from them.
        for (int i = 0; i < 4; ++i) std::snprintf(_CustomCaptions[i].CustomCaption, 256, "Подпись %d", i + 1);
        AddModel(0x10400, "[Test] Камера", 2);
    }
    // Stores a device of the fixture's model with the given number of Camera rows. InsertDevice
    // writes the new id into the record it is given, which is where the returned id comes from. A
    // failed store is reported but does not stop the caller.
    int Add(const char* name, int cameras) {
        tagDeviceInfo d = Info(name, "1234");
        d.ModelID = 0x10400;
        d.FirmwareID = Firmware();
        EXPECT_EQ(devices::InsertDevice(Db(), d, cameras, 1, "Камера", true), devices::StoreResult::Stored);
        return d.DeviceID;
    }
    CListCtrl& List(CDialogDeviceManager& dlg) { return *static_cast<CListCtrl*>(dlg.GetDlgItem(IDC_DM_DEVICES)); }
    // Selects a row by sending the list's notification to the dialog. SendMessage returns after
    // the handler has run, so the selection and the buttons can be checked on the next line.
    void Click(CDialogDeviceManager& dlg, int row) {
        CQuickList::CListHitInfo hit{row, 0};
        dlg.SendMessage(WM_QUICKLIST_CLICK, IDC_DM_DEVICES, reinterpret_cast<LPARAM>(&hit));
    }
    bool Enabled(CDialogDeviceManager& dlg, UINT id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
};

// Runs the manager through a whole life: opening, selecting, its two dialogs, closing and opening
// again. Only the column widths are changed, and they must come back from the database.
TEST_P(DeviceManager, ListsTheDevicesUnderTheLayoutAndTheCaptionsAndKeepsTheWidths) {
    Add("Вход", 2);
    Add("Склад", 2);
    {
        CDialogDeviceManager dlg;
        ASSERT_TRUE(dlg.CreateManager(nullptr));
        ASSERT_EQ(dlg.Devices().size(), 2u);
        EXPECT_STREQ(dlg.Devices()[1].Name, "Склад");
        EXPECT_STREQ(dlg.Devices()[1].Password, "") << "kept sealed while nothing needs it";
        // The row's record leaves Password blank, and the text is opened on request for one row at
        // a time. Code that needs the password has to call DevicePassword and not read the record.
        EXPECT_EQ(dlg.DevicePassword(1), "1234") << "opened from its sealed form";
        EXPECT_STREQ(dlg.Devices()[1].ModelName, "[Test] Камера");
        EXPECT_EQ(dlg.Devices()[1].NumberOfChannels, 2);
        CListCtrl& list = List(dlg);
        EXPECT_EQ(list.GetItemCount(), 2);
        char title[256];
        // Columns 0 and 17 take their titles from the stored layout, while 18 and 21, the first
        // and last note columns, take theirs from the captions: 18 - 17 gives "Подпись 1" and 21 -
        // 17 gives "Подпись 4".
        for (int col : {0, 17, 18, 21}) {
            LVCOLUMN c{};
            c.mask = LVCF_TEXT;
            c.pszText = title;
            c.cchTextMax = sizeof title;
            ASSERT_TRUE(list.GetColumn(col, &c));
            const std::string want = col >= 18 ? "Подпись " + std::to_string(col - 17) : dlg.Columns()[col].Title;
            EXPECT_EQ(std::string(title), want) << col;
        }
        EXPECT_STREQ(dlg.Columns()[0].Title, "Имя");
        // The same four buttons are checked on both sides of the click, so the change can come
        // from the selection alone.
        for (UINT id : {IDC_DM_EDIT, IDC_DM_DELETE, IDC_DM_PROPERTIES, IDC_DM_CAMERAS}) EXPECT_FALSE(Enabled(dlg, id));
        Click(dlg, 1);
        EXPECT_EQ(dlg.SelectedDevice(), 1);
        for (UINT id : {IDC_DM_EDIT, IDC_DM_DELETE, IDC_DM_PROPERTIES, IDC_DM_CAMERAS}) EXPECT_TRUE(Enabled(dlg, id));
        // The password cell and the device's dialogs open the stored form.
        CQuickList::CListItemData cell;
        // Asks the list for the cell as it would be drawn. "1234" has to be opened to know that
        // four stars are needed, although the record itself holds no password.
        static_cast<CQuickList*>(dlg.GetDlgItem(IDC_DM_DEVICES))->GetCellData(1, 10, &cell);
        EXPECT_EQ(cell.m_text, CString("****"));
        CString firmwareOfTheModel;  // the edit's and properties' checks find the firmware
        firmwareOfTheModel.Format("UPDATE [Firmware] SET [ModelID] = %d WHERE [FirmwareID] = %d", 0x10400, Firmware());
        Db().ExecuteSQL(firmwareOfTheModel);
        {
            zyvtest::ModalScript steps;
            // The edit dialog gets the plain password so that it can be saved again unchanged,
            // while the properties dialog gets only the stars. The handlers are registered before
            // the commands because each dialog opens inside its SendMessage.
            steps.On(IDD_ADD_DEVICE, [](CDialog& edit) {
                CString text;
                edit.GetDlgItemText(IDC_AD_PASSWORD, text);
                EXPECT_EQ(text, CString("1234"));
            });
            steps.On(IDD_DVR_PROPERTY, [](CDialog& properties) {
                CString text;
                properties.GetDlgItemText(IDC_DP_PASSWORD, text);
                EXPECT_EQ(text, CString("****"));
            });
            dlg.SendMessage(WM_COMMAND, IDC_DM_EDIT);
            dlg.SendMessage(WM_COMMAND, IDC_DM_PROPERTIES);
        }
        // Handing the password to a dialog must not leave it behind in the manager's row.
        EXPECT_STREQ(dlg.Devices()[1].Password, "") << "still sealed after the dialogs";
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        const std::string png = root_->path() + "/manager.png";
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, png.c_str()));
        if (const char* keep = std::getenv("ZYV_MANAGER_PNG"))
            std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
        // The width is changed only in the list control; it reaches the database when the window
        // is destroyed. Column 3 belongs to ListID 4, because the ids start at 1.
        list.SetColumnWidth(3, 177);
        dlg.DestroyWindow();
    }
    EXPECT_EQ(CountRows<CRSDeviceList>("[ListID] = 4 AND [Width] = 177"), 1);
    CDialogDeviceManager again;
    ASSERT_TRUE(again.CreateManager(nullptr));
    EXPECT_EQ(List(again).GetColumnWidth(3), 177);
    again.DestroyWindow();
}

// Column i goes back to the row ListID i + 1; at the first ListID without a
// row the write stops with its message, the columns before it written.
TEST_P(DeviceManager, TheLayoutIsWrittenBackUpToTheFirstListIdWithoutARow) {
    Add("Вход", 2);
    // ListID 6 belongs to column 5, so columns 0 to 4 can still be written and those from 5 on
    // cannot.
    Db().ExecuteSQL("DELETE FROM [DeviceList] WHERE [ListID] = 6");
    // PostgreSQL stores an updated row as a new version, so a read without an order may return it
    // last. The width 61 must still land on column 1.
    Db().ExecuteSQL("UPDATE [DeviceList] SET [Width] = 61 WHERE [ListID] = 2");  // moved on PostgreSQL
    {
        CDialogDeviceManager dlg;
        ASSERT_TRUE(dlg.CreateManager(nullptr));
        EXPECT_EQ(List(dlg).GetColumnWidth(1), 61);
        List(dlg).SetColumnWidth(1, 151);
        // Column 4, ListID 5, is the last one before the gap. Column 8 lies behind it and would go
        // to ListID 9, a row that does exist, so its unchanged width shows that the write stopped
        // and did not merely skip one row.
        List(dlg).SetColumnWidth(4, 154);
        List(dlg).SetColumnWidth(8, 158);
        zyv::MessageBoxScript boxes;
        // The write back happens inside DestroyWindow, so the answer to its message must be ready
        // before that call.
        boxes.Expect("База данных не содержит списка устройств.", IDOK);
        dlg.DestroyWindow();
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_EQ(CountRows<CRSDeviceList>("[ListID] = 2 AND [Width] = 151"), 1);
    EXPECT_EQ(CountRows<CRSDeviceList>("[ListID] = 5 AND [Width] = 154"), 1);
    EXPECT_EQ(CountRows<CRSDeviceList>("[Width] = 158"), 0) << "nothing written after the missing row";
    // A connection closed meanwhile is opened again by the opening's own reads.
    Db().Close();
    CDialogDeviceManager again;
    ASSERT_TRUE(again.CreateManager(nullptr));
    EXPECT_TRUE(Db().IsOpen());
    ASSERT_EQ(again.Devices().size(), 1u);
    EXPECT_STREQ(again.Devices()[0].Name, "Вход");
    EXPECT_EQ(List(again).GetColumnWidth(1), 151);
    zyv::MessageBoxScript boxes;
    // The row is still missing, so closing the second manager stops at the same place with the
    // same message.
    boxes.Expect("База данных не содержит списка устройств.", IDOK);
    again.DestroyWindow();
    EXPECT_TRUE(boxes.Done());
}

// The four devices become rows 0 to 3 in the order they are added. The test goes from the refused
// delete through the cancelled one to two that succeed, and the row numbers in the later steps
// count on the earlier deletes.
TEST_P(DeviceManager, DeleteTakesTheDeviceWithItsRowsAfterTheChecksAndTheConfirmation) {
    const int keep = Add("Вход", 2);
    const int gone = Add("Склад", 2);
    const int bare = Add("Без камер", 0);
    Add("Выход", 1);
    CDialogDeviceManager dlg;
    ASSERT_TRUE(dlg.CreateManager(nullptr));
    ASSERT_EQ(dlg.Devices().size(), 4u);
    {
        zyv::MessageBoxScript boxes;
        // This is the only box answered, so the check for cameras has to come before the question.
        // A delete that asked first would meet a box the script does not expect.
        boxes.Expect("База данных не содержит камер.", IDOK);
        Click(dlg, 2);
        dlg.SendMessage(WM_COMMAND, IDC_DM_DELETE);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(dlg.Devices().size(), 4u) << "a device without cameras stays";
    }
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Вы уверены, что хотите удалить устройство под именем Склад? ", IDCANCEL);
        Click(dlg, 1);
        dlg.SendMessage(WM_COMMAND, IDC_DM_DELETE);
        EXPECT_TRUE(boxes.Done());
        EXPECT_EQ(dlg.Devices().size(), 4u);
    }
    {
        zyv::MessageBoxScript boxes;
        // The script is content with a part of the text: this is the same question as the one
        // spelled out above. There is no new click, because the cancelled delete left row 1
        // selected.
        boxes.Expect("Склад", IDOK);
        dlg.SendMessage(WM_COMMAND, IDC_DM_DELETE);
        EXPECT_TRUE(boxes.Done());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, "Weskomar CMS");
        // The type holds the buttons and the icon in one number, so the mask picks out the icon
        // bits before they are compared.
        EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONQUESTION));
    }
    ASSERT_EQ(dlg.Devices().size(), 3u);
    // Row 1 was "Склад" and is now "Без камер", which was row 2. The selection keeps its index and
    // not its device, so pressing delete again would be aimed at another device.
    EXPECT_EQ(dlg.SelectedDevice(), 1) << "the row below moved up into the selection";
    EXPECT_EQ(dlg.Devices()[1].DeviceID, bare);
    EXPECT_EQ(List(dlg).GetItemCount(), 3);
    CString filter;
    filter.Format("[DeviceID] = %d", gone);
    // The device has to go from three tables. A Camera or SubSiteDevice row left behind would name
    // a device that no longer exists, and the neighbour's two cameras, checked next, show that the
    // delete is limited to one id.
    EXPECT_EQ(CountRows<CRSDevice>(filter), 0);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 0);
    EXPECT_EQ(CountRows<CRSSubSiteDevice>(filter), 0);
    filter.Format("[DeviceID] = %d", keep);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 2);
    // Deleting the last row clears the selection and the buttons.
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Выход", IDOK);
        // After the first delete "Выход" has moved from row 3 to row 2. Removing it leaves rows 0
        // and 1, so index 2 no longer names a row and the selection falls back to -1.
        Click(dlg, 2);
        dlg.SendMessage(WM_COMMAND, IDC_DM_DELETE);
        EXPECT_TRUE(boxes.Done());
    }
    ASSERT_EQ(dlg.Devices().size(), 2u);
    EXPECT_EQ(dlg.SelectedDevice(), -1);
    EXPECT_FALSE(Enabled(dlg, IDC_DM_DELETE));
    dlg.DestroyWindow();
}

// Each block is the row copied whole into a zero-filled record, a text longer
// than its field cut at a character boundary; each device's password opens
// from its own stored text, also after a device before it has gone.
TEST_P(DeviceManager, EachBlockIsItsRowOnZerosAndEachPasswordOpensFromItsOwnStoredText) {
    std::string longText;  // 255 characters, 510 bytes: the field keeps 127 of them
    for (int i = 0; i < 255; ++i) longText += "ж";
    struct Row {
        const char* name;
        const char* password;
        bool longDescription;
    } rows[] = {{"Вход", "1234", true},
                {"Склад", "", false},
                {"Ворота", "секрет", false},
                {"Двор", "x", true},
                {"Подвал", "пароль-длиннее-прочих-и-с-пробелом в середине", false}};
    std::vector<int> ids;
    for (const Row& r : rows) {
        tagDeviceInfo d = Info(r.name, r.password);
        d.ModelID = 0x10400;
        d.FirmwareID = Firmware();
        ASSERT_EQ(devices::InsertDevice(Db(), d, 1, 1, "Камера", true), devices::StoreResult::Stored);
        ids.push_back(d.DeviceID);
        if (r.longDescription) {
            // Written with SQL because the record's own field could not carry the 510 bytes to
            // InsertDevice.
            CString sql;
            sql.Format("UPDATE [Device] SET [Description] = '%s' WHERE [DeviceID] = %d", longText.c_str(), d.DeviceID);
            Db().ExecuteSQL(sql);
        }
    }
    CDialogDeviceManager dlg;
    ASSERT_TRUE(dlg.CreateManager(nullptr));
    ASSERT_EQ(dlg.Devices().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        tagDeviceInfo want = Info(r.name, "");  // the password is kept apart
        want.DeviceID = ids[i];
        want.ModelID = 0x10400;
        want.FirmwareID = Firmware();
        // Info says 4 and one camera was stored, yet 2 is expected: the manager shows the number
        // of the Model row, which the fixture added with 2.
        want.NumberOfChannels = 2;
        zyv::Utf8CopyToField(want.ModelName, "[Test] Камера");
        zyv::Utf8CopyToField(want.FirmwareName, "ПО 1.0");
        {
            // These fields are read back from the stored row instead of being assumed, so the
            // comparison covers what the manager does with a row and not what the store writes by
            // default.
            CRSDevice rs(&Db());
            rs.m_strFilter.Format("[DeviceID] = %d", ids[i]);
            ASSERT_TRUE(rs.Open());
            ASSERT_FALSE(rs.IsEOF());
            zyv::Utf8CopyToField(want.ConnectionType, rs.m_ConnectionType);
            zyv::Utf8CopyToField(want.UserName, rs.m_UserName);
            zyv::Utf8CopyToField(want.SerialNumber, rs.m_SerialNumber);
            want.Port2 = rs.m_Port2;
            want.Port3 = rs.m_Port3;
            want.Port4 = rs.m_Port4;
            want.Port5 = rs.m_Port5;
        }
        if (r.longDescription) zyv::Utf8CopyToField(want.Description, longText.c_str());
        const tagDeviceInfo& got = dlg.Devices()[i];
        // A comparison of the whole record also covers the padding and the bytes behind the end of
        // each text. It fails when a field is copied without clearing what was there before, which
        // a comparison of texts would miss.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << r.name;
        // Each "ж" takes two bytes, so 127 of them fill 254. A cut made by bytes alone could keep
        // half of the next one and leave invalid UTF-8.
        if (r.longDescription) EXPECT_EQ(std::strlen(got.Description), 254u) << "127 whole characters";
        EXPECT_EQ(dlg.DevicePassword(i), r.password) << r.name;
        CQuickList::CListItemData cell;
        static_cast<CQuickList*>(dlg.GetDlgItem(IDC_DM_DEVICES))->GetCellData(static_cast<int>(i), 10, &cell);
        EXPECT_EQ(std::string(cell.m_text.GetString()), devices::DeviceCellText(Info(r.name, r.password), 10))
            << r.name;
    }
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Ворота", IDOK);
        Click(dlg, 2);
        dlg.SendMessage(WM_COMMAND, IDC_DM_DELETE);
        EXPECT_TRUE(boxes.Done());
    }
    // Old row 2 is gone, so new row 2 is old row 3 and new row 3 is old row 4. The sealed texts
    // are held apart from the records and must move up together with them, or "Двор" would open
    // with the password of "Ворота".
    const size_t kept[] = {0, 1, 3, 4};
    ASSERT_EQ(dlg.Devices().size(), std::size(kept));
    for (size_t row = 0; row < std::size(kept); ++row) {
        EXPECT_EQ(dlg.Devices()[row].DeviceID, ids[kept[row]]);
        EXPECT_EQ(dlg.DevicePassword(row), rows[kept[row]].password) << rows[kept[row]].name;
    }
    dlg.DestroyWindow();
}

TEST_P(DeviceManager, TheKeyboardNeitherClosesTheDialogNorPressesButtons) {
    Add("Вход", 1);
    CDialogDeviceManager dlg;
    ASSERT_TRUE(dlg.CreateManager(nullptr));
    // In an ordinary dialog Enter presses the default button and Escape cancels. A TRUE from
    // PreTranslateMessage means the key was used up and is not dispatched further, so neither
    // happens here, and the arrow key is swallowed as well.
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE), WPARAM(VK_DOWN)}) {
        MSG m{};
        m.hwnd = dlg.GetDlgItem(IDC_DM_DEVICES)->m_hWnd;
        m.message = WM_KEYDOWN;
        m.wParam = key;
        EXPECT_TRUE(dlg.PreTranslateMessage(&m));
    }
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    dlg.DestroyWindow();
}

// A manager that closes hands its rows' memory on; the next one reads into
// it and writes every block whole again: nothing of the last rows' longer
// texts stays behind the new ones.
TEST_P(DeviceManager, AReopenedManagerReadsIntoTheMemoryTheLastOneLeft) {
    const int id = Add("Ворота северные", 2);
    CString update;
    update.Format("UPDATE [Device] SET [Notes1] = 'вторая заметка, длинная' WHERE [DeviceID] = %d", id);
    Db().ExecuteSQL(update);
    // Kept only to compare addresses. The rows it points to belong to the dialog in the block
    // below, so it must not be read through after that block.
    const tagDeviceInfo* first = nullptr;
    {
        CDialogDeviceManager dlg;
        ASSERT_TRUE(dlg.CreateManager(nullptr));
        ASSERT_EQ(dlg.Devices().size(), 1u);
        EXPECT_STREQ(dlg.Devices()[0].Notes[0], "вторая заметка, длинная");
        first = dlg.Devices().data();
        dlg.DestroyWindow();
    }
    EXPECT_GE(shell::CDeviceInfoTable::KeptCapacity(), 1u);
    // Both new texts are shorter than the old ones. If the reused memory were not cleared, the end
    // of the old name and the old note would still lie in the fields.
    update.Format("UPDATE [Device] SET [Name] = 'Вход', [Notes1] = '' WHERE [DeviceID] = %d", id);
    Db().ExecuteSQL(update);
    CDialogDeviceManager again;
    ASSERT_TRUE(again.CreateManager(nullptr));
    ASSERT_EQ(again.Devices().size(), 1u);
    EXPECT_EQ(again.Devices().data(), first) << "read into the memory handed back";
    // The kept memory has one owner at a time. If the store still held it while this manager used
    // it, a second reader would write over the rows on show.
    EXPECT_EQ(shell::CDeviceInfoTable::KeptCapacity(), 0u) << "taken, not shared";
    const tagDeviceInfo& d = again.Devices()[0];
    EXPECT_STREQ(d.Name, "Вход");
    EXPECT_STREQ(d.ModelName, "[Test] Камера");
    // Looks at the raw bytes from a position to the end of a field. The size is passed in because
    // the array arrives as a pointer and sizeof would give the pointer's size.
    auto zeroFrom = [](const char* field, size_t from, size_t size) {
        for (size_t i = from; i < size; ++i)
            if (field[i]) return false;
        return true;
    };
    EXPECT_TRUE(zeroFrom(d.Name, std::strlen(d.Name), sizeof d.Name));
    EXPECT_TRUE(zeroFrom(d.Notes[0], 0, sizeof d.Notes[0]));
    EXPECT_STREQ(d.Password, "");
    again.DestroyWindow();
    // The frame's own reads of the rows keep the memory for the next too.
    const tagDeviceInfo* kept = again.Devices().data();
    shell::CDeviceInfoTable::GiveBack(std::move(again.Devices()));
    {
        // The block bounds the table's life: while it lives it holds the memory, so nothing is
        // kept, and its end returns the memory in time for the third manager.
        shell::CDeviceInfoTable table;
        ASSERT_TRUE(table.Load(&Db()));
        tagDeviceInfo read{};
        ASSERT_TRUE(table.Fill(id, read));
        EXPECT_STREQ(read.Name, "Вход");
        EXPECT_EQ(shell::CDeviceInfoTable::KeptCapacity(), 0u) << "read into the memory kept";
    }
    EXPECT_GE(shell::CDeviceInfoTable::KeptCapacity(), 1u) << "handed back as the table ended";
    CDialogDeviceManager third;
    ASSERT_TRUE(third.CreateManager(nullptr));
    EXPECT_EQ(third.Devices().data(), kept);
    third.DestroyWindow();
}

// A TEST_P suite runs only where it is instantiated, so each fixture with parameters in these
// tests needs its own copy of this. EngineName puts the engine into the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, DeviceManager,
                         testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL),
                         zyvtest::EngineName);

// Tests the dialog that edits the four captions of the note columns, comparing three places after
// each save: the table, the global cache and the edit fields.
class CaptionEditor : public OnBothEngines {
protected:
    // Returns each row as caption, bar, note, ordered by id, because without a sort the database
    // may hand the rows out in another order after an update.
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        CRSCustomCaption rs(&Db());
        rs.m_strSort = "[CustomCaptionID]";
        EXPECT_TRUE(rs.Open());
        for (; !rs.IsEOF(); rs.MoveNext())
            out.push_back(std::string(rs.m_CustomCaption) + "|" + std::string(rs.m_Note));
        return out;
    }
    void Type(CDialog& dlg, UINT id, const char* text) { dlg.GetDlgItem(id)->SetWindowText(text); }
};

TEST_P(CaptionEditor, SavesTheFourCaptionsWholeOrKeepsTheDialogWithWhatWasTyped) {
    // The note serves as a mark: a save that succeeds clears it, so "старое" still standing behind
    // a caption shows that the row was not written at all.
    Db().ExecuteSQL("UPDATE [CustomCaption] SET [Note] = 'старое'");
    // The first row written again after the others (PostgreSQL then hands it
    // out last to a read that asks no order): each caption still names its
    // own field.
    Db().ExecuteSQL("UPDATE [CustomCaption] SET [CustomCaption] = 'Настройка 1' WHERE [CustomCaptionID] = 1");
    CDialogEditCustomCaption dlg;
    ASSERT_TRUE(dlg.Create(IDD_EDIT_CUSTOM_CAPTION));
    dlg.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    EXPECT_STREQ(_CustomCaptions[2].CustomCaption, "Настройка 3") << "the cache is read again on opening";
    for (int k = 0; k < 4; ++k) EXPECT_EQ(_CustomCaptions[k].CustomCaptionID, k + 1) << k;
    CString shown;
    dlg.GetDlgItem(IDC_CAPTION_4)->GetWindowText(shown);
    EXPECT_STREQ(shown, "Настройка 4");
    GrabIfAsked(dlg, "ZYV_CAPTIONS_PNG");
    // An empty third caption: the warning, the focus there, nothing written.
    Type(dlg, IDC_CAPTION_1, "Этаж");
    Type(dlg, IDC_CAPTION_3, "");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("Введите подпись пользователя.", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].owner, dlg.m_hWnd);
    }
    EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(IDC_CAPTION_3)->m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd) || ::IsWindow(dlg.m_hWnd));
    EXPECT_EQ(Stored()[0], "Настройка 1|старое");
    // A row gone: nothing is written, the dialog keeps the texts.
    Type(dlg, IDC_CAPTION_3, "Зона");
    // The last row is the one removed, so three rows could have been written before the gap is
    // met. Row 1 must still be as it was: the four captions are saved together or not at all.
    Db().ExecuteSQL("DELETE FROM [CustomCaption] WHERE [CustomCaptionID] = 4");
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("", IDOK);
        dlg.SendMessage(WM_COMMAND, IDOK);
        EXPECT_TRUE(boxes.Done());
    }
    EXPECT_EQ(Stored()[0], "Настройка 1|старое") << "the earlier rows were not changed either";
    dlg.GetDlgItem(IDC_CAPTION_1)->GetWindowText(shown);
    EXPECT_STREQ(shown, "Этаж");
    // The cache follows the table and not the edit fields, so a save that failed must leave it
    // alone too. Otherwise the manager's columns would show a caption that was never stored.
    EXPECT_STREQ(_CustomCaptions[0].CustomCaption, "Настройка 1");
    // With the row back, the save writes every row and the cache.
    Db().ExecuteSQL("INSERT INTO [CustomCaption] ([CustomCaptionID], [CustomCaption], [Note]) VALUES (4, 'x', 'y')");
    Type(dlg, IDC_CAPTION_4, "Twenty characters ok");  // 20 characters
    dlg.SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Этаж|", "Настройка 2|", "Зона|", "Twenty characters ok|"}));
    EXPECT_STREQ(_CustomCaptions[3].CustomCaption, "Twenty characters ok");
    EXPECT_EQ(_CustomCaptions[3].CustomCaptionID, 4);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Engines, CaptionEditor,
                         testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL),
                         zyvtest::EngineName);

// Prepares a device of four channels with Camera rows for channels 1 and 3 only, so the tests meet
// both a channel that can be renamed and one that has no row to rename.
class CameraNames : public OnBothEngines {
protected:
    void SetUp() override {
        OnBothEngines::SetUp();
        if (!Ready()) return;
        AddModel(0x10401, "[Test] Четыре", 4);
        tagDeviceInfo d;
        std::memset(&d, 0, sizeof d);
        std::strcpy(d.Name, "Склад");
        d.ModelID = 0x10401;
        d.NumberOfChannels = 4;
        ASSERT_EQ(devices::InsertDevice(Db(), d, 4, 1, "Камера", true), devices::StoreResult::Stored);
        device_ = d;
        CString filter;
        // The rows are stored for four cameras first and two are then taken out, which leaves a
        // gap in the middle and one at the end.
        filter.Format("DELETE FROM [Camera] WHERE [DeviceID] = %d AND [CameraNumber] IN (2, 4)", d.DeviceID);
        Db().ExecuteSQL(filter);
        filter.Format(
            "INSERT INTO [SubScreenLayout] ([ScreenLayoutID], [DeviceID], [CameraID], [CameraNumber], "
            "[CameraName]) SELECT 1, [DeviceID], [CameraID], [CameraNumber], [Name] FROM [Camera] WHERE "
            "[DeviceID] = %d",
            d.DeviceID);
        Db().ExecuteSQL(filter);
    }
    // The argument is a filter and not a whole statement. Returns name, bar and description of the
    // first row found, or a blank text when there is none.
    std::string One(const char* sql) {
        std::string out;
        CRSCamera rs(&Db());
        rs.m_strFilter = sql;
        EXPECT_TRUE(rs.Open());
        if (!rs.IsEOF()) out = std::string(rs.m_Name) + "|" + std::string(rs.m_Description);
        return out;
    }
    // Selects the row in the camera list, opens the name dialog on it, types both texts and
    // presses OK. The dialog stays open in edit_ so the caller can look at its focus and fields,
    // and the caller destroys the window before the next call replaces it.
    void Rename(CDialogCameraSettings& owner, int row, const char* name, const char* description) {
        CQuickList::CListHitInfo hit{row, 0};
        owner.SendMessage(WM_QUICKLIST_CLICK, IDC_CS_LIST, reinterpret_cast<LPARAM>(&hit));
        edit_ = std::make_unique<CDialogEditCameraName>();
        // The dialog is given a pointer into the owner's list, so that list must not be resized or
        // destroyed while the dialog is open. It has to be set before Create.
        edit_->SetOwnerAndCamera(&owner, &owner.Cameras()[static_cast<size_t>(row)]);
        ASSERT_TRUE(edit_->Create(IDD_EDIT_CAMERA_NAME));
        edit_->ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
        edit_->GetDlgItem(IDC_CN_NAME)->SetWindowText(name);
        edit_->GetDlgItem(IDC_CN_DESCRIPTION)->SetWindowText(description);
        edit_->SendMessage(WM_COMMAND, IDOK);
    }
    tagDeviceInfo device_;
    std::unique_ptr<CDialogEditCameraName> edit_;
};

// The dialog icon (858) as big and small icon, and the face, height and
// weight of a control's font.
void ExpectDialogIcon(CWnd& dlg, const char* what) {
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(858));
    ASSERT_NE(icon, nullptr);
    // Handles are compared and not pictures. That works because LoadIcon returns the same shared
    // handle for the same icon each time.
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(0x007F /* WM_GETICON */, 1 /* big */)), icon) << what;
    EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(0x007F, 0 /* small */)), icon) << what;
}
void ExpectFont(CWnd* control, int height, int weight, const char* what) {
    // The checks for null come first because the lines after them use the pointer. A failed ASSERT
    // leaves only this helper, and the test that called it goes on.
    ASSERT_NE(control, nullptr) << what;
    LOGFONT lf{};
    HFONT font = reinterpret_cast<HFONT>(control->SendMessage(WM_GETFONT));
    ASSERT_NE(font, nullptr) << what;
    ASSERT_NE(::GetObject(reinterpret_cast<HGDIOBJ>(font), sizeof lf, &lf), 0) << what;
    EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif") << what;
    EXPECT_EQ(lf.lfHeight, height) << what;
    EXPECT_EQ(lf.lfWeight, weight) << what;
}

TEST_P(CameraNames, TheManagerAndItsDialogsCarryTheDialogIconAndTheirFonts) {
    {
        zyv::MessageBoxScript boxes;
        boxes.Expect("База данных не содержит ПО.", IDOK);  // the device has no firmware row
        CDialogDeviceManager dlg;
        ASSERT_TRUE(dlg.CreateManager(nullptr));
        EXPECT_TRUE(boxes.Done());
        ExpectDialogIcon(dlg, "manager");
        EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)),
                  ::LoadIcon(nullptr, MAKEINTRESOURCE(858)));
        for (UINT id : {IDC_DM_DEVICES, IDC_DM_FOUND}) ExpectFont(dlg.GetDlgItem(id), 13, FW_NORMAL, "manager list");
        dlg.DestroyWindow();
    }
    {
        CDialogEditCustomCaption dlg;
        ASSERT_TRUE(dlg.Create(IDD_EDIT_CUSTOM_CAPTION));
        ExpectDialogIcon(dlg, "captions");
        dlg.DestroyWindow();
    }
    CDialogCameraSettings dlg;
    dlg.SetOwnerAndDevice(nullptr, &device_);
    ASSERT_TRUE(dlg.Create(IDD_CAMERA_SETTINGS));
    ExpectDialogIcon(dlg, "camera settings");
    ExpectFont(dlg.GetDlgItem(IDC_CS_LIST), 13, FW_NORMAL, "camera list");
    CDialogEditCameraName edit;
    edit.SetOwnerAndCamera(&dlg, &dlg.Cameras()[0]);
    ASSERT_TRUE(edit.Create(IDD_EDIT_CAMERA_NAME));
    ExpectDialogIcon(edit, "camera name");
    ExpectFont(edit.GetDlgItem(1078), 12, FW_SEMIBOLD, "name label");
    // The name dialog holds a pointer to the settings dialog and to one of its cameras, so it is
    // closed first.
    edit.DestroyWindow();
    dlg.DestroyWindow();
}

// Goes through refused and accepted renames on one open camera list, then checks that the accepted
// name reached the three tables that hold a copy of it.
TEST_P(CameraNames, ListsEveryChannelAndRenamesInEveryRowOfTheCamera) {
    CDialogCameraSettings dlg;
    dlg.SetOwnerAndDevice(nullptr, &device_);
    ASSERT_TRUE(dlg.Create(IDD_CAMERA_SETTINGS));
    ASSERT_EQ(dlg.Cameras().size(), 4u);
    EXPECT_STREQ(dlg.Cameras()[0].Name, "Камера 1");
    EXPECT_STREQ(dlg.Cameras()[1].Name, "") << "a channel without a Camera row";
    // The list has an entry for each channel of the device, with or without a Camera row. An id of
    // 0 marks one without a row, and such an entry is shown but cannot be renamed.
    EXPECT_EQ(dlg.Cameras()[1].CameraID, 0);
    EXPECT_STREQ(dlg.Cameras()[2].Name, "Камера 3");
    EXPECT_FALSE(dlg.GetDlgItem(IDC_CS_EDIT)->IsWindowEnabled());
    GrabIfAsked(dlg, "ZYV_CAMERAS_PNG");
    struct Case {
        int row;
        const char *name, *description, *box;
        bool renamed;
    } cases[] = {
        {0, "", "", "Введите имя камеры.", false},
        {0, "Камера 3", "", "Данное имя камеры уже используется.", false},
        {0, "камера 3", "вход", nullptr, true},  // letter case counts
        {0, "камера 3", "двор", nullptr, true},  // its own name again
        {1, "Новая", "", "База данных не содержит камер.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.description);
        zyv::MessageBoxScript boxes;
        if (c.box) boxes.Expect(c.box, IDOK);
        Rename(dlg, c.row, c.name, c.description);
        EXPECT_TRUE(boxes.Done());
        // A warning about the name puts the focus back on it.
        if (c.box && std::string(c.box).rfind("База", 0) != 0) {
            EXPECT_EQ(::GetFocus(), edit_->GetDlgItem(IDC_CN_NAME)->m_hWnd);
        }
        CString shown;
        edit_->GetDlgItem(IDC_CN_NAME)->GetWindowText(shown);
        EXPECT_STREQ(shown, c.name) << "what was typed stays";
        if (c.renamed) {
            // The open list takes the new texts at once, without being read again from the
            // database.
            EXPECT_STREQ(dlg.Cameras()[static_cast<size_t>(c.row)].Name, c.name);
            EXPECT_STREQ(dlg.Cameras()[static_cast<size_t>(c.row)].Description, c.description);
        }
        edit_->DestroyWindow();
    }
    CString filter;
    filter.Format("[DeviceID] = %d AND [CameraNumber] = 1", device_.DeviceID);
    // The third case stored "вход" and the fourth "двор", so the later description must be the one
    // that stayed.
    EXPECT_EQ(One(filter), "камера 3|двор");
    filter.Format("[DeviceID] = %d AND [CameraNumber] = 1 AND [CameraName] = 'камера 3'", device_.DeviceID);
    EXPECT_EQ(CountRows<CRSSubSiteDevice>(filter), 1);
    filter.Format("[CameraID] = %d AND [CameraName] = 'камера 3'", dlg.Cameras()[0].CameraID);
    EXPECT_EQ(CountRows<CRSSubScreenLayout>(filter), 1);
    filter.Format("[DeviceID] = %d", device_.DeviceID);
    EXPECT_EQ(CountRows<CRSCamera>(filter), 2) << "no row was added for the channel without one";
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Engines, CameraNames,
                         testing::Values(zyvtest::TestEngine::SQLite, zyvtest::TestEngine::PostgreSQL),
                         zyvtest::EngineName);

}  // namespace
