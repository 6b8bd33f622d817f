// Brisvane's resources: its string table and the map window's popup menu.
#include <siteviewer/DialogBrisvaneControl.h>
#include <siteviewer/resource.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace zyv::res;

// The map toolbar's seven 24 x 24 pictures side by side, on the button face
// grey: full screen, instant view, instant playback, relay on, relay off,
// linked map, parent map; the disabled strip draws them grey.
std::vector<unsigned char> ToolbarStrip(bool disabled) {
    // The strip is 168 pixels wide. The cell order must follow the ids in the IDR_MAP_TOOLBAR
    // entry of BrisvaneResources, where the 0 takes no picture: seven ids, seven cells.
    constexpr int kCell = 24, kCount = 7, kWidth = kCell * kCount;
    constexpr uint32_t kFace = 0xC0C0C0;
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kCell, kFace);
    // All drawing ends up here. Points outside the cell are dropped, so a shape cannot spill into
    // its neighbour, and the disabled strip swaps every colour for one grey. Cell 2, x 7, y 5
    // lands at index 5 * 168 + 2 * 24 + 7 = 895.
    auto put = [&](int cell, int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= kCell || y >= kCell) return;
        px[static_cast<size_t>(y) * kWidth + cell * kCell + x] = disabled ? 0x909090 : c;
    };
    // Both corners are included, and a box whose x1 is below x0 draws nothing.
    auto box = [&](int cell, int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) put(cell, x, y, c);
    };
    // The edges are two pixels thick and lie inside the given corners: a frame from 3 to 20 fills
    // rows and columns 3, 4, 19 and 20.
    auto frame = [&](int cell, int x0, int y0, int x1, int y1, uint32_t c) {
        box(cell, x0, y0, x1, y0 + 1, c);
        box(cell, x0, y1 - 1, x1, y1, c);
        box(cell, x0, y0, x0 + 1, y1, c);
        box(cell, x1 - 1, y0, x1, y1, c);
    };
    auto disc = [&](int cell, int r, uint32_t c, bool ring) {
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                // Compares squared distances from (12,12), which avoids a square root. For r = 8 a
                // disc keeps d up to 64, and a ring keeps only d from 36 to 64.
                const int d = (x - 12) * (x - 12) + (y - 12) * (y - 12);
                if (d <= r * r && (!ring || d >= (r - 2) * (r - 2))) put(cell, x, y, c);
            }
    };
    frame(0, 3, 3, 20, 20, 0x202060);  // full screen: the screen's edge
    box(0, 7, 7, 16, 16, 0x4080C0);
    box(1, 3, 8, 15, 17, 0x1E5AC8);  // instant view: a camera
    box(1, 16, 10, 20, 15, 0x1E5AC8);
    // Each row starts at x 7 and grows by two pixels up to the middle, then shrinks again: row 5
    // ends at 7, rows 11 and 12 at 19, row 18 at 7.
    for (int y = 5; y <= 18; ++y)  // instant playback: the play triangle
        for (int x = 7; x <= 7 + (y <= 11 ? y - 5 : 18 - y) * 2 && x < 21; ++x) put(2, x, y, 0x20A040);
    disc(3, 8, 0xE02020, false);  // relay on: a lit lamp
    disc(4, 8, 0x404040, true);   // relay off: a dark one
    frame(5, 2, 3, 10, 11, 0xD07010);  // linked map: two maps and their link
    frame(5, 13, 12, 21, 20, 0xD07010);
    // Six overlapping 2 x 2 dots run diagonally from (8,10) to (14,16), joining the corner of the
    // first map to the second. They come after the frames so that the link lies on top.
    for (int i = 0; i < 6; ++i) box(5, 8 + i, 10 + i, 9 + i, 11 + i, 0x603000);
    // The arrow head widens downwards: row 4 is empty because its right end is left of its start,
    // row 5 covers x 11 to 12 and row 12 covers x 4 to 19. The box below it is the shaft.
    for (int y = 4; y <= 12; ++y) box(6, 12 - (y - 4), y, 11 + (y - 4), y, 0x203080);  // parent map: up
    box(6, 9, 13, 14, 20, 0x203080);
    return BitmapFile24(kWidth, kCell, px);
}

