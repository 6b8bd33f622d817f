/*
 * Writes a Rifatron backup file from a stream of notices: Begin opens the targets, Handle stores
 * each block and keeps a table of offsets and sizes, and Finish writes the header. The header
 * comes last because its offsets are known only then, so Begin fills its place with zeros. A split
 * backup collects its halves in .pre and .nxt files, which are merged into the final file. Failure
 * and destruction both go through Abort, which closes and deletes whatever is still listed as a
 * target.
 */
#include <playerrecorded/RifaBackup.h>

#include <playeradapters/DebugTrace.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

CDebugTrace g_rifaBackupTrace;

// The part files' data blocks are copied in pieces of this size.
constexpr size_t kMergePiece = 524288;

// Appends size bytes of from at offset to out; false on a short read or a
// failed write.
bool CopyPartBlock(std::FILE* from, DWORD offset, DWORD size, std::FILE* out, std::vector<BYTE>& buffer) {
    if (!size) return true;
    if (std::fseek(from, static_cast<long>(offset), SEEK_SET) != 0) return false;
    while (size) {
        // The buffer must not be empty, or n would stay 0 and the loop would never end.
        const size_t n = size < buffer.size() ? size : buffer.size();
        if (std::fread(buffer.data(), 1, n, from) != n || std::fwrite(buffer.data(), 1, n, out) != n) return false;
        size -= static_cast<DWORD>(n);
    }
    return true;
}

}  // namespace

// Deletes the files of a backup that did not complete. A completed one has had its path cleared
// and survives.
CRifaBackupWriter::~CRifaBackupWriter() { Abort(); }

bool CRifaBackupWriter::Begin(const std::string& path, const ZYVI_TAL_HEADER& header, DWORD channelMask, bool split) {
    if (IsOpen() || path.empty()) return false;
    for (Target& t : m_target) t = Target{};
    m_header = header;
    m_header.dwType = 1;
    m_header.dwChannels = 0;
    m_bSplit = m_bFirstHalf = split;
    m_nIndexBlocks = 0;
    m_fStep = m_fProgress = 0;
    // Each channel brings one share of the progress per half. Four channels in a split backup make
    // n 8, and the whole-number division gives a share of 12; the missing 4 percent is made up
    // when Finish sets 100.
    const int n = std::popcount(channelMask) * (split ? 2 : 1);
    m_fPerChannel = n ? static_cast<float>(100 / n) : 0.0f;
    const char* ext[3] = {"", ".pre", ".nxt"};
    for (int i = 0; i < (split ? 3 : 1); ++i) {
        m_target[i].path = path + ext[i];
        // The part files are opened for reading too, because MergePartFiles reads them back
        // through the same handles.
        m_target[i].file = std::fopen(m_target[i].path.c_str(), i ? "w+b" : "wb");
        if (!m_target[i].file) {
            CDebugTrace::Trace(g_rifaBackupTrace, "Rifatron backup file not created: %s\n", m_target[i].path.c_str());
            Abort();
            return false;
        }
    }
    // The header's room; the single file's blocks follow it.
    const std::vector<BYTE> zeros(ZYVI_TAL_HEADER_SIZE, 0);
    // Going through Append counts the header in the offset, so the block offsets recorded later
    // are positions in the finished file.
    if (!Append(m_target[0], zeros.data(), ZYVI_TAL_HEADER_SIZE)) {
        Abort();
        return false;
    }
    return true;
}

bool CRifaBackupWriter::Append(Target& t, const BYTE* data, DWORD size) {
    if (!size) return true;
    // The offset moves only after a complete write, which keeps it equal to the file's length.
    if (!t.file || !data || std::fwrite(data, 1, size, t.file) != size) return false;
    t.offset += size;
    return true;
}

