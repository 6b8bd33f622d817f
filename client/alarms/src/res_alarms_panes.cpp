// Dialog templates of the docking panes of this folder.
#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;
// Builds the table on the first call and returns that same object afterwards. Being a local
// static, it is complete before Registrar takes its address, whatever the order in which other
// globals are set up, and the address stays valid until the program shuts down.
const Source& Resources() {
    // String numbers and dialog numbers are separate sets: 132 is both a caption and a pane.
    // Control numbers hold within one dialog only, as 1207 is a button in 131 but the list in 132,
    // and 1209 is Actions in one and History in the other. Both lists use LVS_OWNERDATA, so the
    // parent has to supply their text. Dialog 238 needs the CThumbNailControl window class
    // registered before it is created. In 131 and 132 buttons are 20 wide and 21 apart within a
    // group, with a gap of 10 between groups: one ends at 23 and the next starts at 33.
    static const Source s{
        {{132, "Подтвердить"},
         {143, "Фильтр "},
         {144, "Комментарий"},
         {146, "Детали"},
         {148, "Журнал"},
         {328, "База данных не содержит событий тревоги."},
         {353, "База данных не содержит списка расписаний."},
         {489, "Опции"},
         {491, "Просмотр"},
         {457, " Тип тревоги :"},
         {458, " Время :"},
         {459, " Источник :"},
         {496, "Фильтр "},
         {498, "События"},
         {499, "Список"}},
        {
            {131,
             "",
             WS_CHILD,
             0,
             0,
             469,
             170,
             "MS Sans Serif",
             9,
             {Control("", 1200, WC_LISTVIEW, WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                      3, 3, 463, 140),
              DlgItem{"Static", 1201, "", WS_CHILD | SS_LEFT, 3, 3, 10, 10}, PushButton("Filter", 1202, 3, 148, 20, 19),
              PushButton("Ack", 1203, 33, 148, 20, 19), PushButton("Comment", 1208, 54, 148, 20, 19),
              PushButton("Instant Viewer", 1205, 75, 148, 20, 19), PushButton("Instant Player", 1206, 96, 148, 20, 19),
              PushButton("Details", 1204, 126, 148, 20, 19), PushButton("Actions", 1209, 147, 148, 20, 19),
              PushButton("Alarm Control ", 2000, 177, 148, 20, 19), PushButton("History", 1207, 207, 148, 20, 19)}},
            {132,
             "",
             WS_CHILD,
             0,
             0,
             469,
             170,
             "MS Sans Serif",
             9,
             {Control("", 1207, WC_LISTVIEW,
                      WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA, 3, 3, 463, 140),
              DlgItem{"Static", 1201, "", WS_CHILD | SS_LEFT, 3, 3, 10, 10}, PushButton("Filter", 1202, 3, 148, 20, 19),
              PushButton("Instant Viewer", 1205, 33, 148, 20, 19), PushButton("Instant Player", 1206, 54, 148, 20, 19),
              PushButton("History", 1209, 84, 148, 20, 19), PushButton("Alarm Control ", 2000, 114, 148, 20, 19)}},
            {238,
             "",
             WS_CHILD,
             0,
             0,
             252,
             309,
             "MS Sans Serif",
             9,
             {Control("ThumbNailFrame", 1233, "CThumbNailControl", WS_BORDER, 0, 0, 252, 230),
              Control("", 1234, "Static", SS_ETCHEDFRAME, 0, 232, 252, 46), Control("Alarm Type :", 1225, "Static", 0, 1, 248, 53, 15),
              Control("", 1226, "Static", 0, 54, 248, 197, 15), Control("Time :", 1227, "Static", 0, 1, 263, 53, 15),
              Control("", 1228, "Static", 0, 54, 263, 197, 15), Control("Source :", 1229, "Static", 0, 1, 233, 53, 15),
              Control("", 1230, "Static", 0, 54, 233, 197, 15), PushButton("Instant Viewer", 1205, 0, 289, 20, 19),
              PushButton("Instant Player", 1206, 21, 289, 20, 19)}},
            // The floating event view: its grid fills the client area.
            {1112,
             "Event View",
             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT,
             0,
             0,
             527,
             384,
             "MS Sans Serif",
             9,
             {}},
        },
        {},
        {},
        {},
        {}};
    return s;
}
// The constructor of s_registrar does the work during static initialisation, with no call from
// elsewhere. Nothing refers to this object by name, so a linker taking the code from a static
// library may drop it, and the strings and dialogs with it.
struct Registrar {
    // Passes a pointer, not a copy, which is why Resources must return a lasting object.
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
