// A dialog with every basic control, built from a resource source, driven as
// an operator would drive it, its exchanged values checked and grabbed to PNG.
#include "ui_fixture.h"

#include <fstream>

namespace {

enum : UINT {
    IDD_CAMERA = 100,
    IDI_CAMERA = 101,
    IDC_NAME = 1001,
    IDC_PASSWORD,
    IDC_PORT,
    IDC_PORT_SPIN,
    IDC_ADDRESS,
    IDC_TYPE,
    IDC_STREAM,
    IDC_MODE_ALWAYS,
    IDC_MODE_MOTION,
    IDC_MODE_SCHEDULE,
    IDC_AUDIO,
    IDC_INFO,
    IDC_QUALITY,
    IDC_CHANNELS,
    IDC_NOTE,
    IDC_ICON,
    IDC_PROGRESS,
    IDS_TOO_LONG = 2001,
};

// The icon as the text of an XPM file: 16 columns, 16 rows, three colours, one character per
// pixel. The header line must agree with the rows, and a blank stands for a transparent pixel.
const char kIconXpm[] =
    "/* XPM */\n"
    "static char *camera[] = {\n"
    "\"16 16 3 1\",\n"
    "\"  c None\",\n"
    "\". c #1F4E9A\",\n"
    "\"o c #E8E8E8\",\n"
    "\"                \",\n"
    "\"                \",\n"
    "\"   .........    \",\n"
    "\"  ...........   \",\n"
    "\"  ....ooo.... ..\",\n"
    "\"  ...ooooo......\",\n"
    "\"  ...oo.oo......\",\n"
    "\"  ...ooooo......\",\n"
    "\"  ....ooo.... ..\",\n"
    "\"  ...........   \",\n"
    "\"   .........    \",\n"
    "\"                \",\n"
    "\"                \",\n"
    "\"                \",\n"
    "\"                \",\n"
    "\"                \"};\n";

using namespace zyv::res;

const Source& Resources() {
    static const Source src = [] {
        Source s;
        s.strings = {{IDS_TOO_LONG, "Имя слишком длинное"}};
        // The size leaves out the terminating zero of the string literal.
        s.icons = {{IDI_CAMERA, kIconXpm, sizeof kIconXpm - 1}};
        DlgTemplate t{IDD_CAMERA,
                      "Свойства камеры",
                      DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      0,
                      0,
                      320,
                      200,
                      "MS Sans Serif",
                      8,
                      {}};
        // The order carries meaning. UDS_AUTOBUDDY ties the spin button to the control just before
        // it, so it must follow the port field. WS_GROUP on the first radio button opens their
        // group and WS_GROUP on the check box closes it. The tab order follows the list too.
        t.items = {
            LText("&Имя камеры:", (UINT)IDC_STATIC, 7, 9, 60, 8),
            EditText(IDC_NAME, 70, 7, 120, 14, ES_AUTOHSCROLL),
            LText("Пароль:", (UINT)IDC_STATIC, 7, 27, 60, 8),
            EditText(IDC_PASSWORD, 70, 25, 120, 14, ES_PASSWORD | ES_AUTOHSCROLL),
            LText("Порт:", (UINT)IDC_STATIC, 7, 45, 60, 8),
            EditText(IDC_PORT, 70, 43, 50, 14, ES_NUMBER),
            Control("", IDC_PORT_SPIN, "msctls_updown32",
                    UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 120, 43, 10,
                    14),
            LText("Адрес:", (UINT)IDC_STATIC, 7, 63, 60, 8),
            Control("", IDC_ADDRESS, "SysIPAddress32", WS_TABSTOP, 70, 61, 120, 14),
            LText("Тип:", (UINT)IDC_STATIC, 7, 81, 60, 8),
            ComboBox(IDC_TYPE, 70, 79, 120, 60, CBS_DROPDOWNLIST | CBS_SORT),
            LText("Поток:", (UINT)IDC_STATIC, 7, 99, 60, 8),
            ComboBox(IDC_STREAM, 70, 97, 120, 60, CBS_DROPDOWN | CBS_AUTOHSCROLL),
            LText("Качество:", (UINT)IDC_STATIC, 7, 117, 60, 8),
            Control("", IDC_QUALITY, "msctls_trackbar32", TBS_AUTOTICKS | WS_TABSTOP, 66, 114, 128, 18),
            EditText(IDC_NOTE, 7, 137, 187, 30, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL),
            Control("", IDC_PROGRESS, "msctls_progress32", WS_BORDER, 7, 174, 187, 10),
            GroupBox("Запись", (UINT)IDC_STATIC, 203, 4, 110, 56),
            RadioButton("Постоянно", IDC_MODE_ALWAYS, 211, 16, 95, 10, WS_GROUP | WS_TABSTOP),
            RadioButton("По движению", IDC_MODE_MOTION, 211, 30, 95, 10),
            RadioButton("По расписанию", IDC_MODE_SCHEDULE, 211, 44, 95, 10),
            CheckBox("Включить звук", IDC_AUDIO, 203, 66, 110, 10, WS_GROUP),
            EditText(IDC_INFO, 203, 80, 110, 14, ES_READONLY),
            ListBox(IDC_CHANNELS, 203, 99, 110, 50, LBS_NOTIFY),
            Icon(IDI_CAMERA, IDC_ICON, 203, 156, 21, 20),
            DefPushButton("OK", IDOK, 203, 179, 50, 14),
            PushButton("Отмена", IDCANCEL, 263, 179, 50, 14),
        };
        s.dialogs.push_back(std::move(t));
        return s;
    }();
    return src;
}

// The members hold what the controls show at the start and receive what they hold when OK is
// pressed; DoDataExchange moves them both ways. The counters record which notifications reached
// the message map.
class CCameraDlg : public CDialog {
public:
    CCameraDlg() : CDialog(IDD_CAMERA) {}

