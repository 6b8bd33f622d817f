// Menus, popups and accelerator tables.
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtCore/QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mfc/menu.h"
#include "mfc/resource.h"
#include "mfc/wnd.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

namespace {

// One entry of a menu, held by value in its Menu. A sub-menu is referred to by handle rather than
// by pointer, so it has to be looked up with Get at each use and may turn out to be gone.
struct Item {
    std::string text;
    UINT id = 0;
    UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_RADIOCHECK, MF_DEFAULT
    UINT kind = 0;   // 0, MF_SEPARATOR or MF_POPUP
    HMENU sub = nullptr;
    QImage image;  // the picture beside a command (SetMenuItemBitmap)
};

// The stored state behind an HMENU. The Qt menus are built from it and rebuilt on demand, so
// changes belong here and not in the widgets.
struct Menu {
    bool bar = false;
    std::vector<Item> items;
};

// Guards the menu, accelerator and temporary-wrapper tables, the handle counter and the popup
// hook. It is recursive because locked functions call one another, as FromResource does with
// AppendMenu. Helpers such as Get, Locate, Fill and Destroy take no lock themselves and rely on
// the caller holding it. Messages to windows are sent after it is released, since their handlers
// may run for long or call back in from elsewhere.
std::recursive_mutex g_mu;
// Allocated once and never freed, so the table still exists when other static objects are torn
// down at exit. The same holds for the other tables made this way.
std::map<uintptr_t, std::unique_ptr<Menu>>& Menus() {
    static auto* m = new std::map<uintptr_t, std::unique_ptr<Menu>>;
    return *m;
}
std::map<uintptr_t, std::vector<ACCEL>>& Accels() {
    static auto* m = new std::map<uintptr_t, std::vector<ACCEL>>;
    return *m;
}
// CMenu wrappers handed out by CMenu::FromHandle, at most one per handle. The table owns them, and
// Destroy deletes them together with the menu.
std::map<uintptr_t, CMenu*>& Temporaries() {
    static auto* m = new std::map<uintptr_t, CMenu*>;
    return *m;
}
// Shared by menus and accelerator tables, so a value never names one of each. The counter is
// raised before use: the first handle is 0x4D010, the next 0x4D020. As values do not come back, a
// stale handle fails its lookup instead of reaching a newer menu.
uintptr_t g_next = 0x4D000;  // handles are never reused

uintptr_t V(HMENU h) { return reinterpret_cast<uintptr_t>(h); }

// The returned pointer is good only while the lock is held and the menu is not destroyed. Null and
// stale handles both give nullptr.
Menu* Get(HMENU h) {
    auto it = Menus().find(V(h));
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU Make(bool bar) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    g_next += 0x10;
    auto m = std::make_unique<Menu>();
    m->bar = bar;
    Menus()[g_next] = std::move(m);
    return reinterpret_cast<HMENU>(g_next);
}

// Destroys a menu with everything below it. An unknown handle is ignored, which lets a parent
// still list a sub-menu that was destroyed earlier on its own.
void Destroy(HMENU h) {
    auto it = Menus().find(V(h));
    if (it == Menus().end()) return;
    // The menu leaves the table before its sub-menus are visited. The local pointer keeps the
    // items alive for the loop, and a chain leading back to this handle finds nothing and stops.
    std::unique_ptr<Menu> m = std::move(it->second);
    Menus().erase(it);
    for (Item& i : m->items)
        if (i.kind == MF_POPUP) Destroy(i.sub);
    auto t = Temporaries().find(V(h));
    if (t != Temporaries().end()) {
        CMenu* c = t->second;
        Temporaries().erase(t);
        // The handle is cleared before the delete because ~CMenu would otherwise call DestroyMenu
        // for a menu that is already going away.
        c->m_hMenu = nullptr;
        delete c;
    }
}

// The item by command (searching sub-menus) or by position; its menu in *owner.
Item* Locate(HMENU h, UINT pos, UINT flags, Menu** owner = nullptr) {
    // The result points into the owning menu's vector, so any insertion or removal there
    // invalidates it. Use it under the lock and before changing the list.
    Menu* m = Get(h);
    if (!m) return nullptr;
    // Positions count within h alone; only the search by command goes down into sub-menus.
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        return &m->items[pos];
    }
    // Commands directly in this menu are tried before any sub-menu, so a direct entry wins over a
    // nested one with the same id. Popups and separators never match by command.
    for (Item& i : m->items) {
        if (i.kind == 0 && i.id == pos) {
            if (owner) *owner = m;
            return &i;
        }
    }
    for (Item& i : m->items)
        if (i.kind == MF_POPUP)
            if (Item* f = Locate(i.sub, pos, flags, owner)) return f;
    return nullptr;
}

