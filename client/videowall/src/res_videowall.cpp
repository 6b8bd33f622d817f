// The wall's menus: the tile menu with its three pop-ups, one per
// context-menu mode (the full tile menu, disconnect only, the second screen's).
#include <mfc/afxwin.h>
#include <mfc/menu.h>
#include <mfc/resource.h>

namespace {
using namespace zyv::res;

// Builds one menu resource, id 188, as a static table and hands it to the resource registry while
// the program's static objects are being constructed. The table is a tree: the three top entries
// carry command id 0 and hold their commands as children, while a leaf has an empty child list. A
// constructor run for its side effect passes the table's address on, so no other code here has to
// call anything.
const MenuItem kSeparator{nullptr, 0, 0, {}};

// The table is built on the first call and then lives until the program ends, so the pointer given
// to Register stays valid. Its entries copy kSeparator, which therefore has to be defined above
// s_registrar, whose constructor makes that first call.
const Source& Resources() {
    // Equal captions do not mean equal commands: "Печать" is 32905 in Frame but 32891 in Frame3,
    // and "Отключить" is 33041 in Frame but 32878 in Frame2. A handler bound to one id does not
    // answer the other.
    static const Source s{{},
                          {},
                          {{188,
                            {{"Frame",
                              0,
                              0,
                              {{"Отключить", 33041, 0, {}},
                               kSeparator,
                               {"Полный экран", 33039, 0, {}},
                               {"Управление PTZ", 33159, 0, {}},
                               kSeparator,
                               {"Скопировать экран", 32916, 0, {}},
                               {"Печать", 32905, 0, {}},
                               kSeparator,
                               {"Громкоговоритель вкл", 32910, 0, {}},
                               {"Микрофон вкл", 32912, 0, {}},
                               kSeparator,
                               {"Контроль реле", 32909, 0, {}},
                               {"Перевернуть", 32915, 0, {}},
                               {"Мгновенное воспроизведение               ", 32998, 0, {}},
                               {"Начать запись", 33005, 0, {}},
                               kSeparator,
                               {"Параметры видео", 33043, 0, {}},
                               kSeparator,
                               {"Свойства", 33013, 0, {}}}},
                             {"Frame2", 0, 0, {{"Отключить", 32878, 0, {}}}},
                             {"Frame3",
                              0,
                              0,
                              {{"Управление PTZ", 33158, 0, {}},
                               kSeparator,
                               {"Скопировать экран", 32903, 0, {}},
                               {"Печать", 32891, 0, {}},
                               kSeparator,
                               {"Громкоговоритель вкл", 32897, 0, {}},
                               {"Микрофон вкл", 32899, 0, {}},
                               kSeparator,
                               {"Контроль реле", 32896, 0, {}},
                               {"Перевернуть", 33156, 0, {}},
                               {"Мгновенное воспроизведение", 32956, 0, {}},
                               {"Начать запись", 33004, 0, {}},
                               kSeparator,
                               {"Параметры видео", 33045, 0, {}},
                               kSeparator,
                               {"Свойства", 33014, 0, {}}}}}}},
                          {},
                          {},
                          {},
                          {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