// A control panel button's 31 x 30 picture: a square of the button's colour
// on the face, pressed darker, disabled grey.
std::vector<unsigned char> PanelPicture(uint32_t colour, int state) {
    // State 1 darkens the face, state 2 greys the square, and any other value gives the normal
    // picture. The square covers x 8 to 22 and y 8 to 21, which leaves a margin of 8 pixels on all
    // four sides.
    constexpr int kW = 31, kH = 30;
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH, state == 1 ? 0xA0A0A0 : 0xD4D0C8);
    const uint32_t c = state == 2 ? 0x909090 : colour;
    for (int y = 8; y < 22; ++y)
        for (int x = 8; x < 23; ++x) px[static_cast<size_t>(y) * kW + x] = c;
    return BitmapFile24(kW, kH, px);
}

// The entries in images point into the byte buffers held by data, so data must stay unchanged as
// long as images is used. Moving the struct keeps those buffers; a copy's images would still point
// into the original.
struct PanelPictures {
    std::vector<std::vector<unsigned char>> data;
    std::vector<Image> images;
};
// Built once, on the first call, and kept until the program ends, so the pointers handed out stay
// valid.
const PanelPictures& PanelBitmaps() {
    static const PanelPictures p = [] {
        // normal, selected, disabled ids and the button's colour
        const struct {
            // The position in ids is the state given to PanelPicture. With {385, 387, 386}, 387
            // gets the darkened face and 386 the grey square, so the ids are deliberately not in
            // rising order.
            UINT ids[3];
            uint32_t colour;
        } buttons[] = {{{385, 387, 386}, 0x3060A0}, {{415, 417, 416}, 0x3060A0}, {{388, 390, 389}, 0x3060A0},
                       {{373, 375, 374}, 0x3060A0}, {{470, 469, 468}, 0x208040}, {{376, 378, 377}, 0x3060A0},
                       {{379, 381, 380}, 0x3060A0}, {{412, 414, 413}, 0x3060A0}, {{382, 384, 383}, 0x3060A0},
                       {{586, 588, 587}, 0x806020}, {{583, 585, 584}, 0x806020}, {{456, 455, 454}, 0x606060},
                       {{315, 297, 316}, 0x1E5AC8}, {{312, 314, 313}, 0x20A040}, {{580, 582, 581}, 0xE02020},
                       {{577, 579, 578}, 0x404040}, {{479, 481, 480}, 0xD07010}, {{349, 351, 350}, 0x202060}};
        PanelPictures r;
        // All the pictures are made before any pointer into them is taken. The 18 buttons with
        // three states each fill entries 0 to 53, and the two small pictures follow as 54 and 55.
        for (const auto& b : buttons)
            for (int state = 0; state < 3; ++state) r.data.push_back(PanelPicture(b.colour, state));
        r.data.push_back(PanelPicture(0x806020, 0));  // beside the layer's name
        r.data.push_back(PanelPicture(0x3060A0, 0));  // beside the map's name
        // This pass must visit buttons and states in the same order as the one above, because only
        // the running index ties an id to its picture.
        size_t i = 0;
        for (const auto& b : buttons)
            for (UINT id : b.ids) {
                r.images.push_back({id, r.data[i].data(), r.data[i].size()});
                ++i;
            }
        // After the loop i is 54, so 590 gets the layer's picture and 589 the map's, in the order
        // they were added.
        r.images.push_back({590, r.data[i].data(), r.data[i].size()});
        r.images.push_back({589, r.data[i + 1].data(), r.data[i + 1].size()});
        return r;
    }();
    return p;
}