// Sets kind, target, text and state from the Win32-style arguments, leaving the image untouched.
// MF_POPUP is tested first and so wins over MF_SEPARATOR; with it, idNew is a menu handle and not
// a command. False means that handle is unknown, and the item is then unchanged.
bool Fill(Item& it, UINT flags, UINT_PTR idNew, LPCSTR text) {
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idNew);
        if (!Get(sub)) return false;
        it.kind = MF_POPUP;
        it.sub = sub;
        it.id = 0;
    } else if (flags & MF_SEPARATOR) {
        it.kind = MF_SEPARATOR;
        it.id = 0;
        it.sub = nullptr;
    } else {
        it.kind = 0;
        it.id = static_cast<UINT>(idNew);
        it.sub = nullptr;
    }
    it.text = text ? text : "";
    // Only these bits are kept, so lookup flags such as MF_BYPOSITION do not end up in the stored
    // state. The radio mark is not taken from here; CheckMenuRadioItem sets it.
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    return true;
}

// Packs the state as GetMenuState reports it. For a popup the item count of its sub-menu goes in
// from bit 8 up, so three items add 0x300; a destroyed sub-menu counts as zero.
UINT StateOf(const Item& i) {
    UINT s = i.state | i.kind;
    if (i.kind == MF_POPUP) {
        const Menu* sub = Get(i.sub);
        s |= static_cast<UINT>(sub ? sub->items.size() : 0) << 8;
    }
    return s;
}

// The sub-menus leading from h to command id (outermost first).
bool PathTo(HMENU h, UINT id, std::vector<std::pair<HMENU, int>>* path) {
    Menu* m = Get(h);
    if (!m) return false;
    // The same order as in Locate, direct commands before sub-menus, so that both settle on the
    // same item when an id occurs twice. A direct hit adds nothing to the path.
    for (const Item& i : m->items)
        if (i.kind == 0 && i.id == id) return true;
    for (size_t k = 0; k < m->items.size(); ++k) {
        const Item& i = m->items[k];
        if (i.kind != MF_POPUP) continue;
        // Each step holds the sub-menu and its position in its parent. The step is pushed before
        // the descent and popped if the command is not below it, so on failure the path is as it
        // was on entry.
        path->push_back({i.sub, static_cast<int>(k)});
        if (PathTo(i.sub, id, path)) return true;
        path->pop_back();
    }
    return false;
}

// Builds the menu tree depth first: a sub-menu must exist before AppendMenu will accept its
// handle. An entry with children is a popup, one with neither text nor id is a separator, and the
// rest are commands. The caller holds the lock.
HMENU FromResource(const std::vector<zyv::res::MenuItem>& items, bool bar) {
    HMENU h = Make(bar);
    for (const zyv::res::MenuItem& i : items) {
        if (!i.popup.empty()) {
            HMENU sub = FromResource(i.popup, false);
            AppendMenu(h, MF_POPUP | (i.flags & ~MF_POPUP), reinterpret_cast<UINT_PTR>(sub), i.text);
        } else if (!i.text && i.id == 0) {
            AppendMenu(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(h, i.flags, i.id, i.text);
        }
    }
    return h;
}

// ---- the drawn popup -----------------------------------------------------------------

void BuildQMenu(QMenu* q, HMENU h, HWND owner, UINT flags, int index);

// Rebuilds a Qt menu from the stored items. Each item yields exactly one action, separators
// included, so an action's index equals the item's position; ChooseMenuBarItem depends on that. If
// the menu has been destroyed, the result is simply empty.
void FillQMenu(QMenu* q, HMENU h, HWND owner, UINT flags) {
    q->clear();
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m) return;
    QActionGroup* group = nullptr;
    for (size_t k = 0; k < m->items.size(); ++k) {
        const Item& i = m->items[k];
        if (i.kind == MF_SEPARATOR) {
            q->addSeparator();
            continue;
        }
        QString text = zyv::ui::Q(i.text.c_str());
        text.replace('\t', QString("\t"));
        if (i.kind == MF_POPUP) {
            auto* sub = q->addMenu(text);
            sub->setEnabled(!(i.state & (MF_GRAYED | MF_DISABLED)));
            BuildQMenu(sub, i.sub, owner, flags, static_cast<int>(k));
            continue;
        }
        QAction* a = q->addAction(text);
        // The command id travels with the action. DrawnPopup, the menu bar's triggered handler and
        // FindAction all read it back from here.
        a->setData(i.id);
        a->setEnabled(!(i.state & (MF_GRAYED | MF_DISABLED)));
        if (!i.image.isNull()) a->setIcon(QIcon(QPixmap::fromImage(i.image)));
        if (i.state & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
            if (i.state & MF_RADIOCHECK) {
                // Qt styles normally show a member of an exclusive group with a radio mark instead
                // of a tick. One group per fill is enough, and it is created only when a radio
                // item turns up.
                if (!group) group = new QActionGroup(q);
                group->addAction(a);
            }
        }
        if (i.state & MF_DEFAULT) q->setDefaultAction(a);
    }
}