CRifaBackupWriter::Result CRifaBackupWriter::Handle(DWORD notice, const BYTE* data, DWORD size, DWORD count) {
    if (!IsOpen()) return kGoOn;
    Target& t = Current();
    // Null before the first video index and after a channel that found no free record; data blocks
    // are then dropped, not credited to another channel.
    RifaBackupChannel* record = t.current >= 0 ? &t.table[t.current] : nullptr;
    switch (notice) {
    case RIFA_BACKUP_VIDEO_INDEX:
        // The block must hold its records.
        if (!count || !data || size / kRifaIndexRecordSize < count) return kGoOn;
        return VideoIndex(data, count);
    case RIFA_BACKUP_VIDEO_DATA:
        // Counted for dropped blocks too, so the progress keeps moving.
        m_fProgress += m_fStep;
        if (!record) return kGoOn;
        if (!Append(t, data, size)) return Fail("video data not written");
        record->dwVideoDataSize += size;
        return kGoOn;
    case RIFA_BACKUP_AUDIO_INDEX: {
        // Only the current channel's (byte 1 of an audio record).
        if (!count || !data || !record || size / kRifaIndexRecordSize < count || data[1] != record->dwChannel)
            return kGoOn;
        const DWORD at = t.offset;
        if (!Append(t, data, count * kRifaIndexRecordSize)) return Fail("audio index not written");
        record->dwAudioIndexOffset = at;
        record->dwAudioIndexSize = count * kRifaIndexRecordSize;
        // The data is expected right after the index, so its offset is taken once the index has
        // been written.
        record->dwAudioDataOffset = t.offset;
        record->dwAudioDataSize = 0;
        return kGoOn;
    }
    case RIFA_BACKUP_AUDIO_DATA:
        if (!record) return kGoOn;
        if (!Append(t, data, size)) return Fail("audio data not written");
        record->dwAudioDataSize += size;
        return kGoOn;
    case RIFA_BACKUP_END: return Finish();
    default: return kGoOn;
    }
}

CRifaBackupWriter::Result CRifaBackupWriter::VideoIndex(const BYTE* data, DWORD count) {
    // The constant is one thirtieth, so a channel's share is spread over 30 * (count + 1) data
    // blocks. A share of 12 with 29 records gives 12 / 30 / 30, about 0.013 a block.
    m_fStep = (m_fPerChannel / static_cast<float>(count + 1)) * 0.033333335f;
    // Set anew from the number of earlier index blocks, so rounding or a wrong estimate in one
    // channel does not carry into the next. With a share of 12 the third block starts just above
    // 24.
    m_fProgress = static_cast<float>(m_nIndexBlocks) * m_fPerChannel + m_fStep;
    ++m_nIndexBlocks;
    Target& t = Current();
    int slot = 0;
    while (slot < static_cast<int>(ZYVI_TAL_MAX_CHANNELS) && t.table[slot].dwChannel) ++slot;
    if (slot == static_cast<int>(ZYVI_TAL_MAX_CHANNELS)) {
        // A 17th channel has no record: its blocks are dropped, the others kept.
        CDebugTrace::Trace(g_rifaBackupTrace, "Rifatron backup: no channel record left, block dropped\n");
        t.current = -1;
        return kGoOn;
    }
    const DWORD at = t.offset;
    if (!Append(t, data, count * kRifaIndexRecordSize)) return Fail("video index not written");
    RifaBackupChannel& r = t.table[slot];
    r = RifaBackupChannel{};
    WORD channel;
    // The channel is the first two bytes of the last record. Handle has already refused a count of
    // 0, which would point before the data.
    std::memcpy(&channel, data + (count - 1) * kRifaIndexRecordSize, 2);
    r.dwChannel = channel;
    r.dwVideoIndexOffset = at;
    r.dwVideoIndexSize = count * kRifaIndexRecordSize;
    r.dwVideoDataOffset = t.offset;
    t.current = slot;
    return kGoOn;
}

void CRifaBackupWriter::SetHeaderChannel(int slot, const RifaBackupChannel& r) {
    ZYVI_TAL_CHANNEL& c = m_header.channel[slot];
    c = ZYVI_TAL_CHANNEL{};
    c.byChannel = static_cast<BYTE>(r.dwChannel);
    std::memcpy(c.szCameraName, r.szCameraName, sizeof c.szCameraName);
    c.szCameraName[sizeof c.szCameraName - 1] = 0;
    c.dwVideoIndexOffset = r.dwVideoIndexOffset;
    c.dwVideoIndexSize = r.dwVideoIndexSize;
    c.dwVideoDataOffset = r.dwVideoDataOffset;
    c.dwVideoDataSize = r.dwVideoDataSize;
    c.dwAudioIndexOffset = r.dwAudioIndexOffset;
    c.dwAudioIndexSize = r.dwAudioIndexSize;
    c.dwAudioDataOffset = r.dwAudioDataOffset;
    c.dwAudioDataSize = r.dwAudioDataSize;
    // The count follows the slot just set, so slots must be filled in ascending order without
    // gaps.
    m_header.dwChannels = static_cast<DWORD>(slot + 1);
}

