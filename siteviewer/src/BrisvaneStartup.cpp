/*
 * Turns the command line into start-up arguments and converts the map window's position between
 * the stored row and the Windows WINDOWPLACEMENT. ChoosePlacement picks the stored row or a
 * default one, and PlacementFromRow makes of it what the window is given; PlacementRecord goes the
 * other way. The functions keep no state. Rows hold width and height as one more than the
 * rectangle's, and both directions must agree on that.
 */
#include <siteviewer/BrisvaneStartup.h>

#include <clientdb/windowpos.h>

#include <climits>
#include <cstddef>
#include <vector>

// The placement record the client stores (CD_SITEMAPPLACEMENT), field by field.
static_assert(sizeof(tagWindowPosInfo) == 72);
// Padding fills bytes 18 and 19 so that WPLength starts on a four-byte boundary; the last field at
// 68 plus its four bytes gives the 72.
static_assert(offsetof(tagWindowPosInfo, WindowPosInfoID) == 0 && offsetof(tagWindowPosInfo, UserID) == 4 &&
              offsetof(tagWindowPosInfo, ScreensInfoID) == 8 && offsetof(tagWindowPosInfo, WindowType) == 12 &&
              offsetof(tagWindowPosInfo, ShowHide) == 16 && offsetof(tagWindowPosInfo, FullScreen) == 17 &&
              offsetof(tagWindowPosInfo, Padding) == 18 && offsetof(tagWindowPosInfo, WPLength) == 20 &&
              offsetof(tagWindowPosInfo, WPFlag) == 24 && offsetof(tagWindowPosInfo, WPShowCmd) == 28 &&
              offsetof(tagWindowPosInfo, WPMinXPos) == 32 && offsetof(tagWindowPosInfo, WPMinYPos) == 36 &&
              offsetof(tagWindowPosInfo, WPMaxXPos) == 40 && offsetof(tagWindowPosInfo, WPMaxYPos) == 44 &&
              offsetof(tagWindowPosInfo, WPNormalXPos) == 48 && offsetof(tagWindowPosInfo, WPNormalYPos) == 52 &&
              offsetof(tagWindowPosInfo, WPNormalWidth) == 56 && offsetof(tagWindowPosInfo, WPNormalHeight) == 60 &&
              offsetof(tagWindowPosInfo, MonitorCNT) == 64 && offsetof(tagWindowPosInfo, MonitorDBClk) == 68);

namespace brisvane {

namespace {

// The leading signed digits of a token, as far as they fit.
long long LeadingNumber(const std::string& token) {
    // Text after the digits is ignored and a token without leading digits gives 0: "12ab" is 12,
    // "-5" is -5, "abc" is 0.
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    long long v = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        v = v * 10 + (token[i] - '0');
        // Tested after every digit, so v is at most 0xFFFFFFFF before the next multiplication and
        // cannot overflow.
        if (v > 0xFFFFFFFFLL) return 0;  // out of every field's range
    }
    return negative ? -v : v;
}

// A value may pass LeadingNumber and still not fit an int: 3000000000 becomes 0 here.
int ToInt(long long v) { return v < INT_MIN || v > INT_MAX ? 0 : static_cast<int>(v); }

}  // namespace

// Wants exactly three tokens split by spaces, and leaves out untouched when it returns false.
// Tokens that are not numbers are no failure; they come out as 0, so "7 2 x" gives user 7, group
// 2, window 0.
bool ParseSiteMapArguments(const std::string& line, SiteMapArguments* out) {
    if (line.empty()) return false;
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) tokens.push_back(line.substr(i, j - i));
        i = j;
    }
    if (tokens.size() != 3) return false;
    out->userId = ToInt(LeadingNumber(tokens[0]));
    out->userGroupId = ToInt(LeadingNumber(tokens[1]));
    const long long window = LeadingNumber(tokens[2]);
    // Window handles travel as unsigned 32-bit values, so this one bypasses ToInt; a negative
    // number becomes 0.
    out->clientWindow = window < 0 || window > 0xFFFFFFFFLL ? 0 : static_cast<uint32_t>(window);
    return true;
}

tagWindowPosInfo DefaultPlacement(int userId, int screenWidth, int screenHeight) {
    tagWindowPosInfo p{};
    p.WindowPosInfoID = -1;
    p.UserID = userId;
    p.ScreensInfoID = -1;
    p.WindowType = kSiteMapWindowType;
    p.WPLength = 44;
    p.WPShowCmd = SW_SHOWNORMAL;
    p.WPMinXPos = p.WPMinYPos = p.WPMaxXPos = p.WPMaxYPos = -1;
    // Centres a 1024 by 768 window and shifts it by 40 each way: a 1920 by 1080 screen gives 488
    // and 196. Smaller screens use 40, which keeps the corner from going negative.
    p.WPNormalXPos = screenWidth < 1024 ? 40 : (screenWidth - 1024) / 2 + 40;
    p.WPNormalYPos = screenHeight < 768 ? 40 : (screenHeight - 768) / 2 + 40;
    // In the rows' form: one more than the rectangle.
    p.WPNormalWidth = 1024 + 1;
    p.WPNormalHeight = 768 + 1;
    return p;
}

tagWindowPosInfo ChoosePlacement(int userId, bool screensMatch, bool rowFound, const tagWindowPosInfo& stored,
                                 int screenWidth, int screenHeight) {
    // Since sizes are stored with one added, 1 or less means an empty rectangle, which would open
    // a window of no size.
    if (!screensMatch || !rowFound || stored.WPNormalWidth <= 1 || stored.WPNormalHeight <= 1)
        return DefaultPlacement(userId, screenWidth, screenHeight);
    tagWindowPosInfo p = stored;
    // A window closed while minimized comes back at its normal size; a maximized one stays
    // maximized.
    if (p.WPShowCmd == SW_SHOWMINIMIZED) {
        p.WPShowCmd = SW_SHOWNORMAL;
        p.WPMinXPos = p.WPMinYPos = p.WPMaxXPos = p.WPMaxYPos = -1;
    }
    return p;
}

WINDOWPLACEMENT PlacementFromRow(const tagWindowPosInfo& r) {
    WINDOWPLACEMENT wp{};
    wp.length = static_cast<UINT>(r.WPLength);
    wp.flags = static_cast<UINT>(r.WPFlag);
    wp.showCmd = static_cast<UINT>(r.WPShowCmd);
    wp.ptMinPosition = {r.WPMinXPos, r.WPMinYPos};
    wp.ptMaxPosition = {r.WPMaxXPos, r.WPMaxYPos};
    // Takes the extra one off again: left 488 and width 1025 give right 1512, a rectangle 1024
    // wide.
    wp.rcNormalPosition = {r.WPNormalXPos, r.WPNormalYPos, r.WPNormalXPos + r.WPNormalWidth - 1,
                           r.WPNormalYPos + r.WPNormalHeight - 1};
    return wp;
}

tagWindowPosInfo PlacementRecord(int userId, uint8_t fullScreen, const WINDOWPLACEMENT& wp) {
    tagWindowPosInfo p{};
    p.WindowPosInfoID = -1;
    p.UserID = userId;
    p.ScreensInfoID = 0;
    p.WindowType = kSiteMapWindowType;
    p.FullScreen = fullScreen;
    PlacementToRecord(wp, p);
    // The client stores the record as it comes: right - left + 1.
    ++p.WPNormalWidth;
    ++p.WPNormalHeight;
    return p;
}

}  // namespace brisvane
