// Dialog templates and texts of the alarm control station: the station
// (705), its pages (706-708), the detail panel (712), and the alarm pane's
// comment (236) and details (241) dialogs.
#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;

// The three page trees share these styles. TVS_HASBUTTONS draws no buttons on top-level items
// unless TVS_LINESATROOT is set too, and TVS_SHOWSELALWAYS keeps the selected row marked while the
// focus is on one of the page's buttons.
constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_SHOWSELALWAYS;

// Four caption lines of a page group, one under the other.
void Lines(std::vector<DlgItem>& v, std::initializer_list<UINT> ids, const char* text) {
    // Rows are 11 units high and 13 apart, so four ids land at 10, 23, 36 and 49 and end at 60,
    // clear of the buttons at 70. A fifth would reach 73 and run into them. Only the first id gets
    // the text, as it is emptied after one pass.
    short y = 10;
    for (UINT id : ids) {
        v.push_back(LText(text, id, 122, y, 254, 11));
        y = static_cast<short>(y + 13);
        text = "";
    }
}

// WS_CHILD without WS_VISIBLE: a page stays hidden after creation until it is shown. Its 384 x 175
// units equal those of control 1005 in the station's template (705), so a change of size has to be
// made in both places.
DlgTemplate Page(UINT id, std::vector<DlgItem> items) {
    return {id, "", WS_CHILD, 0, 0, 384, 175, "MS Sans Serif", 9, std::move(items)};
}

// Live view and playback are two sets of controls laid on the same rectangles, so only one set can
// be visible at a time. Ids are unique within a page only: 1395 is a caption line here and the
// tree in ActionItems, so a control has to be looked up through its own page.
std::vector<DlgItem> VideoItems() {
    // The order of the items is also their tab and stacking order, so the tree comes first for the
    // keyboard and the frame comes before the controls that lie inside it.
    std::vector<DlgItem> v{Control("", 1390, WC_TREEVIEW, kTreeStyle, 4, 4, 110, 167),
                           LText("", 1213, 118, 4, 262, 167, SS_ETCHEDFRAME)};
    Lines(v, {1391, 1395, 1396, 1397}, "");
    Lines(v, {1393, 1398, 1401, 1400}, "");
    // For a drop-down combo box the template's height counts the opened list, so boxes at 72 and
    // 90 can both be 100 high without covering each other when closed.
    for (DlgItem i :
         {PushButton("Мгновенный просмотр", 1205, 122, 70, 20, 19, BS_OWNERDRAW),
          LText("Видео:", 1392, 180, 74, 40, 10), ComboBox(1278, 222, 72, 150, 100), ComboBox(1279, 222, 90, 150, 100),
          PushButton("Мгновенное воспроизведение", 1206, 122, 70, 20, 19, BS_OWNERDRAW),
          LText("Видео:", 1394, 180, 74, 40, 10), ComboBox(1280, 222, 72, 150, 100), ComboBox(1281, 222, 90, 150, 100)})
        v.push_back(i);
    return v;
}

// Built like the video page: two groups of four lines share one place, and so do the two buttons,
// 1203 and 1208.
std::vector<DlgItem> ConfirmationItems() {
    std::vector<DlgItem> v{Control("", 1403, WC_TREEVIEW, kTreeStyle, 4, 4, 110, 167),
                           LText("", 1213, 118, 4, 262, 167, SS_ETCHEDFRAME)};
    Lines(v, {1404, 1405, 1406, 1407}, "");
    Lines(v, {1408, 1409, 1410, 1411}, "");
    v.push_back(PushButton("Подтверждение", 1203, 122, 70, 20, 19, BS_OWNERDRAW));
    v.push_back(PushButton("Комментарий", 1208, 122, 70, 20, 19, BS_OWNERDRAW));
    return v;
}

