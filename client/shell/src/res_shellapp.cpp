// Talvora's resources of start-up, login, the frame's menus and bars.
#include <shell/resource.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {

using namespace zyv::res;

// Builds one static table of the shell's texts, dialog templates and menus, and hands its address
// to the resource registry during static initialisation. Entries are found by their identifiers,
// so code that loads a string, dialog or menu depends on the identifier and not on its place in
// the list. The fields of the table are filled by position: strings come first, then dialogs, then
// menus, and the positions after them stay empty. A new block therefore has to go into its own
// position, and an empty one has to keep its braces while anything follows it.
const Source& ShellAppResources() {
    static const Source s{
        // ---- string table ----
        {
            {IDS_APP_TITLE, "Weskomar CMS"},
            {IDS_UAC_ON, "Управление учетной записью включено. Выключите и попробуйте ещё раз."},
            {IDS_SOCKETS_FAILED, "Windows sockets не инициализированы."},
            {IDS_OLE_FAILED, "Библиотека OLE не инициализирована. Проверьте версию библиотеки OLE."},
            {IDS_NO_ODBC_DRIVER, "Не установлен ODBC-драйвер для доступа."},
            {IDS_NO_USERS, "В базе данных нет пользователей."},
            {IDS_NO_SUCH_USER, "В базе данных нет такого пользователя."},
            {IDS_ENTER_PASSWORD, "Введите пароль."},
            {IDS_WRONG_PASSWORD, "Неверный пароль. Введите пароль ещё раз."},
            {IDS_WRONG_PASSWORD_RETRY, "Неверный пароль. Попробуйте ещё раз."},
            {IDS_DEFAULT_USER, "Администратор"},
            {IDS_LOADING, "Загрузка"},
            {IDS_SPLASH_SUB, "Система видеонаблюдения"},
            {IDS_BAR_SITES, "Сайты"},
            {IDS_BAR_ALARMS, "Список тревог"},
            {IDS_BAR_EVENTS, "События"},
            {IDS_BAR_POPUP, "Всплывающее изображение"},
            {IDS_BAR_PTZ, "Управление PTZ"},
            {IDS_STOP_LIVE_VIEW, "Во время настройки наблюдение живого видео и звука не возможно. Продолжить?"},
            {IDS_INSTANT_VIEWER_TITLE, "Мгновенный просмотр"},
            {IDS_NO_DEVICE, "Зарегистрированное устройство не существует."},
            {IDS_OPTIONS, "Опции"},
            {IDS_NO_PDF_READER, "Нельзя найти приложения PDF. Установите Adobe Acrobat Reader."},
            {IDS_WAIT_PROCESSING, "Подождите завершения обработки..."},
            {IDS_WAIT_KIND3, "Подождите, идёт подключение..."},
            {IDS_WAIT_KIND7, "Подождите, идёт сохранение..."},
            {IDS_LOGO, "Открыть домашнюю страницу\nДомашняя страница"},
            {IDS_MAX_INSTANT_VIEWERS, "Одновременно можно открыть не более 4 событий."},
            // Command prompts: the status line's text, then (after the line
            // feed) the button's and tooltip's text.
            {ID_RUN_PLAYER, "Запустить плеер записей\nПлеер"},
            {ID_RUN_MAPVIEWER, "Запустить просмотр карт\nКарты"},
            {ID_VIEW_STATUS, "Показать или скрыть панель пользователя\nПользователь"},
            {ID_VIEW_SITES, "Показать или скрыть панель сайтов\nСайты"},
            {ID_VIEW_EVENTS, "Показать или скрыть панель событий\nСобытия"},
            {ID_VIEW_PTZ, "Показать или скрыть панель PTZ\nPTZ"},
            {ID_VIEW_DUALSCREEN, "Показать или скрыть второй экран\nВторой экран"},
            {ID_PROGRAM_LOCK, "Заблокировать программу\nБлокировка"},
            {ID_GO_WEBPAGE, "Открыть веб-страницу устройства\nВеб-страница"},
            {ID_DVR_SETUP, "Настройка видеорегистратора\nНастройка DVR"},
            {ID_JOURNAL, "Открыть журнал\nЖурнал"},
        },
        // ---- dialogs ----
        {
            {IDD_DIALOG_LOGIN, "Имя пользователя", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 186, 74,
             "MS Sans Serif", 8,
             {LText("Пользователь", IDC_LOGIN_USER_LABEL, 7, 10, 50, 8),
              ComboBox(IDC_LOGIN_USER, 62, 8, 117, 80, CBS_DROPDOWNLIST),
              LText("Пароль", IDC_LOGIN_PASSWORD_LABEL, 7, 30, 50, 8),
              EditText(IDC_LOGIN_PASSWORD, 62, 28, 117, 13, ES_PASSWORD | ES_AUTOHSCROLL),
              DefPushButton("OK", IDOK, 74, 52, 50, 14), PushButton("Отмена", IDCANCEL, 129, 52, 50, 14)}},
            {IDD_DIALOG_LOGIN2, "Имя пользователя", DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 0, 186, 74,
             "MS Sans Serif", 8,
             {LText("Пользователь", IDC_LOGIN_USER_LABEL, 7, 10, 50, 8),
              ComboBox(IDC_LOGIN_USER, 62, 8, 117, 80, CBS_DROPDOWNLIST),
              LText("Пароль", IDC_LOGIN_PASSWORD_LABEL, 7, 30, 50, 8),
              EditText(IDC_LOGIN_PASSWORD, 62, 28, 117, 13, ES_PASSWORD | ES_AUTOHSCROLL),
              DefPushButton("OK", IDOK, 129, 52, 50, 14)}},
            {IDD_DIALOG_FEEDBACK, "Feedback", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 260, 80,
             "Microsoft Sans Serif", 8,
             {LText("Application has stopped working.", IDC_FEEDBACK_TEXT1, 7, 7, 246, 10),
              LText("Unexpected Error Occurred An unexpected error has occurred within the application.",
                    IDC_FEEDBACK_TEXT2, 7, 22, 246, 20),
              DefPushButton("Send Report", IDOK, 88, 58, 80, 14),
              PushButton("Do Not Send Report", IDCANCEL, 173, 58, 80, 14)}},
            {IDD_DIALOG_ABOUT, "О программе", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 240, 110,
             "MS Sans Serif", 8,
             {Bitmap(855, 1563, 7, 7, 40, 40),
              LText("Продукт:", 1592, 55, 10, 50, 8), LText("", 1594, 110, 10, 120, 8),
              LText("Модель:", 1593, 55, 24, 50, 8), LText("", 1595, 110, 24, 120, 8),
              LText("Версия:", 1277, 55, 38, 50, 8), LText("", 1596, 110, 38, 120, 8),
              LText("", 1597, 55, 56, 178, 20), DefPushButton("OK", IDOK, 183, 89, 50, 14)}},
        },
        // ---- menus ----
        {
            {IDR_MAINFRAME,
             {{"&Файл", 0, 0, {{"&Выход", ID_APP_EXIT_FRAME, 0, {}}}},
              {"&Справка", 0, 0,
               {{"&Справка", ID_HELP_DOCUMENT, 0, {}}, {"&О программе...", ID_APP_ABOUT, 0, {}}}}}},
            {IDR_LIVEVIEW_MENU,
             {{"&Файл", 0, 0, {{"&Выход", ID_APP_EXIT_FRAME, 0, {}}}},
              {"&Вид", 0, 0,
               {{"Панель &пользователя", ID_VIEW_STATUS, 0, {}},
                {"Панель &сайтов", ID_VIEW_SITES, 0, {}},
                {"Панель &событий", ID_VIEW_EVENTS, 0, {}},
                {"Панель &PTZ", ID_VIEW_PTZ, 0, {}},
                {"&Второй экран", ID_VIEW_DUALSCREEN, 0, {}}}},
              {"&Настройка", 0, 0,
               {{"Диспетчер устройств", ID_DEVICE_MANAGER, 0, {}},
                {"&Custom Salvo Manager", ID_SCREENLAYOUT_MANAGER, 0, {}},
                {"Диспетчер сайта", ID_SITE_MANAGER, 0, {}},
                {"&Map Manager", ID_MAP_MANAGER, 0, {}},
                {nullptr, 0, 0, {}},
                {"&User Groups Manager", ID_USERGROUP_MANAGER, 0, {}},
                {"&View User Group Rights", ID_VIEW_USERGROUP_RIGHTS, 0, {}},
                {"Change &Password", ID_CHANGE_PASSWORD, 0, {}}}},
              {"&Сервис", 0, 0,
               {{"&Плеер записей", ID_RUN_PLAYER, 0, {}},
                {"Просмотр &карт", ID_RUN_MAPVIEWER, 0, {}},
                {"&Блокировка программы", ID_PROGRAM_LOCK, 0, {}},
                {"&Веб-страница устройства", ID_GO_WEBPAGE, 0, {}},
                {"Настройка &DVR", ID_DVR_SETUP, 0, {}},
                {"&Журнал", ID_JOURNAL, 0, {}},
                {nullptr, 0, 0, {}},
                {"&Опции...", ID_OPTIONS, 0, {}}}},
              {"&Справка", 0, 0,
               {{"&Справка", ID_HELP_DOCUMENT, 0, {}}, {"&О программе...", ID_APP_ABOUT, 0, {}}}}}},
            {IDR_PLAYBACKVIEW,
             {{"&Файл", 0, 0, {{"&Выход", ID_APP_EXIT_FRAME, 0, {}}}},
              {"&Справка", 0, 0, {{"&О программе...", ID_APP_ABOUT, 0, {}}}}}},
            {IDR_CONFIGVIEW,
             {{"&Файл", 0, 0, {{"&Выход", ID_APP_EXIT_FRAME, 0, {}}}},
              {"&Справка", 0, 0, {{"&О программе...", ID_APP_ABOUT, 0, {}}}}}},
        },
        {},
        {},
        {}};
    // The table is a function-local static, so it is built once, on the first call, and later
    // calls return the same object; its address stays good after the registrar's constructor has
    // ended. In the menus a popup has identifier 0 and a list of children, and an entry with a
    // null text and identifier 0 is a separator. The two login dialogs share their control
    // identifiers, but the second has no cancel button or system menu. Its OK button moves from x
    // 74 to x 129 and ends at 129 + 50 = 179, level with the fields' right edge, 62 + 117 = 179.
    return s;
}

// Constructing s_registrar is what enters the table, since nothing else in the file calls
// ShellAppResources. It happens during static initialisation, whose order between source files is
// not fixed, so nothing here may count on another file's table being registered already. Keeping
// the table inside the function means it is complete by the time Register receives its address.
// The unnamed namespace lets other resource files use the same names without a clash, but it also
// leaves no outside symbol to refer to: in a static library the linker would drop this object
// file, and its resources with it, unless told to keep it.
struct Registrar {
    Registrar() { Register(&ShellAppResources()); }
} s_registrar;

}  // namespace