// Fills the menu now, so that its actions can already be found, and again whenever it is about to
// open. The index is the sub-menu's position in its parent and is passed to the owner in
// WM_INITMENUPOPUP.
void BuildQMenu(QMenu* q, HMENU h, HWND owner, UINT flags, int index) {
    FillQMenu(q, h, owner, flags);
    // Each sub-menu is brought up to date by its owner as it opens.
    QObject::connect(q, &QMenu::aboutToShow, q, [q, h, owner, flags, index] {
        // The owner is told first because its handler may enable, check or replace items; the fill
        // that follows then shows the result. No lock is held during the message.
        if (!(flags & TPM_NONOTIFY) && owner)
            ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), MAKELPARAM(index, 0));
        FillQMenu(q, h, owner, flags);
    });
}

// The popup used when no hook is set. It runs a nested event loop in exec, and FillQMenu has
// released the lock by then. Zero means nothing was chosen, or that the call came from outside the
// UI thread.
UINT DrawnPopup(void*, const zyv::PopupRequest& r) {
    if (!zyv::ui::OnUiThread()) return 0;
    QMenu menu;
    FillQMenu(&menu, r.menu, r.owner, r.flags | TPM_NONOTIFY);
    QAction* chosen = menu.exec(QPoint(r.x, r.y));
    return chosen ? chosen->data().toUInt() : 0;
}

// The hook and its context are read and written as a pair under the lock. A null hook selects
// DrawnPopup.
zyv::PopupMenuHook g_hook = nullptr;
void* g_hookContext = nullptr;

// Shift, Ctrl and Alt as the translated key messages left them.
thread_local bool t_held[3] = {false, false, false};

// Maps a key code to its slot in t_held: 0 for Shift, 1 for Ctrl, 2 for Alt, and -1 for other
// keys. Three codes share each slot.
int ModIndex(int vk) {
    switch (vk) {
    case VK_SHIFT:
    case 0xA0:
    case 0xA1: return 0;
    case VK_CONTROL:
    case 0xA2:
    case 0xA3: return 1;
    case VK_MENU:
    case 0xA4:
    case 0xA5: return 2;
    default: return -1;
    }
}

}  // namespace

// ---- menus ------------------------------------------------------------------------------

HMENU CreateMenu() { return Make(true); }
HMENU CreatePopupMenu() { return Make(false); }

// Sub-menus go with it. A parent that lists this menu keeps its item, whose handle no longer
// resolves.
BOOL DestroyMenu(HMENU h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (!Get(h)) return FALSE;
    Destroy(h);
    return TRUE;
}

BOOL IsMenu(HMENU h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return Get(h) ? TRUE : FALSE;
}

// Appending a popup passes the sub-menu to this menu: destroying the parent destroys it too.
BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR idNew, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m) return FALSE;
    Item it;
    if (!Fill(it, flags, idNew, text)) return FALSE;
    // A menu may not contain itself directly, as the recursive searches would never end. For
    // commands and separators sub is null and cannot equal the valid h.
    if (it.sub == h) return FALSE;
    m->items.push_back(std::move(it));
    return TRUE;
}

BOOL InsertMenu(HMENU h, UINT pos, UINT flags, UINT_PTR idNew, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m) return FALSE;
    Item it;
    if (!Fill(it, flags, idNew, text) || it.sub == h) return FALSE;
    if (flags & MF_BYPOSITION) {
        // A position past the end is clamped to the end: with three items, position 7 inserts at
        // 3.
        size_t at = pos >= m->items.size() ? m->items.size() : pos;  // (UINT)-1 appends
        m->items.insert(m->items.begin() + static_cast<long>(at), std::move(it));
        return TRUE;
    }
    // By command, the new item goes in front of the one found, in whichever menu holds that one,
    // so the target may be a sub-menu of h. The pointer difference gives the index that insert
    // needs.
    Menu* owner = nullptr;
    Item* before = Locate(h, pos, MF_BYCOMMAND, &owner);
    if (!before) return FALSE;
    owner->items.insert(owner->items.begin() + (before - owner->items.data()), std::move(it));
    return TRUE;
}

