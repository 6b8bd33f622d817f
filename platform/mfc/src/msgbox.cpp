/*
 * Sends message boxes through one replaceable callback, and without one prints them to the error
 * output and answers with the default button. AfxMessageBox and MessageBox fill a ZYV_MESSAGEBOX
 * and hand it to ShowBox, which prefers the hook to the presenter. MessageBoxScript takes the hook
 * for its own lifetime and answers from a queue of expected texts and buttons, recording what was
 * shown and what went wrong. Hook, presenter and caption are process-wide and share one mutex.
 */
#include "mfc/msgbox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mfc/cstring.h"

namespace {
struct BoxState {
    std::mutex lock;
    zyv::MessageBoxHook hook = nullptr;
    void* hookContext = nullptr;
    zyv::MessageBoxHook presenter = nullptr;
    void* presenterContext = nullptr;
    std::string caption;
    bool captionSet = false;
};
BoxState& State() {
    // Allocated once and never deleted, so a box raised while static objects are being destroyed
    // still finds its state.
    static BoxState* s = new BoxState;
    return *s;
}

int ShowBox(const ZYV_MESSAGEBOX& box) {
    zyv::MessageBoxHook fn;
    void* ctx;
    {
        auto& s = State();
        std::lock_guard guard(s.lock);
        // Function and context are copied as a pair under the lock and called after it is
        // released. The mutex is not recursive, so a callback that sets a hook or shows another
        // box would otherwise deadlock.
        fn = s.hook ? s.hook : s.presenter;
        ctx = s.hook ? s.hookContext : s.presenterContext;
    }
    if (fn) return fn(ctx, box);
    int answer = zyv::MessageBoxDefaultButton(box.type);
    std::fprintf(stderr, "[%s] %s (answered %d)\n", box.caption, box.text, answer);
    return answer;
}
}  // namespace

namespace zyv {

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook, void* context, void** previousContext) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    MessageBoxHook old = s.hook;
    // Must come before the new context is stored: the caller needs the old pair to restore it
    // later.
    if (previousContext) *previousContext = s.hookContext;
    s.hook = hook;
    s.hookContext = hook ? context : nullptr;
    return old;
}

MessageBoxHook SetMessageBoxPresenter(MessageBoxHook presenter, void* context) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    MessageBoxHook old = s.presenter;
    s.presenter = presenter;
    s.presenterContext = presenter ? context : nullptr;
    return old;
}

void SetMessageBoxCaption(const char* caption) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    s.caption = caption ? caption : "";
    // Null goes back to the program's name, while "" counts as a caption that was set and stays
    // empty.
    s.captionSet = caption != nullptr;
}

std::string MessageBoxCaption() {
    auto& s = State();
    std::lock_guard guard(s.lock);
    if (s.captionSet) return s.caption;
    return program_invocation_short_name ? program_invocation_short_name : "";
}

std::vector<int> MessageBoxButtons(UINT type) {
    std::vector<int> b;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: b = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: b = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: b = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: b = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: b = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: b = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    // Unknown types get a lone OK, so the list is never empty and MessageBoxDefaultButton can rely
    // on b[0].
    default: b = {IDOK}; break;
    }
    if (type & MB_HELP) b.push_back(IDHELP);
    return b;
}

int MessageBoxDefaultButton(UINT type) {
    std::vector<int> b = MessageBoxButtons(type);
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1: with MB_YESNO that picks IDNO.
    // MB_DEFBUTTON3 gives index 2, past the two buttons, so the first one, IDYES, is used.
    size_t n = (type & MB_DEFMASK) >> 8;
    return n < b.size() ? b[n] : b[0];
}

bool UiLanguageIsRussian() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        // An empty variable counts as unset. The first non-empty one decides alone, so LC_ALL=C
        // beats LANG=ru_RU.UTF-8.
        if (!v || !*v) continue;
        // The character after "ru" must end the language code: "ru_RU" matches, "run" does not.
        return std::strncmp(v, "ru", 2) == 0 && (v[2] == 0 || v[2] == '_' || v[2] == '.' || v[2] == '@');
    }
    return false;
}