    CString m_name = "Вход";
    CString m_password;
    int m_port = 554;
    DWORD m_address = 0;
    // An index into the list as sorted by the combo box, not in the order the strings are added: 0
    // is "Аналоговая", although it is added second.
    int m_type = 0;
    CString m_stream = "Основной";
    // The position within the radio group, counted from 0: 1 means IDC_MODE_MOTION.
    int m_mode = 0;
    int m_audio = 0;
    int m_quality = 50;
    CString m_note;
    // -1 stands for no selection.
    int m_channel = -1;
    // Counted in bytes, not letters; the validation test lowers it.
    int m_nameMax = 32;

    int nameChanges = 0, typeChanges = 0, audioClicks = 0, qualityScrolls = 0, nameFocus = 0, channelChanges = 0;
    CSpinButtonCtrl m_spin;
    CProgressCtrl m_progress;

protected:
    // The same list runs in both directions: members to controls when the dialog opens, controls
    // to members on OK. A check that fails throws out of this method, so the fields after it keep
    // their old values.
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_PORT_SPIN, m_spin);
        DDX_Control(pDX, IDC_PROGRESS, m_progress);
        DDX_Text(pDX, IDC_NAME, m_name);
        // A check has to follow the exchange of its own field directly, since on failure the focus
        // goes to the field exchanged last. When the dialog is filled, this call also sets the
        // edit's typing limit.
        DDV_MaxChars(pDX, m_name, m_nameMax);
        DDX_Text(pDX, IDC_PASSWORD, m_password);
        DDX_Text(pDX, IDC_PORT, m_port);
        DDV_MinMaxInt(pDX, m_port, 1, 65535);
        DDX_IPAddress(pDX, IDC_ADDRESS, m_address);
        DDX_CBIndex(pDX, IDC_TYPE, m_type);
        DDX_CBString(pDX, IDC_STREAM, m_stream);
        DDX_Radio(pDX, IDC_MODE_ALWAYS, m_mode);
        DDX_Check(pDX, IDC_AUDIO, m_audio);
        DDX_Slider(pDX, IDC_QUALITY, m_quality);
        DDX_Text(pDX, IDC_NOTE, m_note);
        DDX_LBIndex(pDX, IDC_CHANNELS, m_channel);
    }
    BOOL OnInitDialog() override {
        // The lists are filled before the base call because the base call runs the exchange, and
        // an index can be selected only in a list that already has its strings.
        auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_TYPE));
        for (const char* t : {"Купольная", "Аналоговая", "Поворотная"}) type->AddString(t);
        auto* stream = static_cast<CComboBox*>(GetDlgItem(IDC_STREAM));
        stream->AddString("Основной");
        stream->AddString("Дополнительный");
        auto* list = static_cast<CListBox*>(GetDlgItem(IDC_CHANNELS));
        for (const char* t : {"Канал 1", "Канал 2", "Канал 3", "Канал 4"}) list->AddString(t);
        SetDlgItemText(IDC_INFO, "Только чтение");
        CDialog::OnInitDialog();
        // Only after the base call, whose exchange attaches m_spin and m_progress to their
        // windows. The 32-bit range is needed because the older 16-bit message stops at 32767,
        // below the highest port.
        m_spin.SetRange32(1, 65535);
        m_progress.SetRange32(0, 10);
        m_progress.SetPos(7);
        // TRUE leaves the first focus to the dialog, which gives it to the first control with a
        // tab stop.
        return TRUE;
    }
    void OnNameChange() { ++nameChanges; }
    void OnNameFocus() { ++nameFocus; }
    void OnTypeChange() { ++typeChanges; }
    void OnAudio() { ++audioClicks; }
    void OnChannel() { ++channelChanges; }
    void OnHScroll(UINT code, UINT, CScrollBar* bar) {
        // The slider closes each key press with TB_ENDTRACK. Leaving it out makes one press count
        // once, so three presses give 3.
        if (bar && bar->GetDlgCtrlID() == IDC_QUALITY && code != TB_ENDTRACK) ++qualityScrolls;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCameraDlg, CDialog)
