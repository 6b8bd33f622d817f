// The pictures of the caption labels: "Скорость" (1088) beside the PTZ
// speed slider, "Предустановка" (437) beside the preset list, and the
// captions of the control panel's pattern (436, "Схема") and auxiliary
// (435, "Дополнительно") lists. Each is 82 x 21 pixels on the button face,
// its text in the client's own small letters: 8 pixels high capitals,
// 6 pixels high small letters, 2 pixels below the line for р, у and д.
#include <shell/PictureCanvas.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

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

Canvas Caption(std::string_view text) {
    Canvas c(82, 21);
    Write(c, text, 4, 6, kInk);
    return c;
}

const Source& CaptionImageResources() {
    static const PictureSet images = [] {
        PictureSet p;
        p.Add(1088, Caption("Скорость"));
        p.Add(437, Caption("Предустановка"));
        p.Add(436, Caption("Схема"));
        p.Add(435, Caption("Дополнительно"));
        p.Finish();
        return p;
    }();
    static const Source s{{}, {}, {}, {}, {}, images.bitmaps, {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&CaptionImageResources()); }
} s_registrar;

}  // namespace
