// Toolbars from toolbar resources: buttons and their ids from the resource,
// each button showing its cell of the image strip (the strip's face grey
// turned into the bar's face), tips from the command strings, clicks reaching
// the frame, and missing resources refused.
#include "../ui/ui_fixture.h"

#include <mfc/bars.h>
#include <mfc/frame.h>
#include <mfc/paint.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>

#include <algorithm>
#include <climits>
#include <string>

namespace {

using namespace zyv::res;

enum : UINT { IDR_PLAYBAR = 700, IDR_NOSTRIP = 701, ID_PLAY = 3101, ID_STOP = 3102, ID_REC = 3103 };

// Three 16 x 15 cells on the button-face grey: a red, a green and a blue square.
const std::string& Strip() {
    static const std::string png = [] {
        QImage img(48, 15, QImage::Format_RGB32);
        img.fill(qRgb(192, 192, 192));
        const QRgb colours[] = {qRgb(220, 0, 0), qRgb(0, 170, 0), qRgb(0, 0, 220)};
        for (int c = 0; c < 3; ++c)
            for (int y = 3; y < 12; ++y)
                for (int x = 4; x < 12; ++x) img.setPixel(c * 16 + x, y, colours[c]);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }();
    return png;
}

const Source& ToolbarResources() {
    static const Source s{
        {{ID_PLAY, "Воспроизвести запись\nВоспроизвести"}, {ID_STOP, "Остановить\nСтоп"}, {ID_REC, "Записать"}},
        {},
        {},
        {},
        {},
        {{IDR_PLAYBAR, Strip().data(), Strip().size()}},
        {{IDR_PLAYBAR, 16, 15, {ID_PLAY, ID_STOP, 0, ID_REC}}, {IDR_NOSTRIP, 16, 15, {ID_PLAY}}}};
    return s;
}

class CPlayFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;

protected:
    afx_msg void OnPlay() { commands.push_back(ID_PLAY); }
    afx_msg void OnRec() { commands.push_back(ID_REC); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPlayFrame, CFrameWnd)
ON_COMMAND(ID_PLAY, OnPlay)
ON_COMMAND(ID_REC, OnRec)
END_MESSAGE_MAP()

class ToolBarTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        Register(&ToolbarResources());
        frame = new CPlayFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Плеер", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 200)));
        hFrame = frame->m_hWnd;
        frame->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (::IsWindow(hFrame)) ::DestroyWindow(hFrame);
        Unregister(&ToolbarResources());
        uitest::UiTest::TearDown();
    }
    static COLORREF At(const QImage& img, int x, int y) {
        QRgb p = img.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    CPlayFrame* frame = nullptr;
    HWND hFrame;
    CToolBar bar;
};

TEST_F(ToolBarTest, ButtonsAndImagesComeFromTheResource) {
    ASSERT_TRUE(bar.Create(frame));
    ASSERT_TRUE(bar.LoadToolBar(IDR_PLAYBAR));
    frame->RecalcLayout();
    ASSERT_EQ(bar.GetCount(), 4);
    const UINT ids[] = {ID_PLAY, ID_STOP, ID_SEPARATOR, ID_REC};
    const int images[] = {0, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        UINT id = 0, style = 0;
        int image = -2;
        bar.GetButtonInfo(i, id, style, image);
        EXPECT_EQ(id, ids[i]);
        EXPECT_EQ(image, images[i]);
        EXPECT_EQ((style & TBBS_SEPARATOR) != 0, i == 2);
    }
    EXPECT_EQ(bar.CommandToIndex(ID_REC), 3);
    EXPECT_STREQ(bar.GetButtonTip(0), "Воспроизвести");
    EXPECT_STREQ(bar.GetButtonTip(1), "Стоп");
    EXPECT_STREQ(bar.GetButtonTip(3), "");   // a string without a tip part
    EXPECT_STREQ(bar.GetButtonText(0), "");  // image buttons carry no text

    // Each button shows its own cell; the strip's grey is the bar's face.
    std::string png = OutputDir() + "/toolbar-images.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(bar.m_hWnd, png.c_str()));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    const COLORREF want[] = {RGB(220, 0, 0), RGB(0, 170, 0), 0, RGB(0, 0, 220)};
    for (int i : {0, 1, 3}) {
        CRect r;
        bar.GetItemRect(i, &r);
        EXPECT_EQ(r.Width(), 23) << i;
        EXPECT_EQ(At(img, r.CenterPoint().x, r.CenterPoint().y), want[i]) << i;
        bool grey = false;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) grey = grey || At(img, x, y) == RGB(192, 192, 192);
        if (GetSysColor(COLOR_BTNFACE) != RGB(192, 192, 192)) EXPECT_FALSE(grey) << i;
    }

    // A click on an image button reaches the frame.
    ASSERT_TRUE(zyv::ClickWindow(::GetDlgItem(bar.m_hWnd, ID_REC)));
    ASSERT_TRUE(PumpUntil([&] { return !frame->commands.empty(); }, 600));
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_REC}));
}

