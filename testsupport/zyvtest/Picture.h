// A grabbed PNG read through the program's own picture library (the GDI+
// stand-in), for tests that check a window's pixels.
#pragma once

#include <mfc/gdiplus.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zyvtest {

// A picture's colours as values, 0xRRGGBB row by row: compared, cut and
// looked at without the picture library.
struct Pixels {
    int width = 0, height = 0;
    std::vector<DWORD> rgb;
    // 0 outside the picture.
    DWORD At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? rgb[static_cast<size_t>(y) * width + x] : 0;
    }
    Pixels Part(int x, int y, int w, int h) const {
        Pixels p{w, h, std::vector<DWORD>(static_cast<size_t>(w) * h)};
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) p.rgb[static_cast<size_t>(r) * w + c] = At(x + c, y + r);
        return p;
    }
    bool operator==(const Pixels&) const = default;
};

class Picture {
public:
    explicit Picture(const std::filesystem::path& path) {
        Gdiplus::GdiplusStartupInput in;
        if (Gdiplus::GdiplusStartup(&token_, &in, nullptr) != Gdiplus::Ok) return;
        const std::u16string name = path.u16string();
        bitmap_ = std::make_unique<Gdiplus::Bitmap>(reinterpret_cast<const WCHAR*>(name.c_str()));
        if (bitmap_->GetLastStatus() != Gdiplus::Ok) return;
        width_ = static_cast<int>(bitmap_->GetWidth());
        height_ = static_cast<int>(bitmap_->GetHeight());
    }
    // A bitmap of the program's (a resource, a window's drawing).
    explicit Picture(HBITMAP bitmap) {
        Gdiplus::GdiplusStartupInput in;
        if (!bitmap || Gdiplus::GdiplusStartup(&token_, &in, nullptr) != Gdiplus::Ok) return;
        bitmap_ = std::make_unique<Gdiplus::Bitmap>(bitmap, nullptr);
        if (bitmap_->GetLastStatus() != Gdiplus::Ok) return;
        width_ = static_cast<int>(bitmap_->GetWidth());
        height_ = static_cast<int>(bitmap_->GetHeight());
    }
    ~Picture() {
        bitmap_.reset();
        Gdiplus::GdiplusShutdown(token_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    bool IsNull() const { return width_ == 0 || height_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // 0xAARRGGBB; 0 outside the picture.
    DWORD Pixel(int x, int y) const {
        DWORD c = 0;
        if (bitmap_ && x >= 0 && y >= 0 && x < width_ && y < height_)
            Gdiplus::GdipBitmapGetPixel(bitmap_->Native(), x, y, &c);
        return c;
    }

    Pixels Rgb() const {
        Pixels p{width_, height_, std::vector<DWORD>(static_cast<size_t>(width_) * height_)};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) p.rgb[static_cast<size_t>(y) * width_ + x] = Pixel(x, y) & 0xFFFFFF;
        return p;
    }

private:
    ULONG_PTR token_ = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    int width_ = 0, height_ = 0;
};

}  // namespace zyvtest