// Replaces text, state and kind together; state bits not passed in flags are lost. The new item is
// completed in a local first, so a bad sub-menu handle leaves the old item intact.
BOOL ModifyMenu(HMENU h, UINT pos, UINT flags, UINT_PTR idNew, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Item* it = Locate(h, pos, flags);
    if (!it) return FALSE;
    HMENU oldSub = it->kind == MF_POPUP ? it->sub : nullptr;
    Item now;
    if (!Fill(now, flags, idNew, text)) return FALSE;
    // A command that stays the same command keeps its picture.
    if (now.kind == 0 && it->kind == 0 && now.id == it->id) now.image = it->image;
    *it = std::move(now);
    // A replaced sub-menu has no parent left and is destroyed, unless the same handle was passed
    // in again.
    if (oldSub && oldSub != it->sub) Destroy(oldSub);
    return TRUE;
}

// Shared by RemoveMenu and DeleteMenu. They differ only for popups: RemoveMenu leaves the sub-menu
// alive for the caller to reuse or destroy, while DeleteMenu destroys it.
static BOOL Remove(HMENU h, UINT pos, UINT flags, bool destroy) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* owner = nullptr;
    Item* it = Locate(h, pos, flags, &owner);
    if (!it) return FALSE;
    // Read before the erase, after which the item pointer no longer refers to this entry.
    HMENU sub = it->kind == MF_POPUP ? it->sub : nullptr;
    owner->items.erase(owner->items.begin() + (it - owner->items.data()));
    if (destroy && sub) Destroy(sub);
    return TRUE;
}
BOOL RemoveMenu(HMENU h, UINT pos, UINT flags) { return Remove(h, pos, flags, false); }
BOOL DeleteMenu(HMENU h, UINT pos, UINT flags) { return Remove(h, pos, flags, true); }

// The check argument carries both the lookup mode and the new mark. Returns the earlier MF_CHECKED
// bit, or -1 cast to DWORD if there is no such item.
DWORD CheckMenuItem(HMENU h, UINT id, UINT check) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Item* it = Locate(h, id, check);
    if (!it) return static_cast<DWORD>(-1);
    DWORD was = it->state & MF_CHECKED;
    // The radio mark is dropped in either case, so an item marked by CheckMenuRadioItem becomes a
    // plain tick or unmarked.
    it->state = (it->state & ~(MF_CHECKED | MF_RADIOCHECK)) | (check & MF_CHECKED);
    return was;
}

BOOL EnableMenuItem(HMENU h, UINT id, UINT enable) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Item* it = Locate(h, id, enable);
    if (!it) return -1;
    // The result is the old gray and disabled bits, so zero means the item was enabled; -1 is kept
    // for an item not found.
    BOOL was = static_cast<BOOL>(it->state & (MF_GRAYED | MF_DISABLED));
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return was;
}

// Marks one item of a range and clears the others. With first 10, last 12 and check 11, the marks
// on 10 to 12 are removed and 11 gets the radio mark. The range is checked before anything is
// cleared, so a failed call changes no marks.
BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* owner = nullptr;
    Item* target = Locate(h, check, flags, &owner);
    if (!target || first > last) return FALSE;
    if (flags & MF_BYPOSITION) {
        if (check < first || check > last) return FALSE;
        for (UINT p = first; p <= last && p < owner->items.size(); ++p)
            owner->items[p].state &= ~(MF_CHECKED | MF_RADIOCHECK);
    } else {
        if (check < first || check > last) return FALSE;
        // Only the menu that holds the target is cleared. Items with ids in the range but in
        // another sub-menu keep their marks.
        for (Item& i : owner->items)
            if (i.kind == 0 && i.id >= first && i.id <= last) i.state &= ~(MF_CHECKED | MF_RADIOCHECK);
    }
    target->state |= MF_CHECKED | MF_RADIOCHECK;
    return TRUE;
}

UINT GetMenuState(HMENU h, UINT id, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Item* it = Locate(h, id, flags);
    return it ? StateOf(*it) : static_cast<UINT>(-1);
}

int GetMenuItemCount(HMENU h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Popups give -1 just as bad positions do; separators give 0, the id Fill stores for them.
UINT GetMenuItemID(HMENU h, int pos) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
    const Item& i = m->items[static_cast<size_t>(pos)];
    return i.kind == MF_POPUP ? static_cast<UINT>(-1) : i.id;
}

HMENU GetSubMenu(HMENU h, int pos) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    const Item& i = m->items[static_cast<size_t>(pos)];
    // The sub-menu is looked up as well, because it may have been destroyed while its item stayed
    // in this menu.
    return i.kind == MF_POPUP && Get(i.sub) ? i.sub : nullptr;
}

