/*
 * Decodes the Screen, Event and System blocks into form values and encodes them again. Loading
 * builds a fresh form, and choosing a channel brings that channel's values into the single set of
 * controls. Most per-channel edits go straight into the shared block, so collecting starts from a
 * copy of it and adds the remaining form values. Screen titles are the exception: they wait in the
 * form until the page is collected. List values outside their range become -1, meaning no
 * selection.
 */
#include <tulverin/Pages.h>

#include <mfc/cstring.h>
#include <win/codepage.h>

#include <cstdlib>
#include <cstring>

namespace tulverin {

namespace {

// Titles take 16 bytes for each of 16 channels (8 UTF-16 units), hence 256 bytes before the
// one-byte-per-channel tables. The output byte at 344 is the block's last.
constexpr size_t S_TITLES = 0, S_BRIGHTNESS = 256, S_CONTRAST = 272, S_SHARPNESS = 288, S_DISPLAY = 304, S_LIVE = 309,
                 S_PLAYBACK = 325, S_SPOT = 341, S_OUTPUT = 344;
// The offsets are listed singly because bytes 4 and 5, between the fourth and fifth settings, hold
// the minimum and maximum times.
constexpr size_t E_RADIOS[5] = {0, 1, 2, 3, 6};
constexpr size_t E_MIN = 4, E_MAX = 5, E_SENSOR = 8, E_MOTION = 24, E_AREA = 40, E_RELAY = 56, E_SYNC = 80,
                 E_PROTOCOL = 82, E_HEADER1 = 83, E_HEADER2 = 93, E_DELIMITER = 103, E_LINES = 117;
constexpr size_t Y_LANGUAGE = 0, Y_BUZZER = 1, Y_ALIAS = 2, Y_REMOTE = 22, Y_DATE = 23, Y_DST = 24, Y_CAMERA = 25,
                 Y_PTZ = 41;

// Characters of a UTF-8 text.
size_t CharCount(const std::string& s) {
    // Continuation bytes (10xxxxxx) are skipped, so a character of several bytes counts once.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

int Index(BYTE v, int count) { return v < count ? v : -1; }

}  // namespace

int ChannelCount(WORD modelCode) { return modelCode == 32771 ? 9 : 16; }

// ---- Screen page ----------------------------------------------------------------------

void CScreenPage::LoadPage() {
    const BYTE* b = Block().data();
    Form f;
    f.channels = ChannelCount(m_wModelCode);
    const bool vga = b[S_OUTPUT] == 1;
    // The block stores the list index, not the number shown: VGA has 15 items from -7 to 7, so
    // index 7 is "0", while composite has 19 items from -9 to 9, where index 9 is "0".
    for (int v = vga ? -7 : -9; v <= (vga ? 7 : 9); ++v) f.contrastItems.push_back(std::to_string(v));
    for (int c = 0; c < 16; ++c) {
        std::u16string t;
        for (int k = 0; k < 8; ++k) {
            // Code units are stored low byte first. A title ends at a zero unit or after eight
            // units.
            const char16_t u = (char16_t)(b[S_TITLES + 16 * c + 2 * k] | (b[S_TITLES + 16 * c + 2 * k + 1] << 8));
            if (!u) break;
            t += u;
        }
        f.titles[c] = t;
    }
    f.videoOutput = vga ? "VGA" : "COMPOSITE";
    for (int i = 0; i < 5; ++i) f.display[i] = b[S_DISPLAY + i] ? 1 : 0;
    for (int i = 0; i < 3; ++i) f.spot[i] = b[S_SPOT + i] ? 1 : 0;
    f.spotTitleEnabled = m_wModelCode != 32771;
    // The form must be in place before a channel is chosen, as ChooseChannel checks the channel
    // count and the contrast list in m_form.
    m_form = f;
    ChooseChannel(0);
    ChooseCovertChannel(0);
    m_bLoaded = true;
    Refresh();
}

void CScreenPage::ChooseChannel(int c) {
    if (c < 0 || c >= m_form.channels) return;
    const BYTE* b = Block().data();
    m_form.chosen = c;
    m_form.title = zyv::Utf16ToUtf8(m_form.titles[c]);
    m_form.brightness = Index(b[S_BRIGHTNESS + c], 15);
    m_form.contrast = Index(b[S_CONTRAST + c], (int)m_form.contrastItems.size());
    m_form.sharpness = Index(b[S_SHARPNESS + c], 4);
}

void CScreenPage::ChooseCovertChannel(int c) {
    if (c < 0 || c >= m_form.channels) return;
    m_form.covertChosen = c;
    m_form.liveCovert = Block()[S_LIVE + c] ? 1 : 0;
    m_form.playbackCovert = Block()[S_PLAYBACK + c] ? 1 : 0;
}

void CScreenPage::SetBrightness(int i) {
    m_form.brightness = i;
    // Stored at once because choosing another channel replaces the form's value. CollectPage does
    // not write brightness, contrast, sharpness or covert settings itself; they reach its result
    // through the copied block.
    if (m_form.chosen >= 0) Block()[S_BRIGHTNESS + m_form.chosen] = (BYTE)i;
}
void CScreenPage::SetContrast(int i) {
    m_form.contrast = i;
    if (m_form.chosen >= 0) Block()[S_CONTRAST + m_form.chosen] = (BYTE)i;
}
void CScreenPage::SetSharpness(int i) {
    m_form.sharpness = i;
    if (m_form.chosen >= 0) Block()[S_SHARPNESS + m_form.chosen] = (BYTE)i;
}
void CScreenPage::SetLiveCovert(int on) {
    m_form.liveCovert = on;
    // The covert settings follow their own channel list, independent of the channel chosen for
    // title and picture.
    if (m_form.covertChosen >= 0) Block()[S_LIVE + m_form.covertChosen] = (BYTE)on;
}
void CScreenPage::SetPlaybackCovert(int on) {
    m_form.playbackCovert = on;
    if (m_form.covertChosen >= 0) Block()[S_PLAYBACK + m_form.covertChosen] = (BYTE)on;
}

void CScreenPage::SetTitle(const std::string& text) {
    m_form.title = text;
    std::u16string t = zyv::Utf8ToUtf16(text);
    // Whole characters are removed from the end until 8 code units remain.
    while (t.size() > 8) {
        // A low surrogate at the end goes together with the unit before it, so no half character
        // is left: seven letters and one emoji make 9 units and are cut to 7.
        const bool pair = t.size() >= 2 && t.back() >= 0xDC00 && t.back() < 0xE000;
        t.resize(t.size() - (pair ? 2 : 1));
    }
    // Only the form's title table changes here; CollectPage writes it to its copy of the block.
    if (m_form.chosen >= 0) m_form.titles[m_form.chosen] = t;
}

bool CScreenPage::CollectPage(std::vector<BYTE>* out, size_t* failedWidth) {
    TakeForm();
    // This measures the text in the title edit, in characters; the titles actually written are the
    // separate table's, at most 8 units each.
    if (CharCount(m_form.title) > 16) {
        *failedWidth = 16;
        return false;
    }
    std::vector<BYTE> copy = Block();
    BYTE* b = copy.data();
    for (int i = 0; i < 5; ++i) b[S_DISPLAY + i] = (BYTE)m_form.display[i];
    for (int i = 0; i < 3; ++i) b[S_SPOT + i] = (BYTE)m_form.spot[i];
    // All 16 titles are written even for a nine-channel model. LoadPage read them all, so the
    // hidden channels keep their titles.
    for (int c = 0; c < 16; ++c) {
        BYTE* f = b + S_TITLES + 16 * c;
        std::memset(f, 0, 16);
        for (size_t k = 0; k < m_form.titles[c].size() && k < 8; ++k) {
            f[2 * k] = (BYTE)m_form.titles[c][k];
            f[2 * k + 1] = (BYTE)(m_form.titles[c][k] >> 8);
        }
    }
    *out = std::move(copy);
    return true;
}

// ---- Event page -----------------------------------------------------------------------

void CEventPage::LoadPage() {
    const BYTE* b = Block().data();
    Form f;
    f.channels = ChannelCount(m_wModelCode);
    for (int i = 0; i < 5; ++i) f.radios[i] = b[E_RADIOS[i]] ? 1 : 0;
    f.minTime = Index(b[E_MIN], 5);
    // Index 0 stands for 99 and index n for n + 1, so byte 10 becomes index 9 and CollectPage
    // turns it back into 10. Bytes 0, 1 and above 99 give -1.
    f.maxTime = b[E_MAX] == 99 ? 0 : (b[E_MAX] >= 2 && b[E_MAX] <= 98 ? b[E_MAX] - 1 : -1);
    // These are channel 0's values, matching the fresh form, where both channel lists stand at 0.
    f.sensorType = b[E_SENSOR] ? 1 : 0;
    f.motion = b[E_MOTION] ? 1 : 0;
    f.area = b[E_AREA] ? 1 : 0;
    for (int i = 0; i < 16; ++i) f.relays[i] = b[E_RELAY + i] ? 1 : 0;
    f.syncChannel = Index(b[E_SYNC], f.channels);
    f.checkProtocol = b[E_PROTOCOL] ? 1 : 0;
    if (f.checkProtocol) {
        f.header1 = GetText(b + E_HEADER1, 10);
        f.header2 = GetText(b + E_HEADER2, 10);
        f.delimiter = GetText(b + E_DELIMITER, 10);
    }
    f.lines = b[E_LINES] + 1;
    m_form = f;
    m_bLoaded = true;
    Refresh();
}

void CEventPage::ChooseSensorChannel(int index) {
    // An index equal to the channel count is allowed: it is the "ALL" item. Choosing it leaves the
    // sensor type shown as it was, since no single channel supplies one.
    if (index < 0 || index > m_form.channels) return;
    m_form.sensorChosen = index;
    if (index < m_form.channels) m_form.sensorType = Block()[E_SENSOR + index] ? 1 : 0;
}

void CEventPage::ChooseMotionChannel(int index) {
    if (index < 0 || index >= m_form.channels) return;
    m_form.motionChosen = index;
    m_form.motion = Block()[E_MOTION + index] ? 1 : 0;
    m_form.area = Block()[E_AREA + index] ? 1 : 0;
}

void CEventPage::SetSensorType(int nc) {
    m_form.sensorType = nc;
    if (m_form.sensorChosen < m_form.channels) {
        Block()[E_SENSOR + m_form.sensorChosen] = (BYTE)nc;
        return;
    }
    // For a nine-channel model "ALL" is index 9 and bytes 0 to 8 are written; the other seven stay
    // as received.
    for (int c = 0; c < m_form.channels; ++c) Block()[E_SENSOR + c] = (BYTE)nc;  // "ALL"
}

void CEventPage::SetMotion(int on) {
    m_form.motion = on;
    Block()[E_MOTION + m_form.motionChosen] = (BYTE)on;
}

void CEventPage::SetAreaDisplay(int on) {
    m_form.area = on;
    Block()[E_AREA + m_form.motionChosen] = (BYTE)on;
}

bool CEventPage::CollectPage(std::vector<BYTE>* out, size_t*) {
    TakeForm();
    // Sensor, motion and area edits are already in the block. The protocol flag, headers,
    // delimiter and line count are not written here, so their bytes stay as the block has them.
    std::vector<BYTE> copy = Block();
    BYTE* b = copy.data();
    for (int i = 0; i < 5; ++i) b[E_RADIOS[i]] = (BYTE)m_form.radios[i];
    // With no selection (-1) the block's byte is kept, so a value the list cannot show survives a
    // save.
    if (m_form.minTime >= 0) b[E_MIN] = (BYTE)m_form.minTime;
    if (m_form.maxTime >= 0) b[E_MAX] = (BYTE)(m_form.maxTime == 0 ? 99 : m_form.maxTime + 1);
    for (int i = 0; i < 16; ++i) b[E_RELAY + i] = (BYTE)m_form.relays[i];
    if (m_form.syncChannel >= 0) b[E_SYNC] = (BYTE)m_form.syncChannel;
    *out = std::move(copy);
    return true;
}

// ---- System page ----------------------------------------------------------------------

void CSystemPage::LoadPage() {
    const BYTE* b = Block().data();
    Form f;
    f.language = Index(b[Y_LANGUAGE], 12);
    f.keyBuzzer = b[Y_BUZZER] ? 1 : 0;
    f.alias = GetText(b + Y_ALIAS, 20);
    f.remoteId = Index(b[Y_REMOTE], 17);
    f.dateFormat = Index(b[Y_DATE], 3);
    f.daylightSaving = b[Y_DST] ? 1 : 0;
    m_form = f;
    ChooseChannel(0);
    m_bLoaded = true;
    Refresh();
}

void CSystemPage::ChooseChannel(int c) {
    if (c < 0 || c >= 16) return;
    m_form.chosen = c;
    m_form.cameraId = std::to_string(Block()[Y_CAMERA + c]);
    m_form.protocol = Index(Block()[Y_PTZ + c], 6);
}

void CSystemPage::SetProtocol(int index) {
    m_form.protocol = index;
    Block()[Y_PTZ + m_form.chosen] = (BYTE)index;
}

void CSystemPage::SetCameraId(const std::string& digits) {
    m_form.cameraId = digits;
    // Only the low 8 bits are kept: "300" is stored as 44. A text without leading digits is stored
    // as 0.
    Block()[Y_CAMERA + m_form.chosen] = (BYTE)std::strtoul(digits.c_str(), nullptr, 10);
}

bool CSystemPage::CollectPage(std::vector<BYTE>* out, size_t* failedWidth) {
    TakeForm();
    // This counts characters; PutText below checks the bytes, which can be more in a code page
    // with double-byte characters.
    if (CharCount(m_form.alias) > 20) {
        *failedWidth = 20;
        return false;
    }
    std::vector<BYTE> copy = Block();
    BYTE* b = copy.data();
    if (m_form.language >= 0) b[Y_LANGUAGE] = (BYTE)m_form.language;
    b[Y_BUZZER] = (BYTE)m_form.keyBuzzer;
    // The alias without the characters the DVR's code page cannot hold in one byte.
    std::string kept;
    for (size_t i = 0; i < m_form.alias.size();) {
        size_t n = 1;
        while (i + n < m_form.alias.size() && ((unsigned char)m_form.alias[i + n] & 0xC0) == 0x80) ++n;
        const std::string ch = m_form.alias.substr(i, n);
        // The conversion yields "?" for a character it cannot map, so a typed question mark is
        // recognised first or it would be dropped as well.
        if (ch == "?" || zyv::Utf8ToAnsi(ch) != "?") kept += ch;
        i += n;
    }
    if (!PutText(b + Y_ALIAS, 20, kept)) {
        *failedWidth = 20;
        return false;
    }
    if (m_form.remoteId >= 0) b[Y_REMOTE] = (BYTE)m_form.remoteId;
    if (m_form.dateFormat >= 0) b[Y_DATE] = (BYTE)m_form.dateFormat;
    b[Y_DST] = (BYTE)m_form.daylightSaving;
    // The chosen channel's id and protocol are written again from the form, which TakeForm may
    // have just refreshed. Other channels come from the copied block.
    b[Y_CAMERA + m_form.chosen] = (BYTE)std::strtoul(m_form.cameraId.c_str(), nullptr, 10);
    if (m_form.protocol >= 0) b[Y_PTZ + m_form.chosen] = (BYTE)m_form.protocol;
    *out = std::move(copy);
    return true;
}

}  // namespace tulverin