// Eight actions stacked on one area: each has four lines and a button, and some have input fields
// as well. Shown together they would cover each other.
std::vector<DlgItem> ActionItems() {
    std::vector<DlgItem> v{Control("", 1395, WC_TREEVIEW, kTreeStyle, 4, 4, 110, 167),
                           LText("", 1213, 118, 4, 262, 167, SS_ETCHEDFRAME)};
    Lines(v, {1402, 1403, 1404, 1405}, "Фон");
    Lines(v, {1406, 1407, 1408, 1409}, "Email");
    // The line ids skip 1411, so they can't be computed from a first id and a group number; each
    // group lists its own.
    Lines(v, {1410, 1412, 1413, 1414}, "FTP");
    Lines(v, {1415, 1416, 1417, 1418}, "Телефон");
    Lines(v, {1419, 1420, 1421, 1422}, "Печать");
    Lines(v, {1423, 1424, 1425, 1426}, "Запись");
    Lines(v, {1427, 1428, 1429, 1430}, "Реле");
    Lines(v, {1431, 1432, 1433, 1434}, "Кадр");
    // Captions and button ids are paired by index, in the order of the line groups above; the last
    // id breaks the run, so index 7 gives "Кадр" with 1237. A new action needs an entry in both
    // arrays and a higher bound in the loop, which is a literal 8.
    const char* captions[] = {"Фон", "E-Mail", "FTP", "Телефон", "Печать", "Запись", "Реле", "Кадр"};
    const UINT buttons[] = {1206, 1207, 1208, 1209, 1210, 1211, 1212, 1237};
    for (int i = 0; i < 8; ++i) v.push_back(PushButton(captions[i], buttons[i], 122, 70, 20, 19, BS_OWNERDRAW));
    // Input fields of different actions overlap here: 1446 and 1445 have the same rectangle, as do
    // 1451 and 1454. WS_GROUP on 1449 starts a radio group that 1450 joins by not having the
    // style, so the two must stay next to each other in this order.
    for (DlgItem i : {LText("До:", 1397, 176, 70, 30, 10),
                      ComboBox(1446, 208, 68, 168, 100),
                      LText("Сообщение:", 1396, 176, 86, 40, 10),
                      RadioButton("Default", 1449, 218, 86, 50, 10, WS_GROUP),
                      RadioButton("Custom", 1450, 272, 86, 50, 10),
                      ComboBox(1451, 208, 100, 168, 100),
                      ComboBox(1454, 208, 100, 168, 100),
                      CheckBox("Attach image file:", 1447, 176, 118, 90, 10),
                      ComboBox(1398, 176, 132, 98, 100),
                      ComboBox(1399, 278, 132, 98, 100),
                      LText("До:", 1444, 176, 70, 30, 10),
                      ComboBox(1445, 208, 68, 168, 100),
                      LText("Image file:", 1435, 176, 88, 50, 10),
                      ComboBox(1436, 176, 100, 98, 100),
                      ComboBox(1437, 278, 100, 98, 100),
                      LText("Видео:", 1438, 176, 146, 30, 10),
                      ComboBox(1439, 208, 144, 80, 100),
                      ComboBox(1440, 292, 144, 84, 100),
                      LText("Видео:", 1441, 176, 160, 30, 10),
                      ComboBox(1442, 208, 158, 80, 100),
                      ComboBox(1443, 292, 158, 84, 100)})
        v.push_back(i);
    return v;
}

// The twelve fact lines, the frame and the picture area of the panel and
// the details dialog.
std::vector<DlgItem> FactItems(short y0) {
    // The picture area ends at 104, so y0 must not be less than that; both callers pass 108, which
    // puts the frame at 108 to 222, inside the panel's 232 units and the dialog's 226.
    std::vector<DlgItem> v{LText("No Image.", 1238, 4, 4, 142, 100), LText("", 1237, 4, y0, 142, 114, SS_ETCHEDFRAME)};
    // The ids run from 1225 to 1236, right up to the frame's 1237, so a thirteenth line would take
    // the frame's id. With y0 = 108 the lines start at 112 and the last, at 211, ends at 220, just
    // inside the frame.
    for (int i = 0; i < 12; ++i)
        v.push_back(LText("", 1225 + static_cast<UINT>(i), 8, static_cast<short>(y0 + 4 + i * 9), 134, 9));
    return v;
}

