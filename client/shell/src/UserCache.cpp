// The logged-in user's rights and settings cache.
#include <shell/Talvora.h>

BOOL CTalvoraApp::IsUserInGroup(int, int) { return FALSE; }

BOOL CTalvoraApp::ReloadUserSettings(BOOL, BOOL, BOOL) { return FALSE; }