// The controls all start at (1,1) with token sizes, so this template says which controls exist but
// not where they belong.
std::vector<DlgItem> PanelControls() {
    std::vector<DlgItem> v;
    // Owner-drawn buttons paint nothing themselves: the dialog gets WM_DRAWITEM for each and has
    // to draw its picture.
    for (UINT id : {IDC_BC_UPPERLEFT, IDC_BC_UP, IDC_BC_UPPERRIGHT, IDC_BC_LEFT, IDC_BC_LAYERVIEW, IDC_BC_RIGHT,
                    IDC_BC_LOWERLEFT, IDC_BC_DOWN, IDC_BC_LOWERRIGHT, IDC_BC_UPPERLAYER, IDC_BC_LOWERLAYER,
                    IDC_BC_PARENTMAP, IDC_BC_LINKEDMAP, IDC_BC_SELECT, IDC_BC_INSTANTVIEW, IDC_BC_INSTANTPLAY,
                    IDC_BC_RELAYON, IDC_BC_RELAYOFF, IDC_BC_VIEWLINKED, IDC_BC_FULLSCREEN})
        v.push_back(PushButton("", id, 1, 1, 20, 20, BS_OWNERDRAW));
    // 590 and 589 are the bitmap ids that PanelBitmaps registers; a change there has to be made
    // here too.
    v.push_back(Bitmap(590, IDC_BC_LAYERPICTURE, 1, 1, 14, 14));
    v.push_back(Bitmap(589, IDC_BC_MAPPICTURE, 1, 1, 14, 14));
    v.push_back(LText("", IDC_BC_LAYERNAME, 1, 1, 70, 12, WS_BORDER));
    v.push_back(LText("", IDC_BC_MAPNAME, 1, 1, 70, 12, WS_BORDER));
    // For a combo box the height of 80 includes the dropped-down list, not just the closed field.
    v.push_back(ComboBox(IDC_BC_LINKLIST, 1, 1, 70, 80));
    v.push_back(LText("", IDC_BC_STATUSBACK, 1, 1, 20, 20));
    // Makes one label for each number from IDC_BC_MODELABEL to IDC_BC_RELAYCOUNT, so those ids
    // must stay consecutive and in that order. An unrelated id placed between them would get a
    // label as well.
    for (UINT id = IDC_BC_MODELABEL; id <= IDC_BC_RELAYCOUNT; ++id) v.push_back(LText("", id, 1, 1, 20, 10));
    return v;
}

std::vector<DlgItem> EventControls() {
    std::vector<DlgItem> v{LText("", IDC_BC_STATUSBACK, 1, 1, 20, 20)};
    // Each row pairs a fixed caption with an empty field for its value. The ids follow no formula
    // (1189 goes with 1193, but 1190 with 1192), so the pairs are spelled out.
    const struct {
        UINT label;
        const char* text;
        UINT value;
    } rows[] = {{1189, "Map :", 1193},
                {1190, "Belongs to :", 1192},
                {1226, "Alarm type :", 1227},
                {1228, "Time :", 1229},
                {1230, "Source :", 1231}};
    for (const auto& r : rows) {
        v.push_back(LText(r.text, r.label, 1, 1, 40, 10));
        v.push_back(LText("", r.value, 1, 1, 40, 10));
    }
    return v;
}

// The map tree's three 16 x 16 pictures: a map group (a building), a layer
// (stacked sheets) and a map (a plan), on a grey that the list masks out.
std::vector<unsigned char> TreeStrip() {
    constexpr int kCell = 16, kWidth = kCell * 3;
    std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kCell, 0xC0C0C0);
    // Unlike the helper in ToolbarStrip this one does not clip. Coordinates must stay within 0 to
    // 15, or the box runs into the next cell or past the end of the buffer.
    auto box = [&](int cell, int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[static_cast<size_t>(y) * kWidth + cell * kCell + x] = c;
    };
    box(0, 3, 3, 12, 14, 0x8B5A2B);  // the building and its windows
    // Rows 5, 8 and 11 with columns 5 and 9 give six windows of 2 x 2 pixels.
    for (int y = 5; y <= 11; y += 3)
        for (int x = 5; x <= 9; x += 4) box(0, x, y, x + 1, y + 1, 0xF0E080);
    box(1, 5, 2, 14, 9, 0x2E8B57);  // two sheets, one over the other
    // Drawn second, so it covers the first sheet where the two overlap, at x 5 to 10 and y 6 to 9.
    box(1, 1, 6, 10, 13, 0x3CB371);
    box(2, 2, 2, 13, 13, 0x4682B4);  // a plan with its walls
    box(2, 4, 7, 11, 7, 0xFFFFFF);
    box(2, 7, 4, 7, 11, 0xFFFFFF);
    return BitmapFile24(kWidth, kCell, px);
}

// Bitmaps passes on raw pointers into these bytes, so this strip and the disabled one below are
// statics that are built once and never freed before the program ends.
const std::vector<unsigned char>& Normal() {
    static const std::vector<unsigned char> b = ToolbarStrip(false);
    return b;
}
const std::vector<unsigned char>& Disabled() {
    static const std::vector<unsigned char> b = ToolbarStrip(true);
    return b;
}