// Without a buffer, returns the length excluding the terminator, so a caller can size one. With a
// buffer, at most max - 1 bytes are copied and a zero is added. An item that is not found gives 0
// and leaves the buffer untouched.
int GetMenuString(HMENU h, UINT id, LPSTR out, int max, UINT flags) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Item* it = Locate(h, id, flags);
    if (!it) return 0;
    if (!out || max <= 0) return static_cast<int>(it->text.size());
    // Cut at a character boundary.
    const size_t n = zyv::Utf8CutLength(it->text.data(), it->text.size(), static_cast<size_t>(max - 1));
    memcpy(out, it->text.data(), n);
    out[n] = 0;
    return static_cast<int>(n);
}

BOOL SetMenuDefaultItem(HMENU h, UINT item, UINT byPos) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(h);
    if (!m) return FALSE;
    // An item of -1 removes the default mark without setting a new one.
    if (item == static_cast<UINT>(-1)) {
        for (Item& i : m->items) i.state &= ~MF_DEFAULT;
        return TRUE;
    }
    Menu* owner = nullptr;
    Item* it = Locate(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    // Locate may find a command in a sub-menu, but the default must be an item of this very menu.
    // The test comes before the clearing loop, so a refused call keeps the present default.
    if (!it || owner != m) return FALSE;
    for (Item& i : m->items) i.state &= ~MF_DEFAULT;
    it->state |= MF_DEFAULT;
    return TRUE;
}

// Only integer resource ids are supported; a string name gives nullptr. Each call builds a fresh
// menu that the caller owns.
HMENU LoadMenu(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    const zyv::res::Menu* m = zyv::res::FindMenu(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    if (!m) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return FromResource(m->items, true);
}

// Returns the old hook and, if asked, its context, so a caller can put both back later. Passing
// nullptr goes back to the drawn popup.
zyv::PopupMenuHook zyv::SetPopupMenuHook(PopupMenuHook hook, void* context, void** previousContext) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    PopupMenuHook prev = g_hook;
    if (previousContext) *previousContext = g_hookContext;
    g_hook = hook;
    g_hookContext = context;
    return prev;
}

BOOL TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(h) || !::IsWindow(owner)) return FALSE;
    if (!(flags & TPM_NONOTIFY)) {
        ::SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(h), 0);
        ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(h), 0);
    }
    // The hook is copied under the lock and called without it, since it may wait for a user's
    // choice and the menu functions must stay usable meanwhile.
    zyv::PopupMenuHook hook;
    void* ctx;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        hook = g_hook ? g_hook : &DrawnPopup;
        ctx = g_hook ? g_hookContext : nullptr;
    }
    zyv::PopupRequest req{h, owner, x, y, flags};
    UINT id = hook(ctx, req);
    // The menu is tested again because it may have been destroyed while the popup was up.
    if (id == 0 || !IsMenu(h)) return FALSE;
    // The sub-menus the operator opened to reach the item were brought up to
    // date by the owner as they opened (the drawn popup does this itself).
    std::vector<std::pair<HMENU, int>> path;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        if (!PathTo(h, id, &path)) return FALSE;
    }
    if (g_hook && !(flags & TPM_NONOTIFY))
        for (auto& [sub, index] : path)
            ::SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(index, 0));
    // Read only after the notifications above, so an item the owner has just disabled is refused.
    UINT state = GetMenuState(h, id, MF_BYCOMMAND);
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR))) return FALSE;
    // With TPM_RETURNCMD the caller receives the id and no WM_COMMAND is posted; otherwise the
    // return value only tells whether posting worked.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    return ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

namespace {
// Unlike Locate, this goes on after a match, so every copy of the command in the tree gets the
// picture. Returns how many were set.
int SetImage(HMENU h, UINT id, const QImage& img) {
    Menu* m = Get(h);
    if (!m) return 0;
    int n = 0;
    for (Item& i : m->items) {
        if (i.kind == 0 && i.id == id) {
            i.image = img;
            ++n;
        } else if (i.kind == MF_POPUP) {
            n += SetImage(i.sub, id, img);
        }
    }
    return n;
}
}  // namespace

BOOL zyv::SetMenuItemBitmap(HMENU h, UINT id, HBITMAP bitmap) {
    // A null bitmap becomes a null image, which removes the picture, as FillQMenu sets no icon for
    // it. A bitmap that cannot be read is refused before any item changes.
    QImage img = bitmap ? zyv::gdi::BitmapImage(bitmap) : QImage();
    if (bitmap && img.isNull()) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return SetImage(h, id, img) > 0 ? TRUE : FALSE;
}

HBITMAP zyv::GetMenuItemBitmap(HMENU h, UINT id) {
    QImage img;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        Item* it = Locate(h, id, MF_BYCOMMAND);
        if (!it || it->image.isNull()) return nullptr;
        // QImage shares its data, so this copy is cheap and lets the conversion run after the lock
        // is released.
        img = it->image;
    }
    return zyv::gdi::BitmapFromImage(img);
}

