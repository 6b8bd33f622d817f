// The operator script (see UiScript.h). Lines:
//   dialog <template id> [user=<name>] [password=<text>] button=<id>
//   box <button id>
//   command <id> | state <id> | grab <png path> | grabtoolbar <png path> | lock | restore | close
//   locked | menu | mark <text> | selecttree <text> | waiting | waitidle | clicklogo | menuchar <UTF-16 code> <popup position> | measure <command id>
//   follow <path>
// Dialog and box answers are taken in order as the dialogs and boxes come
// (a script without any leaves dialogs and boxes to the operator); the other
// lines are frame steps run in order after the frame is shown.
#include "UiScript.h"

#include <journal/DialogHistory.h>
#include <shell/BitmapButtons.h>
#include <shell/MainFrame.h>
#include <shell/Talvora.h>
#include <panes/DialogDockWindow1.h>
#include <shell/Programs.h>
#include <shell/resource.h>
#include <shell/resource_images.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

#include <mfc/afxwin.h>
#include <mfc/msgbox.h>
#include <zyvdpm/ZyvDPM.h>
#include <zyvrender/ZyvVideoRender.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace shell {

namespace {

struct DialogAnswer {
    UINT id = 0;
    std::map<std::string, std::string> values;
};

struct Script {
    std::deque<DialogAnswer> dialogs;
    std::deque<int> boxes;
    std::deque<std::string> steps;
    std::string logPath;
    CMainFrame* frame = nullptr;
    HWND frameWnd;  // the steps end once it is gone (the frame object goes with it)
    bool busy = false;
};

Script* s_script = nullptr;
// The modal dialog shown last, for answers that come after one of its boxes.
HWND s_dialog;
UINT s_dialogId = 0;

void Answer(HWND hDlg, UINT id);
void Log(const std::string& line);
void CALLBACK AnswerAgain(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(HWND(), timer);
    if (!s_script || s_script->dialogs.empty() || s_script->dialogs.front().id != s_dialogId || !::IsWindow(s_dialog) ||
        !::IsWindowVisible(s_dialog))
        return;
    Log("dialog-again " + std::to_string(s_dialogId));
    Answer(s_dialog, s_dialogId);
}

void Log(const std::string& line) {
    if (!s_script || s_script->logPath.empty()) return;
    if (FILE* f = std::fopen(s_script->logPath.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

int BoxHook(void*, const ZYV_MESSAGEBOX& box) {
    int answer = zyv::MessageBoxDefaultButton(box.type);
    if (!s_script->boxes.empty()) {
        answer = s_script->boxes.front();
        s_script->boxes.pop_front();
        Log(std::string("box ") + box.text);
        // The dialog that showed the box may take its next answer.
        SetTimer(HWND(), 0, 1, &AnswerAgain);
    } else {
        Log(std::string("box-unexpected ") + box.text);
    }
    return answer;
}

void DialogHook(void*, HWND hDlg, UINT id) {
    Log("dialog " + std::to_string(id));
    s_dialog = hDlg;
    s_dialogId = id;
    Answer(hDlg, id);
}

void Answer(HWND hDlg, UINT id) {
    if (s_script->dialogs.empty()) {
        Log("dialog-unexpected " + std::to_string(id));
        ::PostMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    DialogAnswer a = s_script->dialogs.front();
    s_script->dialogs.pop_front();
    if (a.id != id) Log("dialog-mismatch " + std::to_string(a.id));
    CWnd* dlg = CWnd::FromHandle(hDlg);
    if (auto it = a.values.find("user"); it != a.values.end()) {
        if (CComboBox* box = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_LOGIN_USER))) {
            int i = box->FindStringExact(-1, it->second.c_str());
            box->SetCurSel(i);
        }
    }
    if (CWnd* box = dlg->GetDlgItem(IDC_LOGIN_USER)) {
        CString shown;
        box->GetWindowText(shown);
        Log(std::string("user-shown ") + shown.GetString() + (box->IsWindowEnabled() ? "" : " (disabled)"));
    }
    if (auto it = a.values.find("password"); it != a.values.end()) {
        if (CWnd* edit = dlg->GetDlgItem(IDC_LOGIN_PASSWORD)) {
            edit->SetFocus();
            zyv::TypeText(edit->GetSafeHwnd(), it->second.c_str());
        }
    }
    if (a.values.count("escape")) zyv::PressKey(hDlg, VK_ESCAPE);
    // button=1,2 presses OK and then Cancel.
    std::string buttons = a.values.count("button") ? a.values["button"] : "1";
    std::istringstream list(buttons);
    for (std::string b; std::getline(list, b, ',');) ::PostMessage(hDlg, WM_COMMAND, (WPARAM)std::atoi(b.c_str()), 0);
}

// Records what a command's update handler says.
class CStateUI : public CCmdUI {
public:
    BOOL enabled = TRUE;  // as an item that starts enabled
    int checked = 0;
    void Enable(BOOL bOn) override {
        enabled = bOn;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int nCheck) override { checked = nCheck; }
};

void LogMenu(HMENU menu, int depth) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        UINT id = GetMenuItemID(menu, i);
        Log(std::string(depth * 2, ' ') + "menu " + std::to_string((int)id) + " " + text);
        if (HMENU sub = GetSubMenu(menu, i)) LogMenu(sub, depth + 1);
    }
}

void RunStep(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    CMainFrame* f = s_script->frame;
    if (verb == "command") {
        UINT id = 0;
        in >> id;
        Log("command " + std::to_string(id));
        f->SendMessage(WM_COMMAND, id, 0);
    } else if (verb == "state") {
        UINT id = 0;
        in >> id;
        CStateUI ui;
        ui.m_nID = id;
        ui.DoUpdate(f, TRUE);
        Log("state " + std::to_string(id) + " enabled=" + std::to_string(ui.enabled ? 1 : 0) +
            " checked=" + std::to_string(ui.checked));
    } else if (verb == "grab") {
        std::string path;
        in >> path;
        f->RedrawWindow();
        Log(std::string("grab ") + (zyv::GrabWindowToPng(f->GetSafeHwnd(), path.c_str()) ? "ok" : "failed"));
    } else if (verb == "grabtoolbar") {
        // The toolbar alone, with its buttons' places in it.
        std::string path;
        in >> path;
        CToolBar* tb = f->GetToolBar();
        if (tb && tb->GetSafeHwnd()) {
            tb->OnUpdateCmdUI(f, TRUE);
            // The logo's own timer keeps it at the bar's end; a size step
            // just before must not race it.
            if (CWnd* w = tb->GetDlgItem(IDC_LOGO))
                if (auto* logo = dynamic_cast<CLogoButton*>(CWnd::FromHandlePermanent(w->GetSafeHwnd())))
                    logo->Reposition();
            tb->RedrawWindow();
        }
        bool ok = tb && tb->GetSafeHwnd() && zyv::GrabWindowToPng(tb->GetSafeHwnd(), path.c_str());
        Log(std::string("grabtoolbar ") + (ok ? "ok" : "failed"));
        for (int i = 0; ok && i < tb->GetCount(); ++i) {
            if (tb->GetItemID(i) == ID_SEPARATOR) continue;
            CRect rc;
            tb->GetItemRect(i, &rc);
            Log("button-rect " + std::to_string(tb->GetItemID(i)) + " " + std::to_string(rc.left) + "," +
                std::to_string(rc.top) + "," + std::to_string(rc.right) + "," + std::to_string(rc.bottom));
        }
        if (CWnd* logo = ok ? tb->GetDlgItem(IDC_LOGO) : nullptr) {
            CRect rc, bar;
            logo->GetWindowRect(&rc);
            tb->ScreenToClient(&rc);
            tb->GetClientRect(&bar);
            Log("logo-rect " + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) +
                "," + std::to_string(rc.bottom) + " in " + std::to_string(bar.right) +
                (logo->IsWindowVisible() ? " shown" : " hidden"));
        }
    } else if (verb == "lock") {
        f->SendMessage(WM_COMMAND, ID_PROGRAM_LOCK, 0);
        Log("locked " + std::to_string((int)_bProgramLocked));
    } else if (verb == "restore") {
        struct {
            HWND hwnd, after;
            int x, y, cx, cy;
            UINT flags;
        } pos{f->GetSafeHwnd(), HWND(), 0, 0, 0, 0, 0x8120};
        f->SendMessage(WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
        f->SendMessage(WM_WINDOWPOSCHANGED, 0, (LPARAM)&pos);
        Log("locked " + std::to_string((int)_bProgramLocked));
    } else if (verb == "locked") {
        Log("locked " + std::to_string((int)_bProgramLocked));
    } else if (verb == "close") {
        Log("close");
        HWND h = f->GetSafeHwnd();
        ::SendMessage(h, WM_CLOSE, 0, 0);
        if (::IsWindow(h))
            Log("still-open locked=" + std::to_string((int)_bProgramLocked) +
                " journal-thread=" + std::to_string(f->m_hHistoryThread ? 1 : 0));
        else s_script->steps.clear();
    } else if (verb == "menu") {
        if (HMENU m = ::GetMenu(f->GetSafeHwnd())) LogMenu(m, 0);
    } else if (verb == "bars") {
        for (UINT id : {ID_VIEW_SITES, ID_VIEW_ALARMS, ID_VIEW_EVENTS, ID_VIEW_STATUS, ID_VIEW_POPUP, ID_VIEW_PTZ}) {
            CControlBar* bar = f->GetPaneBar(id);
            CString title;
            CRect rc;
            if (bar) {
                bar->GetWindowText(title);
                bar->GetWindowRect(&rc);
                f->ScreenToClient(&rc);
                Log("bar-rect " + std::to_string(id) + " " + std::to_string(rc.left) + "," + std::to_string(rc.top) +
                    "," + std::to_string(rc.right) + "," + std::to_string(rc.bottom));
            }
            Log("bar " + std::to_string(id) + " visible=" + std::to_string(bar && bar->IsWindowVisible() ? 1 : 0) +
                " " + title.GetString());
        }
        if (CToolBar* tb = f->GetToolBar())
            for (int i = 0; i < tb->GetCount(); ++i)
                Log("button " + std::to_string(tb->GetItemID(i)) + " " + tb->GetButtonText(i).GetString());
    } else if (verb == "clicklogo") {
        // A click on the frame's logo button.
        CToolBar* tb = f->GetToolBar();
        CWnd* logo = tb ? tb->GetDlgItem(IDC_LOGO) : nullptr;
        if (logo) {
            logo->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            logo->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        }
        Log(logo ? "logo-clicked" : "no-logo");
    } else if (verb == "menuchar") {
        // A letter (its UTF-16 code) typed in the frame menu's popup of the
        // position: what the frame answers.
        unsigned code = 0, popup = 0;
        in >> code >> popup;
        HMENU sub = ::GetSubMenu(::GetMenu(f->GetSafeHwnd()), static_cast<int>(popup));
        LRESULT r = f->SendMessage(WM_MENUCHAR, MAKEWPARAM(code, MF_POPUP), reinterpret_cast<LPARAM>(sub));
        Log("menuchar " + std::to_string(code) + " " + std::to_string(LOWORD(r)) + " " + std::to_string(HIWORD(r)));
    } else if (verb == "measure") {
        // The size the frame gives an item of its menu.
        unsigned id = 0;
        in >> id;
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_MENU;
        mis.itemID = id;
        f->SendMessage(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        Log("measure " + std::to_string(id) + " " + std::to_string(mis.itemWidth) + "x" +
            std::to_string(mis.itemHeight));
    } else if (verb == "waitfile") {
        // Waits (one tick at a time) until the test has made the file.
        std::string path;
        in >> path;
        if (FILE* probe = std::fopen(path.c_str(), "r")) {
            std::fclose(probe);
            Log("file " + path);
        } else {
            s_script->steps.push_front(line);
        }
    } else if (verb == "selecttree") {
        // Selects the sites pane's first item of the text (the rest of the line).
        std::string text;
        std::getline(in >> std::ws, text);
        CDialogDockWindow1* sites = f->GetSitesPane();
        HTREEITEM found = nullptr;
        if (sites && sites->m_tree.GetSafeHwnd()) {
            std::vector<HTREEITEM> todo{sites->m_tree.GetRootItem()};
            while (!todo.empty() && !found) {
                HTREEITEM item = todo.back();
                todo.pop_back();
                for (; item && !found; item = sites->m_tree.GetNextSiblingItem(item)) {
                    if (text == sites->m_tree.GetItemText(item).GetString()) found = item;
                    else todo.push_back(sites->m_tree.GetChildItem(item));
                }
            }
            if (found) sites->m_tree.SelectItem(found);
        }
        Log(std::string(found ? "tree-selected " : "tree-missing ") + text);
    } else if (verb == "journal") {
        // The journal window at a tab, searched with its page's filters, and
        // grabbed: "journal <tab> <png>".
        int tab = 0;
        std::string path;
        in >> tab >> path;
        f->ShowJournalTab(tab);
        CDialogHistory* j = f->m_pJournal;
        CHistoryPageBase* page = !j || !j->m_pQuery ? nullptr
                                 : tab == 1         ? static_cast<CHistoryPageBase*>(j->m_pQuery->m_pEventPage)
                                                    : static_cast<CHistoryPageBase*>(j->m_pQuery->m_pLoginPage);
        if (page) page->OnSearch();
        CHistoryListBase* list = page ? page->List() : nullptr;
        const bool grabbed = j && !path.empty() && zyv::GrabWindowToPng(j->GetSafeHwnd(), path.c_str());
        Log("journal " + std::to_string(tab) + " rows=" + std::to_string(list ? list->RowCount() : -1) +
            " total=" + std::to_string(list ? list->Total() : -1) + (grabbed ? " grabbed" : ""));
    } else if (verb == "waiting") {
        CTalvoraApp* app = TalvoraApp();
        Log("waiting " + std::to_string(app ? (int)app->m_bWaitingDlgShow : -1));
    } else if (verb == "waitidle") {
        // Waits (one tick at a time) until no wait blocks the input.
        CTalvoraApp* app = TalvoraApp();
        if (app && app->m_bWaitingDlgShow) s_script->steps.push_front(line);
        else Log("idle");
    } else if (verb == "send") {
        unsigned msg = 0;
        long long w = 0;
        in >> std::hex >> msg >> std::dec >> w;
        f->SendMessage(msg, (WPARAM)w, 0);
        Log("sent " + std::to_string(msg));
    } else if (verb == "panel") {
        // A button of the main view's control panel, shown or hidden (its command).
        UINT id = 0;
        in >> id;
        auto* view = dynamic_cast<CTalvoraView*>(f->m_pMainView);
        CWnd* panel = view ? view->m_pControlPanel : nullptr;
        if (panel && panel->GetSafeHwnd()) panel->SendMessage(WM_COMMAND, id, 0);
        Log("panel " + std::to_string(id) + (panel ? "" : " none"));
    } else if (verb == "fullscreen") {
        int on = 0;
        in >> on;
        f->SetFullScreen(on);
        Log("fullscreen " + std::to_string(f->IsFrameFullScreen() ? 1 : 0) +
            " menu=" + std::to_string(::GetMenu(f->GetSafeHwnd()) ? 1 : 0));
    } else if (verb == "selected") {
        auto* view = dynamic_cast<CTalvoraView*>(f->m_pMainView);
        Log("selected " + std::to_string(view && view->GetGrid() ? view->GetGrid()->m_nSelected : -2));
    } else if (verb == "size") {
        // The frame at a size of the script's (offscreen screens start small).
        int w = 0, h = 0;
        in >> w >> h;
        if (w > 0 && h > 0) {
            f->MoveWindow(0, 0, w, h);
            f->RecalcLayout();
        }
        CRect rc;
        f->GetWindowRect(&rc);
        Log("size " + std::to_string(rc.Width()) + "x" + std::to_string(rc.Height()));
    } else if (verb == "waitplaying") {
        // Waits (one tick at a time) until n tiles of the main view play live video.
        int n = 0;
        in >> n;
        auto* view = dynamic_cast<CTalvoraView*>(f->m_pMainView);
        int playing = 0;
        if (view && view->GetGrid())
            for (int t = 0; t < 64; ++t)
                if (CWndMonitor* m = view->GetGrid()->m_pMonitors[t])
                    playing += m->m_nStatus == TILE_STATUS_LIVE && m->m_bLive;
        // ... and the plug-in manager has drawn at least three pictures per tile.
        CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
        const DWORD drawn = dpm ? dpm->GetDrawnCount() : 0;
        if (playing >= n && drawn >= DWORD(3 * n)) Log("playing " + std::to_string(playing));
        else s_script->steps.push_front(line);
    } else if (verb == "mark") {
        std::string rest;
        std::getline(in, rest);
        Log("mark" + rest);
    } else if (verb == "follow") {
        // Keeps a file with the frame's and the main view's tiles' screen
        // rectangles, each tile's video rectangle, whether it plays, how it
        // draws and the pictures it painted, and the pictures drawn so far; rewritten (whole) whenever it changes,
        // for as long as the frame lives.
        std::string path;
        in >> path;
        std::ostringstream out;
        CRect fr;
        f->GetWindowRect(&fr);
        out << "frame " << fr.left << ' ' << fr.top << ' ' << fr.Width() << ' ' << fr.Height() << '\n';
        auto* view = dynamic_cast<CTalvoraView*>(f->m_pMainView);
        if (view && view->GetGrid())
            for (int t = 0; t < 64; ++t) {
                CWndMonitor* m = view->GetGrid()->m_pMonitors[t];
                if (!m || !m->GetSafeHwnd() || !m->IsWindowVisible()) continue;
                CRect r;
                m->GetWindowRect(&r);
                out << "tile " << t << ' ' << r.left << ' ' << r.top << ' ' << r.Width() << ' ' << r.Height() << ' '
                    << m->m_video.x << ' ' << m->m_video.y << ' ' << m->m_video.width << ' ' << m->m_video.height << ' '
                    << (m->m_nStatus == 17 && m->m_bLive ? 1 : 0) << ' '
                    << (m->GetVideoRender() && m->GetVideoRender()->IsOpenGL() ? "gl" : "soft") << ' '
                    << (m->GetVideoRender() ? m->GetVideoRender()->GetDrawnCount() : 0) << '\n';
            }
        CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
        out << "drawn " << (dpm ? dpm->GetDrawnCount() : 0) << '\n';
        static std::string last;
        if (out.str() != last) {
            last = out.str();
            const std::string tmp = path + ".new";
            if (FILE* file = std::fopen(tmp.c_str(), "w")) {
                std::fputs(last.c_str(), file);
                std::fclose(file);
                std::rename(tmp.c_str(), path.c_str());
            }
        }
        s_script->steps.push_back(line);
    }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (!s_script || s_script->busy) return;
    if (s_script->steps.empty() || !::IsWindow(s_script->frameWnd)) {
        s_script->steps.clear();
        KillTimer(HWND(), id);
        return;
    }
    std::string step = s_script->steps.front();
    s_script->steps.pop_front();
    s_script->busy = true;
    RunStep(step);
    if (s_script) s_script->busy = false;
}

}  // namespace

void StartUiScript() {
    const char* path = std::getenv("ZYV_UI_SCRIPT");
    if (!path || !*path || s_script) return;
    std::ifstream in(path);
    if (!in) return;
    s_script = new Script;
    if (const char* log = std::getenv("ZYV_UI_LOG")) s_script->logPath = log;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "dialog") {
            DialogAnswer a;
            words >> a.id;
            std::string kv;
            while (words >> kv) {
                size_t eq = kv.find('=');
                if (eq == std::string::npos) a.values[kv] = "";
                else a.values[kv.substr(0, eq)] = kv.substr(eq + 1);
            }
            s_script->dialogs.push_back(a);
        } else if (verb == "box") {
            int b = IDOK;
            words >> b;
            s_script->boxes.push_back(b);
        } else {
            s_script->steps.push_back(line);
        }
    }
    if (!s_script->dialogs.empty() || !s_script->boxes.empty()) {
        zyv::SetMessageBoxHook(&BoxHook, nullptr);
        zyv::SetModalDialogHook(&DialogHook, nullptr);
    }
    Log("started");
}

void OnMainFrameShown(CMainFrame* frame) {
    if (!s_script) return;
    s_script->frame = frame;
    s_script->frameWnd = frame->GetSafeHwnd();
    Log("frame-shown");
    SetTimer(HWND(), 0, 50, &Tick);
}

}  // namespace shell
