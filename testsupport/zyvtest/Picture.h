// A grabbed PNG read through the program's own picture library (the GDI+
// stand-in), for tests that check a window's pixels.
#pragma once

#include <mfc/gdiplus.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zyvtest {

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

private:
    ULONG_PTR token_ = 0;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
    int width_ = 0, height_ = 0;
};

}  // namespace zyvtest