// ---- menu bars ---------------------------------------------------------------------------

namespace {
// A window's menu handle and the widget that shows it. The QPointer turns null when Qt deletes the
// bar, for example along with its parent window.
struct Bar {
    HMENU menu = nullptr;
    QPointer<QMenuBar> bar;
};
// Keyed by window value and not covered by g_mu. The entries refer to widgets, so they are to be
// used on the UI thread.
std::map<uint32_t, Bar>& Bars() {
    static auto* m = new std::map<uint32_t, Bar>;
    return *m;
}

// The caller makes sure that b.bar is set. Top-level items are rebuilt here, and flags of 0 let
// the sub-menus notify the owner when they open.
void FillBar(HWND owner, Bar& b) {
    QMenuBar* q = b.bar;
    q->clear();
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Menu* m = Get(b.menu);
    if (!m) return;
    for (size_t k = 0; k < m->items.size(); ++k) {
        const Item& i = m->items[k];
        QString text = zyv::ui::Q(i.text.c_str());
        if (i.kind == MF_POPUP) {
            QMenu* sub = q->addMenu(text);
            sub->setEnabled(!(i.state & (MF_GRAYED | MF_DISABLED)));
            BuildQMenu(sub, i.sub, owner, 0, static_cast<int>(k));
        } else if (i.kind == MF_SEPARATOR) {
            q->addSeparator();  // keeps the actions at the items' positions
        } else {
            QAction* a = q->addAction(text);
            a->setData(i.id);
            a->setEnabled(!(i.state & (MF_GRAYED | MF_DISABLED)));
        }
    }
}

// Searches depth first for a command's action. An action that opens a menu is only descended into
// and never returned itself.
QAction* FindAction(QWidget* menu, UINT id) {
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            if (QAction* f = FindAction(a->menu(), id)) return f;
        } else if (!a->isSeparator() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}
}  // namespace

namespace zyv::ui {
// Places the menu bar along the top of its window; returns its height (0
// without one).
int LayoutMenuBar(HWND h) {
    auto it = Bars().find(HwndToValue(h));
    if (it == Bars().end() || !it->second.bar) return 0;
    QMenuBar* q = it->second.bar;
    QWidget* w = WidgetOf(h);
    int height = q->sizeHint().height();
    // Without a widget for the window, the bar keeps its present width.
    q->setGeometry(0, 0, w ? w->width() : q->width(), height);
    return height;
}
}  // namespace zyv::ui

BOOL SetMenu(HWND h, HMENU menu) {
    if (!zyv::ui::OnUiThread()) return FALSE;
    QWidget* w = zyv::ui::WidgetOf(h);
    if (!w || (menu && !IsMenu(menu))) return FALSE;
    if (::GetWindowLong(h, GWL_STYLE) & WS_CHILD) return FALSE;  // child windows have no menu bar
    Bar& b = Bars()[HwndToValue(h)];
    if (!menu) {
        // Deleting the bar fires the destroyed handler below, which erases this entry, so b must
        // not be used afterwards. The erase by key that follows then does nothing, except when the
        // window had no bar: there it removes the entry the lookup above has just created.
        delete b.bar.data();
        Bars().erase(HwndToValue(h));
        return TRUE;
    }
    b.menu = menu;
    // An existing bar is reused when the menu changes, so its signals are connected only once per
    // bar.
    if (!b.bar) {
        b.bar = new QMenuBar(w);
        b.bar->setNativeMenuBar(false);
        // Qt reports actions from nested menus through the bar's triggered signal as well, so this
        // one connection serves the whole tree. The zero high word of wParam marks the command as
        // coming from a menu.
        QObject::connect(b.bar.data(), &QMenuBar::triggered, b.bar.data(), [h](QAction* a) {
            if (a->menu()) return;
            ::PostMessage(h, WM_COMMAND, MAKEWPARAM(a->data().toUInt(), 0), 0);
        });
        // Drops the entry when the bar dies in any way, including with its window. The window
        // value is captured by copy, so nothing of the bar is touched.
        QObject::connect(b.bar.data(), &QObject::destroyed, [v = HwndToValue(h)] { Bars().erase(v); });
        b.bar->show();
    }
    FillBar(h, b);
    zyv::ui::LayoutMenuBar(h);
    return TRUE;
}

HMENU GetMenu(HWND h) {
    auto it = Bars().find(HwndToValue(h));
    return it == Bars().end() || !it->second.bar ? nullptr : it->second.menu;
}