ON_EN_CHANGE(IDC_NAME, OnNameChange)
ON_EN_SETFOCUS(IDC_NAME, OnNameFocus)
ON_CBN_SELCHANGE(IDC_TYPE, OnTypeChange)
ON_BN_CLICKED(IDC_AUDIO, OnAudio)
ON_LBN_SELCHANGE(IDC_CHANNELS, OnChannel)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

HWND Item(HWND dlg, UINT id) { return GetDlgItem(dlg, static_cast<int>(id)); }

// What the operator does in the dialog; the hook runs once it is shown.
struct Script {
    std::function<void(HWND)> act;
    // The hook interface takes a plain function and a context pointer; the script travels as that
    // pointer and must outlive the hook.
    static void Hook(void* self, HWND dlg, UINT) { static_cast<Script*>(self)->act(dlg); }
};

// Installs the script for the length of a scope and puts back the previous hook with its context,
// also when the test leaves early through a fatal assertion.
class ModalHook {
public:
    explicit ModalHook(Script* s) { m_prev = zyv::SetModalDialogHook(&Script::Hook, s, &m_prevCtx); }
    ~ModalHook() { zyv::SetModalDialogHook(m_prev, m_prevCtx); }

private:
    zyv::ModalDialogHook m_prev;
    void* m_prevCtx;
};

class DialogTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Registered before a dialog is built, since CCameraDlg names its template only by the
        // number IDD_CAMERA.
        zyv::res::Register(&Resources());
    }
};

TEST_F(DialogTest, OperatorFillsEveryControlAndTheValuesComeBack) {
    CCameraDlg dlg;
    std::string png = OutputDir() + "/camera-dialog.png";
    // A picture from an earlier run is removed, so the check for the file at the end speaks for
    // this run.
    std::filesystem::remove(png);
    Script s;
    // Runs inside DoModal, once the dialog is shown. It has to end by closing the dialog, or
    // DoModal would not return. The captured locals outlive the call.
    s.act = [&](HWND d) {
        // The values the dialog started with are in the controls.
        char buf[64];
        GetDlgItemText(d, IDC_NAME, buf, sizeof buf);
        EXPECT_STREQ(buf, "Вход");
        GetDlgItemText(d, IDC_PORT, buf, sizeof buf);
        EXPECT_STREQ(buf, "554");
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_MODE_ALWAYS), (UINT)BST_CHECKED);

        // Whether the field already has the focus or gets it here, there is just one focus
        // notification, which is what nameFocus is checked for.
        SetFocus(Item(d, IDC_NAME));
        // The whole text is selected so that typing replaces "Вход" instead of adding to it.
        SendDlgItemMessage(d, IDC_NAME, EM_SETSEL, 0, -1);
        zyv::TypeText(Item(d, IDC_NAME), "Камера №1");
        zyv::TypeText(Item(d, IDC_PASSWORD), "s3cret");
        zyv::TypeText(Item(d, IDC_PORT), "x");  // refused: digits only
        RECT r;
        GetClientRect(Item(d, IDC_PORT_SPIN), &r);
        // A quarter of the way down lies in the upper arrow. Two clicks take the port from 554 to
        // 556, which also shows that the refused letter left the number alone.
        zyv::ClickWindow(Item(d, IDC_PORT_SPIN), r.right / 2, r.bottom / 4);  // up
        zyv::ClickWindow(Item(d, IDC_PORT_SPIN), r.right / 2, r.bottom / 4);
        zyv::TypeText(Item(d, IDC_ADDRESS), "192.168.1.10");
        SetFocus(Item(d, IDC_TYPE));
        // The selection starts at index 0, so two steps down end at 2 and give two change
        // notifications.
        zyv::PressKey(Item(d, IDC_TYPE), VK_DOWN);
        zyv::PressKey(Item(d, IDC_TYPE), VK_DOWN);
        SendDlgItemMessage(d, IDC_STREAM, CB_SETEDITSEL, 0, -1);
        SetDlgItemText(d, IDC_STREAM, "");
        zyv::TypeText(Item(d, IDC_STREAM), "Третий поток");
        zyv::ClickWindow(Item(d, IDC_MODE_MOTION));
        zyv::ClickWindow(Item(d, IDC_AUDIO));
        SetFocus(Item(d, IDC_QUALITY));
        // One key press moves the slider by 1, from 50 to 53.
        for (int i = 0; i < 3; ++i) zyv::PressKey(Item(d, IDC_QUALITY), VK_RIGHT);
        // The line break is typed as Enter, which ES_WANTRETURN keeps in the field instead of
        // pressing OK. It is read back as a carriage return and a line feed.
        zyv::TypeText(Item(d, IDC_NOTE), "Строка 1\nСтрока 2");
        SetFocus(Item(d, IDC_CHANNELS));
        zyv::PressKey(Item(d, IDC_CHANNELS), VK_DOWN);
        zyv::PressKey(Item(d, IDC_CHANNELS), VK_DOWN);
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(d, png.c_str()));
        // The last step, as the click ends the dialog and its window should not be used
        // afterwards.
        zyv::ClickWindow(Item(d, IDOK));
    };
    ModalHook hook(&s);
    // No message box is announced, because the values typed above pass both checks.
    zyv::MessageBoxScript boxes;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "" : boxes.Failures()[0]);

    EXPECT_STREQ(dlg.m_name, "Камера №1");
    EXPECT_STREQ(dlg.m_password, "s3cret");
    EXPECT_EQ(dlg.m_port, 556);
    EXPECT_EQ(dlg.m_address, MAKEIPADDRESS(192, 168, 1, 10));
    EXPECT_EQ(dlg.m_type, 2);  // sorted: Аналоговая, Купольная, Поворотная; two steps down from the first
    EXPECT_STREQ(dlg.m_stream, "Третий поток");
    EXPECT_EQ(dlg.m_mode, 1);
    EXPECT_EQ(dlg.m_audio, 1);
    EXPECT_EQ(dlg.m_quality, 53);
    EXPECT_STREQ(dlg.m_note, "Строка 1\r\nСтрока 2");
    EXPECT_EQ(dlg.m_channel, 2);  // no selection, caret on the first: two steps down

    EXPECT_GE(dlg.nameChanges, 9);  // one per typed character at least
    EXPECT_EQ(dlg.nameFocus, 1);
    EXPECT_EQ(dlg.typeChanges, 2);
    EXPECT_EQ(dlg.audioClicks, 1);
    EXPECT_EQ(dlg.qualityScrolls, 3);
    EXPECT_GE(dlg.channelChanges, 1);
    // The window is gone after DoModal, while the object with its values lives on.
    EXPECT_FALSE(::IsWindow(dlg.m_hWnd));
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}

