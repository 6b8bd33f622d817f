// The pictures of the client's picture buttons: the PTZ pane's and window's
// directions, zoom, focus and iris, the control panel's strip under the wall,
// and the event panes' buttons (filter, viewer, player, history, and the
// alarm pane's acknowledge, comment, details and actions), and the alarm
// station's action page. Each button has an up, a down and a disabled
// picture of 31 x 30 pixels on the button face: raised, pressed in (the sign
// one pixel lower right) and greyed; the station's two arrows beside its
// detail panel are slim (12 x 31), up and down only.
// Beside them the icons of the event lists (the alarm pane's, the
// normal-event pane's and the journal's, and the alarm rules' tree and action
// lists): the marks of an alarm's row and one picture for each kind of event,
// in colour and greyed, 17 x 17 on a clear background (the lists' check
// boxes and the map layers, which they also hold, are the option and map
// windows' own). They are all drawn here, once.
#include <shell/PictureCanvas.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

#include <cmath>

namespace {

using namespace zyv::res;
using namespace pictures;

constexpr Colour kBlack = 0x000000;

constexpr int kWidth = 31, kHeight = 30;

enum class Sign {
    ArrowNW,
    ArrowN,
    ArrowNE,
    ArrowW,
    Home,
    ArrowE,
    ArrowSW,
    ArrowS,
    ArrowSE,
    ZoomIn,
    ZoomOut,
    FocusNear,
    FocusFar,
    AutoFocus,
    IrisOpen,
    IrisClose,
    AutoIris,
    AuxOn,
    AuxOff,
    FullScreen,
    Patterns,
    Original,
    Snapshot,
    Print,
    SpeakerOn,
    SpeakerOff,
    MicOn,
    MicOff,
    Relay,
    Invert,
    Instant,
    Record,
    StopRecord,
    Zoom,
    Alarm,
    Mail,
    Ftp,
    Disconnect,
    Ack,
    Osd,
    CameraSetup,
    Filter,
    Viewer,
    History,
    Comment,
    Details,
    Actions,
    // The event kinds' and the rows' own.
    Unacknowledged,
    Power,
    Network,
    Disk,
    Key,
    Gear,
    Motion,
    Star,
    VideoLoss,
    Input,
    Sensor,
    Text,
    Clock,
    Telephone,
    Shield,
    Thermometer,
    Warning,
    Person,
    Door,
    PopupVideo,
    Preset,
    Flag,
    VideoEvent,
};

void Plus(Canvas& c, double x, double y, double r, Colour col) {
    c.Box(x - r, y - 0.75, x + r, y + 0.75, col);
    c.Box(x - 0.75, y - r, x + 0.75, y + r, col);
}
void Minus(Canvas& c, double x, double y, double r, Colour col) { c.Box(x - r, y - 0.75, x + r, y + 0.75, col); }

// An arrow from the centre towards (dx, dy).
void Arrow(Canvas& c, double dx, double dy) {
    const double n = std::sqrt(dx * dx + dy * dy), ux = dx / n, uy = dy / n;
    const double tipx = 8 + 7 * ux, tipy = 8 + 7 * uy, basex = 8 + 1.5 * ux, basey = 8 + 1.5 * uy;
    c.Line(8 - 5.5 * ux, 8 - 5.5 * uy, basex, basey, 3, kBlue);
    c.Triangle(tipx, tipy, basex - 4.5 * uy, basey + 4.5 * ux, basex + 4.5 * uy, basey - 4.5 * ux, kBlue);
}
void Magnifier(Canvas& c) {
    c.Disc(6.5, 6.5, 5, kSky);
    c.Ring(6.5, 6.5, 5.5, 1.5, kInk);
    c.Line(10.5, 10.5, 14.5, 14.5, 2.5, kInk);
}
void LetterF(Canvas& c) {
    c.Box(2, 2, 4.5, 14, kInk);
    c.Box(2, 2, 10, 4.5, kInk);
    c.Box(2, 7, 8.5, 9.5, kInk);
}
void Iris(Canvas& c, double hole) {
    c.Disc(7, 8.5, 6, kInk);
    c.Disc(7, 8.5, hole, kSky);
}
void Speaker(Canvas& c) {
    c.Box(1.5, 6, 4.5, 10, kInk);
    c.Triangle(4, 6, 9, 1.5, 9, 14.5, kInk);
    c.Triangle(4, 6, 9, 14.5, 4, 10, kInk);
}
void Microphone(Canvas& c) {
    c.Disc(8, 4, 2.5, kSteel);
    c.Box(5.5, 4, 10.5, 8.5, kSteel);
    c.Disc(8, 8.5, 2.5, kSteel);
    c.Line(8, 11, 8, 14, 1.2, kInk);
    c.Box(5, 14, 11, 15, kInk);
}
void Camera(Canvas& c) {
    c.Box(5, 3, 10, 5, kSteel);
    c.Box(2, 5, 14, 13, kSteel);
    c.Disc(8, 9, 3, kInk);
    c.Disc(8, 9, 1.8, kSky);
}
void Cross(Canvas& c, double x, double y, double r) {
    c.Line(x - r, y - r, x + r, y + r, 1.6, kRed);
    c.Line(x - r, y + r, x + r, y - r, 1.6, kRed);
}

void Draw(Canvas& c, Sign s) {
    switch (s) {
    case Sign::ArrowNW: Arrow(c, -1, -1); break;
    case Sign::ArrowN: Arrow(c, 0, -1); break;
    case Sign::ArrowNE: Arrow(c, 1, -1); break;
    case Sign::ArrowW: Arrow(c, -1, 0); break;
    case Sign::ArrowE: Arrow(c, 1, 0); break;
    case Sign::ArrowSW: Arrow(c, -1, 1); break;
    case Sign::ArrowS: Arrow(c, 0, 1); break;
    case Sign::ArrowSE: Arrow(c, 1, 1); break;
    case Sign::Home:  // a house
        c.Triangle(1, 8, 8, 1.5, 15, 8, kBlue);
        c.Box(3.5, 8, 12.5, 14.5, kBlue);
        c.Box(7, 10, 9.5, 14.5, kWhite);
        break;
    case Sign::ZoomIn:
        Magnifier(c);
        Plus(c, 6.5, 6.5, 3, kInk);
        break;
    case Sign::ZoomOut:
        Magnifier(c);
        Minus(c, 6.5, 6.5, 3, kInk);
        break;
    case Sign::FocusNear:
        LetterF(c);
        Plus(c, 12, 11.5, 3, kBlue);
        break;
    case Sign::FocusFar:
        LetterF(c);
        Minus(c, 12, 11.5, 3, kBlue);
        break;
    case Sign::AutoFocus:
        LetterF(c);
        c.Ring(12, 11.5, 3.5, 1.2, kGreen);
        break;
    case Sign::IrisOpen:
        Iris(c, 4);
        Plus(c, 13, 3, 2.5, kBlue);
        break;
    case Sign::IrisClose:
        Iris(c, 1.5);
        Minus(c, 13, 3, 2.5, kBlue);
        break;
    case Sign::AutoIris:
        Iris(c, 2.5);
        c.Ring(13, 3, 2.8, 1.1, kGreen);
        break;
    case Sign::AuxOn:
    case Sign::AuxOff:  // a lamp, lit or not
        c.Disc(8, 6.5, 5, s == Sign::AuxOn ? kGold : kShadow);
        c.Box(5.5, 11, 10.5, 14.5, kSteel);
        break;
    case Sign::FullScreen:  // four corners around a screen
        c.Box(4, 4, 12, 12, kSky);
        for (double x : {1.0, 11.5})
            for (double y : {1.0, 11.5}) {
                c.Box(x, y, x + 3.5, y + 1.5, kInk);
                c.Box(x + (x < 8 ? 0 : 2), y, x + (x < 8 ? 1.5 : 3.5), y + 3.5, kInk);
            }
        break;
    case Sign::Patterns:  // a grid of four tiles
        c.Box(1.5, 2.5, 14.5, 13.5, kInk);
        for (double x : {2.5, 8.5})
            for (double y : {3.5, 8.5}) c.Box(x, y, x + 5, y + 4, kSky);
        break;
    case Sign::Original:  // "1:1" in a frame
        c.Outline(1, 2.5, 15, 13.5, kInk);
        c.Box(4, 5, 5.5, 11, kInk);
        c.Box(10.5, 5, 12, 11, kInk);
        c.Box(7.25, 6, 8.75, 7.5, kInk);
        c.Box(7.25, 8.5, 8.75, 10, kInk);
        break;
    case Sign::Snapshot: Camera(c); break;
    case Sign::Print:
        c.Box(4, 1.5, 12, 7, kWhite);
        c.Outline(4, 1.5, 12, 7, kInk);
        c.Box(1.5, 6, 14.5, 12, kSteel);
        c.Box(4, 10.5, 12, 15, kWhite);
        c.Outline(4, 10.5, 12, 15, kInk);
        c.Disc(12.5, 8, 0.8, kGreen);
        break;
    case Sign::SpeakerOn:
        Speaker(c);
        c.Box(10.5, 6.5, 11.5, 9.5, kGreen);
        c.Box(12.5, 5, 13.5, 11, kGreen);
        c.Box(14.5, 3.5, 15.5, 12.5, kGreen);
        break;
    case Sign::SpeakerOff:
        Speaker(c);
        Cross(c, 12.5, 8, 2.5);
        break;
    case Sign::MicOn:
        Microphone(c);
        c.Disc(13.5, 3, 1.5, kGreen);
        break;
    case Sign::MicOff:
        Microphone(c);
        c.Line(2.5, 14, 13.5, 2, 1.6, kRed);
        break;
    case Sign::Relay:  // an open switch between two contacts
        c.Disc(2.5, 11, 1.8, kInk);
        c.Disc(13.5, 11, 1.8, kInk);
        c.Line(2.5, 11, 12, 5, 1.6, kInk);
        c.Line(8, 1.5, 6, 6, 1.2, kGold);
        c.Line(6, 6, 9, 6, 1.2, kGold);
        c.Line(9, 6, 7, 10, 1.2, kGold);
        break;
    case Sign::Invert:  // up and down
        c.Triangle(5, 1.5, 1, 6.5, 9, 6.5, kBlue);
        c.Box(4, 6.5, 6, 14.5, kBlue);
        c.Triangle(11, 14.5, 7, 9.5, 15, 9.5, kGreen);
        c.Box(10, 1.5, 12, 9.5, kGreen);
        break;
    case Sign::Instant:  // replay: a bar and the play sign
        c.Box(2, 3, 4, 13, kInk);
        c.Play(5.5, 3, 14.5, 13, kGreen);
        break;
    case Sign::Record: c.Disc(8, 8, 5.5, kRed); break;
    case Sign::StopRecord:
        c.Box(3, 3, 13, 13, kRed);
        c.Box(5.5, 5.5, 10.5, 10.5, kInk);
        break;
    case Sign::Zoom: Magnifier(c); break;
    case Sign::Alarm:  // a bell
        c.Disc(8, 7, 4.5, kGold);
        c.Box(3.5, 7, 12.5, 12, kGold);
        c.Box(2, 11.5, 14, 13, kGold);
        c.Disc(8, 14, 1.5, kInk);
        break;
    case Sign::Mail:  // an envelope
        c.Box(1.5, 3.5, 14.5, 12.5, kWhite);
        c.Outline(1.5, 3.5, 14.5, 12.5, kInk);
        c.Line(1.5, 3.5, 8, 8.5, 1, kInk);
        c.Line(14.5, 3.5, 8, 8.5, 1, kInk);
        break;
    case Sign::Ftp:  // a folder with an upward arrow
        c.Box(1, 3, 7, 5, kGold);
        c.Box(1, 5, 15, 14, kGold);
        c.Triangle(8, 5.5, 4.5, 9.5, 11.5, 9.5, kBlue);
        c.Box(7, 9.5, 9, 13, kBlue);
        break;
    case Sign::Disconnect:  // a plug pulled apart
        c.Line(1, 8, 5.5, 8, 2, kInk);
        c.Box(5.5, 4.5, 7, 11.5, kInk);
        c.Box(9, 4.5, 10.5, 11.5, kInk);
        c.Line(10.5, 8, 15, 8, 2, kInk);
        Cross(c, 8, 2.5, 1.5);
        break;
    case Sign::Ack:  // a tick
        c.Line(2.5, 8.5, 6.5, 12.5, 2.2, kGreen);
        c.Line(6.5, 12.5, 13.5, 3.5, 2.2, kGreen);
        break;
    case Sign::Osd:  // a screen with a menu on it
        c.Box(1, 2, 15, 12, kInk);
        c.Box(2, 3, 14, 11, kSky);
        for (double y : {4.0, 6.5, 9.0}) c.Box(3, y, 8.5, y + 1.2, kWhite);
        c.Box(6, 12, 10, 14, kInk);
        break;
    case Sign::CameraSetup:
        Camera(c);
        c.Line(10.5, 15, 15, 10.5, 1.6, kInk);
        c.Ring(14.5, 10.5, 1.6, 0.8, kInk);
        break;
    case Sign::Filter:  // a funnel
        c.Triangle(1.5, 2.5, 14.5, 2.5, 8, 9.5, kBlue);
        c.Box(6.75, 8.5, 9.25, 14.5, kBlue);
        break;
    case Sign::Viewer:  // a screen with a live eye
        c.Box(1, 2, 15, 12, kInk);
        c.Box(2, 3, 14, 11, kSky);
        c.Disc(8, 7, 3, kWhite);
        c.Disc(8, 7, 1.5, kInk);
        c.Box(6, 12, 10, 14, kInk);
        break;
    case Sign::History:  // a bound journal
        c.Box(3, 1.5, 13.5, 14.5, kBlue);
        c.Box(3, 1.5, 5, 14.5, kInk);
        for (double y : {4.0, 6.5, 9.0}) c.Box(6.5, y, 12, y + 1, kWhite);
        break;
    case Sign::Comment:  // a speech bubble with lines of text
        c.Box(1, 2, 15, 11, kInk);
        c.Box(2, 3, 14, 10, kWhite);
        c.Triangle(4, 10.5, 8, 10.5, 4, 14.5, kInk);
        for (double y : {4.5, 7.0}) c.Box(3.5, y, 12.5, y + 1, kBlue);
        break;
    case Sign::Details:  // a sheet with an "i"
        c.Box(3, 1, 13, 15, kInk);
        c.Box(4, 2, 12, 14, kWhite);
        c.Disc(8, 4.5, 1.2, kBlue);
        c.Box(7, 6.5, 9, 12.5, kBlue);
        break;
    case Sign::Actions:  // a lightning bolt
        c.Triangle(9.5, 1, 3.5, 9, 8.5, 9, kGold);
        c.Triangle(7.5, 7, 12.5, 7, 6.5, 15, kGold);
        break;
    case Sign::Unacknowledged:  // a red disc with "!"
        c.Disc(8, 8, 7, kRed);
        c.Box(7, 3, 9, 9.5, kWhite);
        c.Box(7, 11, 9, 13, kWhite);
        break;
    case Sign::Power:  // the power sign
        c.Ring(8, 8.5, 6.5, 2, kGreen);
        c.Box(6.5, 0.5, 9.5, 4, kClear);
        c.Box(7, 0.5, 9, 8.5, kGreen);
        break;
    case Sign::Network:  // three linked computers
        c.Box(5.5, 1, 10.5, 5, kBlue);
        c.Box(0.5, 10, 5.5, 14, kBlue);
        c.Box(10.5, 10, 15.5, 14, kBlue);
        c.Box(7.5, 5, 8.5, 8, kInk);
        c.Box(3, 7.5, 13, 8.5, kInk);
        c.Box(2.5, 7.5, 3.5, 10, kInk);
        c.Box(12.5, 7.5, 13.5, 10, kInk);
        break;
    case Sign::Disk:  // a hard disk
        c.Box(1, 4, 15, 12, kSteel);
        c.Outline(1, 4, 15, 12, kInk);
        c.Box(3, 9, 9, 10, kInk);
        c.Disc(12, 9.5, 1.2, kGreen);
        break;
    case Sign::Key:  // a key
        c.Ring(4.5, 8, 3.5, 1.8, kGold);
        c.Box(7.5, 7, 15, 9, kGold);
        c.Box(11, 9, 12.5, 12, kGold);
        c.Box(13.5, 9, 15, 11, kGold);
        break;
    case Sign::Gear:  // a cog wheel
        for (int i = 0; i < 4; ++i) {
            const double a = i * 3.14159265 / 4, dx = 7 * std::cos(a), dy = 7 * std::sin(a);
            c.Line(8 - dx, 8 - dy, 8 + dx, 8 + dy, 2.6, kSteel);
        }
        c.Disc(8, 8, 5, kSteel);
        c.Disc(8, 8, 2, kClear);
        break;
    case Sign::Motion:  // a moving figure with speed lines
        c.Disc(10.5, 2.5, 1.8, kInk);
        c.Line(10, 5, 8.5, 10, 2, kInk);
        c.Line(9.5, 6, 13, 8, 1.4, kInk);
        c.Line(9.5, 6, 6.5, 7.5, 1.4, kInk);
        c.Line(8.5, 10, 11, 15, 1.6, kInk);
        c.Line(8.5, 10, 5.5, 14.5, 1.6, kInk);
        for (double y : {5.0, 8.5, 12.0}) c.Box(0.5, y, 4.5, y + 1, kBlue);
        break;
    case Sign::Star:  // a five-pointed star
        c.Triangle(8, 0.5, 5.5, 10, 10.5, 10, kGold);
        c.Triangle(0.5, 6, 15.5, 6, 8, 11, kGold);
        c.Triangle(8, 9, 3, 15.5, 5.5, 8, kGold);
        c.Triangle(8, 9, 13, 15.5, 10.5, 8, kGold);
        break;
    case Sign::VideoLoss:  // a dark screen, crossed out
        c.Box(1, 2, 15, 12, kInk);
        c.Box(6, 12, 10, 14, kInk);
        c.Line(4, 4, 12, 10, 2, kRed);
        c.Line(4, 10, 12, 4, 2, kRed);
        break;
    case Sign::Input:  // an arrow into a terminal
        c.Box(9, 2, 15, 14, kSteel);
        c.Box(10.5, 6.5, 13.5, 9.5, kInk);
        c.Box(0.5, 7, 6, 9, kGreen);
        c.Triangle(5, 4, 5, 12, 9.5, 8, kGreen);
        break;
    case Sign::Sensor:  // a detector sending waves
        c.Disc(4, 8, 3, kRed);
        c.Ring(4, 8, 7.5, 1.3, kInk);
        c.Ring(4, 8, 11, 1.3, kInk);
        c.Box(0, 0, 4, 16, kClear);
        c.Disc(4, 8, 3, kRed);
        break;
    case Sign::Text:  // "T" on a sheet
        c.Box(1.5, 1.5, 14.5, 14.5, kInk);
        c.Box(2.5, 2.5, 13.5, 13.5, kWhite);
        c.Box(4, 4, 12, 6, kBlue);
        c.Box(7, 6, 9, 12.5, kBlue);
        break;
    case Sign::Clock:  // a clock face
        c.Disc(8, 8, 7, kInk);
        c.Disc(8, 8, 5.8, kWhite);
        c.Box(7.4, 3.5, 8.6, 8.6, kInk);
        c.Box(7.4, 7.4, 11.5, 8.6, kInk);
        break;
    case Sign::Telephone:  // a handset over its base
        c.Box(2, 9, 14, 15, kInk);
        c.Box(1, 3, 15, 6, kInk);
        c.Box(1, 3, 4, 8, kInk);
        c.Box(12, 3, 15, 8, kInk);
        c.Disc(8, 12, 1.8, kWhite);
        break;
    case Sign::Shield:  // a shield with a tick
        c.Box(2.5, 1, 13.5, 8, kBlue);
        c.Triangle(2.5, 8, 13.5, 8, 8, 15.5, kBlue);
        c.Line(5, 7, 7.5, 9.5, 1.6, kWhite);
        c.Line(7.5, 9.5, 11, 4, 1.6, kWhite);
        break;
    case Sign::Thermometer:
        c.Box(6.5, 1, 9.5, 11, kInk);
        c.Box(7.3, 2, 8.7, 11, kWhite);
        c.Box(7.3, 6, 8.7, 12, kRed);
        c.Disc(8, 12.5, 3, kRed);
        break;
    case Sign::Warning:  // a warning triangle
        c.Triangle(8, 0.5, 0.5, 15, 15.5, 15, kGold);
        c.Box(7, 5, 9, 10.5, kInk);
        c.Box(7, 12, 9, 13.8, kInk);
        break;
    case Sign::Person:  // head and shoulders
        c.Disc(8, 4.5, 3.5, kGold);
        c.Disc(8, 16, 7, kBlue);
        c.Box(0, 16, 16, 17, kClear);
        break;
    case Sign::Door:  // a door ajar in its frame
        c.Box(3, 1, 13, 15.5, kInk);
        c.Box(4, 2, 12, 15.5, kWhite);
        c.Box(4, 2, 10, 15.5, kGold);
        c.Disc(8.5, 9, 0.9, kInk);
        break;
    case Sign::PopupVideo:  // a window over a window, playing
        c.Box(1, 1, 11, 9, kSteel);
        c.Box(4, 5, 15, 15, kInk);
        c.Box(5, 7, 14, 14, kSky);
        c.Box(5, 5.5, 14, 6.5, kBlue);
        c.Play(8, 8, 11.5, 13, kGreen);
        break;
    case Sign::Preset:  // a target
        c.Ring(8, 8, 6.5, 1.3, kRed);
        c.Ring(8, 8, 3.5, 1.3, kRed);
        c.Box(7.4, 0.5, 8.6, 15.5, kInk);
        c.Box(0.5, 7.4, 15.5, 8.6, kInk);
        break;
    case Sign::Flag:  // a flag on its pole
        c.Box(2, 1, 3.5, 15.5, kInk);
        c.Box(3.5, 1.5, 14, 8.5, kRed);
        break;
    case Sign::VideoEvent:  // a film frame with a red mark
        c.Box(1, 3, 15, 13, kInk);
        for (double x = 2; x < 15; x += 3) {
            c.Box(x, 3.5, x + 1.5, 4.5, kWhite);
            c.Box(x, 11.5, x + 1.5, 12.5, kWhite);
        }
        c.Box(3, 5.5, 13, 10.5, kSky);
        c.Disc(8, 8, 2, kRed);
        break;
    }
}

enum class Face { Up, Down, Disabled };

// The raised or sunken edge around a button's picture.
void Edge(Canvas& c, Face f) {
    const int r = c.Width() - 1, b = c.Height() - 1;
    const Colour outerTL = f == Face::Down ? kBlack : kWhite, outerBR = f == Face::Down ? kWhite : kBlack;
    const Colour innerTL = f == Face::Down ? kShadow : kLight, innerBR = f == Face::Down ? kFace : kShadow;
    for (int x = 0; x <= r; ++x) {
        c.Pixel(x, 0, outerTL);
        c.Pixel(x, b, outerBR);
    }
    for (int y = 0; y <= b; ++y) {
        c.Pixel(0, y, outerTL);
        c.Pixel(r, y, outerBR);
    }
    for (int x = 1; x < r; ++x) {
        c.Pixel(x, 1, innerTL);
        c.Pixel(x, b - 1, innerBR);
    }
    for (int y = 1; y < b; ++y) {
        c.Pixel(1, y, innerTL);
        c.Pixel(r - 1, y, innerBR);
    }
}

// A button's picture: its sign on the face within a raised or sunken edge.
Canvas Button(Sign s, Face f) {
    Canvas c(kWidth, kHeight);
    const int shift = f == Face::Down ? 1 : 0;
    c.Cell(6 + shift, 19, 5 + shift);
    Draw(c, s);
    if (f == Face::Disabled) c = c.Greyed();
    Edge(c, f);
    return c;
}

// The alarm station's slim buttons at its right edge that open and close
// its detail panel: a triangle pointing the way the panel goes (right opens
// it, left closes it), 12 x 31 pixels.
Canvas PanelArrow(bool right, Face f) {
    Canvas c(12, 31);
    const int shift = f == Face::Down ? 1 : 0;
    c.Cell(shift, 12, 9 + shift);
    if (right) c.Triangle(4, 2, 12, 8, 4, 14, kInk);
    else c.Triangle(12, 2, 4, 8, 12, 14, kInk);
    Edge(c, f);
    return c;
}

// The bitmap ids of each sign: up, down and disabled (0 where a button has
// no such picture).
struct SignPictures {
    Sign sign;
    UINT up, down, disabled;
};
const SignPictures kPictures[] = {
    // The PTZ directions, lens and auxiliary buttons.
    {Sign::ArrowNW, 385, 387, 386},
    {Sign::ArrowN, 415, 417, 416},
    {Sign::ArrowNE, 388, 390, 389},
    {Sign::ArrowW, 373, 375, 374},
    {Sign::Home, 352, 354, 353},
    {Sign::ArrowE, 376, 378, 377},
    {Sign::ArrowSW, 379, 381, 380},
    {Sign::ArrowS, 412, 414, 413},
    {Sign::ArrowSE, 382, 384, 383},
    {Sign::ZoomIn, 418, 420, 419},
    {Sign::ZoomOut, 421, 334, 422},
    {Sign::FocusNear, 343, 345, 344},
    {Sign::FocusFar, 346, 348, 347},
    {Sign::AutoFocus, 1083, 1085, 1084},
    {Sign::IrisOpen, 358, 360, 359},
    {Sign::IrisClose, 355, 357, 356},
    {Sign::AutoIris, 1086, 1082, 1087},
    {Sign::AuxOn, 370, 372, 371},
    {Sign::AuxOff, 367, 369, 368},
    // The control panel.
    {Sign::FullScreen, 349, 351, 350},
    {Sign::Patterns, 394, 396, 395},
    {Sign::Original, 948, 949, 950},
    {Sign::Snapshot, 397, 399, 398},
    {Sign::Print, 391, 393, 392},
    {Sign::SpeakerOn, 403, 405, 404},
    {Sign::SpeakerOff, 400, 402, 401},
    {Sign::MicOn, 364, 366, 365},
    {Sign::MicOff, 361, 363, 362},
    {Sign::Relay, 569, 571, 570},
    {Sign::Invert, 340, 342, 341},
    {Sign::Instant, 312, 314, 313},
    {Sign::Record, 406, 408, 407},
    {Sign::StopRecord, 409, 411, 410},
    {Sign::Zoom, 572, 563, 573},
    {Sign::Alarm, 699, 697, 698},
    {Sign::Mail, 574, 565, 564},
    {Sign::Ftp, 566, 568, 567},
    {Sign::Disconnect, 337, 339, 338},
    {Sign::Ack, 317, 299, 298},
    {Sign::Osd, 924, 925, 0},
    {Sign::CameraSetup, 930, 931, 0},
    // The event panes (the player and alarm-control pictures are the panel's).
    {Sign::Filter, 306, 308, 307},
    {Sign::Viewer, 315, 297, 316},
    {Sign::History, 309, 311, 310},
    // The alarm pane's own.
    {Sign::Comment, 303, 305, 304},
    {Sign::Details, 318, 320, 319},
    {Sign::Actions, 300, 302, 301},
    // The alarm station's action page (its other buttons show the panel's and
    // the panes' pictures).
    {Sign::Ftp, 631, 633, 632},
    {Sign::Print, 619, 621, 620},
    {Sign::Record, 625, 627, 626},
};

// The icons of the event lists by resource id: the marks of an alarm's row
// (not acknowledged, acknowledged), each kind of event (motion, video loss,
// input, sensor, text, relay, video event, ...) and the pictures of what an
// alarm does (pop-up video, viewer, player, preset, sound, e-mail, FTP,
// telephone), which are listed with them. The alarm rules' tree shows each
// kind in colour when the signal is processed as an alarm and greyed when
// not: the greyed picture is the plain id's (0: none).
struct IconPicture {
    UINT id;
    Sign sign;
    UINT plain;
};
const IconPicture kIcons[] = {
    {295, Sign::Unacknowledged, 0}, {296, Sign::Ack, 0},         {268, Sign::Power, 267},
    {236, Sign::Network, 235},      {252, Sign::Disk, 251},       {290, Sign::Key, 291},
    {282, Sign::Gear, 281},         {274, Sign::Snapshot, 273},   {256, Sign::Motion, 255},
    {692, Sign::Star, 693},         {231, Sign::VideoLoss, 287},  {278, Sign::Input, 277},
    {280, Sign::Sensor, 279},       {286, Sign::Text, 285},       {276, Sign::Relay, 275},
    {272, Sign::Record, 271},       {232, Sign::Clock, 288},      {234, Sign::Telephone, 233},
    {246, Sign::Mail, 245},         {258, Sign::Alarm, 257},      {238, Sign::Shield, 237},
    {260, Sign::Thermometer, 259},  {244, Sign::Warning, 243},    {248, Sign::Actions, 247},
    {242, Sign::Person, 241},       {240, Sign::Door, 239},       {266, Sign::PopupVideo, 265},
    {859, Sign::Viewer, 860},       {868, Sign::Instant, 869},    {264, Sign::History, 0},
    {270, Sign::Preset, 269},       {262, Sign::Flag, 261},       {284, Sign::SpeakerOn, 283},
    {250, Sign::Ftp, 249},          {1106, Sign::VideoEvent, 1108},
};
constexpr int kIconSize = 17;

Canvas IconOf(Sign s) {
    Canvas c(kIconSize, kIconSize, kClear);
    c.Cell(0, kIconSize);
    Draw(c, s);
    return c;
}

const bool s_registered = (RegisterPictures([](PictureSet& p) {
                               for (const SignPictures& s : kPictures) {
                                   p.Add(s.up, Button(s.sign, Face::Up));
                                   p.Add(s.down, Button(s.sign, Face::Down));
                                   if (s.disabled) p.Add(s.disabled, Button(s.sign, Face::Disabled));
                               }
                               p.Add(703, PanelArrow(true, Face::Up));
                               p.Add(704, PanelArrow(true, Face::Down));
                               p.Add(701, PanelArrow(false, Face::Up));
                               p.Add(702, PanelArrow(false, Face::Down));
                               for (const IconPicture& i : kIcons) {
                                   p.AddIcon(i.id, IconOf(i.sign));
                                   if (i.plain) p.AddIcon(i.plain, IconOf(i.sign).Greyed());
                               }
                           }),
                           true);

}  // namespace