// Needed after changes to the top-level items, which the bar does not pick up by itself. The
// contents of popups are refreshed anyway when they open.
BOOL DrawMenuBar(HWND h) {
    auto it = Bars().find(HwndToValue(h));
    if (it == Bars().end() || !it->second.bar) return FALSE;
    FillBar(h, it->second);
    return TRUE;
}

// Picks a command as a user would: the owner gets its notifications on the way and a disabled
// popup or item stops the choice. The command then arrives through the bar's triggered handler as
// a posted WM_COMMAND.
BOOL zyv::ChooseMenuBarItem(HWND h, UINT id) {
    auto it = Bars().find(HwndToValue(h));
    if (it == Bars().end() || !it->second.bar) return FALSE;
    std::vector<std::pair<HMENU, int>> path;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        if (!PathTo(it->second.menu, id, &path)) return FALSE;
    }
    // Open the popups on the way, outermost first, as the operator does.
    QWidget* level = it->second.bar;
    for (auto& step : path) {
        // Actions are fetched anew at each level because opening the level above has just rebuilt
        // them. An index that no longer exists yields null and ends the attempt.
        QAction* a = level->actions().value(step.second);
        if (!a || !a->menu() || !a->isEnabled()) return FALSE;
        emit a->menu()->aboutToShow();
        level = a->menu();
    }
    // Looked up only after the last popup was refilled, so it sees the item's present state. An
    // earlier pointer could belong to an action that the refill deleted.
    QAction* a = FindAction(level, id);
    if (!a || !a->isEnabled()) return FALSE;
    a->trigger();
    return TRUE;
}

// ---- accelerators -----------------------------------------------------------------------

HACCEL CreateAcceleratorTable(LPACCEL a, int n) {
    if (!a || n <= 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    g_next += 0x10;
    Accels()[g_next] = std::vector<ACCEL>(a, a + n);
    return reinterpret_cast<HACCEL>(g_next);
}

// Takes integer ids only, like LoadMenu. The resource entries are converted to ACCEL and handed on
// as a temporary array.
HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    const zyv::res::AccelTable* t = zyv::res::FindAccelerators(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    if (!t || t->entries.empty()) return nullptr;
    std::vector<ACCEL> v;
    for (const zyv::res::Accel& e : t->entries) v.push_back({e.fVirt, e.key, e.cmd});
    return CreateAcceleratorTable(v.data(), static_cast<int>(v.size()));
}

BOOL DestroyAcceleratorTable(HACCEL h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return Accels().erase(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE;
}

// Knows only Shift, Ctrl and Alt; other keys count as up. Keys recorded by TranslateAccelerator on
// this thread come first, and Qt's state is asked only if they say up and this is the UI thread.
SHORT GetKeyState(int vk) {
    int m = ModIndex(vk);
    if (m < 0) return 0;
    bool down = t_held[m];
    if (!down && zyv::ui::OnUiThread()) {
        Qt::KeyboardModifiers q = QGuiApplication::keyboardModifiers();
        static const Qt::KeyboardModifier bits[3] = {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
        down = q.testFlag(bits[m]);
    }
    // 0x8000 as a SHORT is negative, which is why callers test the result with < 0.
    return down ? static_cast<SHORT>(0x8000) : 0;
}

int TranslateAccelerator(HWND hWnd, HACCEL hAcc, LPMSG msg) {
    if (!msg) return 0;
    const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    // Modifier keys are recorded before the table is looked up, so their state is tracked even
    // with a null or unknown table. They are never accelerators themselves.
    if (down || up) {
        int m = ModIndex(static_cast<int>(msg->wParam));
        if (m >= 0) {
            t_held[m] = down;
            return 0;
        }
    }
    std::vector<ACCEL> table;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        auto it = Accels().find(reinterpret_cast<uintptr_t>(hAcc));
        if (it == Accels().end()) return 0;
        // A copy is searched, so the command handler called below may destroy the table without
        // harming the loop.
        table = it->second;
    }
    if (!down && msg->message != WM_CHAR && msg->message != 0x0106 /* WM_SYSCHAR */) return 0;
    BYTE mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
    // WM_SYSKEYDOWN counts as Alt held even if no Alt key message was seen on this thread.
    if (GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN) mods |= FALT;
    for (const ACCEL& a : table) {
        bool hit;
        // Virtual-key entries match key-down messages and need exactly the same modifiers: one for
        // Ctrl+S does not fire on Ctrl+Shift+S. Character entries match character messages and
        // compare only Alt, as Shift and Ctrl have already shaped the character.
        if (a.fVirt & FVIRTKEY)
            hit = down && a.key == static_cast<WORD>(msg->wParam) && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
        else hit = !down && a.key == static_cast<WORD>(msg->wParam) && ((a.fVirt & FALT) != 0) == ((mods & FALT) != 0);
        if (!hit) continue;
        if (!::IsWindow(hWnd)) return 0;
        ::SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // The first match ends the search, and 1 tells the message loop that the message is used
        // up. The 1 in the high word sent above marks an accelerator, where a menu sends 0.
        return 1;
    }
    return 0;
}

// ---- CMenu ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() {
    if (m_hMenu) ::DestroyMenu(m_hMenu);
}

// Gives the same wrapper for a handle until its menu is destroyed. The wrapper belongs to the
// table, so callers must not delete it or keep it beyond the menu's life. CMenu objects set up
// through Attach are not registered here, so the result is a separate object from those.
CMenu* CMenu::FromHandle(HMENU h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (!Get(h)) return nullptr;
    auto& t = Temporaries();
    auto it = t.find(V(h));
    if (it != t.end()) return it->second;
    auto* c = new CMenu;
    c->m_hMenu = h;
    t[V(h)] = c;
    return c;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(id))); }
