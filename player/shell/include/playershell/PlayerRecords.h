// Records of the player that cross windows, threads and processes, with the
// window and thread messages of the player's own windows. Every record keeps
// its size and offsets (little-endian, 32-bit ints, zero-terminated texts in
// fixed fields). The sender jobs, their target rows and the snapshot a job
// carries are the senders' records (smtp/SenderRecords.h).
#pragma once

#include <smtp/SenderRecords.h>
#include <win/types.h>

#include <cstddef>
#include <cstdint>

// ---- messages with the client (the client's side: shell/ProgramRecords.h) -------
#define WM_LOCKWINDOW 0x8066             // client -> player: minimise and lock
#define WM_UNLOCKREQUEST 0x8067          // player -> client: the locked frame is to be restored
#define WM_CLIENTCLOSING 0x806A          // client -> player: close
#define WM_CLIENTCLOSING2 0x807A         // client -> player: close (second form)
#define WM_CLIENTNOTICE_IGNORED 0x806B   // accepted and ignored
#define WM_SCREENSAVERSTOPRESULT 0x806D  // client -> player: wParam 1 when the login succeeded
#define WM_OPTIONSCHANGED 0x806F         // client -> player: lParam which options
#define WM_PLAYERCREATED 0x8078          // player -> client: lParam the frame window
#define WM_PLAYERDESTROYED 0x8079        // player -> client
#define WM_PLAYER_VIDEOOPTION 3547       // a window -> the frame: relay a tagVideoOpt2Info (48 bytes)
#define WM_PLAYER_WINDOWPOSINFO 3548     // a window -> the frame: relay a tagWindowPosInfo (72 bytes)
#define WM_PLAYER_IGNORED5029 5029       // accepted and ignored
#define WM_PLAYER_ENDCONNECTION 0x8121   // the view -> the frame: end a forgotten connection (family, session)

// lParam bits of WM_OPTIONSCHANGED the player reacts to.
#define PLAYER_OPTIONS_SNAPSHOT 0x8
#define PLAYER_OPTIONS_WINDOW 0x20
#define PLAYER_OPTIONS_BACKUP 0x2000

// WM_COPYDATA codes to the client.
#define CD_VIDEOOPTION 3547       // 48 bytes
#define CD_WINDOWPOSINFO 3548     // 72 bytes
#define CD_PLAYERPLACEMENT 32892  // 72 bytes, on every move of the frame

// Thread messages of the sender threads (the player's own numbers).
#define WM_FTPSTATUS 0x4DC
#define WM_FTPJOB 0x4DE
#define WM_EMAILJOB 0x4DF

// The frame's close timer: the frame is destroyed when it fires.
#define PLAYER_TIMER_CLOSE 100
// The window type of the player's frame in the WindowPosInfo table.
constexpr int kPlayerWindowType = 4;

#pragma pack(push, 1)

// A time zone (12 bytes): the PC's, the recorder's or a local file's.
struct tagPlayerTimeZone {
    int16_t Zone;        // minutes east of UTC; -720..780 is valid
    int16_t Dst;         // daylight-saving minutes; 0..60 is valid
    int32_t Correction;  // seconds added to the clock (0 for the PC)
    int32_t Extra;       // recorder clock minus PC clock when the server time came; else 0
};

// A camera entry of the device selection block (272 bytes).
struct tagSelectCamera {
    int32_t CameraID;
    int32_t CameraNumber;  // the channel on the recorder, 1..128
    char Name[256];
    int32_t EntryIndex;  // 0..15
    int32_t ModelID;     // written when the camera information arrives
};

// The device selection block (5400 bytes) that the selection panel fills and
// the view copies whole.
struct tagDeviceSelectInfo {
    int32_t Open;     // the view sets 1 while the device is open
    int32_t Session;  // the view's session id
    int32_t ModelID;
    int32_t DeviceID;
    char Name[256];
    char Connection[256];
    int32_t Port;
    char UserName[256];
    char Password[256];
    uint32_t CameraCount;  // 0..16
    tagSelectCamera Cameras[16];
};

