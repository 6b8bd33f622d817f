// The option pages' decisions.
#include <admin/OptionChoices.h>
#include <admin/OptionRows.h>

#include <cctype>
#include <cstdlib>

namespace admin {

// Translates the option pages' list positions into stored numbers and back through two fixed
// tables, so a table's order is also its index order. A value missing from a table becomes index
// 0, while an index outside a table becomes -1. The remaining functions compare a picture text and
// test a chosen folder.
const std::vector<tagSecondsItem>& InstantPlayerItems() {
    static const std::vector<tagSecondsItem> items = {
        {"None", 0},      {"10 Sec.", 10},  {"20 Sec.", 20},  {"30 Sec.", 30},  {"1 Min.", 60},
        {"2 Min.", 120},  {"3 Min.", 180},  {"5 Min.", 300},  {"7 Min.", 420},  {"10 Min.", 600},
    };
    return items;
}

int SecondsToIndex(int seconds) {
    const auto& items = InstantPlayerItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Seconds == seconds) return static_cast<int>(i);
    // An unlisted value such as 45 falls back to index 0, "None", and IndexToSeconds then turns it
    // into 0.
    return 0;
}

int IndexToSeconds(int index) {
    const auto& items = InstantPlayerItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return -1;
    return items[static_cast<size_t>(index)].Seconds;
}

const std::vector<int>& RecordLengths() {
    static const std::vector<int> lengths = {1, 3, 5, 10, 20, 30};
    return lengths;
}

int RecordLengthOfIndex(int index) {
    const auto& l = RecordLengths();
    if (index < 0 || index >= static_cast<int>(l.size())) return -1;
    return l[static_cast<size_t>(index)];
}

int RecordIndexOfLength(int minutes) {
    const auto& l = RecordLengths();
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == minutes) return static_cast<int>(i);
    return 0;
}

int PictureModeOfText(const std::string& text, const std::string& full) { return text == full ? 2 : 1; }

namespace {
std::string Upper(const std::string& s) {
    std::string u = s;
    // Without the unsigned char step, bytes above 127 could reach std::toupper as negative
    // numbers, which it does not accept.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}
}  // namespace

FolderRefusal CheckChosenFolder(const std::string& path, const std::string& installFolder) {
    // installFolder must end in a separator, because "Temp" is appended directly.
    if (Upper(path) == Upper(installFolder + "Temp")) return FolderRefusal::SystemFolder;
    if (path.size() > kOptionFolderBytes) return FolderRefusal::TooLong;
    return FolderRefusal::None;
}

}  // namespace admin