// The table is built on the first call and, being static, stays at one address until the program
// ends. Register is given that address, so a local or temporary Source would not do.
const Source& Resources() {
    // The lists are matched to the members of Source by position: texts first, then dialog
    // templates, then empty ones. Swapping or dropping a list would shift those after it.
    static const Source s{
        {
            {131, "Печать"},
            {139, "E-Mail"},
            {140, "FTP"},
            {192, "Введите комментарий."},
            {284, "Нет принтера по умолчанию"},
            {460, " Комментарий :"},
            {461, " Подтвердить пользователя :"},
            {462, " Подтвердить время :"},
            {463, " Показывать дальше видео или изображение?"},
            {464, " Показать записанное видео?"},
            {465, " Щелкните по значку для запуска мгновенного воспроизведения. "},
            {466, " Показать живое видео?"},
            {467, " Щелкните по значку для запуска мгновенного просмотра. "},
            {468, " Тревога подтверждена как реальная?"},
            {469, " Щелкните по значку для отправки e-mail по указанному ниже адресу."},
            {470, " Зарегистрированный e-mail не существует."},
            {471, " Щелкните по значку для отправки изображения на указанный ниже FTP-сервер. "},
            {472, " Зарегистрированный FTP-сервер не существует."},
            {473, " Щелкните по значку, чтобы напечатать кадр."},
            {474, " Щелкните по значку, чтобы сохранить изображение эскиза в виде файла."},
            {475, " Ситуация под контролем?"},
            {476, " Щелкните по значку в знак окончания."},
            {477, " Щелкните по значку, чтобы открыть блокнот."},
            {478, "Сохранить"},
            {480, "Запись"},
            {481, "Реле"},
            {482, "Телефон"},
            {483, "Фон"},
            {543, "Weskomar CMS - печать"},
        },
        {
            {705,
             "Alarm Control Station",
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
             0,
             0,
             402,
             232,
             "MS Sans Serif",
             9,
             {PushButton("Video verification", 1387, 8, 4, 90, 16), PushButton("Action", 1386, 102, 4, 90, 16),
              PushButton("Confirmation", 1388, 196, 4, 90, 16), LText("", 1400, 8, 22, 384, 27, SS_ETCHEDFRAME),
              LText("", 1391, 10, 24, 380, 11), LText("", 1392, 10, 36, 380, 11), LText("", 1005, 8, 52, 384, 175),
              PushButton(">", 1448, 393, 100, 8, 20, BS_OWNERDRAW),
              PushButton("<", 1449, 393, 100, 8, 20, BS_OWNERDRAW)},
             WS_EX_APPWINDOW},
            Page(706, VideoItems()),
            Page(707, ActionItems()),
            Page(708, ConfirmationItems()),
            {712, "", WS_POPUP | WS_BORDER, 0, 0, 150, 232, "MS Sans Serif", 9, FactItems(108), WS_EX_APPWINDOW},
            {236,
             "Comment",
             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
             0,
             0,
             240,
             90,
             "MS Sans Serif",
             9,
             {EditText(1210, 6, 6, 228, 60, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL),
              DefPushButton("OK", IDOK, 128, 71, 50, 14), PushButton("Отмена", IDCANCEL, 183, 71, 50, 14)}},
            {241, "Details", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 150, 226, "MS Sans Serif", 9,
             FactItems(108)},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// The constructor of the one static object registers the table during static initialisation,
// before any code here is called. Nothing outside can name this object, so a linker may drop the
// whole file from a static library unless told to keep it, and these ids would then not be
// registered.
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
