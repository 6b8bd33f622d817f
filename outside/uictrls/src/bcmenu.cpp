// Menus with pictures beside their commands.
#include "uictrls/bcmenu.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <map>
#include <mutex>

#include "popups_p.h"
#include "ui/gdi_p.h"
#include "ui/ui.h"

namespace {

// The pictures of one loaded menu, kept for as long as the menu lives (the
// BCMenu object may detach it and go away first).
struct Family {
    // Keyed by command id. Apply scales from these originals, so changing the icon size repeatedly
    // does not degrade a picture.
    std::map<UINT, QImage> images;  // as loaded, before scaling
    int iconX = 16, iconY = 15;
};

// Guards both maps below. Prune, FamilyOf and Apply take no lock themselves and rely on their
// caller holding it.
std::recursive_mutex g_mu;
std::map<HMENU, Family>& Families() {
    static auto* m = new std::map<HMENU, Family>;
    return *m;
}
// Maps a BCMenu to the menu it loaded. The map is allocated once and not freed, so a BCMenu
// destroyed during program exit can still erase itself from it.
std::map<const BCMenu*, HMENU>& Roots() {
    static auto* m = new std::map<const BCMenu*, HMENU>;
    return *m;
}
UINT g_drawMode = BCMENU_DRAWMODE_ORIGINAL;

// Drops families whose menu has been destroyed. Roots is not pruned here, so code that takes a
// handle from Roots has to check it again before relying on its family.
void Prune() {
    auto& f = Families();
    for (auto it = f.begin(); it != f.end();) {
        if (!::IsMenu(it->first)) it = f.erase(it);
        else ++it;
    }
}

// Searches the menu tree depth first for h. The depth limit ends the descent on very deep nesting,
// and a failed GetMenuItemCount gives -1, which skips the loop.
bool Contains(HMENU root, HMENU h, int depth = 0) {
    if (root == h) return true;
    if (depth > 16) return false;
    int n = ::GetMenuItemCount(root);
    for (int i = 0; i < n; ++i)
        if (HMENU sub = ::GetSubMenu(root, i))
            if (Contains(sub, h, depth + 1)) return true;
    return false;
}

// The family whose menu holds h.
Family* FamilyOf(HMENU h) {
    if (!h || !::IsMenu(h)) return nullptr;
    // Stale families go first, so the walk below starts from live menus. The pointer returned
    // stays valid while the caller holds the lock and the family is not erased.
    Prune();
    for (auto& [root, fam] : Families())
        if (Contains(root, h)) return &fam;
    return nullptr;
}

// Sets the pictures by command id on h, which may be the loaded menu or one of its popups. An
// image that is null clears the item's picture instead.
void Apply(HMENU h, const Family& fam) {
    for (const auto& [id, img] : fam.images) {
        QImage shown = img;
        // The aspect ratio is ignored so that pictures fill the icon box exactly: with the default
        // size a 16x16 image becomes 16x15.
        if (!shown.isNull() && (shown.width() != fam.iconX || shown.height() != fam.iconY))
            shown = img.scaled(fam.iconX, fam.iconY, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        HBITMAP b = shown.isNull() ? nullptr : zyv::gdi::BitmapFromImage(shown);
        zyv::SetMenuItemBitmap(h, id, b);
        if (b) ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    }
}

// The letter after the text's '&' ("&&" is a plain '&'), lower-cased; 0 for none.
uint32_t Mnemonic(const CString& text) {
    QString t = QString::fromUtf8(text.GetString());
    // Stopping one short of the end leaves a trailing '&' without effect. "Save && E&xit" skips
    // the pair and gives 'x'; "R&&D" gives 0.
    for (int i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return t[i + 1].toLower().unicode();
    }
    return 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(BCMenu, CMenu)

BCMenu::BCMenu() = default;

BCMenu::~BCMenu() {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    // Only the link from this object goes. The family stays until Prune finds its menu destroyed,
    // because the menu may have been detached and still be in use.
    Roots().erase(this);
}

BOOL BCMenu::LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCE(id)); }

BOOL BCMenu::LoadMenu(LPCTSTR name) {
    if (!CMenu::LoadMenu(name)) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    Prune();
    Family& f = Families()[m_hMenu];
    // The system can reuse a handle value, so the entry may still hold an earlier menu's pictures;
    // it is reset before the current icon size goes in.
    f = Family{};
    f.iconX = m_iconX;
    f.iconY = m_iconY;
    // Remembers the root separately from m_hMenu, so the pictures can still be reached after the
    // menu is detached.
    Roots()[this] = m_hMenu;
    return TRUE;
}

void BCMenu::ApplyImages() {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    auto r = Roots().find(this);
    // With no recorded menu, or one already destroyed, there is nothing to update and the call
    // returns quietly.
    if (r == Roots().end()) return;
    auto f = Families().find(r->second);
    if (f == Families().end() || !::IsMenu(r->second)) return;
    Apply(r->second, f->second);
}

// Cuts the toolbar's bitmap strip into cells and gives them to its command ids in order. A menu
// must already be recorded for this object. Pictures from earlier calls remain unless the same id
// comes again.
BOOL BCMenu::LoadToolbar(UINT nToolBar) {
    std::vector<UINT> ids;
    CSize cell;
    HBITMAP strip = zyv::uictrls::LoadToolBarResource(nToolBar, &ids, &cell);
    if (!strip) return FALSE;
    QImage img = zyv::gdi::BitmapImage(strip);
    ::DeleteObject(reinterpret_cast<HGDIOBJ>(strip));
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    auto r = Roots().find(this);
    if (r == Roots().end() || !::IsMenu(r->second) || img.isNull()) return FALSE;
    Family& fam = Families()[r->second];
    int image = 0;
    for (UINT id : ids) {
        if (id == 0) continue;  // separators take no image
        // Only real buttons advance the cell: ids {10, 0, 11} with 16-pixel cells give 10 the
        // columns 0 to 15 and 11 the columns 16 to 31.
        QRect cellRect(image * cell.cx, 0, cell.cx, cell.cy);
        ++image;
        // QRect::right() is the last column inside the cell, so a 32-pixel strip holds two
        // 16-pixel cells (right is 31) and a third (right is 47) ends the loop.
        if (cellRect.right() >= img.width()) break;
        fam.images[id] = img.copy(cellRect);
    }
    Apply(r->second, fam);
    return TRUE;
}

// Changes an item's text, its picture or both: a null text keeps the text, a negative icon keeps
// the picture. The text is changed first, so it stays changed when the bitmap then fails to load.
BOOL BCMenu::ModifyODMenu(LPCTSTR text, UINT nID, int nIconNormal) {
    if (!m_hMenu && Roots().find(this) == Roots().end()) return FALSE;
    HMENU root;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        auto r = Roots().find(this);
        root = r != Roots().end() ? r->second : m_hMenu;
    }
    UINT state = ::GetMenuState(root, nID, MF_BYCOMMAND);
    // GetMenuState gives -1 for an id that is not in the menu. Popups are refused because they are
    // not plain commands.
    if (state == static_cast<UINT>(-1) || (state & MF_POPUP)) return FALSE;
    if (text) {
        // ModifyMenu replaces the item's state along with its text, so the grey, check and default
        // flags are carried over.
        UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
        if (!::ModifyMenu(root, nID, MF_BYCOMMAND | MF_STRING | keep, nID, text)) return FALSE;
    }
    if (nIconNormal >= 0) {
        HBITMAP b = zyv::uictrls::LoadBitmapResource(static_cast<UINT>(nIconNormal));
        if (!b) return FALSE;
        QImage img = zyv::gdi::BitmapImage(b);
        ::DeleteObject(reinterpret_cast<HGDIOBJ>(b));
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        Families()[root].images[nID] = img;
        // An object whose menu did not come through LoadMenu is recorded here, so later calls to
        // ApplyImages and SetIconSize find its pictures.
        if (auto r = Roots().find(this); r == Roots().end()) Roots()[this] = root;
        Apply(root, Families()[root]);
    }
    return TRUE;
}