TEST_F(ToolBarTest, MissingResourcesAreRefused) {
    ASSERT_TRUE(bar.Create(frame));
    const UINT ids[] = {ID_PLAY};
    ASSERT_TRUE(bar.SetButtons(ids, 1));
    EXPECT_STREQ(bar.GetButtonText(0), "Воспроизвести запись");  // a text button without a strip
    EXPECT_FALSE(bar.LoadToolBar(999));
    EXPECT_FALSE(bar.LoadToolBar(IDR_NOSTRIP));  // no bitmap of that id
    EXPECT_FALSE(bar.LoadBitmap(998));
    EXPECT_FALSE(bar.SetBitmap(nullptr));
    EXPECT_EQ(bar.GetCount(), 1);
    EXPECT_STREQ(bar.GetButtonText(0), "Воспроизвести запись");
}

}  // namespace

// A button's text stands under its picture, whole, however many bytes its
// letters take: short and Cyrillic texts alike.
TEST_F(ToolBarTest, ButtonTextsStandWholeUnderTheirPictures) {
    ASSERT_TRUE(bar.Create(frame));
    ASSERT_TRUE(bar.LoadToolBar(IDR_PLAYBAR));
    const struct {
        int index;
        const char* text;
    } kTexts[] = {{0, "PTZ"}, {1, "Второй экран"}, {3, "W"}};
    for (const auto& t : kTexts) ASSERT_TRUE(bar.SetButtonText(t.index, t.text));
    frame->SetWindowPos(nullptr, 0, 0, 600, 200, SWP_NOMOVE | SWP_NOZORDER);
    frame->RecalcLayout();
    std::string png = OutputDir() + "/toolbar-texts.png";
    ASSERT_TRUE(zyv::GrabWindowToPng(bar.m_hWnd, png.c_str()));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    const COLORREF colours[] = {RGB(220, 0, 0), RGB(0, 170, 0), 0, RGB(0, 0, 220)};
    int lastRight = -1;
    for (const auto& t : kTexts) {
        SCOPED_TRACE(t.text);
        CRect r;
        bar.GetItemRect(t.index, &r);
        EXPECT_GE(r.left, lastRight);  // no button over the one before
        lastRight = r.right;
        // The picture's square, and the text's dark pixels all under it and inside the button.
        int squareBottom = -1, textTop = INT_MAX, textLeft = INT_MAX, textRight = -1;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const COLORREF c = At(img, x, y);
                if (c == colours[t.index]) squareBottom = std::max(squareBottom, y);
                if (GetRValue(c) < 70 && GetGValue(c) < 70 && GetBValue(c) < 70) {
                    textTop = std::min(textTop, y);
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
            }
        ASSERT_GE(squareBottom, 0);
        ASSERT_GE(textRight, 0) << "no text drawn";
        EXPECT_GT(textTop, squareBottom);
        EXPECT_GT(textLeft, r.left + 1);
        EXPECT_LT(textRight, r.right - 2);
    }
}