TEST_F(DialogTest, ValidationKeepsTheDialogOpenAndFocusesTheField) {
    CCameraDlg dlg;
    // The starting name "Вход" takes exactly 8 bytes and so still fits.
    dlg.m_nameMax = 8;  // bytes: four Cyrillic letters
    int okPresses = 0;
    Script s;
    s.act = [&](HWND d) {
        // The limit set by the exchange refuses typing past it.
        SendDlgItemMessage(d, IDC_NAME, EM_SETSEL, 0, -1);
        // The six letters would need 12 bytes. The fifth is refused, which leaves "Каме" with its
        // 8.
        zyv::TypeText(Item(d, IDC_NAME), "Камера");
        char buf[64];
        GetDlgItemText(d, IDC_NAME, buf, sizeof buf);
        EXPECT_STREQ(buf, "Каме");
        // Text set by the program is not limited; the check on OK catches it.
        SetDlgItemText(d, IDC_NAME, "Очень длинное имя");
        zyv::ClickWindow(Item(d, IDOK));
        ++okPresses;
        EXPECT_TRUE(IsWindowVisible(d)) << "a failed check must keep the dialog open";
        EXPECT_EQ(GetFocus(), Item(d, IDC_NAME));
        // The name must be valid now, otherwise the second OK would stop at it again and never
        // reach the port.
        SetDlgItemText(d, IDC_NAME, "Двор");
        SetDlgItemText(d, IDC_PORT, "70000");
        zyv::ClickWindow(Item(d, IDOK));
        ++okPresses;
        EXPECT_EQ(GetFocus(), Item(d, IDC_PORT));
        // Escape leaves without an exchange, so the port that failed is not checked again and
        // DoModal gives IDCANCEL.
        zyv::PressKey(d, VK_ESCAPE);
    };
    ModalHook hook(&s);
    zyv::MessageBoxScript boxes;
    // Announced before DoModal, in the order the script provokes them: the name stands before the
    // port in the exchange and fails first.
    boxes.Expect("no more than 8 characters", IDOK).Expect("between 1 and 65535", IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Shows that the script ran on after both refused presses instead of being cut short by a
    // closed dialog.
    EXPECT_EQ(okPresses, 2);
    EXPECT_TRUE(boxes.Done()) << (boxes.Failures().empty() ? "pending" : boxes.Failures()[0]);
    // As in the class library, a failed exchange has already stored the
    // fields before the failing one.
    EXPECT_STREQ(dlg.m_name, "Двор");
}

}  // namespace
