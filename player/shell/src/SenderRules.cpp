/*
 * Cuts recipient lists into addresses, takes the mail domain from an address and builds snapshot
 * names and time texts. SnapshotBaseName joins device, camera and local time first and cleans the
 * joined text afterwards, so a slash in a device name cannot turn into a folder. The functions
 * share no state.
 */
#include <playershell/SenderRules.h>

#include <cstring>

namespace talplayer {

std::vector<std::string> SplitAddressList(const std::string& list) {
    std::vector<std::string> out;
    std::string current;
    for (char c : list) {
        // Runs of separators give no empty entries: "a@x; b@y" yields two, since the blank finds
        // current empty.
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

std::string MailDomain(const std::string& address) {
    const size_t at = address.find('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}

std::string SafeFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    // Catches "." and "..", which name folders, and also an empty name.
    if (out.find_first_not_of('.') == std::string::npos) out = "_";
    return out;
}

namespace {

std::string LocalTimeText(time_t t, const char* format) {
    struct tm local {};
    if (!localtime_r(&t, &local)) return std::string();
    char text[64];
    return strftime(text, sizeof text, format, &local) ? std::string(text) : std::string();
}

}  // namespace

std::string SnapshotBaseName(const std::string& device, const std::string& camera, time_t frameTime) {
    return SafeFileName(device + "_" + camera + LocalTimeText(frameTime, "_%Y%m%d_%H%M%S"));
}

std::string SnapshotTimeText(time_t frameTime) { return LocalTimeText(frameTime, "%Y/%m/%d %H:%M:%S"); }

}  // namespace talplayer