void BCMenu::SetIconSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Kept in the object as well as the family: LoadMenu copies the size into a new family, and
    // MeasureItem reads it directly.
    m_iconX = width;
    m_iconY = height;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        auto r = Roots().find(this);
        if (r != Roots().end())
            if (auto f = Families().find(r->second); f != Families().end()) {
                f->second.iconX = width;
                f->second.iconY = height;
            }
    }
    ApplyImages();
}

void BCMenu::SetMenuDrawMode(UINT mode) { g_drawMode = mode; }
UINT BCMenu::GetMenuDrawMode() { return g_drawMode; }

void BCMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    if (!mis || mis->CtlType != ODT_MENU) return;
    HMENU root;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mu);
        auto r = Roots().find(this);
        root = r != Roots().end() ? r->second : m_hMenu;
    }
    if (mis->itemID == 0) {  // a separator
        mis->itemWidth = 0;
        mis->itemHeight = 7;
        return;
    }
    CString text;
    if (root) CMenu::FromHandle(root)->GetMenuString(mis->itemID, text, MF_BYCOMMAND);
    QString shown = zyv::ui::StripMnemonic(QString::fromUtf8(text.GetString()));
    // The text up to the first tab is the label and the rest is the shortcut: "Save\tCtrl+S"
    // splits into "Save" and "Ctrl+S".
    QString label = shown.section('\t', 0, 0), accel = shown.section('\t', 1);
    QFontMetrics fm(QApplication::font("QMenu"));
    int textWidth = fm.horizontalAdvance(label) + (accel.isEmpty() ? 0 : fm.horizontalAdvance(accel) + 24);
    // With a 16-pixel icon, a 50-pixel label and a 30-pixel shortcut, the text takes 50 + 30 + 24
    // = 104 and the item 16 + 8 + 104 + 16 = 144 pixels.
    mis->itemWidth = static_cast<UINT>(m_iconX + 8 + textWidth + 16);
    mis->itemHeight = static_cast<UINT>(std::max(m_iconY + 6, fm.height() + 6));
}

