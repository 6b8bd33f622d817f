// A 704x480 32-bit section copied with BitBlt into a window-sized memory
// context, against the toolkit's painter drawing the same picture into the
// same size of picture. Frames per second are the items per second.
#include <benchmark/benchmark.h>
#include <mfc/afxwin.h>
#include <mfc/gdi.h>

#include "bench_ui.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdint>
#include <cstdlib>

namespace {

// Both the section and the pictures hold kW * kH = 337,920 pixels of four bytes. A row is 2,816
// bytes, already a multiple of four, so no padding separates the rows and the buffers can be
// filled as one flat array.
const int kW = 704, kH = 480;

using benchui::Init;

// The product is unsigned and wraps modulo 2^32. The odd multiplier gives each pixel a different
// value, so the picture is never one flat colour. px must have room for kW * kH pixels.
void Fill(uint32_t* px, int frame) {
    for (int i = 0; i < kW * kH; ++i) px[i] = static_cast<uint32_t>(i * 2654435761u + frame);
}

// Section -> memory context; topDown chooses the section's row order.
void BitBltSection(benchmark::State& state, bool topDown) {
    Init();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    // A negative height puts the top row first in memory, a positive one the bottom row. Fill
    // writes the same bytes either way, so the two variants show vertically mirrored pictures.
    bi.bmiHeader.biHeight = topDown ? -kH : kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!h) {
        state.SkipWithError("no section");
        return;
    }
    Fill(static_cast<uint32_t*>(bits), 0);
    CBitmap section;
    section.Attach(ToGdiObj(h));
    CDC src, dst;
    src.CreateCompatibleDC(nullptr);
    dst.CreateCompatibleDC(nullptr);
    CBitmap window;
    window.CreateCompatibleBitmap(&dst, kW, kH);
    src.SelectObject(&section);
    dst.SelectObject(&window);
    for (auto _ : state) {
        dst.BitBlt(0, 0, kW, kH, &src, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(bits);
    }
    if (window.GetPixel(1, 1) == CLR_INVALID) state.SkipWithError("nothing drawn");
    state.SetItemsProcessed(state.iterations());
    // window is declared after dst and so is destroyed before it. Deleting the contexts here means
    // neither bitmap is still selected when its own object goes away.
    src.DeleteDC();
    dst.DeleteDC();
}

void BM_BitBltTopDownSection(benchmark::State& state) { BitBltSection(state, true); }
void BM_BitBltBottomUpSection(benchmark::State& state) { BitBltSection(state, false); }

void BM_PainterDrawImage(benchmark::State& state) {
    Init();
    QImage src(kW, kH, QImage::Format_RGB32);
    Fill(reinterpret_cast<uint32_t*>(src.bits()), 0);
    QImage target(kW, kH, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the target gets a known content before timing
    // starts.
    target.fill(Qt::black);
    // The painter is opened once outside the loop, so the timing covers drawImage without the cost
    // of begin and end.
    QPainter p(&target);
    for (auto _ : state) {
        p.drawImage(0, 0, src);
        benchmark::DoNotOptimize(target.constBits());
    }
    p.end();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PainterDrawImage);
BENCHMARK(BM_BitBltTopDownSection);
BENCHMARK(BM_BitBltBottomUpSection);

}  // namespace

BENCHMARK_MAIN();
