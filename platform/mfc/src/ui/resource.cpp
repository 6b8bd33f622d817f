/*
 * Finds dialogs, menus, pictures and other resources by number in a list of registered sources,
 * and packs pixels into a bitmap file in memory. The list is shared and guarded by one mutex, and
 * the source registered last is searched first, so it can replace a resource of an earlier one.
 * The Find functions return pointers into the sources themselves, so a source must stay alive and
 * unchanged while such a pointer is in use.
 */
#include "mfc/resource.h"

#include <algorithm>
#include <mutex>

namespace zyv::res {

namespace {
std::mutex g_mu;
std::vector<const Source*>& Sources() {
    // Allocated on first use and never freed, so static objects can still register or unregister
    // while the program starts or exits.
    static auto* v = new std::vector<const Source*>;
    return *v;
}
template <class T>
const T* FindIn(const std::vector<T> Source::*member, UINT id) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto& v = Sources();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        for (const T& x : (*it)->*member)
            if (x.id == id) return &x;
    return nullptr;
}
}  // namespace

std::vector<unsigned char> BitmapFile24(int w, int h, const std::vector<uint32_t>& pixels) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // & ~3 = 16.
    const int stride = (w * 3 + 3) & ~3;
    const uint32_t bits = static_cast<uint32_t>(stride * h), size = 54 + bits;
    // The zero fill supplies the padding and the header fields not set below, and leaves pixels
    // black when the vector is shorter than w * h.
    std::vector<unsigned char> f(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w && static_cast<size_t>(y) * w + x < pixels.size(); ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y) * w + x];
            // The file stores the bottom row first, so y = 0 lands in the last row.
            const size_t at = 54 + static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * 3;
            f[at] = c & 0xFF;
            f[at + 1] = (c >> 8) & 0xFF;
            f[at + 2] = (c >> 16) & 0xFF;
        }
    return f;
}

// A source already in the list returns early, so its strings are not handed over twice.
// RegisterStringTable is called after the lock is released.
void Register(const Source* source) {
    if (!source) return;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        auto& v = Sources();
        if (std::find(v.begin(), v.end(), source) != v.end()) return;
        v.push_back(source);
    }
    if (!source->strings.empty()) RegisterStringTable(source->strings.data(), source->strings.size());
}

void Unregister(const Source* source) {
    std::lock_guard<std::mutex> lock(g_mu);
    auto& v = Sources();
    v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

const DlgTemplate* FindDialog(UINT id) { return FindIn(&Source::dialogs, id); }
const Menu* FindMenu(UINT id) { return FindIn(&Source::menus, id); }
const AccelTable* FindAccelerators(UINT id) { return FindIn(&Source::accelerators, id); }
const Image* FindIcon(UINT id) { return FindIn(&Source::icons, id); }
const Image* FindBitmap(UINT id) { return FindIn(&Source::bitmaps, id); }
const ToolBar* FindToolBar(UINT id) { return FindIn(&Source::toolbars, id); }

}  // namespace zyv::res
