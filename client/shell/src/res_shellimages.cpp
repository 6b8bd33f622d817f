// The pictures of the frame: the toolbar's buttons (normal and hot, and the
// greyed strip of disabled buttons), the menus' command pictures and the
// logo button, drawn here once into 24-bit device-independent bitmaps on the
// button-face grey that the bars show as their own face; and the program's
// icon.
#include <shell/resource.h>
#include <shell/PictureCanvas.h>
#include <shell/resource_images.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace zyv::res;
using namespace pictures;

// One command's picture in the current cell.
void Draw(Canvas& c, UINT command) {
    switch (command) {
    case ID_RUN_PLAYER:  // a film frame with the play sign
        c.Box(1, 3, 15, 13, kInk);
        for (double x = 2; x < 15; x += 3) {
            c.Box(x, 3.5, x + 1.5, 4.5, kWhite);
            c.Box(x, 11.5, x + 1.5, 12.5, kWhite);
        }
        c.Play(6, 5.5, 11, 10.5, kGreen);
        break;
    case ID_RUN_MAPVIEWER:  // a folded map with a pin
        c.Box(1, 3, 15, 14, kSky);
        c.Box(5.5, 3, 6.5, 14, kSteel);
        c.Box(10, 3, 11, 14, kSteel);
        c.Line(1.5, 11, 14.5, 6, 1.2, kGreen);
        c.Disc(8, 6, 2.5, kRed);
        c.Disc(8, 6, 1, kWhite);
        c.Line(8, 8, 8, 11, 1.2, kRed);
        break;
    case ID_VIEW_STATUS:  // the operator
        c.Disc(8, 5, 3, kGold);
        c.Disc(8, 15, 6.5, kBlue);
        c.Box(0, 15, 16, 16, kFace);
        break;
    case ID_VIEW_SITES:  // a tree of sites
        c.Box(2, 2, 7, 6, kBlue);
        c.Line(4.5, 6, 4.5, 12.5, 1, kInk);
        c.Line(4.5, 8.5, 9, 8.5, 1, kInk);
        c.Line(4.5, 12.5, 9, 12.5, 1, kInk);
        c.Box(9, 7, 14, 10, kGreen);
        c.Box(9, 11, 14, 14, kGreen);
        break;
    case ID_VIEW_EVENTS:  // a list of events
        c.Box(2, 1.5, 14, 14.5, kWhite);
        c.Outline(2, 1.5, 14, 14.5, kInk);
        for (double y = 4; y < 13; y += 3) {
            c.Disc(4.5, y + 0.5, 1, kRed);
            c.Box(6.5, y, 12.5, y + 1, kInk);
        }
        break;
    case ID_VIEW_PTZ:  // a camera's four directions
        c.Disc(8, 8, 2.5, kInk);
        c.Line(8, 1.5, 8, 4.5, 1.5, kBlue);
        c.Line(8, 11.5, 8, 14.5, 1.5, kBlue);
        c.Line(1.5, 8, 4.5, 8, 1.5, kBlue);
        c.Line(11.5, 8, 14.5, 8, 1.5, kBlue);
        c.Line(6.5, 3, 8, 1.5, 1, kBlue);
        c.Line(9.5, 3, 8, 1.5, 1, kBlue);
        c.Line(6.5, 13, 8, 14.5, 1, kBlue);
        c.Line(9.5, 13, 8, 14.5, 1, kBlue);
        c.Line(3, 6.5, 1.5, 8, 1, kBlue);
        c.Line(3, 9.5, 1.5, 8, 1, kBlue);
        c.Line(13, 6.5, 14.5, 8, 1, kBlue);
        c.Line(13, 9.5, 14.5, 8, 1, kBlue);
        break;
    case ID_VIEW_DUALSCREEN:  // two screens
        c.Box(0.5, 3, 8.5, 10, kInk);
        c.Box(1.5, 4, 7.5, 9, kSky);
        c.Box(7.5, 6, 15.5, 13, kInk);
        c.Box(8.5, 7, 14.5, 12, kSky);
        c.Box(10.5, 13, 12.5, 14.5, kInk);
        break;
    case ID_VIEW_SPOTSCREEN:  // a screen with an event spot
        c.Box(1, 2, 15, 12, kInk);
        c.Box(2, 3, 14, 11, kSky);
        c.Disc(8, 7, 2.5, kRed);
        c.Box(6, 12, 10, 14, kInk);
        break;
    case ID_PROGRAM_LOCK:  // a padlock
        c.Ring(8, 6.5, 4, 1.5, kSteel);
        c.Box(3, 7, 13, 15, kGold);
        c.Disc(8, 10, 1.3, kInk);
        c.Box(7.5, 10, 8.5, 13, kInk);
        break;
    case ID_GO_WEBPAGE:  // the globe
        c.Disc(8, 8, 6.5, kSky);
        c.Ring(8, 8, 6.5, 1, kBlue);
        c.Box(1.5, 7.5, 14.5, 8.5, kBlue);
        c.Box(7.5, 1.5, 8.5, 14.5, kBlue);
        c.Line(3, 4.5, 13, 4.5, 0.8, kBlue);
        c.Line(3, 11.5, 13, 11.5, 0.8, kBlue);
        break;
    case ID_DVR_SETUP:  // a recorder with its lights and a spanner
        c.Box(1, 6, 15, 12, kSteel);
        c.Outline(1, 6, 15, 12, kInk);
        c.Disc(3.5, 9, 1, kGreen);
        c.Disc(6, 9, 1, kRed);
        c.Box(8, 8.5, 13.5, 9.5, kInk);
        c.Line(10, 1.5, 14, 5, 1.5, kInk);
        c.Ring(9.5, 2, 1.8, 1, kInk);
        break;
    case ID_JOURNAL:  // a bound book
        c.Box(3, 1.5, 13.5, 14.5, kBlue);
        c.Box(3, 1.5, 5, 14.5, kInk);
        c.Box(6.5, 4, 12, 5, kWhite);
        c.Box(6.5, 6.5, 12, 7.5, kWhite);
        break;
    default: break;
    }
}