// The list holds ids, pointers and sizes, not the pixels, so every buffer behind it has to be
// static. The two normal toolbar ids share the same bytes.
std::vector<Image> Bitmaps() {
    std::vector<Image> v{{IDR_MAP_TOOLBAR, Normal().data(), Normal().size()},
                         {IDB_MAP_TOOLBAR, Normal().data(), Normal().size()},
                         {IDB_MAP_TOOLBAR_DISABLED, Disabled().data(), Disabled().size()}};
    static const std::vector<unsigned char> tree = TreeStrip();
    v.push_back({IDB_MAP_TREE, tree.data(), tree.size()});
    const std::vector<Image>& panel = PanelBitmaps().images;
    v.insert(v.end(), panel.begin(), panel.end());
    return v;
}

// Gathers strings, dialogs, menus, bitmaps and the toolbar into one table, built on the first
// call. The map popup must stay the first entry of IDM_MAPWND, since CWndMap fetches it with
// GetSubMenu(m_menu, 0), and its item ids must match that class's message map. The IDR_BRISVANE
// string follows MFC's document template layout: seven parts split by line breaks, whose order
// matters.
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
            {IDS_COLUMN_NAME, "Имя"},
            {IDS_COLUMN_ABBREVIATION, "сокращение"},
            {IDS_ROOT_LINKSPOTS, "Значок гиперссылки"},
            {IDS_ROOT_CAMERAS, "Камера"},
            {IDS_ROOT_SENSORINPUTS, "Вход датчика"},
            {IDS_ROOT_RELAYOUTPUTS, "Выход реле"},
            {IDS_MAP_NAME, "Имя карты"},
            {ID_MAPTB_FULLSCREEN, "Полный экран"},
            {ID_MAPTB_INSTANTVIEW, "Мгновенный просмотр"},
            {ID_MAPTB_INSTANTPLAY, "Мгновенное воспроизведение"},
            {ID_MAPTB_RELAYON, "Вкл. выход реле"},
            {ID_MAPTB_RELAYOFF, "Выкл. выход реле"},
            {ID_MAPTB_LINKEDMAP, "Соединяющий Spot"},
            {ID_MAPTB_PARENTMAP, "Просмотр карты восходящего канала"},
            {129, "Просмотр верхней левой карты"},
            {130, "Просмотр верхней карты"},
            {131, "Просмотр верхней правой карты"},
            {132, "Просмотр левой карты"},
            {133, "Просмотр правой карты"},
            {134, "Просмотр нижней левой карты"},
            {135, "Просмотр нижней карты"},
            {136, "Просмотр нижней правой карты"},
            {137, "Просмотр верхнего слоя"},
            {138, "Просмотр нижнего слоя"},
            {139, "Просмотр верхней карты"},
            {140, "Просмотр нижней карты"},
            {141, "Выбрать компоненты"},
            {142, "Активировать мгновенный просмотр"},
            {143, "Активировать мгновенное воспроизведение"},
            {144, "Активировать выход реле"},
            {145, "Выключить выход реле"},
            {146, "Просмотр подключенной карты"},
            {147, "Просмотр полного экрана"},
            {148, "Переход к просмотру слоев"},
        },
        {
            {IDD_BRISVANE_CONTROL, "", WS_CHILD, 0, 0, 600, 64, "MS Sans Serif", 8, PanelControls()},
            {IDD_BRISVANE_EVENT, "", WS_CHILD, 0, 0, 600, 90, "MS Sans Serif", 8, EventControls()},
        },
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
        Bitmaps(),
        {{IDR_MAP_TOOLBAR,
          24,
          24,
          {ID_MAPTB_FULLSCREEN, 0, ID_MAPTB_INSTANTVIEW, ID_MAPTB_INSTANTPLAY, ID_MAPTB_RELAYON, ID_MAPTB_RELAYOFF,
           ID_MAPTB_LINKEDMAP, ID_MAPTB_PARENTMAP}}}};
    return s;
}

// Constructing s_registrar registers the table during static initialisation, before main runs. The
// table is a function static, so its address remains valid afterwards. Nothing outside can refer
// to this object, so if the file is linked from a static library, the linker leaves it and the
// resources out unless something forces it in.
struct Registrar {
    Registrar() { Register(&BrisvaneResources()); }
} s_registrar;

}  // namespace
