// Message boxes: AfxMessageBox and ::MessageBox.
//
// Every box goes through one hook. A test installs a hook (or the scripted
// expectations of zyv::MessageBoxScript) and answers the boxes itself; the
// windowed layer installs a presenter that draws them. With neither, the box
// is written to stderr and its default button (MB_DEFBUTTONn) is returned.
#pragma once

#include <win/types.h>

#include <string>
#include <vector>

// ---- types ------------------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_CANCELTRYCONTINUE 0x00000006u
#define MB_TYPEMASK 0x0000000Fu

#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_USERICON 0x00000080u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONMASK 0x000000F0u

#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_DEFMASK 0x00000F00u

#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_HELP 0x00004000u
#define MB_NOFOCUS 0x00008000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000u
#define MB_TOPMOST 0x00040000u
#define MB_RIGHT 0x00080000u
#define MB_RTLREADING 0x00100000u
#define MB_SERVICE_NOTIFICATION 0x00200000u

// ---- results ----------------------------------------------------------------
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// One box as the hook sees it.
struct ZYV_MESSAGEBOX {
    HWND hWndOwner;       // null for AfxMessageBox
    const char* text;     // UTF-8
    const char* caption;  // UTF-8
    UINT type;            // MB_* flags
    UINT helpId;          // AfxMessageBox's nIDHelp, 0 for ::MessageBox
};

namespace zyv {

// Returns the button pressed (IDOK, IDYES, ...). The hook runs on the thread
// that shows the box.
typedef int (*MessageBoxHook)(void* context, const ZYV_MESSAGEBOX& box);

// Installs the hook (null removes it); returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook, void* context, void** previousContext = nullptr);
// The windowed layer's way of showing a box; used when no hook is set.
MessageBoxHook SetMessageBoxPresenter(MessageBoxHook presenter, void* context);
// The caption of AfxMessageBox (the application's title); by default the
// program's name.
void SetMessageBoxCaption(const char* caption);
std::string MessageBoxCaption();

// The buttons a box of this type shows, left to right (IDOK, IDCANCEL, ...),
// MB_HELP's IDHELP included.
std::vector<int> MessageBoxButtons(UINT type);
// The default button of the type (MB_DEFBUTTONn; the first when n is past
// the last button).
int MessageBoxDefaultButton(UINT type);

// Whether the process's user-interface language is Russian, as the locale
// environment names it: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty ("ru", "ru_RU.UTF-8", ...). Read at each call.
bool UiLanguageIsRussian();
// The text the system's own windows give a standard button in the
// user-interface language: IDOK to IDCONTINUE of the message boxes and the
// property sheet's Apply (0x3021); "OK", "Cancel", "&Yes" ... otherwise
// "ОК", "Отмена", "&Да" ... An unknown id gives "OK" or "ОК".
const char* SystemButtonText(int id);
// The caption of a ::MessageBox given none: "Error" or "Ошибка".
const char* SystemErrorCaption();

// Scripted boxes for tests: while an object exists it is the hook. Each
// Expect names a text the next box must contain and the button to answer;
// a box with no expectation left, or one whose text does not match, is
// recorded as a failure and answered with its default button.
class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();  // restores the hook that was there before
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    MessageBoxScript& Expect(std::string textContains, int button);
    // Every box shown so far, in order.
    struct Shown {
        std::string text;
        std::string caption;
        UINT type;
        UINT helpId;
        HWND owner;
        int answer;
    };
    std::vector<Shown> Boxes() const;
    // Failures so far (unexpected or mismatching boxes), one line each.
    std::vector<std::string> Failures() const;
    // Expectations not yet met.
    size_t Pending() const;
    // True when every expectation was met and nothing unexpected was shown.
    bool Done() const { return Failures().empty() && Pending() == 0; }

private:
    static int Hook(void* self, const ZYV_MESSAGEBOX& box);
    struct State;
    State* m_state;
    MessageBoxHook m_prevHook;
    void* m_prevContext;
};

}  // namespace zyv

// A box owned by the application (caption: zyv::MessageBoxCaption()).
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string nIDPrompt of the program's string table (an unknown id
// shows an empty text).
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
// A null caption reads "Error", as on Windows.
int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);
int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
