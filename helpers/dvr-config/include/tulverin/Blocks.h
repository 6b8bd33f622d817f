// The DVR's setup blocks as Tulverin holds them, their transfer form (the
// first bytes of a 500-byte array) and the pure parts of the network pages:
// the address check and the Link and Web blocks' fields.
#pragma once

#include <win/types.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tulverin {

// Block types and sizes.
enum BlockType : int {
    BLOCK_SCREEN = 1,
    BLOCK_EVENT = 3,
    BLOCK_LINK = 4,
    BLOCK_SYSTEM = 5,
    BLOCK_WEB = 9,
};
constexpr size_t kScreenBlockSize = 345;
constexpr size_t kEventBlockSize = 120;
constexpr size_t kLinkBlockSize = 168;
constexpr size_t kSystemBlockSize = 60;
constexpr size_t kWebBlockSize = 171;
constexpr size_t kTransferSize = 500;

// The size of a block type; 0 for a type that is none.
size_t BlockSize(int type);

// A block in its transfer form: zero-padded to 500 bytes.
std::vector<BYTE> ToTransfer(const std::vector<BYTE>& block);
// The block of a type from a received array: its first bytes. False (and
// nothing taken) when the array is shorter than the block or the type is none.
bool FromTransfer(int type, const std::vector<BYTE>& array, std::vector<BYTE>* block);

// An IPv4 address as the address control holds it (first octet in the top
// byte), and its 4 bytes in a block: least significant first (a.b.c.d as d, c, b, a).
uint32_t AddressValue(BYTE a, BYTE b, BYTE c, BYTE d);
void PutAddress(BYTE* field, uint32_t value);
uint32_t GetAddress(const BYTE* field);

// Whether the address settings may be used (DHCP on: always).
bool ValidateAddress(bool dhcp, uint32_t address, uint32_t mask, uint32_t gateway);

// A text as it is stored in a single-byte field: the code page's bytes.
// False when it needs more than width bytes.
bool PutText(BYTE* field, size_t width, const std::string& utf8);
// The field's text up to its first zero byte or its width.
std::string GetText(const BYTE* field, size_t width);

// The controls of the Link page (one value per control; lists: the selected
// index, -1 for none).
struct LinkForm {
    int linkType = -1;  // 0 Ethernet, 1 xDSL
    std::string userId, password;
    int dhcp = 0;
    std::string port;
    int swr = 0;
    uint32_t address = 0, mask = 0, gateway = 0, dns = 0;
    int serialType = 0;  // 0 RS 232, 1 RS 422/485 (stored nowhere)
    int serialPort = 0;  // 0 port A, 1 port B (stored nowhere)
    int emailCheck = 0;
    std::string recipient;
    int authentication = 0;
    std::string smtpServer, smtpUser, smtpPassword;
};

// The controls of the Web page.
struct WebForm {
    int channels = 1;   // 4 for model code 8194
    int chosen = 0;     // list 1359
    std::string title;  // the title edit
    uint32_t address = 0, mask = 0, gateway = 0, dns = 0;
    std::string controlPort, httpPort, ftpPort;
    int linkType = -1;
    int dhcp = 0, swr = 0;
    std::string userId, password;
    int mode = -1;        // 0 MPEG4, 1 JPEG
    int resolution = -1;  // list 1070
    int frameRate = -1;   // list 1072: index + 1 frames per second
    int bitrate = -1;     // list 1361
    std::array<int, 4> video{}, audioIn{};
    int audioOut = 0;
};

}  // namespace tulverin