// Each channel of the first half's table with the same record of the second
// half's: every block is the first half's bytes, then the second half's.
bool CRifaBackupWriter::MergePartFiles() {
    const Target& pre = m_target[1];
    const Target& nxt = m_target[2];
    Target& out = m_target[0];
    // The part files were last written to. Flushing before they are read also brings out a write
    // error that was still held in the buffer.
    if (std::fflush(pre.file) != 0 || std::fflush(nxt.file) != 0) return false;
    std::vector<BYTE> buffer(kMergePiece);
    for (int i = 0; i < static_cast<int>(ZYVI_TAL_MAX_CHANNELS) && pre.table[i].dwChannel; ++i) {
        const RifaBackupChannel& a = pre.table[i];
        const RifaBackupChannel* b = nxt.table[i].dwChannel ? &nxt.table[i] : nullptr;
        RifaBackupChannel merged{};
        merged.dwChannel = a.dwChannel;
        std::memcpy(merged.szCameraName, a.szCameraName, sizeof merged.szCameraName);
        // Pointers to members let one loop treat the four blocks alike, in the order they are laid
        // out in the file.
        struct Block {
            DWORD RifaBackupChannel::*offset;
            DWORD RifaBackupChannel::*size;
        };
        const Block blocks[] = {{&RifaBackupChannel::dwVideoIndexOffset, &RifaBackupChannel::dwVideoIndexSize},
                                {&RifaBackupChannel::dwVideoDataOffset, &RifaBackupChannel::dwVideoDataSize},
                                {&RifaBackupChannel::dwAudioIndexOffset, &RifaBackupChannel::dwAudioIndexSize},
                                {&RifaBackupChannel::dwAudioDataOffset, &RifaBackupChannel::dwAudioDataSize}};
        for (const Block& k : blocks) {
            // Offsets within the part files mean nothing in the output, so each block gets the
            // current output position. Index blocks of 240 and 120 bytes become one of 360.
            merged.*k.offset = out.offset;
            DWORD total = 0;
            for (const auto& [from, r] : {std::pair{pre.file, &a}, std::pair{nxt.file, b}}) {
                if (!r) continue;
                if (!CopyPartBlock(from, r->*k.offset, r->*k.size, out.file, buffer)) return false;
                total += r->*k.size;
            }
            merged.*k.size = total;
            out.offset += total;
        }
        SetHeaderChannel(i, merged);
    }
    return true;
}

CRifaBackupWriter::Result CRifaBackupWriter::Finish() {
    // The first end notice of a split backup only switches halves and asks for the second; the
    // merge waits for the next end notice.
    if (m_bSplit && m_bFirstHalf) {
        m_bFirstHalf = false;
        return kStartSecondHalf;
    }
    // Counted again from the records actually stored, so 0 afterwards means that no channel
    // arrived.
    m_header.dwChannels = 0;
    if (m_bSplit) {
        if (!MergePartFiles()) return Fail("part files not merged");
    } else {
        for (int i = 0; i < static_cast<int>(ZYVI_TAL_MAX_CHANNELS) && m_target[0].table[i].dwChannel; ++i)
            SetHeaderChannel(i, m_target[0].table[i]);
    }
    if (m_header.dwChannels == 0) return Fail("no channel");
    BYTE head[ZYVI_TAL_HEADER_SIZE] = {};
    ZyviBuildTalHeader(head, m_header);
    std::FILE* f = m_target[0].file;
    const bool written = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // fclose releases the stream even when it fails, so the pointer is dropped first; otherwise
    // Abort, reached through Fail, would close it twice.
    m_target[0].file = nullptr;
    if (std::fclose(f) != 0 || !written) return Fail("header not written");
    // Abort deletes every path still set, so this must come before it.
    m_target[0].path.clear();  // kept
    Abort();                   // the part files go
    m_fProgress = 100;
    return kCompleted;
}

CRifaBackupWriter::Result CRifaBackupWriter::Fail(const char* why) {
    // Traced before Abort, which clears the path.
    CDebugTrace::Trace(g_rifaBackupTrace, "Rifatron backup failed (%s): %s\n", why, m_target[0].path.c_str());
    Abort();
    return kFailed;
}

// Can be called repeatedly, since it leaves no handle or path behind. Each file is closed before
// it is removed.
void CRifaBackupWriter::Abort() {
    for (Target& t : m_target) {
        if (t.file) std::fclose(t.file);
        t.file = nullptr;
        if (!t.path.empty()) std::remove(t.path.c_str());
        t.path.clear();
    }
}
