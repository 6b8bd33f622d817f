// Dialog templates, strings and pictures of the map dialogs of this folder.
#include <maps/MapsResource.h>

#include <mfc/afxcmn.h>
#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <cstdint>
#include <vector>

namespace {
using namespace zyv::res;

const DWORD kDialog = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
const DWORD kList = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA | WS_BORDER | WS_TABSTOP;

// A folded map (groups) and a sheet with one or two stacked sheets (layers,
// the last layer), 17 x 17.
std::vector<unsigned char> MapPicture(int kind) {
    const int n = 17;
    std::vector<uint32_t> px(static_cast<size_t>(n * n), 0xFFFFFF);
    auto box = [&](int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[static_cast<size_t>(y * n + x)] = c;
    };
    if (kind == 0) {
        box(1, 3, 5, 13, 0x50A050);
        box(6, 2, 10, 12, 0x80C080);
        box(11, 3, 15, 13, 0x50A050);
        box(7, 5, 9, 7, 0xC03030);
    } else {
        if (kind == 2) box(5, 1, 15, 11, 0x8090B0);
        box(2, 4, 12, 14, 0x4060A0);
        box(4, 6, 10, 12, 0xD0D8F0);
    }
    return BitmapFile24(n, n, px);
}

const std::vector<unsigned char>& Picture(int which) {
    static const std::vector<unsigned char> pictures[3] = {MapPicture(0), MapPicture(1), MapPicture(2)};
    return pictures[which];
}

const Source& Resources() {
    static const Source s{
        {
            {IDS_MG_EDIT_CAPTION, "Изменить группу карт"},
            {IDS_MG_ENTER_NAME, "Введите имя группы."},
            {IDS_MG_SET_ALL_LAYOUTS, "Установите все схемы для завершения создания группы карт."},
            {IDS_MG_NAME_TAKEN, "Имя группы уже используется. Выберите другое имя."},
            {IDS_ML_ENTER_NAME, "Введите имя слоя."},
            {IDS_MGM_ASK_DELETE, "Вы действительно хотите удалить имя группы карт %s?"},
            {IDS_MG_COL_LAYER, "Слой"},
            {IDS_MG_COL_NAME, "Имя"},
            {IDS_MG_COL_DESCRIPTION, "Описание"},
            {IDS_MG_COL_LAYOUT, "Размер схемы"},
            {IDS_MG_ENTER_COUNT, "Введите номер"},
            {IDS_MG_COUNT_RANGE, "Введите номер (1-16)"},
            {IDS_MGP_GENERAL_TAB, "Общие характеристики"},
        },
        {
            {243,
             "Диспетчер карты",
             kDialog,
             0,
             0,
             466,
             196,
             "MS Sans Serif",
             8,
             {Control("", IDC_MGM_LIST, "SysListView32", kList, 7, 7, 300, 182),
              PushButton("Добавить", IDC_MGM_ADD, 316, 7, 143, 14),
              PushButton("Удалить", IDC_MGM_DELETE, 316, 25, 143, 14),
              PushButton("Изменить", IDC_MGM_EDIT, 316, 43, 143, 14),
              PushButton("Настройки изображения карты...", IDC_MGM_IMAGES, 316, 67, 143, 14),
              PushButton("Компонент\nИконка\nУстановки...", IDC_MGM_COMPONENTS, 316, 85, 143, 30),
              PushButton("Свойства", IDC_MGM_PROPERTIES, 316, 121, 143, 14),
              DefPushButton("OK", IDOK, 316, 175, 143, 14)}},
            {244,
             "Добавить группу карт",
             kDialog,
             0,
             0,
             360,
             228,
             "MS Sans Serif",
             8,
             {LText("Имя группы", IDC_MG_NAME_LABEL, 7, 9, 60, 8),
              EditText(IDC_MG_NAME, 72, 7, 140, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Описание", IDC_STATIC, 7, 27, 60, 8),
              EditText(IDC_MG_DESCRIPTION, 72, 25, 281, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Слои", IDC_MG_LAYERS_LABEL, 7, 47, 60, 8),
              EditText(IDC_MG_COUNT, 72, 45, 30, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              Control("", IDC_MG_SPIN, "msctls_updown32", UDS_ARROWKEYS | UDS_SETBUDDYINT, 102, 45, 10, 14),
              PushButton("Настройки слоев...", IDC_MG_LAYER_SETTINGS, 263, 45, 90, 14),
              Control("", IDC_MG_LAYERS, "SysListView32", kList, 7, 64, 346, 136),
              DefPushButton("OK", IDOK, 249, 207, 50, 14), PushButton("Отмена", IDCANCEL, 303, 207, 50, 14)}},
            {246,
             "Настройки слоев...",
             kDialog,
             0,
             0,
             240,
             100,
             "MS Sans Serif",
             8,
             {LText("Имя слоя", IDC_MG_NAME_LABEL, 7, 9, 60, 8),
              EditText(IDC_MG_NAME, 72, 7, 161, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Описание", IDC_STATIC, 7, 27, 60, 8),
              EditText(IDC_MG_DESCRIPTION, 72, 25, 161, 14, ES_AUTOHSCROLL | WS_TABSTOP),
              LText("Размер схемы", IDC_ML_LABEL, 7, 47, 60, 8),
              ComboBox(IDC_ML_LAYOUT, 72, 45, 80, 120, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP),
              DefPushButton("OK", IDOK, 129, 79, 50, 14), PushButton("Отмена", IDCANCEL, 183, 79, 50, 14)}},
            {720,
             "Свойства карты",
             kDialog,
             0,
             0,
             400,
             236,
             "MS Sans Serif",
             8,
             {Control("", IDC_MGP_TAB, WC_TABCONTROL, WS_TABSTOP, 7, 7, 386, 204),
              LText("Имя группы:", IDC_STATIC, 16, 28, 70, 8), LText("", IDC_MGP_NAME, 90, 28, 290, 8),
              LText("Описание:", IDC_STATIC, 16, 42, 70, 8), LText("", IDC_MGP_DESCRIPTION, 90, 42, 290, 8),
              LText("Слои:", IDC_STATIC, 16, 56, 70, 8), LText("", IDC_MGP_COUNT, 90, 56, 60, 8),
              Control("", IDC_MG_LAYERS, "SysListView32", kList, 16, 72, 368, 132),
              DefPushButton("Закрыть", IDCANCEL, 343, 215, 50, 14)}},
        },
        {},
        {},
        {{IDI_MGM_GROUP, Picture(0).data(), Picture(0).size()},
         {IDI_MG_LAYER, Picture(1).data(), Picture(1).size()},
         {IDI_MG_LAST_LAYER, Picture(2).data(), Picture(2).size()}},
        {}};
    return s;
}
struct Registrar {
    Registrar() { Register(&Resources()); }
} s_registrar;
}  // namespace
