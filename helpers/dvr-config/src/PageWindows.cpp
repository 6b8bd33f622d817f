// The pages as windows: their dialog resources, the binding of each control
// to its form value, and what each page does when the user changes a control.
#include <tulverin/Pages.h>

#include <mfc/controls.h>
#include <mfc/resource.h>

#include <cstdio>
#include <cstdlib>

namespace tulverin {

namespace {

using zyv::res::DlgItem;

// Shared by the captions and group boxes the code never has to find again. Since many controls
// carry it, a lookup by this id cannot single one out; a caption that must be hidden or reworded
// needs an id of its own.
constexpr UINT kNoId = 0xFFFF;
// Captions of the subnet mask, gateway and DNS rows, hidden with their rows.
constexpr UINT IDC_CAPTION_MASK = 1290, IDC_CAPTION_GATEWAY = 1291, IDC_CAPTION_DNS = 1292;
// Used on both the Link and the Web page. ConnectionRule looks them up in the page it is given, so
// one set of ids serves two dialogs.
constexpr UINT IDC_CAPTION_DHCP = 1213, IDC_CAPTION_ADDRESS = 1214, IDC_XDSL_USER = 1215, IDC_XDSL_PASSWORD = 1216;

DlgItem Group(const char* text, short x, short y, short cx, short cy) {
    return {"Button", kNoId, text, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x, y, cx, cy};
}
// The text sits 2 units lower than the y passed in, so a caption and its field can be given the
// same y: Label at 20 is drawn at 22, beside a list at 20.
DlgItem Label(const char* text, short x, short y, short cx = 88, UINT id = kNoId) {
    return zyv::res::LText(text, id, x, (short)(y + 2), cx, 8);
}
// Only the first radio carries WS_GROUP. Windows clears the other automatic radios of the same
// group on a click, so the second button must directly follow the first in the item list, and the
// next pair must open a new group.
DlgItem Radio(const char* text, UINT id, short x, short y, bool first, short cx = 42) {
    return {"Button", id,
            text,     WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (first ? (DWORD)(WS_GROUP | WS_TABSTOP) : 0u),
            x,        (short)(y + 1),
            cx,       10};
}
// For a drop-down list the height covers the opened list too, hence 120 units in a row only 16
// units high. CBS_SORT is left out on purpose of the index: entries keep the order in which they
// are added, and the bindings store positions.
DlgItem List(UINT id, short x, short y, short cx, DWORD extra = 0) {
    return {"ComboBox", id, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | extra,
            x,          y,  cx, 120};
}
DlgItem Edit(UINT id, short x, short y, short cx, DWORD extra = 0, short cy = 12) {
    return zyv::res::EditText(id, x, y, cx, cy, ES_AUTOHSCROLL | extra);
}
DlgItem Check(const char* text, UINT id, short x, short y, short cx = 30) {
    return {"Button", id, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, x, (short)(y + 1), cx, 10};
}
// The window class comes from the Windows common controls, which must be registered before a
// dialog holding it is created.
DlgItem Address(UINT id, short x, short y) {
    return {"SysIPAddress32", id, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, x, y, 90, 12};
}

// A caption and its radio pair; the pair is a group of its own.
void Pair(std::vector<DlgItem>& v, const char* label, UINT off, UINT on, short x, short y, const char* offText = "OFF",
          const char* onText = "ON", DWORD extra = 0) {
    v.push_back(Label(label, x, y));
    // Offsets 92 and 144 put the radios in the field column: with x = 15 they start at 107 and
    // 159, under the lists and edits placed at 107.
    DlgItem a = Radio(offText, off, (short)(x + 92), y, true, 48);
    DlgItem b = Radio(onText, on, (short)(x + 144), y, false, 52);
    // Added to both buttons, so that a style such as WS_DISABLED can't apply to half a pair.
    a.style |= extra;
    b.style |= extra;
    v.push_back(a);
    v.push_back(b);
}

// All pages get the same size and are plain child windows without a caption, so they can take one
// another's place inside an owner window.
zyv::res::DlgTemplate Page(UINT id, std::vector<DlgItem> items) {
    return {id, "", WS_CHILD, 0, 0, 443, 415, "MS Shell Dlg", 9, std::move(items)};
}

// Control ids are unique within a page only. 1065, for example, is a covert radio here, a relay
// check box on the Event page and the subnet mask on the Link page, so an id means something only
// together with its page.
std::vector<DlgItem> ScreenItems() {
    std::vector<DlgItem> v;
    v.push_back(Group("SCREEN", 7, 7, 210, 112));
    v.push_back(Label("CH NUMBER", 15, 20));
    v.push_back(List(1067, 107, 20, 60));
    v.push_back(Label("TITLE", 15, 36));
    v.push_back(Edit(1054, 107, 36, 100));
    v.push_back(Label("BRIGHTNESS", 15, 52));
    v.push_back(List(1068, 107, 52, 60));
    v.push_back(Label("CONTRAST", 15, 68));
    v.push_back(List(1069, 107, 68, 60));
    v.push_back(Label("SHARPNESS", 15, 84));
    v.push_back(List(1094, 107, 84, 60));
    v.push_back(Label("VIDEO OUTPUT SELECT", 15, 100));
    v.push_back(Edit(1098, 107, 100, 60, ES_READONLY));
    v.push_back(Group("DISPLAY", 225, 7, 211, 112));
    // The doubled ampersand shows as a single one; a lone & would be taken as the mark of a
    // keyboard shortcut.
    Pair(v, "DATE && TIME", 1078, 1077, 233, 20);
    Pair(v, "HDD FREE SPACE", 1080, 1079, 233, 36);
    Pair(v, "RECORD STATUS", 1082, 1081, 233, 52);
    Pair(v, "TITLE", 1084, 1083, 233, 68);
    // The off id always comes first in the call, whatever the numeric order: here off is the lower
    // number, while in the four rows above it is the higher. The constructor's table must keep the
    // same order.
    Pair(v, "REMOTE ID", 1095, 1096, 233, 84);
    v.push_back(Group("COVERT", 7, 127, 210, 64));
    v.push_back(Label("CH NUMBER", 15, 140));
    v.push_back(List(1085, 107, 140, 60));
    Pair(v, "LIVE", 1087, 1086, 15, 156);
    Pair(v, "PLAYBACK", 1065, 1088, 15, 172);
    v.push_back(Group("SPOT", 225, 127, 211, 64));
    Pair(v, "TITLE DISPLAY", 1090, 1089, 233, 140);
    Pair(v, "MODE", 1091, 1092, 233, 156, "MANUAL", "SEQUENCE");
    Pair(v, "EVENT SCREEN", 1066, 1093, 233, 172);
    return v;
}

// Row by row, four columns each: relay r and column c are at 4 * r + c, so RELAY 2 with V-loss (r
// = 1, c = 2) is entry 6, id 1075. The ids jump from 1068 to 1073, so they must be looked up here
// and can't be computed from the first one. The same index selects the entry of m_form.relays.
constexpr UINT kRelayIds[16] = {1065, 1066, 1067, 1068, 1073, 1074, 1075, 1076,
                                1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084};

std::vector<DlgItem> EventItems() {
    std::vector<DlgItem> v;
    v.push_back(Group("EVENT", 7, 7, 210, 148));
    Pair(v, "CHECK", 1104, 1103, 15, 20);
    Pair(v, "MESSAGE", 1106, 1105, 15, 36);
    Pair(v, "BUZZER", 1108, 1107, 15, 52);
    Pair(v, "SWITCH TO EVENT SCREEN", 1110, 1109, 15, 68);
    v.push_back(Label("EVENT DISPLAY MIN TIME", 15, 84));
    v.push_back(List(1111, 107, 84, 60));
    v.push_back(Label("EVENT DISPLAY MAX TIME", 15, 100));
    v.push_back(List(1112, 107, 100, 60));
    Pair(v, "TEXT MONITORING", 1115, 1114, 15, 116);
    v.push_back(Label("SENSOR TYPE", 15, 134));
    v.push_back(List(1116, 107, 134, 45));
    // Built by hand and not with Pair, because the channel list takes the place where the off
    // radio would stand.
    v.push_back(Radio("NO", 1117, 157, 134, true, 26));
    v.push_back(Radio("NC", 1118, 185, 134, false, 26));
    v.push_back(Group("RELAY", 225, 7, 211, 84));
    const char* columns[4] = {"Sensor", "Motion", "V-loss", "Power"};
    const char* rows[4] = {"RELAY 1", "RELAY 2", "RELAY 3", "RELAY 4"};
    for (int c = 0; c < 4; ++c) v.push_back(Label(columns[c], (short)(280 + 38 * c), 18, 36));
    for (int r = 0; r < 4; ++r) {
        v.push_back(Label(rows[r], 233, (short)(32 + 14 * r), 44));
        for (int c = 0; c < 4; ++c)
            v.push_back(Check("", kRelayIds[4 * r + c], (short)(284 + 38 * c), (short)(32 + 14 * r), 12));
    }
    v.push_back(Group(" MD ", 225, 99, 211, 56));
    v.push_back(Label("MD CHANNEL", 233, 112));
    v.push_back(List(1119, 325, 112, 60));
    Pair(v, "MD SETUP", 1121, 1120, 233, 128);
    Pair(v, "AREA DISPLAY", 1130, 1129, 233, 142);
    v.push_back(Group("TEXT", 7, 163, 429, 82));
    v.push_back(Label("DEVICE", 15, 176));
    // The controls of the TEXT group start disabled, and the page's ApplyRules is empty, so it
    // does not enable them. Those with a binding still show their values.
    v.push_back(List(1123, 107, 176, 80, WS_DISABLED));
    v.push_back(Label("SYNC CHANNEL", 15, 192));
    v.push_back(List(1122, 107, 192, 60, WS_DISABLED));
    Pair(v, "CHECK PROTOCOL", 1125, 1124, 15, 208, "OFF", "ON", WS_DISABLED);
    v.push_back(Label("HEADER1", 233, 176));
    v.push_back(Edit(1126, 325, 176, 80, WS_DISABLED));
    v.push_back(Label("HEADER2", 233, 192));
    v.push_back(Edit(1127, 325, 192, 80, WS_DISABLED));
    v.push_back(Label("DELIMITER", 233, 208));
    v.push_back(Edit(1128, 325, 208, 80, WS_DISABLED));
    v.push_back(Label("LINES", 233, 224));
    // 1069 falls in the gap of kRelayIds, so it doesn't collide with a relay check box.
    v.push_back(Edit(1069, 325, 224, 30, WS_DISABLED));
    return v;
}

std::vector<DlgItem> SystemItems() {
    std::vector<DlgItem> v;
    v.push_back(Group("SYSTEM", 7, 7, 210, 80));
    v.push_back(Label("LANGUAGE", 15, 20));
    v.push_back(List(1153, 107, 20, 80));
    Pair(v, "KEY BUZZER", 1155, 1154, 15, 36);
    v.push_back(Label("DVR ALIAS", 15, 52));
    v.push_back(Edit(1325, 107, 52, 100));
    v.push_back(Label("REMOTE ID", 15, 68));
    v.push_back(List(1157, 107, 68, 50));
    v.push_back(Group("DATE-SETUP", 225, 7, 211, 48));
    v.push_back(Label("DATE FORMAT", 233, 20));
    v.push_back(List(1164, 325, 20, 70));
    Pair(v, "DAYLIGHT SAVING", 1165, 1064, 233, 36);
    v.push_back(Group("PTZ", 7, 95, 210, 64));
    v.push_back(Label("CH NUMBER", 15, 108));
    v.push_back(List(1055, 107, 108, 60));
    v.push_back(Label("CAMERA ID", 15, 124));
    v.push_back(Edit(1075, 107, 124, 40, ES_NUMBER));
    v.push_back(Label("MODEL", 15, 140));
    v.push_back(List(1056, 107, 140, 80));
    return v;
}

// The connection rows the Link and Web pages share: the type list, the
// DHCP radios or the xDSL user id, the address rows or the xDSL password.
void ConnectionRows(std::vector<DlgItem>& v, UINT type, UINT dhcpOff, UINT dhcpOn, const UINT address[4]) {
    v.push_back(Label("TYPE", 15, 20));
    v.push_back(List(type, 107, 20, 70));
    v.push_back(Label("DHCP", 15, 36, 88, IDC_CAPTION_DHCP));
    v.push_back(Radio("OFF", dhcpOff, 107, 36, true, 48));
    v.push_back(Radio("ON", dhcpOn, 159, 36, false, 48));
    // Lies on the same spot as the DHCP radios, as the password edit further down lies on the IP
    // address. ConnectionRule must run before the page is used, to leave one of each overlapping
    // set visible.
    v.push_back(Edit(IDC_XDSL_USER, 107, 36, 100));
    v.push_back(Label("IP ADDRESS", 15, 52, 88, IDC_CAPTION_ADDRESS));
    v.push_back(Address(address[0], 107, 52));
    v.push_back(Edit(IDC_XDSL_PASSWORD, 107, 52, 100));
    v.push_back(Label("SUBNET MASK", 15, 68, 88, IDC_CAPTION_MASK));
    v.push_back(Address(address[1], 107, 68));
    v.push_back(Label("GATEWAY", 15, 84, 88, IDC_CAPTION_GATEWAY));
    v.push_back(Address(address[2], 107, 84));
    v.push_back(Label("DNS", 15, 100, 88, IDC_CAPTION_DNS));
    v.push_back(Address(address[3], 107, 100));
}

// Order matters: address, mask, gateway, DNS. ConnectionRows places the rows by this index and the
// page constructors pick the form field by it.
constexpr UINT kLinkAddress[4] = {1064, 1065, 1068, 1069};
constexpr UINT kWebAddress[4] = {1369, 1370, 1371, 1372};

std::vector<DlgItem> LinkItems() {
    std::vector<DlgItem> v;
    v.push_back(Group("LINK", 7, 7, 210, 144));
    ConnectionRows(v, 1129, 1131, 1130, kLinkAddress);
    v.push_back(Label("PORT", 15, 116));
    v.push_back(Edit(1132, 107, 116, 50, ES_NUMBER));
    Pair(v, "SWR", 1071, 1133, 15, 132);
    v.push_back(Group("RS 232/422/485", 225, 7, 211, 144));
    v.push_back(Label("TYPE", 233, 20));
    v.push_back(List(1134, 325, 20, 70));
    v.push_back(Label("SYSTEM ID", 233, 36));
    v.push_back(Edit(1140, 325, 36, 40, ES_NUMBER));
    v.push_back(Radio("PORT A", 1146, 325, 52, true, 48));
    v.push_back(Radio("PORT B", 1147, 377, 52, false, 48));
    v.push_back(Label("BAUD RATE", 233, 68));
    v.push_back(List(1145, 325, 68, 60));
    // The captions give the meaning of the value: 0 is 7 bits and 1 is 8 bits. Likewise 0 is one
    // stop bit and 1 is two in the row for STOP BIT.
    Pair(v, "DATA BIT", 1144, 1143, 233, 84, "7", "8");
    v.push_back(Label("PARITY BIT", 233, 100));
    v.push_back(List(1142, 325, 100, 60));
    Pair(v, "STOP BIT", 1141, 1148, 233, 116, "1", "2");
    v.push_back(Group("E-MAIL", 7, 159, 429, 96));
    Pair(v, "E-MAIL CHECK", 1150, 1149, 15, 172);
    v.push_back(Label("to", 15, 188));
    // The only edit with several lines; it gets twice the usual height, and the next row starts at
    // 216 to make room for it.
    v.push_back(Edit(1066, 107, 188, 100, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 24));
    Pair(v, "AUTHENTICATION", 1152, 1151, 15, 216);
    v.push_back(Label("SMTP SERVER", 15, 232));
    v.push_back(Edit(1063, 107, 232, 100));
    v.push_back(Label("ID", 233, 172));
    v.push_back(Edit(1067, 325, 172, 70));
    v.push_back(Label("PW", 233, 188));
    v.push_back(Edit(1070, 325, 188, 70, ES_PASSWORD));
    return v;
}

std::vector<DlgItem> WebItems() {
    std::vector<DlgItem> v;
    v.push_back(Group("NETWORK", 7, 7, 210, 176));
    ConnectionRows(v, 1366, 1367, 1368, kWebAddress);
    v.push_back(Label("CONTROL PORT", 15, 116));
    v.push_back(Edit(1375, 107, 116, 50, ES_NUMBER));
    v.push_back(Label("HTTP PORT", 15, 132));
    v.push_back(Edit(1134, 107, 132, 50, ES_NUMBER));
    v.push_back(Label("FTP PORT", 15, 148));
    v.push_back(Edit(1135, 107, 148, 50, ES_NUMBER));
    Pair(v, "SWR", 1373, 1374, 15, 164);
    v.push_back(Group("VIDEO", 225, 7, 211, 128));
    v.push_back(Label("CH NUMBER", 233, 20));
    v.push_back(List(1359, 325, 20, 60));
    v.push_back(Label("TITLE", 233, 36));
    v.push_back(Edit(1360, 325, 36, 100));
    Pair(v, "MODE", 1357, 1358, 233, 52, "MPEG4", "JPEG");
    v.push_back(Label("RESOLUTION", 233, 68));
    v.push_back(List(1070, 325, 68, 70));
    v.push_back(Label("FRAME RATE", 233, 84));
    v.push_back(List(1072, 325, 84, 90));
    v.push_back(Label("BITRATE", 233, 100));
    v.push_back(List(1361, 325, 100, 70));
    v.push_back(Label("VIDEO", 233, 116));
    const char* numbers[4] = {"1", "2", "3", "4"};
    // Ids run on from 1341 for video and from 1345 for audio, so channel index 2 has 1343 and
    // 1347. The constructor and ApplyRules compute them in the same way.
    for (int c = 0; c < 4; ++c) v.push_back(Check(numbers[c], (UINT)(1341 + c), (short)(325 + 26 * c), 116, 24));
    v.push_back(Group("AUDIO", 225, 143, 211, 40));
    v.push_back(Label("AUDIO IN", 233, 154));
    for (int c = 0; c < 4; ++c) v.push_back(Check(numbers[c], (UINT)(1345 + c), (short)(325 + 26 * c), 154, 24));
    Pair(v, "AUDIO OUT", 1073, 1136, 233, 168, "DISABLE", "ENABLE");
    return v;
}

void RegisterPageResources() {
    // Built once, on the first call, and static because its address is handed to Register: the
    // templates stay valid after the function returns.
    static const zyv::res::Source source = {
        {},
        {Page(IDD_SCREEN, ScreenItems()), Page(IDD_EVENT, EventItems()), Page(IDD_LINK, LinkItems()),
         Page(IDD_SYSTEM, SystemItems()), Page(IDD_WEB, WebItems())},
    };
    static bool done = false;
    // Each page's constructor comes through here; the flag keeps the later ones from registering
    // the same source again.
    if (!done) zyv::res::Register(&source);
    done = true;
}

// Entry 0 reads "CH 01", so a list position is the channel number less one. With n at 0 or below
// the list is empty.
std::vector<std::string> Channels(int n) {
    std::vector<std::string> out;
    char text[16];
    for (int c = 1; c <= n; ++c) {
        std::snprintf(text, sizeof text, "CH %02d", c);
        out.push_back(text);
    }
    return out;
}

// Both ends are included, and the list is empty when from exceeds to. An entry's position is its
// value less from: in Range(-7, 7, "%d") the 15 entries put "0" at position 7. The format must
// take exactly one int.
std::vector<std::string> Range(int from, int to, const char* format) {
    std::vector<std::string> out;
    char text[32];
    for (int v = from; v <= to; ++v) {
        std::snprintf(text, sizeof text, format, v);
        out.push_back(text);
    }
    return out;
}

}  // namespace

// ---- every page -----------------------------------------------------------------------

CSetupPage::CSetupPage(SetupBlocks& blocks, int type, UINT idd) : CDialog(idd), m_blocks(blocks), m_nType(type) {
    // The templates have to be registered before CreatePage asks for one by its id, and the
    // constructor is the one step that surely precedes it.
    RegisterPageResources();
}

// Separate from the constructor, so a page object can exist without a window. The methods that
// touch controls therefore test GetSafeHwnd first.
BOOL CSetupPage::CreatePage(CWnd* owner) { return Create(m_nIDTemplate, owner); }

BOOL CSetupPage::OnInitDialog() {
    CDialog::OnInitDialog();
    m_bLoaded = false;
    Refresh();
    return TRUE;
}

// Rebuilds the page from m_form: lists first, values second. Emptying a list drops its selection,
// and a position can only be selected once its entry exists, so the order can't be turned round.
// Without a window nothing happens.
void CSetupPage::Refresh() {
    if (!GetSafeHwnd()) return;
    m_bShowing = true;
    FillLists();
    m_bShowing = false;
    ShowForm();
}

// Copies m_form into the controls through the bindings, the reverse of TakeForm. Lists are not
// refilled here; when the entries themselves change, Refresh is needed.
void CSetupPage::ShowForm() {
    if (!GetSafeHwnd()) return;
    // The earlier state is put back at the end, so a call made while the flag is already set
    // doesn't clear it too early.
    const bool was = m_bShowing;
    m_bShowing = true;
    for (const Binding& b : m_bindings) {
        switch (b.kind) {
        case Binding::Radio:
            // A value other than 0 or 1 leaves both buttons unchecked, which is how an unknown
            // setting is shown.
            CheckDlgButton((int)b.id, *b.value == 0 ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton((int)b.onId, *b.value == 1 ? BST_CHECKED : BST_UNCHECKED);
            break;
        case Binding::Check: CheckDlgButton((int)b.id, *b.value ? BST_CHECKED : BST_UNCHECKED); break;
        // The value is a position in the list, not the number displayed. With -1, or a position
        // past the end, the list shows no selection.
        case Binding::List: SendDlgItemMessage((int)b.id, CB_SETCURSEL, (WPARAM)*b.value); break;
        case Binding::Edit:
        case Binding::Number: {
            const std::string text = b.kind == Binding::Edit ? *b.text : std::to_string(*b.value);
            CString now;
            GetDlgItemText((int)b.id, now);
            // Set only when it differs, so a text being typed keeps its caret.
            if (text != now.GetString()) SetDlgItemText((int)b.id, text.c_str());
            break;
        }
        case Binding::Address: SendDlgItemMessage((int)b.id, IPM_SETADDRESS, 0, (LPARAM)*b.address); break;
        }
    }
    // Comes last, so the rules see controls that already match the form, and before the flag is
    // restored, because a page's rules may set texts themselves and those changes must not count
    // as edits by the user.
    ApplyRules();
    m_bShowing = was;
}

// Reads every bound control and not just the one that changed, so m_form as a whole matches the
// page when OnEdited runs. Controls without a binding are left to the page.
void CSetupPage::TakeForm() {
    if (!GetSafeHwnd()) return;
    for (const Binding& b : m_bindings) {
        switch (b.kind) {
        case Binding::Radio:
            // With neither button checked the old value stays, so an unknown setting shown as two
            // empty radios survives an edit elsewhere on the page.
            if (IsDlgButtonChecked((int)b.onId)) *b.value = 1;
            else if (IsDlgButtonChecked((int)b.id)) *b.value = 0;
            break;
        case Binding::Check: *b.value = IsDlgButtonChecked((int)b.id) ? 1 : 0; break;
        // A list without a selection yields -1, the same value that makes ShowForm clear it. Code
        // that stores the value as a byte has to allow for that.
        case Binding::List: *b.value = (int)SendDlgItemMessage((int)b.id, CB_GETCURSEL); break;
        case Binding::Edit:
        case Binding::Number: {
            CString text;
            GetDlgItemText((int)b.id, text);
            if (b.kind == Binding::Edit) *b.text = text.GetString();
            else *b.value = std::atoi(text.GetString());
            break;
        }
        case Binding::Address: {
            DWORD a = 0;
            SendDlgItemMessage((int)b.id, IPM_GETADDRESS, 0, (LPARAM)&a);
            *b.address = a;
            break;
        }
        }
    }
}

// Path of every user change: control to form (TakeForm), form to the page's own action (OnEdited),
// form back to controls (ShowForm). The last step makes visible what the action changed in the
// form and applies the rules anew.
BOOL CSetupPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // The codes are bare numbers shared between control classes and even menus, where a menu
    // command also arrives as 0. Hence the test below that the id belongs to a control on the
    // page; OK and Cancel are left to CDialog.
    const bool edit = code == BN_CLICKED || code == CBN_SELCHANGE || code == EN_CHANGE;
    if (edit && id != IDOK && id != IDCANCEL && GetDlgItem((int)id)) {
        // Setting a text from code sends EN_CHANGE just as typing does. Without this exit ShowForm
        // would call itself again through TakeForm, which would read controls that are only half
        // updated.
        if (m_bShowing) return TRUE;
        TakeForm();
        OnEdited(id, code);
        ShowForm();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// Replaces all entries and loses the selection, so a caller has to select again afterwards; for
// bound lists ShowForm does it.
void CSetupPage::FillList(UINT id, const std::vector<std::string>& items) {
    SendDlgItemMessage((int)id, CB_RESETCONTENT);
    for (const auto& s : items) SendDlgItemMessage((int)id, CB_ADDSTRING, 0, (LPARAM)s.c_str());
}

// An id that is not on the page is passed over silently, as in Enable.
void CSetupPage::Show(UINT id, bool show) {
    if (CWnd* w = GetDlgItem((int)id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSetupPage::Enable(UINT id, bool enable) {
    if (CWnd* w = GetDlgItem((int)id)) w->EnableWindow(enable);
}

// ---- Screen page ----------------------------------------------------------------------

CScreenPage::CScreenPage(SetupBlocks& b) : CSetupPage(b, BLOCK_SCREEN, IDD_SCREEN) {
    // The bindings hold pointers to fields of m_form, so the form must stay at its address for as
    // long as the page is in use. ShowForm and TakeForm handle them in the order of these calls.
    BindList(1067, &m_form.chosen);
    BindEdit(1054, &m_form.title);
    BindList(1068, &m_form.brightness);
    BindList(1069, &m_form.contrast);
    BindList(1094, &m_form.sharpness);
    BindEdit(1098, &m_form.videoOutput);
    // Off id, then on id, in the order of the rows in the DISPLAY group; row i belongs to
    // m_form.display[i].
    const UINT display[5][2] = {{1078, 1077}, {1080, 1079}, {1082, 1081}, {1084, 1083}, {1095, 1096}};
    for (int i = 0; i < 5; ++i) BindRadio(display[i][0], display[i][1], &m_form.display[i]);
    BindList(1085, &m_form.covertChosen);
    BindRadio(1087, 1086, &m_form.liveCovert);
    BindRadio(1065, 1088, &m_form.playbackCovert);
    BindRadio(1090, 1089, &m_form.spot[0]);
    BindRadio(1091, 1092, &m_form.spot[1]);
    BindRadio(1066, 1093, &m_form.spot[2]);
}

void CScreenPage::FillLists() {
    FillList(1067, Channels(m_form.channels));
    FillList(1085, Channels(m_form.channels));
    // The bound brightness is a position: 0 stands for -7 and 14 for 7. Sharpness works alike,
    // with position 3 for 0.
    FillList(1068, Range(-7, 7, "%d"));
    // These entries come from the form and not from a fixed range, so they are only as current as
    // the last Refresh.
    FillList(1069, m_form.contrastItems);
    FillList(1094, Range(-3, 0, "%d"));
}

void CScreenPage::ApplyRules() {
    Enable(1090, m_form.spotTitleEnabled);
    Enable(1089, m_form.spotTitleEnabled);
}

void CScreenPage::OnEdited(UINT id, UINT code) {
    // TakeForm has already run, so m_form.chosen is the new channel while the title and picture
    // fields still hold what was on display for the one before.
    if (code == CBN_SELCHANGE) {
        if (id == 1067) ChooseChannel(m_form.chosen);
        if (id == 1085) ChooseCovertChannel(m_form.covertChosen);
        if (id == 1068) SetBrightness(m_form.brightness);
        if (id == 1069) SetContrast(m_form.contrast);
        if (id == 1094) SetSharpness(m_form.sharpness);
    } else if (code == BN_CLICKED) {
        // Either button of a pair leads to the same call, since the form value already tells which
        // one is checked. The DISPLAY and SPOT radios need no action here; their state simply
        // stays in m_form.
        if (id == 1087 || id == 1086) SetLiveCovert(m_form.liveCovert);
        if (id == 1065 || id == 1088) SetPlaybackCovert(m_form.playbackCovert);
    } else if (code == EN_CHANGE && id == 1054) {
        // Runs at each keystroke, not when the edit is left, so SetTitle also gets the unfinished
        // texts.
        SetTitle(m_form.title);
    }
}

// ---- Event page -----------------------------------------------------------------------

CEventPage::CEventPage(SetupBlocks& b) : CSetupPage(b, BLOCK_EVENT, IDD_EVENT) {
    const UINT radios[5][2] = {{1104, 1103}, {1106, 1105}, {1108, 1107}, {1110, 1109}, {1115, 1114}};
    for (int i = 0; i < 5; ++i) BindRadio(radios[i][0], radios[i][1], &m_form.radios[i]);
    BindList(1111, &m_form.minTime);
    BindList(1112, &m_form.maxTime);
    BindList(1116, &m_form.sensorChosen);
    BindRadio(1117, 1118, &m_form.sensorType);
    BindList(1119, &m_form.motionChosen);
    BindRadio(1121, 1120, &m_form.motion);
    BindRadio(1130, 1129, &m_form.area);
    for (int i = 0; i < 16; ++i) BindCheck(kRelayIds[i], &m_form.relays[i]);
    BindList(1122, &m_form.syncChannel);
    BindRadio(1125, 1124, &m_form.checkProtocol);
    BindEdit(1126, &m_form.header1);
    BindEdit(1127, &m_form.header2);
    BindEdit(1128, &m_form.delimiter);
    BindNumber(1069, &m_form.lines);
}

void CEventPage::FillLists() {
    FillList(1111, Range(1, 5, "%d sec"));
    // "ALWAYS" takes position 0 and the seconds start at 3, so position 1 is 3 sec, position 10 is
    // 12 sec and the last one, 97, is 99 sec. The minimum list has no such entry: there position 0
    // is 1 sec.
    std::vector<std::string> longest = {"ALWAYS"};
    for (const auto& s : Range(3, 99, "%d sec")) longest.push_back(s);
    FillList(1112, longest);
    std::vector<std::string> sensors = Channels(m_form.channels);
    // "ALL" follows the last channel, so its position equals m_form.channels: 16 on a unit with 16
    // channels. ChooseSensorChannel is passed that value as well.
    sensors.push_back("ALL");
    FillList(1116, sensors);
    FillList(1119, Channels(m_form.channels));
    FillList(1122, Channels(m_form.channels));
    FillList(1123, {"NORMAL", "FINGER007", "BT4000", "KF-2000"});
    // The device list has no binding, so ShowForm would leave it blank; its first entry is
    // selected here.
    SendDlgItemMessage(1123, CB_SETCURSEL, 0);
}

void CEventPage::ApplyRules() {}

// Handles just the controls whose change needs more than a new form value. The others, such as the
// relay check boxes and the times, are already in m_form after TakeForm.
void CEventPage::OnEdited(UINT id, UINT code) {
    if (code == CBN_SELCHANGE) {
        if (id == 1116) ChooseSensorChannel(m_form.sensorChosen);
        if (id == 1119) ChooseMotionChannel(m_form.motionChosen);
    } else if (code == BN_CLICKED) {
        if (id == 1117 || id == 1118) SetSensorType(m_form.sensorType);
        if (id == 1121 || id == 1120) SetMotion(m_form.motion);
        if (id == 1130 || id == 1129) SetAreaDisplay(m_form.area);
    }
}

// ---- System page ----------------------------------------------------------------------

CSystemPage::CSystemPage(SetupBlocks& b) : CSetupPage(b, BLOCK_SYSTEM, IDD_SYSTEM) {
    BindList(1153, &m_form.language);
    BindRadio(1155, 1154, &m_form.keyBuzzer);
    BindEdit(1325, &m_form.alias);
    BindList(1157, &m_form.remoteId);
    BindList(1164, &m_form.dateFormat);
    BindRadio(1165, 1064, &m_form.daylightSaving);
    BindList(1055, &m_form.chosen);
    BindEdit(1075, &m_form.cameraId);
    BindList(1056, &m_form.protocol);
}

void CSystemPage::FillLists() {
    // The form holds the position of the language, so the order of these names is part of the
    // data: a name put in the middle would shift the meaning of those after it. The same goes for
    // the date formats and the PTZ models.
    FillList(1153, {"ENGLISH", "KOREAN", "JAPANESE", "CHINESE", "TAIWAN", "TURKISH", "GERMAN", "ITALIAN", "FRENCH",
                    "PORTUGUESE", "RUSSIAN", "SPANISH"});
    std::vector<std::string> remote = Range(1, 16, "%d");
    // Position 16, after the ids 1 to 16 at positions 0 to 15.
    remote.push_back("ALL");
    FillList(1157, remote);
    FillList(1164, {"YY/MM/DD", "MM/DD/YY", "DD/YY/MM"});
    // Fixed at 16 entries, unlike the channel lists of the other pages, which follow
    // m_form.channels.
    FillList(1055, Channels(16));
    FillList(1056, {"NONE", "SPD", "PELCO(D)", "PANASONIC", "SCC", "SRX"});
}

void CSystemPage::ApplyRules() {}

void CSystemPage::OnEdited(UINT id, UINT code) {
    if (code == CBN_SELCHANGE && id == 1055) ChooseChannel(m_form.chosen);
    if (code == CBN_SELCHANGE && id == 1056) SetProtocol(m_form.protocol);
    // The camera id is bound as text, so SetCameraId receives exactly what was typed, an empty
    // string included.
    if (code == EN_CHANGE && id == 1075) SetCameraId(m_form.cameraId);
}

// ---- the connection rows of the Link and Web pages ----------------------------------

namespace {

// xDSL: the user id and password rows; Ethernet: the DHCP radios, and the
// address rows while DHCP is off.
void ConnectionRule(CWnd* page, int linkType, int dhcp, UINT dhcpOff, UINT dhcpOn, const UINT address[4],
                    const char* addressCaption, const char* passwordCaption) {
    // The same work as CSetupPage::Show, repeated because a free function is given only a CWnd.
    auto show = [&](UINT id, bool on) {
        if (CWnd* w = page->GetDlgItem((int)id)) w->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    const bool xdsl = linkType == 1;
    // Anything but 1 counts as DHCP off, so the address rows also appear when the setting is
    // unknown. Ethernet with dhcp 1 hides all four rows; xDSL hides them whatever dhcp says.
    const bool rows = !xdsl && dhcp != 1;
    // One caption serves two fields that share a place, so its text has to change together with
    // the field shown beside it.
    page->SetDlgItemText(IDC_CAPTION_DHCP, xdsl ? "ID" : "DHCP");
    page->SetDlgItemText(IDC_CAPTION_ADDRESS, xdsl ? passwordCaption : addressCaption);
    show(dhcpOff, !xdsl);
    show(dhcpOn, !xdsl);
    show(IDC_XDSL_USER, xdsl);
    show(IDC_XDSL_PASSWORD, xdsl);
    // Stays visible under xDSL, where it names the password edit. It disappears only for Ethernet
    // with DHCP on.
    show(IDC_CAPTION_ADDRESS, xdsl || rows);
    for (int i = 0; i < 4; ++i) show(address[i], rows);
    for (UINT id : {IDC_CAPTION_MASK, IDC_CAPTION_GATEWAY, IDC_CAPTION_DNS}) show(id, rows);
}

}  // namespace

// ---- Link page ------------------------------------------------------------------------

CLinkPage::CLinkPage(SetupBlocks& b) : CSetupPage(b, BLOCK_LINK, IDD_LINK) {
    BindList(1129, &m_form.linkType);
    BindEdit(IDC_XDSL_USER, &m_form.userId);
    BindEdit(IDC_XDSL_PASSWORD, &m_form.password);
    BindRadio(1131, 1130, &m_form.dhcp);
    BindEdit(1132, &m_form.port);
    BindRadio(1071, 1133, &m_form.swr);
    for (int i = 0; i < 4; ++i)
        BindAddress(kLinkAddress[i], i == 0   ? &m_form.address
                                     : i == 1 ? &m_form.mask
                                     : i == 2 ? &m_form.gateway
                                              : &m_form.dns);
    // Of the serial group only the type and the port are bound. System id, baud rate, data bits,
    // parity and stop bits depend on which settings are active, so ApplyRules fills them in and
    // OnEdited reads them directly.
    BindList(1134, &m_form.serialType);
    BindRadio(1146, 1147, &m_form.serialPort);
    BindRadio(1150, 1149, &m_form.emailCheck);
    BindEdit(1066, &m_form.recipient);
    BindRadio(1152, 1151, &m_form.authentication);
    BindEdit(1063, &m_form.smtpServer);
    BindEdit(1067, &m_form.smtpUser);
    BindEdit(1070, &m_form.smtpPassword);
}

void CLinkPage::FillLists() {
    FillList(1129, {"Ethernet", "xDSL"});
    FillList(1134, {"RS 232", "RS 422/485"});
    FillList(1145, {"2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    FillList(1142, {"NONE", "ODD", "EVEN"});
}

void CLinkPage::ApplyRules() {
    // Off id before on id, as in ConnectionRows, although the off id is the higher number here.
    ConnectionRule(this, m_form.linkType, m_form.dhcp, 1131, 1130, kLinkAddress, "IP ADDRESS", "PW");
    // The serial fields shown: RS 232's, or those of the chosen RS 422/485 port.
    const bool rs485 = m_form.serialType == 1;
    // RS 232 has neither a system id nor a choice of port, so the three controls can be used only
    // with RS 422/485.
    for (UINT id : {1140u, 1146u, 1147u}) Enable(id, rs485);
    // The system id as stored, unless the edit already says it (as "258" says 2).
    CString id;
    GetDlgItemText(1140, id);
    // The resulting EN_CHANGE is swallowed because ShowForm has set m_bShowing; otherwise
    // switching to RS 232 would end in SetSystemId with an empty text. With RS 422/485 an emptied
    // edit is filled again from byte 87 of the block.
    if (!rs485) SetDlgItemText(1140, "");
    else if (id.IsEmpty() || (BYTE)std::strtoul(id.GetString(), nullptr, 10) != Block()[87])
        SetDlgItemText(1140, std::to_string(Block()[87]).c_str());
    // SerialValue gives the position in the list: 0 for 2400, 2 for 9600. The lists must have been
    // filled before, which Refresh ensures.
    SendDlgItemMessage(1145, CB_SETCURSEL, (WPARAM)SerialValue(kBaud));
    CheckDlgButton(1144, SerialValue(kDataBits) == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(1143, SerialValue(kDataBits) == 1 ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessage(1142, CB_SETCURSEL, (WPARAM)SerialValue(kParity));
    CheckDlgButton(1141, SerialValue(kStopBits) == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(1148, SerialValue(kStopBits) == 1 ? BST_CHECKED : BST_UNCHECKED);
    const bool mail = m_form.emailCheck == 1;
    for (UINT id : {1066u, 1063u, 1152u, 1151u}) Enable(id, mail);
    // The login fields need both settings: mail switched on and authentication on. Disabled edits
    // keep their text, and TakeForm goes on reading it.
    for (UINT id : {1067u, 1070u}) Enable(id, mail && m_form.authentication == 1);
}

void CLinkPage::OnEdited(UINT id, UINT code) {
    if (code == CBN_SELCHANGE) {
        if (id == 1129) SetLinkType(m_form.linkType);
        if (id == 1134) SetSerialType(m_form.serialType);
        // Read from the control because no form field holds it. ShowForm, called next, selects
        // whatever SerialValue then returns, so the block has the last word and not the list.
        if (id == 1145) SetSerial(kBaud, (int)SendDlgItemMessage(1145, CB_GETCURSEL));
        if (id == 1142) SetSerial(kParity, (int)SendDlgItemMessage(1142, CB_GETCURSEL));
    } else if (code == BN_CLICKED) {
        if (id == 1131 || id == 1130) SetDhcp(m_form.dhcp);
        if (id == 1146 || id == 1147) SetSerialPort(m_form.serialPort);
        // The click arrives after Windows has switched the radios, so asking the second button is
        // enough: checked means 1 (8 bits), unchecked means 0 (7 bits).
        if (id == 1144 || id == 1143) SetSerial(kDataBits, IsDlgButtonChecked(1143) ? 1 : 0);
        if (id == 1141 || id == 1148) SetSerial(kStopBits, IsDlgButtonChecked(1148) ? 1 : 0);
        // Written to the block at once, without a setter. A click leaves one radio of the pair
        // checked, so TakeForm has just stored 0 or 1 and the cast to a byte loses nothing.
        if (id == 1150 || id == 1149) Block()[96] = (BYTE)m_form.emailCheck;
        if (id == 1152 || id == 1151) Block()[127] = (BYTE)m_form.authentication;
    } else if (code == EN_CHANGE && id == 1140) {
        CString text;
        GetDlgItemText(1140, text);
        SetSystemId(text.GetString());
    }
}

// ---- Web page -------------------------------------------------------------------------

CWebPage::CWebPage(SetupBlocks& b) : CSetupPage(b, BLOCK_WEB, IDD_WEB) {
    BindList(1366, &m_form.linkType);
    BindRadio(1367, 1368, &m_form.dhcp);
    BindEdit(IDC_XDSL_USER, &m_form.userId);
    BindEdit(IDC_XDSL_PASSWORD, &m_form.password);
    for (int i = 0; i < 4; ++i)
        BindAddress(kWebAddress[i], i == 0   ? &m_form.address
                                    : i == 1 ? &m_form.mask
                                    : i == 2 ? &m_form.gateway
                                             : &m_form.dns);
    BindEdit(1375, &m_form.controlPort);
    // On the Web page 1134 is the HTTP port edit, on the Link page it is the list of serial types;
    // the two bindings don't meet because each page has its own.
    BindEdit(1134, &m_form.httpPort);
    BindEdit(1135, &m_form.ftpPort);
    BindRadio(1373, 1374, &m_form.swr);
    BindList(1359, &m_form.chosen);
    BindEdit(1360, &m_form.title);
    BindRadio(1357, 1358, &m_form.mode);
    BindList(1070, &m_form.resolution);
    BindList(1072, &m_form.frameRate);
    BindList(1361, &m_form.bitrate);
    for (int c = 0; c < 4; ++c) {
        BindCheck((UINT)(1341 + c), &m_form.video[c]);
        BindCheck((UINT)(1345 + c), &m_form.audioIn[c]);
    }
    BindRadio(1073, 1136, &m_form.audioOut);
}

void CWebPage::FillLists() {
    // Each refill starts the page as untouched. Refresh calls FillLists ahead of ShowForm, so the
    // flag has a value before ApplyRules reads it.
    m_bTypeEdited = false;
    FillList(1366, {"Ethernet", "xDSL"});
    FillList(1359, Channels(m_form.channels));
    FillList(1070, {"0 - D1", "1 - HD1", "2 - CIF"});
    // The position is the rate less one: 0 is 1 fps and 29 is 30 fps.
    FillList(1072, Range(1, 30, "%2d fps / 1 sec"));
    FillList(1361, {"Very high", "High", "Middle", "Low", "Very low"});
}

void CWebPage::ApplyRules() {
    // The captions depend on the flag: "IP Address" and "PW" after a refill, "IP ADDRESS" and
    // "PASSWORD" once the user has changed the connection type.
    ConnectionRule(this, m_form.linkType, m_form.dhcp, 1367, 1368, kWebAddress,
                   m_bTypeEdited ? "IP ADDRESS" : "IP Address", m_bTypeEdited ? "PASSWORD" : "PW");
    const bool four = m_form.channels == 4;
    Enable(1359, four);
    // Starts at 1, so the check boxes of the first channel stay usable on a unit that doesn't have
    // four channels.
    for (int c = 1; c < 4; ++c) {
        Enable((UINT)(1341 + c), four);
        Enable((UINT)(1345 + c), four);
    }
}

void CWebPage::OnEdited(UINT id, UINT code) {
    if (code == CBN_SELCHANGE) {
        if (id == 1366) {
            // Set before ShowForm runs at the end of OnCommand, so the new captions appear with
            // the same change.
            m_bTypeEdited = true;
            // A list without a selection gives -1, which as a byte would be stored as 255; the
            // block then keeps its old type.
            if (m_form.linkType >= 0) Block()[39] = (BYTE)m_form.linkType;
        }
        if (id == 1359) ChooseChannel(m_form.chosen);
        if (id == 1072) SetFrameRate(m_form.frameRate);
    } else if (code == BN_CLICKED) {
        // The radio click has just put 0 or 1 into the form, so no check for an unknown value is
        // needed as for the list.
        if (id == 1367 || id == 1368) Block()[40] = (BYTE)m_form.dhcp;
    } else if (code == EN_CHANGE && id == 1360) {
        SetTitle(m_form.title);
    }
}

}  // namespace tulverin