// Answers in the form WM_MENUCHAR expects: item position in the low word, action in the high word.
// One match is executed; with several, such as "&Open" and "&Options", the first is selected and
// the user goes on. 0 means no match.
LRESULT BCMenu::FindKeyboardShortcut(UINT nChar, UINT, CMenu* menu) {
    if (!menu || !menu->m_hMenu) return 0;
    uint32_t want =
        QChar(static_cast<char32_t>(nChar) <= 0xFFFF ? static_cast<char16_t>(nChar) : u'\0').toLower().unicode();
    // Mnemonic gives 0 for text without a marked letter, so a zero key would match all such items.
    if (!want) return 0;
    int first = -1, count = 0;
    UINT n = menu->GetMenuItemCount();
    for (UINT i = 0; i < n; ++i) {
        CString text;
        if (menu->GetMenuString(i, text, MF_BYPOSITION) <= 0) continue;
        if (Mnemonic(text) != want) continue;
        if (first < 0) first = static_cast<int>(i);
        ++count;
    }
    if (first < 0) return 0;
    return MAKELRESULT(first, count == 1 ? MNC_EXECUTE : MNC_SELECT);
}

// Accepts the loaded menu or a popup inside it, and sets the family's pictures on that menu.
void BCMenu::UpdateMenu(CMenu* menu) {
    if (!menu || !menu->m_hMenu) return;
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    if (Family* f = FamilyOf(menu->m_hMenu)) Apply(menu->m_hMenu, *f);
}

BOOL BCMenu::IsMenu(CMenu* menu) { return menu ? IsMenu(menu->m_hMenu) : FALSE; }

// Narrower than the system's ::IsMenu: true for a live menu that has a family or lies inside one
// that does.
BOOL BCMenu::IsMenu(HMENU h) {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    return FamilyOf(h) ? TRUE : FALSE;
}
