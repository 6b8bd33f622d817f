// Brisvane's resources: its string table and the map window's popup menu.
#include <siteviewer/resource.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {

using namespace zyv::res;

const Source& BrisvaneResources() {
    static const Source s{
        {
            {IDR_BRISVANE, "Brisvane\n\nBrisvane\n\n\nBrisvane.Document\nBrisvane.Document"},
            {IDS_OLE_FAILED, "Библиотека OLE не инициализирована."},
            {IDS_VIEW_MODE_LABEL, "Режим :"},
            {IDS_RESOLUTION_LABEL, "Разрешение экрана :"},
            {IDS_COMPONENT_LABEL, "Компонент :"},
            {IDS_ALARM_LABEL, "Сигнал тревоги :"},
            {IDS_WINDOW_TITLE, "Просмотр карты"},
            {IDS_NO_ODBC_DRIVER, "Не установлен ODBC-драйвер для доступа."},
            {IDS_EVENT_MODE_NOTICE,
             "Weskomar CMS получает и отправляет сигналы о событии только с устройств, отображающих видео на экране "
             "в текущий момент. "},
            {IDS_INSTANT_VIEWER, "Мгновенный просмотр"},
            {IDS_INSTANT_VIEWER_MAX, "The Instant Viewer can run up to 4 instances at a time."},
            {IDS_CHOOSE_COMPONENT, "Выберите компонент."},
            {IDS_SPOT_NAME, "Имя Spot :"},
            {IDS_COMPONENT_NAME, "Имя компонента :"},
            {IDS_DEVICE_NAME, "Имя устройства :"},
        },
        {},
        {
            {IDM_MAPWND,
             {{"Карта",
               0,
               0,
               {{"Мгновенный просмотр", ID_MAPWND_INSTANTVIEW, 0, {}},
                {"Мгновенное воспроизведение           ", ID_MAPWND_INSTANTPLAY, 0, {}},
                {nullptr, 0, 0, {}},
                {"Просмотр подключенной карты                ", ID_MAPWND_LINKEDMAP, 0, {}},
                {nullptr, 0, 0, {}},
                {"Детали", ID_MAPWND_DETAILS, 0, {}}}}}},
        },
        {},
        {},
        {},
        {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&BrisvaneResources()); }
} s_registrar;

}  // namespace