BOOL CMenu::LoadMenu(LPCTSTR name) { return Attach(::LoadMenu(nullptr, name)); }
// Refuses a null handle, which is how a failed load or creation shows up as FALSE. It also refuses
// to replace a handle already held; detach or destroy that one first.
BOOL CMenu::Attach(HMENU h) {
    if (!h || m_hMenu) return FALSE;
    m_hMenu = h;
    return TRUE;
}
// Gives the handle to the caller, who then has to destroy the menu.
HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}
BOOL CMenu::DestroyMenu() {
    if (!m_hMenu) return FALSE;
    // The handle is taken out first and kept in a local. If this object is a temporary from
    // FromHandle, the call below deletes it, so no member may be used after that.
    HMENU h = Detach();
    return ::DestroyMenu(h);
}
BOOL CMenu::AppendMenu(UINT f, UINT_PTR id, LPCTSTR s) { return ::AppendMenu(m_hMenu, f, id, s); }
BOOL CMenu::InsertMenu(UINT p, UINT f, UINT_PTR id, LPCTSTR s) { return ::InsertMenu(m_hMenu, p, f, id, s); }
BOOL CMenu::ModifyMenu(UINT p, UINT f, UINT_PTR id, LPCTSTR s) { return ::ModifyMenu(m_hMenu, p, f, id, s); }
BOOL CMenu::RemoveMenu(UINT p, UINT f) { return ::RemoveMenu(m_hMenu, p, f); }
BOOL CMenu::DeleteMenu(UINT p, UINT f) { return ::DeleteMenu(m_hMenu, p, f); }
UINT CMenu::CheckMenuItem(UINT id, UINT c) { return ::CheckMenuItem(m_hMenu, id, c); }
UINT CMenu::EnableMenuItem(UINT id, UINT e) { return static_cast<UINT>(::EnableMenuItem(m_hMenu, id, e)); }
BOOL CMenu::CheckMenuRadioItem(UINT a, UINT b, UINT c, UINT f) { return ::CheckMenuRadioItem(m_hMenu, a, b, c, f); }
UINT CMenu::GetMenuState(UINT id, UINT f) const { return ::GetMenuState(m_hMenu, id, f); }
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int p) const { return ::GetMenuItemID(m_hMenu, p); }
// The result is a temporary wrapper from FromHandle, or nullptr if that position has no live
// sub-menu.
CMenu* CMenu::GetSubMenu(int p) const { return FromHandle(::GetSubMenu(m_hMenu, p)); }
int CMenu::GetMenuString(UINT id, LPTSTR s, int n, UINT f) const { return ::GetMenuString(m_hMenu, id, s, n, f); }
// Two passes: the first asks for the length, the second copies into a buffer with one byte more
// for the terminator. A text of 5 bytes gets a buffer of 6. If the item is missing both calls
// return 0 and the string ends up empty.
int CMenu::GetMenuString(UINT id, CString& r, UINT f) const {
    int n = ::GetMenuString(m_hMenu, id, nullptr, 0, f);
    char* buf = r.GetBuffer(n + 1);
    int got = ::GetMenuString(m_hMenu, id, buf, n + 1, f);
    r.ReleaseBuffer(got);
    return got;
}
BOOL CMenu::SetDefaultItem(UINT item, BOOL byPos) { return ::SetMenuDefaultItem(m_hMenu, item, byPos); }
BOOL CMenu::TrackPopupMenu(UINT f, int x, int y, CWnd* w, LPCRECT r) {
    return ::TrackPopupMenu(m_hMenu, f, x, y, 0, w ? w->m_hWnd : HWND(), r);
}