// The toolbar's buttons, in the bar's order (0 a separator).
const std::vector<UINT> kToolbar = {ID_RUN_PLAYER,
                                    ID_RUN_MAPVIEWER,
                                    0,
                                    ID_VIEW_STATUS,
                                    ID_VIEW_SITES,
                                    ID_VIEW_EVENTS,
                                    ID_VIEW_PTZ,
                                    ID_VIEW_DUALSCREEN,
                                    0,
                                    ID_PROGRAM_LOCK,
                                    ID_GO_WEBPAGE,
                                    ID_DVR_SETUP,
                                    0,
                                    ID_JOURNAL};

Canvas Strip(int size) {
    int buttons = 0;
    for (UINT id : kToolbar)
        if (id) ++buttons;
    Canvas c(buttons * size, size);
    int cell = 0;
    for (UINT id : kToolbar) {
        if (!id) continue;
        c.Cell(cell++ * size, size);
        Draw(c, id);
    }
    return c;
}

Canvas Single(UINT command, int size) {
    Canvas c(size, size);
    c.Cell(0, size);
    Draw(c, command);
    return c;
}

// The logo: an eye over the frame's blue band; the selected picture is the
// band pressed darker.
Canvas Logo(bool selected) {
    const Colour band = selected ? 0x18488C : kBlue;
    Canvas c(72, 22, band);
    c.Cell(0, 22);
    c.Outline(0, 0, 16 * 72 / 22.0, 16, selected ? kInk : kSky);
    // The eye.
    for (int x = 4; x < 34; ++x)
        for (int y = 3; y < 19; ++y) {
            double u = (x - 19) / 15.0, v = (y - 11) / 8.0;
            if (u * u + v * v <= 1.0 && std::abs(v) <= 1.0 - u * u * 0.9) c.Pixel(x, y, kWhite);
        }
    c.Disc(19 * 16 / 22.0, 8, 3.5, kSky);
    c.Disc(19 * 16 / 22.0, 8, 1.8, kInk);
    // Three bars of a signal.
    for (int i = 0; i < 3; ++i) {
        int x0 = 42 + i * 9, top = 14 - i * 4;
        for (int x = x0; x < x0 + 6; ++x)
            for (int y = top; y < 18; ++y) c.Pixel(x, y, i == 2 ? kGold : kWhite);
    }
    return c;
}

// The program's icon (its windows' too): the logo's eye on the blue band.
Canvas ProgramIcon() {
    Canvas c(32, 32, kClear);
    c.Cell(0, 32);
    c.Box(0.5, 2, 15.5, 14, kBlue);
    c.Outline(0.5, 2, 15.5, 14, kInk);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) {
            const double u = (x + 0.5 - 16) / 13.0, v = (y + 0.5 - 16) / 8.0;
            if (u * u + v * v <= 1.0 && std::abs(v) <= 1.0 - u * u * 0.9) c.Pixel(x, y, kWhite);
        }
    c.Disc(8, 8, 3.2, kSky);
    c.Disc(8, 8, 1.6, kInk);
    return c;
}

const Source& ShellImageResources() {
    static const pictures::PictureSet images = [] {
        pictures::PictureSet p;
        const Canvas large = Strip(24);
        p.Add(IDB_TOOLBAR_TRUECOLOR, large);
        p.Add(IDB_TOOLBAR_DISABLED, large.Greyed());
        p.Add(IDR_MENU_TOOLBAR, large);
        p.Add(IDR_LIVEVIEW, Strip(16));
        static const UINT kMenuPictures[][2] = {{32843, 330}, {32844, 329},  {32837, 328}, {32788, 332},
                                                {32834, 325}, {33160, 1092}, {32791, 331}, {33169, 1141},
                                                {33015, 921}, {33019, 952},  {33051, 956}, {33030, 951}};
        for (const auto& m : kMenuPictures) p.Add(m[1], Single(m[0], 16));
        p.Add(IDB_LOGO, Logo(false));
        p.Add(IDB_LOGO_SELECTED, Logo(true));
        p.AddIcon(IDI_TALVORA, ProgramIcon());
        p.Finish();
        return p;
    }();
    static const Source s{
        {}, {}, {}, {}, images.icons, images.bitmaps, {{IDR_MENU_TOOLBAR, 24, 24, kToolbar}, {IDR_LIVEVIEW, 16, 16, kToolbar}}};
    return s;
}

struct Registrar {
    Registrar() { Register(&ShellImageResources()); }
} s_registrar;

}  // namespace
