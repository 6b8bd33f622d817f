// The player's adapters of other makers' recorders, as far as the frame and
// the view call them so far. None of those makers' client libraries exists on
// this platform: every connect and open reports failure (the library is
// absent), and the other calls do nothing.
#pragma once

#include <playeradapters/IntellixControl.h>
#include <playeradapters/NadatelControl.h>

#include <win/types.h>

// The Rifatron adapter (one per process).
class CRifaControl {
public:
    virtual ~CRifaControl() = default;
    void SetDataMode(int mode) { m_nDataMode = mode; }
    void SetVideoColorBit(int bits) { m_nColorBits = bits; }
    // Subclasses the window for the library's notifications; the previous
    // one is let go.
    void SetCooperativeWindow(HWND window) { m_hCooperative = window; }
    HWND GetCooperativeWindow() const { return m_hCooperative; }
    // The session handle, negative on failure: always -1 here (no library).
    int Connect(const char* address, int port, const char* user, const char* password, int flags);

private:
    int m_nDataMode = 0;
    int m_nColorBits = 0;
    HWND m_hCooperative{};
};
CRifaControl* CreateRifaControl();
CRifaControl* GetRifaControl();
void DestroyRifaControl();

// The Intellix library's socket start-up and clean-up; 0: not available.
int dvrSocketStartUp();
void dvrSocketCleanUp();