// One entry of the view's camera block (48 bytes).
struct tagPlayerCameraEntry {
    int32_t Value264;  // the selection entry's +264
    int32_t Value0;    // the selection entry's +0
    int32_t Channel;
    char Name[32];
    int32_t ModelID;
};

// The view's camera block (804 bytes).
struct tagPlayerCameraBlock {
    char DeviceName[32];
    uint32_t ChannelCount;
    tagPlayerCameraEntry Cameras[16];
};

// The codec's decode record inside the frame record (36 bytes). The record
// keeps its 32-bit fields; on this 64-bit build the two pointer fields stay 0
// and the data travel beside the record (the queue item's buffer, the
// codec's last picture).
struct tagZyvCodecDecode {
    uint32_t Input;      // the encoded data
    uint32_t InputSize;  // 1..1,000,000
    uint32_t Output;     // the decoded picture
    uint32_t OutputSize;
    uint32_t PixelFormat;  // 6 asked for by PushFrame, else 0 on input
    uint32_t FrameKind;    // 1 key frame, 2 other
    uint32_t Width;
    uint32_t Height;
    uint32_t Deinterlace;
};

// The frame record of a tile's queue (76 bytes).
struct tagPlayerFrameInfo {
    uint16_t One;  // 1
    uint16_t Zero2;
    uint32_t Time;
    uint16_t Milliseconds;
    uint16_t Zero10;
    uint8_t Zero12;
    uint8_t Kind;  // 1 key frame, 2 other; 0 lets the queue choose
    uint8_t Zero14[10];
    uint32_t CodecID;
    uint32_t OpenParam;  // 6 for codec 0x40002, else 0
    uint8_t Zero32[8];
    tagZyvCodecDecode Decode;
};

#pragma pack(pop)

static_assert(sizeof(tagPlayerTimeZone) == 12);
static_assert(sizeof(tagSelectCamera) == 272 && offsetof(tagSelectCamera, EntryIndex) == 264 &&
              offsetof(tagSelectCamera, ModelID) == 268);
static_assert(sizeof(tagDeviceSelectInfo) == 5400 && offsetof(tagDeviceSelectInfo, DeviceID) == 12 &&
              offsetof(tagDeviceSelectInfo, Name) == 16 && offsetof(tagDeviceSelectInfo, Connection) == 272 &&
              offsetof(tagDeviceSelectInfo, Port) == 528 && offsetof(tagDeviceSelectInfo, UserName) == 532 &&
              offsetof(tagDeviceSelectInfo, Password) == 788 && offsetof(tagDeviceSelectInfo, CameraCount) == 1044 &&
              offsetof(tagDeviceSelectInfo, Cameras) == 1048);
static_assert(sizeof(tagPlayerCameraEntry) == 48 && offsetof(tagPlayerCameraEntry, Channel) == 8 &&
              offsetof(tagPlayerCameraEntry, Name) == 12 && offsetof(tagPlayerCameraEntry, ModelID) == 44);
static_assert(sizeof(tagPlayerCameraBlock) == 804 && offsetof(tagPlayerCameraBlock, ChannelCount) == 32 &&
              offsetof(tagPlayerCameraBlock, Cameras) == 36);
static_assert(sizeof(tagZyvCodecDecode) == 36);
static_assert(sizeof(tagPlayerFrameInfo) == 76 && offsetof(tagPlayerFrameInfo, Time) == 4 &&
              offsetof(tagPlayerFrameInfo, Kind) == 13 && offsetof(tagPlayerFrameInfo, CodecID) == 24 &&
              offsetof(tagPlayerFrameInfo, OpenParam) == 28 && offsetof(tagPlayerFrameInfo, Decode) == 40 &&
              offsetof(tagPlayerFrameInfo, Decode) + offsetof(tagZyvCodecDecode, PixelFormat) == 56 &&
              offsetof(tagPlayerFrameInfo, Decode) + offsetof(tagZyvCodecDecode, Deinterlace) == 72);
