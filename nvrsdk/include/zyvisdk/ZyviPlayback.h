// The playback connection of an NVR session: recorded video and audio,
// thumbnails and backup streams on the third TCP connection, opened on demand
// with the port and key of the recorder's playback-connect reply.
#pragma once

#include <win/types.h>
#include <zyvisdk/ZyviBuffer.h>
#include <zyvisdk/ZyviFileFormat.h>
#include <zyvisdk/ZyviSocket.h>

#include <vector>

class CZyviSessionEntry;

constexpr DWORD ZYVI_PLAYBACK_VIDEO_BUFFER = 0x100000;
constexpr DWORD ZYVI_PLAYBACK_AUDIO_BUFFER = 0x8000;

// Backup stream deliveries (kind 6026 unless said).
constexpr DWORD ZYVI_MSG_BACKUP_START = 0x30204;        // start record
constexpr DWORD ZYVI_MSG_BACKUP_VIDEO_INDEX = 0x30205;  // video index entries
constexpr DWORD ZYVI_MSG_BACKUP_VIDEO_DATA = 0x30206;   // data block
constexpr DWORD ZYVI_MSG_BACKUP_AUDIO_INDEX = 0x30208;
constexpr DWORD ZYVI_MSG_BACKUP_AUDIO_DATA = 0x30209;
constexpr DWORD ZYVI_MSG_BACKUP_END = 0x3020A;
constexpr DWORD ZYVI_MSG_BACKUP_RANGE = 0x3020C;
constexpr DWORD ZYVI_MSG_BACKUP_BLOCK_VIDEO = 0x3020D;
constexpr DWORD ZYVI_MSG_BACKUP_BLOCK_AUDIO = 0x3020E;

struct ZYVI_BACKUP_START {
    WORD wChannel;
    BYTE pad[2];
    DWORD dwVideo, dwAudio;
};
static_assert(sizeof(ZYVI_BACKUP_START) == 12);
struct ZYVI_BACKUP_RANGE {
    WORD wChannel;
    BYTE pad[2];
    DWORD dw[4];
};
static_assert(sizeof(ZYVI_BACKUP_RANGE) == 20);

// The backup index lists handed to the handlers (entries in file layout).
using CZyviIndexList = std::vector<ZYVI_FRAME_HEADER>;

class CZyviPlaybackConn : public CZyviSocket {
public:
    explicit CZyviPlaybackConn(CZyviSessionEntry* session);
    ~CZyviPlaybackConn() override;

    // Resets, keeps port and key and connects; FALSE (with a failure delivered)
    // when the connect cannot be started.
    BOOL Start(const char* host, WORD port, WORD key);
    BOOL IsLoggedIn() const { return m_bLoggedIn != 0; }
    void ClearIndexLists();
    // A recorded snapshot packet of the control connection.
    void OnSnapshotPacket(const ZYVI_PACKET_HEADER* h);
    // The pause between the connect and the login (500 ms; tests shorten it).
    void SetLoginDelay(DWORD ms) { m_nLoginDelayMs = ms; }
    WORD GetKey() const { return m_nKey; }

protected:
    void OnConnect(int error) override;
    void OnClose(int error) override;
    void OnPacket(const ZYVI_PACKET_HEADER* packet, unsigned available) override;

private:
    enum FrameKind { kThumbnail, kVideo, kAudio, kSnapshot };
    void Reset();
    void OnStreamFrame(FrameKind kind, const ZYVI_PACKET_HEADER* h);
    void OnBackup(const ZYVI_PACKET_HEADER* h);
    void OnBackupData(CZyviLockedBuffer& acc, BYTE* frame, DWORD frameSize, DWORD code, const ZYVI_PACKET_HEADER* h);
    void OnBackupIndex(CZyviIndexList& list, BOOL video, DWORD code, const ZYVI_PACKET_HEADER* h);
    void Deliver(DWORD kind, DWORD code, int result, void* data = nullptr, int length = 0);
    BOOL IsSessionClosing() const;
    DWORD GetVersion() const;

    DWORD m_nPort = 0;
    WORD m_nKey = 0;
    CZyviLockedBuffer m_videoAcc;
    CZyviLockedBuffer m_audioAcc;
    BYTE* m_pVideoFrame = nullptr;
    BYTE* m_pAudioFrame = nullptr;
    CZyviIndexList m_videoIndex;
    CZyviIndexList m_audioIndex;
    ZYVI_BACKUP_START m_backupStart{};
    ZYVI_BACKUP_RANGE m_backupRange{};
    volatile BYTE m_bLoggedIn = 0;
    CZyviSessionEntry* m_pSession;
    DWORD m_nLoginDelayMs = 500;
};
