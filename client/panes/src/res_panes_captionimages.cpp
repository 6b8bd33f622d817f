// The pictures that carry text, in the client's own small letters (8 pixels
// high capitals and digits, 6 pixels high small letters, 2 pixels below the
// line for р, у and д):
// - the caption labels, 82 x 21 on the button face: "Скорость" (1088) beside
//   the PTZ speed slider, "Предустановка" (437) beside the preset list, and
//   the captions of the control panel's pattern (436, "Схема") and auxiliary
//   (435, "Дополнительно") lists;
// - the relay window's pictures, 30 x 15: relay k's number on a green lamp
//   when the relay may be used, greyed and struck through when not; and the
//   picture its on (1112) and off (1111) buttons show beside the number,
//   13 x 13: a lit and a dark lamp.
#include <shell/PictureCanvas.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>
#include <panes/DialogRelayControl.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

using namespace zyv::res;
using namespace pictures;

// A letter: its rows from its top row (0 is the capitals' top, 2 the small
// letters'), '#' inked.
struct Letter {
    const char* utf8;
    int top;
    std::initializer_list<const char*> rows;
};
const Letter kLetters[] = {
    {"С", 0, {".####.", "#....#", "#.....", "#.....", "#.....", "#.....", "#....#", ".####."}},
    {"П", 0, {"######", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#", "#....#"}},
    {"Д", 0, {"..###.", "..#.#.", "..#.#.", "..#.#.", ".#..#.", ".#..#.", ".#..#.", "######", "#....#"}},
    {"а", 2, {".##.", "...#", ".###", "#..#", "#..#", ".###"}},
    {"в", 2, {"###.", "#..#", "###.", "#..#", "#..#", "###."}},
    {"д", 2, {"..##.", ".#.#.", ".#.#.", ".#.#.", "#..#.", "#####", "#...#"}},
    {"е", 2, {".##.", "#..#", "####", "#...", "#..#", ".##."}},
    {"и", 2, {"#..#", "#..#", "#.##", "##.#", "#..#", "#..#"}},
    {"к", 2, {"#..#", "#.#.", "##..", "##..", "#.#.", "#..#"}},
    {"л", 2, {".###", ".#.#", ".#.#", ".#.#", ".#.#", "#..#"}},
    {"м", 2, {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#"}},
    {"н", 2, {"#..#", "#..#", "####", "#..#", "#..#", "#..#"}},
    {"о", 2, {".##.", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {"п", 2, {"####", "#..#", "#..#", "#..#", "#..#", "#..#"}},
    {"р", 2, {"###.", "#..#", "#..#", "#..#", "#..#", "###.", "#...", "#..."}},
    {"с", 2, {".##.", "#..#", "#...", "#...", "#..#", ".##."}},
    {"т", 2, {"#####", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {"у", 2, {"#..#", "#..#", "#..#", "#..#", "#..#", ".###", "...#", ".##."}},
    {"х", 2, {"#..#", "#..#", ".##.", ".##.", "#..#", "#..#"}},
    {"ь", 2, {"#...", "#...", "###.", "#..#", "#..#", "###."}},
    {"0", 0, {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {"1", 0, {"..#", ".##", "#.#", "..#", "..#", "..#", "..#", "..#"}},
    {"2", 0, {".##.", "#..#", "...#", "..#.", ".#..", "#...", "#...", "####"}},
    {"3", 0, {".##.", "#..#", "...#", ".##.", "...#", "...#", "#..#", ".##."}},
    {"4", 0, {"...#", "..##", ".#.#", "#..#", "####", "...#", "...#", "...#"}},
    {"5", 0, {"####", "#...", "#...", "###.", "...#", "...#", "#..#", ".##."}},
    {"6", 0, {".##.", "#...", "#...", "###.", "#..#", "#..#", "#..#", ".##."}},
    {"7", 0, {"####", "...#", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."}},
    {"8", 0, {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", "#..#", ".##."}},
    {"9", 0, {".##.", "#..#", "#..#", "#..#", ".###", "...#", "...#", ".##."}},
};

const Letter* FindLetter(std::string_view text, size_t at, size_t* length) {
    for (const Letter& l : kLetters) {
        const size_t n = std::strlen(l.utf8);
        if (text.compare(at, n, l.utf8) == 0) {
            *length = n;
            return &l;
        }
    }
    return nullptr;
}

// The text from (x, top) in ink, a pixel between letters. Every letter of a
// caption is one of the table's.
void Write(Canvas& c, std::string_view text, int x, int top, Colour ink) {
    for (size_t at = 0; at < text.size();) {
        size_t n = 1;
        const Letter* l = FindLetter(text, at, &n);
        at += n;
        if (!l) continue;
        int y = top + l->top, width = 0;
        for (const char* row : l->rows) {
            width = std::max(width, static_cast<int>(std::strlen(row)));
            for (int i = 0; row[i]; ++i)
                if (row[i] == '#') c.Pixel(x + i, y, ink);
            ++y;
        }
        x += width + 1;
    }
}

// The width the text takes.
int WidthOf(std::string_view text) {
    int width = 0;
    for (size_t at = 0; at < text.size();) {
        size_t n = 1;
        const Letter* l = FindLetter(text, at, &n);
        at += n;
        if (!l) continue;
        int w = 0;
        for (const char* row : l->rows) w = std::max(w, static_cast<int>(std::strlen(row)));
        width += w + 1;
    }
    return std::max(0, width - 1);
}

// Relay k's picture: its number on a green lamp, or greyed and struck
// through.
Canvas RelayPicture(int k, bool usable) {
    Canvas c(30, 15);
    c.Cell(0, 16);
    const Colour lamp = usable ? kGreen : 0xA0A0A0, ink = usable ? kWhite : 0x707070;
    c.Box(3, 1, 27, 14, lamp);
    c.Box(2, 2, 28, 13, lamp);
    char number[4];
    std::snprintf(number, sizeof number, "%d", k);
    Write(c, number, 15 - (WidthOf(number) + 1) / 2, 3, ink);
    if (!usable)
        for (int x = 4; x < 26; ++x) c.Pixel(x, 12 - (x - 4) * 10 / 22, kRed);
    return c;
}

// The relay buttons' picture, shown beside the relay's number: a lit or a
// dark lamp, 13 x 13 on the button face.
Canvas RelayButton(bool on) {
    Canvas c(13, 13);
    c.Cell(0, 13);
    c.Disc(8, 8, 7, on ? kGreen : kSteel);
    c.Ring(8, 8, 7.5, 1.4, kInk);
    if (on) c.Disc(6, 6, 2, 0xC8F0C8);
    return c;
}

Canvas Caption(std::string_view text) {
    Canvas c(82, 21);
    Write(c, text, 4, 6, kInk);
    return c;
}

const bool s_registered = (RegisterPictures([](PictureSet& p) {
                               p.Add(1088, Caption("Скорость"));
                               p.Add(437, Caption("Предустановка"));
                               p.Add(436, Caption("Схема"));
                               p.Add(435, Caption("Дополнительно"));
                               for (int k = 1; k <= 36; ++k) {
                                   p.Add(RelayPictureId(k, true), RelayPicture(k, true));
                                   p.Add(RelayPictureId(k, false), RelayPicture(k, false));
                               }
                               p.Add(1112, RelayButton(true));
                               p.Add(1111, RelayButton(false));
                           }),
                           true);

}  // namespace
