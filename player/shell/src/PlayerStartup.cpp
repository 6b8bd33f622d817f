/*
 * Turns the player's command line and saved window data into values the startup can use. The
 * command line is split at spaces and must give exactly two decimal numbers, a user id and a
 * client window. For the window, a saved placement is taken only when the screens still match and
 * a filled row was found; otherwise a default is worked out from the screen size. The reverse step
 * packs the frame's current placement into a record. Path and text clean-up complete the set.
 */
#include <playershell/PlayerStartup.h>

#include <clientdb/windowpos.h>
#include <mfc/monitor.h>
#include <win/window.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace talplayer {

// Only spaces separate tokens, and runs of them count as one: " 7  42 " gives "7" and "42". Tabs
// and quotes stay part of a token.
std::vector<std::string> SplitCommandTokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        // After trailing spaces both indexes stand at the end, and this test keeps an empty token
        // out of the list.
        if (j > i) tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    return tokens;
}

namespace {

bool ParseDecimal(const std::string& text, long long lo, long long hi, long long* out) {
    // Twelve digits fit easily in a long long, so strtoll cannot overflow before the range check.
    // A sign is refused by the digit test below.
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

ArgumentsResult ParsePlayerArguments(const std::string& line, PlayerArguments* out) {
    if (line.empty()) return ArgumentsResult::Empty;
    const std::vector<std::string> tokens = SplitCommandTokens(line);
    // A line of spaces alone has no tokens and so is Invalid, not Empty. The output is written
    // only once both numbers have passed.
    if (tokens.size() != 2) return ArgumentsResult::Invalid;
    long long user = 0, window = 0;
    if (!ParseDecimal(tokens[0], 0, INT_MAX, &user) || !ParseDecimal(tokens[1], 0, UINT32_MAX, &window))
        return ArgumentsResult::Invalid;
    out->userId = static_cast<int>(user);
    out->clientWindow = static_cast<uint32_t>(window);
    return ArgumentsResult::Ok;
}

// Drops one trailing slash, then a trailing TalPlayer, and ends the result with a slash:
// "C:/App/TalPlayer/" gives "C:/App/". The name is compared with case, and an empty folder gives
// "/".
CString InstallFolderFromProgramFolder(const CString& programFolder) {
    CString folder = programFolder;
    if (!folder.IsEmpty() && (folder.Right(1) == "/" || folder.Right(1) == "\\"))
        folder = folder.Left(folder.GetLength() - 1);
    if (folder.GetLength() >= 9 && folder.Right(9) == "TalPlayer") folder = folder.Left(folder.GetLength() - 9);
    if (folder.IsEmpty() || (folder.Right(1) != "/" && folder.Right(1) != "\\")) folder += "/";
    return folder;
}

std::string StripLineEnd(const std::string& text) {
    std::string out = text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool IsLaunchingClientWindow(HWND window, DWORD* clientProcess) {
    return zyv::IsParentProcessWindow(window, clientProcess);
}

tagScreensInfo CurrentScreens(int userId) {
    tagScreensInfo s;
    BuildCurrentScreensInfo(s, userId);
    return s;
}

bool SameScreens(const tagScreensInfo& a, const tagScreensInfo& b) { return SameScreensInfo(a, b); }

tagWindowPosInfo DefaultPlacement(int userId, int screenWidth, int screenHeight) {
    tagWindowPosInfo p{};
    p.WindowPosInfoID = -1;
    p.UserID = userId;
    p.ScreensInfoID = -1;
    p.WindowType = 4;
    p.WPLength = 44;
    p.WPShowCmd = SW_SHOWNORMAL;
    p.WPMinXPos = p.WPMinYPos = p.WPMaxXPos = p.WPMaxYPos = -1;
    // Centres a 1024 by 768 window and shifts it by 60 each way. On 1920 by 1080 that gives 448 +
    // 60 = 508 and 156 + 60 = 216. A smaller screen uses 60 alone, which avoids a negative offset.
    p.WPNormalXPos = screenWidth < 1024 ? 60 : (screenWidth - 1024) / 2 + 60;
    p.WPNormalYPos = screenHeight < 768 ? 60 : (screenHeight - 768) / 2 + 60;
    p.WPNormalWidth = 1024;
    p.WPNormalHeight = 768;
    return p;
}

tagWindowPosInfo ChoosePlacement(int userId, bool screensMatch, bool rowFound, const tagWindowPosInfo& saved,
                                 int screenWidth, int screenHeight) {
    // A zero length marks a record that was never filled, so it is treated like a missing row.
    if (!screensMatch || !rowFound || saved.WPLength == 0) return DefaultPlacement(userId, screenWidth, screenHeight);
    tagWindowPosInfo p = saved;
    // A player closed while minimized would otherwise start minimized; its normal position and
    // size are kept.
    if (p.WPShowCmd == SW_SHOWMINIMIZED) {
        p.WPShowCmd = SW_SHOWNORMAL;
        p.WPMinXPos = p.WPMinYPos = p.WPMaxXPos = p.WPMaxYPos = -1;
    }
    return p;
}

tagWindowPosInfo PlacementRecord(int userId, bool fullScreen, const FramePlacement& f) {
    tagWindowPosInfo p{};
    p.WindowPosInfoID = -1;
    p.UserID = userId;
    p.ScreensInfoID = 0;
    p.WindowType = 4;
    p.FullScreen = fullScreen ? 1 : 0;
    p.WPLength = f.length;
    p.WPFlag = f.flags;
    p.WPShowCmd = f.showCmd;
    p.WPMinXPos = f.minX;
    p.WPMinYPos = f.minY;
    p.WPMaxXPos = f.maxX;
    p.WPMaxYPos = f.maxY;
    p.WPNormalXPos = f.left;
    p.WPNormalYPos = f.top;
    // Right and bottom count as part of the window: 508 to 1531 is 1024 wide.
    p.WPNormalWidth = f.right - f.left + 1;
    p.WPNormalHeight = f.bottom - f.top + 1;
    return p;
}

}  // namespace talplayer
