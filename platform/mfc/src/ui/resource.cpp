#include "mfc/resource.h"

#include <algorithm>
#include <mutex>

namespace zyv::res {

namespace {
std::mutex g_mu;
std::vector<const Source*>& Sources() {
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