const char* SystemButtonText(int id) {
    static const struct {
        int id;
        const char* english;
        const char* russian;
    } texts[] = {{IDOK, "OK", "ОК"},
                 {IDCANCEL, "Cancel", "Отмена"},
                 {IDABORT, "&Abort", "&Прервать"},
                 {IDRETRY, "&Retry", "П&овтор"},
                 {IDIGNORE, "&Ignore", "П&ропустить"},
                 {IDYES, "&Yes", "&Да"},
                 {IDNO, "&No", "&Нет"},
                 {IDCLOSE, "&Close", "&Закрыть"},
                 {IDHELP, "Help", "Справка"},
                 {IDTRYAGAIN, "&Try Again", "&Повторить"},
                 {IDCONTINUE, "&Continue", "Пр&одолжить"},
                 {0x3021, "&Apply", "&Применить"}};
    const bool russian = UiLanguageIsRussian();
    for (const auto& t : texts)
        if (t.id == id) return russian ? t.russian : t.english;
    // An id that is not in the table gets the text of OK.
    return russian ? texts[0].russian : texts[0].english;
}

const char* SystemErrorCaption() { return UiLanguageIsRussian() ? "Ошибка" : "Error"; }

// ---- scripted boxes ---------------------------------------------------------
struct MessageBoxScript::State {
    mutable std::mutex lock;
    struct Expectation {
        std::string text;
        int button;
    };
    std::vector<Expectation> expected;
    // Index of the first expectation not yet used. Used entries stay in the vector, so Pending is
    // its size minus this index.
    size_t next = 0;
    std::vector<Shown> shown;
    std::vector<std::string> failures;
};

MessageBoxScript::MessageBoxScript() : m_state(new State) {
    // The previous hook is kept for the destructor to put back, so nested scripts must be
    // destroyed in reverse order of creation.
    m_prevHook = SetMessageBoxHook(&MessageBoxScript::Hook, this, &m_prevContext);
}

MessageBoxScript::~MessageBoxScript() {
    // The hook is put back before the state is freed, so that later boxes no longer come to this
    // object.
    SetMessageBoxHook(m_prevHook, m_prevContext);
    delete m_state;
}

MessageBoxScript& MessageBoxScript::Expect(std::string textContains, int button) {
    std::lock_guard guard(m_state->lock);
    m_state->expected.push_back({std::move(textContains), button});
    return *this;
}

std::vector<MessageBoxScript::Shown> MessageBoxScript::Boxes() const {
    std::lock_guard guard(m_state->lock);
    return m_state->shown;
}

std::vector<std::string> MessageBoxScript::Failures() const {
    std::lock_guard guard(m_state->lock);
    return m_state->failures;
}

size_t MessageBoxScript::Pending() const {
    std::lock_guard guard(m_state->lock);
    return m_state->expected.size() - m_state->next;
}

int MessageBoxScript::Hook(void* self, const ZYV_MESSAGEBOX& box) {
    State& s = *static_cast<MessageBoxScript*>(self)->m_state;
    std::lock_guard guard(s.lock);
    std::string text = box.text ? box.text : "";
    int answer = MessageBoxDefaultButton(box.type);
    if (s.next >= s.expected.size()) {
        s.failures.push_back("unexpected message box: \"" + text + "\"");
    } else {
        // The expectation is used up even when it fails to match, so the next box is compared with
        // the next entry.
        const auto& e = s.expected[s.next++];
        // An empty expected text is found in any box, which leaves just the button to be checked.
        if (text.find(e.text) == std::string::npos) {
            s.failures.push_back("message box \"" + text + "\" does not contain \"" + e.text + "\"");
        } else {
            std::vector<int> buttons = MessageBoxButtons(box.type);
            bool offered = false;
            for (int b : buttons) offered = offered || b == e.button;
            // A button the box does not have is never returned; the default answer stands and a
            // failure is recorded.
            if (offered) answer = e.button;
            else s.failures.push_back("message box \"" + text + "\" has no button " + std::to_string(e.button));
        }
    }
    s.shown.push_back({text, box.caption ? box.caption : "", box.type, box.helpId, box.hWndOwner, answer});
    return answer;
}

}  // namespace zyv

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    // Must stay alive until ShowBox returns, since box.caption points into it.
    std::string caption = zyv::MessageBoxCaption();
    ZYV_MESSAGEBOX box{HWND(), lpszText ? lpszText : "", caption.c_str(), nType, nIDHelp};
    return ShowBox(box);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    std::string text;
    zyv::LookupString(nIDPrompt, text);
    // A help id of -1 means the prompt's own id: prompt 120 with -1 passes 120 as the help id.
    return AfxMessageBox(text.c_str(), nType, nIDHelp == (UINT)-1 ? nIDPrompt : nIDHelp);
}

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType) {
    // A null caption becomes the word for "Error" here, not the application caption AfxMessageBox
    // uses.
    ZYV_MESSAGEBOX box{hWnd, lpText ? lpText : "", lpCaption ? lpCaption : zyv::SystemErrorCaption(), uType, 0};
    return ShowBox(box);
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return MessageBox(hWnd, lpText, lpCaption, uType);
}
