// Shared set-up of the printing tests: isolated roots, the toolkit, a page
// drawn into a memory bitmap (read back by pixel and written as PNG) and a
// page printed into a PDF file (read back by word positions).
#pragma once

#include <zyvtest/TempRoot.h>
#include <zyvtest/ScratchFolder.h>
#include <memory>
#include <gtest/gtest.h>
#include <mfc/afxwin.h>
#include <mfc/gdi.h>
#include <win/roots.h>

#include <clientdb/printpage.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace printtest {

inline std::string TempDir() {
    static std::string dir = zyvtest::NewScratchFolder("zyv-print");
    return dir;
}

inline std::string RunCommand(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

// A word of a printed page with its box in device pixels (600 per inch).
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
    int page;
};

// The words of a PDF file, their boxes converted from points to 600 dpi.
inline std::vector<Word> WordsOf(const std::string& pdf) {
    std::vector<Word> words;
    std::string xml = RunCommand("pdftotext -bbox '" + pdf + "' -");
    int page = 0;
    for (size_t at = 0; at < xml.size();) {
        size_t p = xml.find("<page", at), w = xml.find("<word", at);
        if (w == std::string::npos) break;
        if (p != std::string::npos && p < w) {
            ++page;
            at = p + 5;
            continue;
        }
        Word word{};
        word.page = page;
        if (std::sscanf(xml.c_str() + w, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &word.xMin,
                        &word.yMin, &word.xMax, &word.yMax) == 4) {
            size_t gt = xml.find('>', w), lt = xml.find("</word>", w);
            if (gt != std::string::npos && lt != std::string::npos) word.text = xml.substr(gt + 1, lt - gt - 1);
            const double k = 600.0 / 72.0;
            word.xMin *= k;
            word.yMin *= k;
            word.xMax *= k;
            word.yMax *= k;
            words.push_back(word);
        }
        at = w + 5;
    }
    return words;
}

inline const Word* Find(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

class PrintTest : public ::testing::Test {
protected:
    std::unique_ptr<zyvtest::TempRoot> root_;  // the test's isolated root
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        unsetenv("ZYV_PRINT_TO_PDF");
        ASSERT_TRUE(AfxWinInit());
    }
    static bool HavePoppler() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }
};

// A page in a memory bitmap: 96 pixels per inch, white.
struct MemPage {
    CDC dc;
    CBitmap bmp;
    int w, h;
    MemPage(int width, int height) : w(width), h(height) {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bmp.CreateCompatibleBitmap(&dc, w, h));
        dc.SelectObject(&bmp);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
    }
    ~MemPage() { dc.DeleteDC(); }
    RECT Rect() const { return RECT{0, 0, w, h}; }
    bool Ink(int x, int y) const { return bmp.GetPixel(x, y) != RGB(255, 255, 255); }
    // The ink's bounding box inside a rectangle of the page, or false when none.
    bool InkBox(RECT in, RECT* out) const {
        bool any = false;
        RECT b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = std::max<int>(0, in.top); y < std::min<int>(h, in.bottom); ++y)
            for (int x = std::max<int>(0, in.left); x < std::min<int>(w, in.right); ++x)
                if (Ink(x, y)) {
                    any = true;
                    b.left = std::min<LONG>(b.left, x);
                    b.top = std::min<LONG>(b.top, y);
                    b.right = std::max<LONG>(b.right, x + 1);
                    b.bottom = std::max<LONG>(b.bottom, y + 1);
                }
        if (any && out) *out = b;
        return any;
    }
    void Save(const std::string& name) const { bmp.SavePng((TempDir() + "/" + name).c_str()); }
};

// A printed document in a PDF file at 600 dpi, US letter, no margins.
struct PdfDoc {
    CDC dc;
    std::string path;
    explicit PdfDoc(const std::string& name) : path(TempDir() + "/" + name) {
        std::filesystem::remove(path);
        EXPECT_TRUE(dc.CreatePdfDC(path.c_str()));
        EXPECT_GT(dc.StartDoc(name.c_str()), 0);
        EXPECT_GT(dc.StartPage(), 0);
    }
    RECT Rect() { return RECT{0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)}; }
    std::vector<Word> Finish() {
        dc.EndPage();
        dc.EndDoc();
        return WordsOf(path);
    }
};

}  // namespace printtest
