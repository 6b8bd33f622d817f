// Shared set-up of the bar, menu and pop-up tests: an isolated root, the
// toolkit on the test's thread, a program object for the profile, the test
// pictures as bitmap resources and a bounded pump.
#pragma once

#include <zyvtest/Pump.h>

#include <gtest/gtest.h>
#include <QtCore/QBuffer>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <mfc/resource.h>
#include <win/roots.h>
#include <win/sync.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "zyvtest/TempRoot.h"

namespace barstest {

enum : UINT {
    IDB_SKIN = 854,       // notifier skin
    IDB_SPLASH = 858,     // splash picture
    IDB_STRIP = 789,      // toolbar images, normal and hot
    IDB_STRIP_OFF = 790,  // toolbar images, disabled
    IDB_ICON_A = 330,
    IDB_ICON_B = 329,
};

// A picture kept as PNG data for the resource source.
inline const zyv::res::Image& Png(UINT id, const QImage& img) {
    static std::deque<QByteArray> keep;
    static std::deque<zyv::res::Image> images;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    keep.push_back(bytes);
    images.push_back({id, keep.back().constData(), static_cast<size_t>(keep.back().size())});
    return images.back();
}

// Toolbar strips: one 16 x 16 (or w x 16) cell per button, each cell a flat
// colour that tells the button and the state apart.
inline QImage Strip(int cells, int cellWidth, int stateShift) {
    QImage img(cells * cellWidth, 16, QImage::Format_RGB32);
    for (int i = 0; i < cells; ++i) {
        QPainter p(&img);
        p.fillRect(i * cellWidth, 0, cellWidth, 16, QColor(40 * i + stateShift, 200 - 30 * i, 60 + stateShift));
    }
    return img;
}

inline QColor StripColour(int i, int stateShift) { return QColor(40 * i + stateShift, 200 - 30 * i, 60 + stateShift); }

// The splash picture: dark grey with a magenta (transparent) corner.
inline QImage SplashPicture() {
    QImage img(520, 300, QImage::Format_RGB32);
    img.fill(QColor(30, 40, 70));
    QPainter p(&img);
    p.fillRect(0, 0, 40, 40, QColor(255, 0, 255));
    return img;
}

inline QImage Skin() {
    QImage img(180, 120, QImage::Format_RGB32);
    img.fill(QColor(220, 230, 250));
    QPainter p(&img);
    p.fillRect(0, 0, 180, 24, QColor(40, 80, 160));
    return img;
}

inline QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::make_unique<zyvtest::TempRoot>();
        ASSERT_TRUE(AfxWinInit());
        static const zyv::res::Source* source = [] {
            auto* s = new zyv::res::Source;
            s->strings = {{32843, "Воспроизведение\nВоспроизведение"},
                          {32844, "Просмотр карт\nПросмотр карт"},
                          {32837, "Имя пользователя\nИмя пользователя"}};
            s->bitmaps = {Png(IDB_SKIN, Skin()),
                          Png(IDB_SPLASH, SplashPicture()),
                          Png(IDB_STRIP, Strip(4, 24, 0)),
                          Png(IDB_STRIP_OFF, Strip(4, 24, 50)),
                          Png(IDB_ICON_A, Solid(16, 16, QColor(250, 10, 10))),
                          Png(IDB_ICON_B, Solid(16, 16, QColor(10, 250, 10)))};
            return s;
        }();
        zyv::res::Register(source);
        source_ = source;
    }
    void TearDown() override {
        zyv::PumpUiEvents();
        zyv::res::Unregister(source_);
        root_.reset();
    }

    // Runs the thread's messages and the toolkit's events until done() or a
    // bounded number of rounds of at most 20 ms each.
    template <class F>
    static bool PumpUntil(F&& done, int rounds = 1500) {  // a ceiling of 30 s for a loaded machine
        for (int i = 0; i < rounds && !done(); ++i) {
            zyvtest::PumpMessagesOnce(20);
            zyv::PumpUiEvents();
        }
        return done();
    }
    static void Drain() {
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        zyv::PumpUiEvents();
    }
    static std::string OutputDir() {
        const char* bin = std::getenv("ZYV_BIN_DIR");
        std::string d = bin ? std::string(bin) + "/../ui-grabs" : std::filesystem::temp_directory_path().string();
        std::filesystem::create_directories(d);
        return d;
    }
    static QImage Grab(HWND h, const std::string& name) {
        std::string path = OutputDir() + "/" + name;
        EXPECT_TRUE(zyv::GrabWindowToPng(h, path.c_str()));
        return QImage(QString::fromStdString(path));
    }

    std::unique_ptr<zyvtest::TempRoot> root_;
    const zyv::res::Source* source_ = nullptr;
};

}  // namespace barstest
