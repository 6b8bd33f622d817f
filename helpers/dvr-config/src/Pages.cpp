/*
 * Translates the Link and Web setup blocks between raw bytes and form values. LoadPage decodes a
 * block into m_form and sets m_bLoaded; CollectPage encodes the form into a copy of the block and
 * hands that copy out only if its texts fit. In between, several Set methods write straight into
 * the shared block, and ChooseChannel and SerialValue read from there, so such edits survive a
 * change of channel or port. Coded choices outside their range become -1 in the form. The Web page
 * needs m_wModelCode before it loads, since the channel count depends on it.
 */
#include <tulverin/Pages.h>

#include <cstdlib>
#include <cstring>

namespace tulverin {

namespace {

// Link block offsets.
constexpr size_t L_TYPE = 0, L_USER = 1, L_PASSWORD = 31, L_DHCP = 61, L_PORT = 62, L_SWR = 66, L_IP = 67, L_MASK = 71,
                 L_GATEWAY = 75, L_DNS = 79, L_RS232 = 83, L_SYSTEMID = 87, L_RS485 = 88, L_EMAIL = 96, L_TO = 97,
                 L_AUTH = 127, L_SERVER = 128, L_SMTPID = 148, L_SMTPPW = 158;
// Web block offsets.
constexpr size_t W_TITLE = 0, W_IP = 17, W_MASK = 21, W_GATEWAY = 25, W_DNS = 29, W_CONTROL = 33, W_HTTP = 35,
                 W_FTP = 37, W_TYPE = 39, W_DHCP = 40, W_SWR = 41, W_USER = 42, W_PASSWORD = 73, W_MODE = 84,
                 W_RESOLUTION = 85, W_CHANNEL = 86, W_AUDIOIN = 166, W_AUDIOOUT = 170;
// A channel record holds a video flag at 0, 17 title bytes from 1, the frame rate at 18 and the
// bitrate at 19. Four records from offset 86 end at 86 + 4 * 20 = 166, where the audio input flags
// begin.
constexpr size_t kChannelRecord = 20, kTitleWidth = 17;

// Conversion stops at the first non-digit, so "80x" gives 80 and an empty text gives 0.
uint32_t Number(const std::string& digits) { return (uint32_t)std::strtoul(digits.c_str(), nullptr, 10); }

// Low byte first on any host, matching the shifts in LoadPage: 4000 (0x0FA0) is stored as A0 0F 00
// 00.
void Put32(BYTE* f, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[i] = (BYTE)(v >> (8 * i));
}
// Keeps the low 16 bits, so 70000 is stored as 4464.
void Put16(BYTE* f, uint32_t v) {
    f[0] = (BYTE)v;
    f[1] = (BYTE)(v >> 8);
}

// Collects the texts into the copy; false with the width of the first that does not fit.
struct TextSink {
    BYTE* block;
    size_t* failed;
    bool ok = true;
    void Put(size_t off, size_t width, const std::string& text) {
        // A failure does not stop the caller, which goes on collecting and tests ok once at the
        // end.
        if (ok && !PutText(block + off, width, text)) {
            ok = false;
            *failed = width;
        }
    }
};

}  // namespace

// The pointer leads into this object, so a caller can replace the block in place. Other types give
// null, which OnSetupReceived relies on to drop them.
std::vector<BYTE>* SetupBlocks::Of(int type) {
    switch (type) {
    case BLOCK_SCREEN: return &screen;
    case BLOCK_EVENT: return &event;
    case BLOCK_LINK: return &link;
    case BLOCK_SYSTEM: return &system;
    case BLOCK_WEB: return &web;
    default: return nullptr;
    }
}

// ---- Link page ----------------------------------------------------------------

void CLinkPage::LoadPage() {
    const BYTE* b = Block().data();
    LinkForm f;
    f.linkType = b[L_TYPE] <= 1 ? b[L_TYPE] : -1;
    // The cast keeps a top byte of 0x80 or more from shifting into the sign bit of int and makes
    // the whole value unsigned.
    f.port = std::to_string(b[L_PORT] | (b[L_PORT + 1] << 8) | (b[L_PORT + 2] << 16) | ((uint32_t)b[L_PORT + 3] << 24));
    f.swr = b[L_SWR] ? 1 : 0;
    // Account and address are alternatives: the half that is not read keeps LinkForm's initial
    // values. An unknown type (-1) is read like type 0.
    if (f.linkType == 1) {
        f.userId = GetText(b + L_USER, 30);
        f.password = GetText(b + L_PASSWORD, 30);
    } else {
        f.dhcp = b[L_DHCP] ? 1 : 0;
        f.address = GetAddress(b + L_IP);
        f.mask = GetAddress(b + L_MASK);
        f.gateway = GetAddress(b + L_GATEWAY);
        f.dns = GetAddress(b + L_DNS);
    }
    f.serialType = 0;
    f.emailCheck = b[L_EMAIL] ? 1 : 0;
    f.authentication = b[L_AUTH] ? 1 : 0;
    f.recipient = GetText(b + L_TO, 30);
    f.smtpServer = GetText(b + L_SERVER, 20);
    f.smtpUser = GetText(b + L_SMTPID, 10);
    f.smtpPassword = GetText(b + L_SMTPPW, 10);
    m_form = f;
    m_bLoaded = true;
    Refresh();
}

void CLinkPage::SetLinkType(int type) {
    m_form.linkType = type;
    Block()[L_TYPE] = (BYTE)type;
}

void CLinkPage::SetDhcp(int on) {
    m_form.dhcp = on;
    Block()[L_DHCP] = (BYTE)on;
}

// The port is part of the RS485 offset used by SetSerial and SerialValue, so it restarts at 0 with
// each change of type.
void CLinkPage::SetSerialType(int type) {
    m_form.serialType = type;
    m_form.serialPort = 0;
}

void CLinkPage::SetSerialPort(int port) {
    if (m_form.serialType == 1) m_form.serialPort = port;
}

// RS232 has one byte per field, while RS485 interleaves its ports within each field. Field 1 is at
// 83 + 1 = 84 for RS232, and at 88 + 2 * 1 + 1 = 91 for RS485 port 1.
void CLinkPage::SetSerial(SerialField field, int value) {
    BYTE* b = Block().data();
    if (m_form.serialType == 0) b[L_RS232 + field] = (BYTE)value;
    else b[L_RS485 + 2 * field + m_form.serialPort] = (BYTE)value;
}

int CLinkPage::SerialValue(SerialField field) const {
    const std::vector<BYTE>& b = const_cast<CLinkPage*>(this)->Block();
    return m_form.serialType == 0 ? b[L_RS232 + field] : b[L_RS485 + 2 * field + m_form.serialPort];
}

// Ignored unless serial type 1 is chosen. One byte is stored, so "300" would become 44.
void CLinkPage::SetSystemId(const std::string& text) {
    if (m_form.serialType == 1) Block()[L_SYSTEMID] = (BYTE)Number(text);
}

// Works on a copy, so after a refusal both the block and *out are as they were. *failedWidth is
// written only on a refusal.
bool CLinkPage::CollectPage(std::vector<BYTE>* out, size_t* failedWidth) {
    TakeForm();
    std::vector<BYTE> copy = Block();
    BYTE* b = copy.data();
    TextSink texts{b, failedWidth};
    const LinkForm& f = m_form;
    // With an unknown link type the type, port, account and address bytes keep what the block
    // already had.
    if (f.linkType >= 0) {
        b[L_TYPE] = (BYTE)f.linkType;
        Put32(b + L_PORT, Number(f.port));
        b[L_SWR] = (BYTE)f.swr;
        if (f.linkType == 1) {
            // Clears offsets 1 to 61: both account texts and also the DHCP flag at 61, so type 1
            // is stored with DHCP off.
            std::memset(b + L_USER, 0, L_PORT - L_USER);
            texts.Put(L_USER, 30, f.userId);
            texts.Put(L_PASSWORD, 30, f.password);
        } else {
            b[L_DHCP] = (BYTE)f.dhcp;
            PutAddress(b + L_IP, f.address);
            PutAddress(b + L_MASK, f.mask);
            PutAddress(b + L_GATEWAY, f.gateway);
            PutAddress(b + L_DNS, f.dns);
        }
    }
    b[L_EMAIL] = (BYTE)f.emailCheck;
    // With the e-mail check off, the recipient, the authentication flag and the server texts stay
    // zero.
    std::memset(b + L_TO, 0, kLinkBlockSize - L_TO);
    if (f.emailCheck) {
        texts.Put(L_TO, 30, f.recipient);
        b[L_AUTH] = (BYTE)f.authentication;
        texts.Put(L_SERVER, 20, f.smtpServer);
        texts.Put(L_SMTPID, 10, f.smtpUser);
        texts.Put(L_SMTPPW, 10, f.smtpPassword);
    }
    if (!texts.ok) return false;
    *out = std::move(copy);
    return true;
}

bool CLinkPage::ValidateAddress() {
    TakeForm();
    // The tulverin:: prefix is needed because the member of the same name hides the free function.
    // SetDhcp keeps the block's flag in step with the form.
    return tulverin::ValidateAddress(Block()[L_DHCP] == 1, m_form.address, m_form.mask, m_form.gateway);
}

// ---- Web page ------------------------------------------------------------------

void CWebPage::Reset() {
    // The channel count is carried over the reset. Neither the block nor m_bLoaded is touched.
    const int channels = m_form.channels;
    m_form = WebForm{};
    m_form.channels = channels;
    m_form.controlPort = m_form.httpPort = m_form.ftpPort = "0";
    Refresh();
}

void CWebPage::LoadPage() {
    const BYTE* b = Block().data();
    WebForm f;
    f.channels = m_wModelCode == 8194 ? 4 : 1;
    f.chosen = 0;
    // Stored from 1 but indexed from 0: stored 2 gives index 1, while stored 0 or 3 gives -1. The
    // frame rate below works alike for 1 to 30.
    f.mode = b[W_MODE] >= 1 && b[W_MODE] <= 2 ? b[W_MODE] - 1 : -1;
    f.resolution = b[W_RESOLUTION] <= 2 ? b[W_RESOLUTION] : -1;
    const BYTE* ch1 = b + W_CHANNEL;
    f.frameRate = ch1[18] >= 1 && ch1[18] <= 30 ? ch1[18] - 1 : -1;
    f.bitrate = ch1[19] <= 4 ? ch1[19] : -1;
    f.title = GetText(ch1 + 1, kTitleWidth);
    f.linkType = b[W_TYPE] <= 1 ? b[W_TYPE] : -1;
    f.controlPort = std::to_string(b[W_CONTROL] | (b[W_CONTROL + 1] << 8));
    f.httpPort = std::to_string(b[W_HTTP] | (b[W_HTTP + 1] << 8));
    f.ftpPort = std::to_string(b[W_FTP] | (b[W_FTP + 1] << 8));
    f.swr = b[W_SWR] ? 1 : 0;
    if (f.linkType == 1) {
        f.userId = GetText(b + W_USER, 31);
        f.password = GetText(b + W_PASSWORD, 11);
    } else {
        f.dhcp = b[W_DHCP] ? 1 : 0;
        f.address = GetAddress(b + W_IP);
        f.mask = GetAddress(b + W_MASK);
        f.gateway = GetAddress(b + W_GATEWAY);
        f.dns = GetAddress(b + W_DNS);
    }
    for (int c = 0; c < 4; ++c) {
        // Channels the model lacks read as off, whatever their bytes say.
        f.video[c] = c < f.channels && b[W_CHANNEL + kChannelRecord * c] ? 1 : 0;
        f.audioIn[c] = c < f.channels && b[W_AUDIOIN + c] ? 1 : 0;
    }
    f.audioOut = b[W_AUDIOOUT] ? 1 : 0;
    m_form = f;
    m_bLoaded = true;
    Refresh();
}

// Takes title and frame rate from the block, where SetTitle and SetFrameRate have put earlier
// edits. A channel out of range changes nothing.
void CWebPage::ChooseChannel(int channel) {
    if (channel < 0 || channel >= m_form.channels) return;
    m_form.chosen = channel;
    const BYTE* rec = Block().data() + W_CHANNEL + kChannelRecord * channel;
    m_form.title = GetText(rec + 1, kTitleWidth);
    m_form.frameRate = rec[18] >= 1 && rec[18] <= 30 ? rec[18] - 1 : -1;
}

void CWebPage::SetFrameRate(int index) {
    m_form.frameRate = index;
    // For channel 2 and index 14 this stores 15 at 86 + 20 * 2 + 18 = 144.
    Block()[W_CHANNEL + kChannelRecord * m_form.chosen + 18] = (BYTE)(index + 1);
}

void CWebPage::SetTitle(const std::string& text) {
    m_form.title = text;
    // A title longer than its field is kept in the edit and refused at the Save.
    PutText(Block().data() + W_CHANNEL + kChannelRecord * m_form.chosen + 1, kTitleWidth, text);
}

bool CWebPage::CollectPage(std::vector<BYTE>* out, size_t* failedWidth) {
    TakeForm();
    std::vector<BYTE> copy = Block();
    BYTE* b = copy.data();
    TextSink texts{b, failedWidth};
    const WebForm& f = m_form;
    if (f.linkType >= 0) {
        b[W_TYPE] = (BYTE)f.linkType;
        Put16(b + W_CONTROL, Number(f.controlPort));
        Put16(b + W_HTTP, Number(f.httpPort));
        Put16(b + W_FTP, Number(f.ftpPort));
        b[W_SWR] = (BYTE)f.swr;
        // Clears both account texts, offsets 42 to 83, so type 0 is stored without them.
        std::memset(b + W_USER, 0, W_MODE - W_USER);
        if (f.linkType == 1) {
            texts.Put(W_USER, 31, f.userId);
            texts.Put(W_PASSWORD, 11, f.password);
        }
    }
    b[W_DHCP] = (BYTE)f.dhcp;
    PutAddress(b + W_IP, f.address);
    PutAddress(b + W_MASK, f.mask);
    PutAddress(b + W_GATEWAY, f.gateway);
    PutAddress(b + W_DNS, f.dns);
    b[W_MODE] = (BYTE)(f.mode + 1);
    for (int c = 0; c < 4; ++c) {
        BYTE* rec = b + W_CHANNEL + kChannelRecord * c;
        if (f.resolution >= 0) b[W_RESOLUTION] = (BYTE)f.resolution;
        // The one bitrate of the form goes into all four records; -1 leaves them alone.
        if (f.bitrate >= 0) rec[19] = (BYTE)f.bitrate;
    }
    if (f.channels == 1) {
        texts.Put(W_TITLE, kTitleWidth, f.title);
        if (f.frameRate >= 0) {
            int fps = f.frameRate + 1;
            // These models take 1 or a multiple of 5: index 12 means 13 and is stored as 10, index
            // 3 means 4 and is stored as 1.
            if (m_wModelCode >= 16385 && m_wModelCode <= 20479) fps = fps < 5 ? 1 : fps / 5 * 5;
            b[W_CHANNEL + 18] = (BYTE)fps;
        }
    }
    // Checks the title being edited again, since SetTitle ignores the result of PutText.
    texts.Put(W_CHANNEL + kChannelRecord * f.chosen + 1, kTitleWidth, f.title);
    for (int c = 0; c < 4; ++c) {
        b[W_CHANNEL + kChannelRecord * c] = (BYTE)f.video[c];
        b[W_AUDIOIN + c] = (BYTE)f.audioIn[c];
    }
    b[W_AUDIOOUT] = (BYTE)f.audioOut;
    if (!texts.ok) return false;
    *out = std::move(copy);
    return true;
}

bool CWebPage::ValidateAddress() {
    TakeForm();
    return tulverin::ValidateAddress(m_form.dhcp == 1, m_form.address, m_form.mask, m_form.gateway);
}

}  // namespace tulverin
