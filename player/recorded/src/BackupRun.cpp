/*
 * Copies a recorder's footage for the chosen channels and time range into .tal files, one for each
 * part of about half an hour. CNvrBackupRun plans the parts, opens a file through
 * CNvrBackupPartWriter and asks the requester for the data. HandleBackupNotify passes what arrives
 * to the writer; OnPartEnded or OnPartRefused closes the part and starts the next. A file holds
 * header, video index, video data, audio index and audio data in that order, and its header is
 * completed last. Calls from outside take m_lock; StartPart, ContinueRun and EndRun expect it
 * held.
 */
#include <playerrecorded/BackupRun.h>

#include <playeradapters/DebugTrace.h>
#include <zyvisdk/ZyviDelivery.h>
#include <zyvisdk/ZyviPlayback.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

CDebugTrace g_trace;

// With a run end of 11:00:30, an end of 11:00:00 becomes 11:00:30, and one of 11:30:00 is cut back
// to it too. An end exactly 60 seconds before the run end is left alone.
time_t CapAtRunEnd(time_t end, time_t runEnd) {
    // A part ending less than a minute before the run end takes the rest too.
    return (unsigned long long)end > (unsigned long long)(runEnd - 60) ? runEnd : end;
}

}  // namespace

// Ends the first part at the next local half hour, or at the one after when the start lies in the
// last minute before it: 10:05 gives 10:30, 10:29 gives 11:00, 10:45 gives 11:00 and 10:59 gives
// 11:30. So no first part is shorter than a minute unless the run itself ends sooner.
time_t PlanFirstPartEnd(time_t t, time_t runEnd) {
    struct tm lt {};
    localtime_r(&t, &lt);
    const int minute = lt.tm_min;
    lt.tm_min = 30;
    lt.tm_sec = 0;
    lt.tm_isdst = -1;
    time_t end = mktime(&lt);
    if (minute >= 30 || minute == 29) end += 1800;
    if (minute == 59) end += 1800;
    return CapAtRunEnd(end, runEnd);
}

// A run from 10:05 to 11:10 thus has parts ending at 10:30, 11:00 and 11:10.
time_t PlanNextPartEnd(time_t partEnd, time_t runEnd) { return CapAtRunEnd(partEnd + 1800, runEnd); }

// Turns control characters and those that Windows forbids in file names into underscores; bytes
// from 0x80 up pass unchanged, so names in other scripts survive. "Gate/1" becomes "Gate_1"; an
// empty name or one of dots alone becomes "NVR".
std::string MakeSafeFileStem(const std::string& deviceName) {
    std::string s = deviceName;
    for (char& c : s) {
        const unsigned char u = (unsigned char)c;
        if (u < 0x20 || u == 0x7F || strchr("/\\:*?\"<>|", c)) c = '_';
    }
    if (s.find_first_not_of('.') == std::string::npos) s = "NVR";
    return s;
}

std::string FormatBackupFileName(const std::string& deviceName, int channel, time_t start) {
    struct tm lt {};
    localtime_r(&start, &lt);
    char tail[64];
    snprintf(tail, sizeof tail, "_CH%02d_%04d%02d%02d_%02d%02d%02d.tal", channel, lt.tm_year + 1900, lt.tm_mon + 1,
             lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    return MakeSafeFileStem(deviceName) + tail;
}

// Puts a number before the four-character extension until the name is free: "A.tal", "A_1.tal",
// "A_2.tal". A lookup that fails counts as taken. The name is only found, not reserved; StartPart
// opens the file right after.
std::string MakeUniqueFileName(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::path(folder) / name, ec) && !ec) return name;
    const size_t cut = name.size() >= 4 ? name.size() - 4 : name.size();
    const std::string stem = name.substr(0, cut), ext = name.substr(cut);
    for (int i = 1;; ++i) {
        std::string candidate = stem + "_" + std::to_string(i) + ext;
        ec.clear();
        if (!fs::exists(fs::path(folder) / candidate, ec) && !ec) return candidate;
    }
}

// ---- one part --------------------------------------------------------------------------------------

CNvrBackupPartWriter::~CNvrBackupPartWriter() { Abandon(); }

// Starts the part's bookkeeping afresh, but keeps the camera name, and the channel number when the
// message gives 0. The file, its position and the error flag are left alone, since the header is
// already written when a start message arrives.
void CNvrBackupPartWriter::Reset(WORD channel) {
    m_videoIndex.clear();
    m_audioIndex.clear();
    m_bVideoIndexWritten = m_bAudioIndexWritten = FALSE;
    m_nVideoFrames = m_nAudioFrames = m_nMismatches = 0;
    m_nExpectedVideo = m_nExpectedAudio = 0;
    const BYTE number = m_channel.byChannel;
    char name[32];
    memcpy(name, m_channel.szCameraName, sizeof name);
    m_channel = ZYVI_TAL_CHANNEL{};
    m_channel.byChannel = channel ? (BYTE)channel : number;
    memcpy(m_channel.szCameraName, name, sizeof name);
}

BOOL CNvrBackupPartWriter::Open(const std::string& path, const ZYVI_TAL_HEADER& header, BYTE channel,
                                const char* cameraName) {
    Abandon();
    m_path = path;
    m_header = header;
    m_channel = ZYVI_TAL_CHANNEL{};
    m_channel.byChannel = channel;
    snprintf(m_channel.szCameraName, sizeof m_channel.szCameraName, "%s", cameraName ? cameraName : "");
    Reset(channel);
    m_bWriteError = FALSE;
    m_nPosition = 0;
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile) {
        CDebugTrace::Trace(g_trace, "Backup file cannot be created: %s\n", path.c_str());
        return FALSE;
    }
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    ZyviBuildTalHeader(head, m_header);
    // Holds the header's place, so that the first index lands behind it; Finish writes it again
    // with the real offsets.
    Write(head, sizeof head);
    return !m_bWriteError;
}

// One failure sticks: later writes are skipped and Finish rejects the part. A file that would pass
// 0xFFFFFFFF bytes fails too, because the channel's offsets are 32-bit.
void CNvrBackupPartWriter::Write(const void* p, size_t n) {
    if (!m_pFile || m_bWriteError || !n) return;
    if (m_nPosition + n > 0xFFFFFFFFull || std::fwrite(p, 1, n, m_pFile) != n) {
        m_bWriteError = TRUE;
        CDebugTrace::Trace(g_trace, "Backup file write failed: %s\n", m_path.c_str());
        return;
    }
    m_nPosition += n;
}

void CNvrBackupPartWriter::WriteZeros(size_t n) {
    static const BYTE zeros[4096] = {};
    while (n && !m_bWriteError) {
        const size_t k = std::min(n, sizeof zeros);
        Write(zeros, k);
        n -= k;
    }
}

// Writes index records whose data begin at firstDataOffset, each record's
// offset following the previous record's length.
void CNvrBackupPartWriter::WriteIndex(std::vector<ZYVI_FRAME_HEADER>& index, DWORD firstDataOffset) {
    std::vector<BYTE> bytes(index.size() * ZYVI_INDEX_ENTRY_SIZE);
    // Added up in 64 bits, so that a total too large for the 32-bit offsets is seen below. Data at
    // 5000 with lengths 100 and 250 gives offsets 5000 and 5100.
    ULONGLONG offset = firstDataOffset;
    for (size_t i = 0; i < index.size(); ++i) {
        index[i].dwOffset = (DWORD)offset;
        offset += index[i].dwLength;
        ZyviPutFrameHeader(bytes.data() + i * ZYVI_INDEX_ENTRY_SIZE, index[i]);
    }
    if (offset > 0xFFFFFFFFull) m_bWriteError = TRUE;
    Write(bytes.data(), bytes.size());
}

// Takes effect once for a part. After it, further video index lists are ignored, because the data
// offset is counted from the index size written here.
void CNvrBackupPartWriter::FlushVideoIndex() {
    if (m_bVideoIndexWritten) return;
    m_bVideoIndexWritten = TRUE;
    const DWORD size = (DWORD)(m_videoIndex.size() * ZYVI_INDEX_ENTRY_SIZE);
    m_channel.dwVideoIndexOffset = (DWORD)m_nPosition;
    m_channel.dwVideoIndexSize = size;
    m_channel.dwVideoDataOffset = (DWORD)(m_nPosition + size);
    if (!m_videoIndex.empty()) {
        m_channel.dwFirstTime = m_videoIndex[0].dwTime;
        m_channel.wFirstMillisecond = m_videoIndex[0].wMillisecond;
        m_channel.nFirstZone = m_videoIndex[0].nZone;
    }
    WriteIndex(m_videoIndex, m_channel.dwVideoDataOffset);
}

// Frames the stream announced in its index but never sent are zero-filled,
// so that the audio blocks start where the header says.
void CNvrBackupPartWriter::PadVideoData() {
    FlushVideoIndex();
    PadData(m_videoIndex, m_channel.dwVideoDataSize, TRUE);
}

// Index lengths add up to what a data block must hold.
static ULONGLONG IndexedBytes(const std::vector<ZYVI_FRAME_HEADER>& index) {
    ULONGLONG n = 0;
    for (const ZYVI_FRAME_HEADER& e : index) n += e.dwLength;
    return n;
}

void CNvrBackupPartWriter::PadData(const std::vector<ZYVI_FRAME_HEADER>& index, DWORD& written, BOOL video) {
    const ULONGLONG want = IndexedBytes(index);
    if (written >= want) return;
    CDebugTrace::Trace(g_trace, "Backup %s data short: %u of %llu bytes\n", video ? "video" : "audio", written, want);
    WriteZeros((size_t)(want - written));
    written = (DWORD)want;
}

// Data in blocks: the bytes go in as they come, up to what the index holds.
void CNvrBackupPartWriter::WriteBlock(const std::vector<ZYVI_FRAME_HEADER>& index, DWORD& written, const void* data,
                                      DWORD n) {
    // With 1000 bytes indexed and 900 written, a block of 300 puts in 100 and drops 200, which
    // counts as one mismatch.
    const ULONGLONG want = IndexedBytes(index);
    const ULONGLONG room = written < want ? want - written : 0;
    if (n > room) {
        CDebugTrace::Trace(g_trace, "Backup block beyond its index dropped: %llu of %u bytes\n", n - room, n);
        ++m_nMismatches;
    }
    const DWORD k = (DWORD)std::min<ULONGLONG>(n, room);
    Write(data, k);
    written += k;
}

void CNvrBackupPartWriter::FlushAudioIndex() {
    if (m_bAudioIndexWritten) return;
    // The video data has to be at its full length before the position is read, or the audio
    // offsets would point into video.
    PadVideoData();
    m_bAudioIndexWritten = TRUE;
    const DWORD size = (DWORD)(m_audioIndex.size() * ZYVI_INDEX_ENTRY_SIZE);
    m_channel.dwAudioIndexOffset = (DWORD)m_nPosition;
    m_channel.dwAudioIndexSize = size;
    m_channel.dwAudioDataOffset = (DWORD)(m_nPosition + size);
    WriteIndex(m_audioIndex, m_channel.dwAudioDataOffset);
}

// One frame goes in at the size its index record gives, whatever the stream
// sent: a longer frame is cut, a shorter one zero-filled, so the offsets of
// the later records still meet their frames. A frame beyond the index has no
// record and is dropped.
void CNvrBackupPartWriter::WriteFrame(std::vector<ZYVI_FRAME_HEADER>& index, DWORD& count, const void* data, DWORD n,
                                      BOOL video) {
    if (count >= index.size()) {
        CDebugTrace::Trace(g_trace, "Backup %s frame without index record dropped (%u bytes)\n",
                           video ? "video" : "audio", n);
        ++m_nMismatches;
        return;
    }
    const DWORD want = index[count].dwLength;
    if (n != want) {
        CDebugTrace::Trace(g_trace, "Backup data size is not equal. Idx=%u, IdxFrSize=%u, DataSize=%u\n", count, want,
                           n);
        ++m_nMismatches;
    } else if (video && m_pPreview) {
        m_pPreview->ShowBackupFrame(index[count], static_cast<const BYTE*>(data));
    }
    Write(data, std::min(n, want));
    if (n < want) WriteZeros(want - n);
    (video ? m_channel.dwVideoDataSize : m_channel.dwAudioDataSize) += want;
    ++count;
}

// Messages without an open file are ignored. Index lists may come in several pieces and are joined
// until they are written; the first data message of a kind writes its index. Frame messages are
// fitted to one index record each, block messages only to the index total.
void CNvrBackupPartWriter::Handle(DWORD code, const void* data) {
    if (!m_pFile) return;
    switch (code) {
    case ZYVI_MSG_BACKUP_START:
        if (data) {
            auto* s = static_cast<const ZYVI_BACKUP_START*>(data);
            Reset(s->wChannel);
            m_nExpectedVideo = s->dwVideo;
            m_nExpectedAudio = s->dwAudio;
        }
        break;
    case ZYVI_MSG_BACKUP_RANGE:
        if (data) {
            auto* r = static_cast<const ZYVI_BACKUP_RANGE*>(data);
            Reset(r->wChannel);
            m_nExpectedVideo = r->dw[0];
            m_nExpectedAudio = r->dw[1];
        }
        break;
    case ZYVI_MSG_BACKUP_VIDEO_INDEX:
        if (data && !m_bVideoIndexWritten) {
            auto* list = static_cast<const CZyviIndexList*>(data);
            m_videoIndex.insert(m_videoIndex.end(), list->begin(), list->end());
        }
        break;
    case ZYVI_MSG_BACKUP_AUDIO_INDEX:
        if (data && !m_bAudioIndexWritten) {
            auto* list = static_cast<const CZyviIndexList*>(data);
            m_audioIndex.insert(m_audioIndex.end(), list->begin(), list->end());
        }
        break;
    case ZYVI_MSG_BACKUP_VIDEO_DATA:
        // Video after the audio index is ignored, since it would land in the audio area.
        if (data && !m_bAudioIndexWritten) {
            auto* b = static_cast<const ZYVI_DATA_BLOCK*>(data);
            FlushVideoIndex();
            // An empty frame still uses up its record and is zero-filled to the length given
            // there; only a negative length is passed over.
            if (b->nLength >= 0) WriteFrame(m_videoIndex, m_nVideoFrames, b->pData, (DWORD)b->nLength, TRUE);
        }
        break;
    case ZYVI_MSG_BACKUP_BLOCK_VIDEO:
        if (data && !m_bAudioIndexWritten) {
            auto* b = static_cast<const ZYVI_DATA_BLOCK*>(data);
            FlushVideoIndex();
            if (b->nLength > 0) WriteBlock(m_videoIndex, m_channel.dwVideoDataSize, b->pData, (DWORD)b->nLength);
        }
        break;
    case ZYVI_MSG_BACKUP_BLOCK_AUDIO:
        if (data) {
            auto* b = static_cast<const ZYVI_DATA_BLOCK*>(data);
            FlushAudioIndex();
            if (b->nLength > 0) WriteBlock(m_audioIndex, m_channel.dwAudioDataSize, b->pData, (DWORD)b->nLength);
        }
        break;
    case ZYVI_MSG_BACKUP_AUDIO_DATA:
        if (data) {
            auto* b = static_cast<const ZYVI_DATA_BLOCK*>(data);
            FlushAudioIndex();
            if (b->nLength >= 0) WriteFrame(m_audioIndex, m_nAudioFrames, b->pData, (DWORD)b->nLength, FALSE);
        }
        break;
    default: break;
    }
}

// Writes whatever index is still due, fills up both data areas and puts the final header over the
// first one. A part whose video index is empty or adds up to no bytes is deleted, even if it has
// sound. On FALSE, HasWriteError tells OnPartEnded a failed write from a part without video.
BOOL CNvrBackupPartWriter::Finish() {
    if (!m_pFile) return FALSE;
    FlushAudioIndex();
    PadData(m_audioIndex, m_channel.dwAudioDataSize, FALSE);
    if (!m_channel.dwVideoIndexSize || !m_channel.dwVideoDataSize || m_bWriteError) {
        CDebugTrace::Trace(g_trace, "Backup part not kept (%s): %s\n", m_bWriteError ? "write error" : "no video",
                           m_path.c_str());
        Abandon();
        return FALSE;
    }
    m_header.dwChannels = 1;
    m_header.channel[0] = m_channel;
    BYTE head[ZYVI_TAL_HEADER_SIZE];
    ZyviBuildTalHeader(head, m_header);
    if (std::fflush(m_pFile) != 0 || std::fseek(m_pFile, 0, SEEK_SET) != 0 ||
        std::fwrite(head, 1, sizeof head, m_pFile) != sizeof head) {
        m_bWriteError = TRUE;
    }
    // fclose can be the first to report a full disk, as it writes out the buffer. The cleared
    // pointer then keeps Abandon from deleting the finished file.
    const bool closed = std::fclose(m_pFile) == 0;
    m_pFile = nullptr;
    if (!closed || m_bWriteError) {
        CDebugTrace::Trace(g_trace, "Backup file write failed: %s\n", m_path.c_str());
        std::remove(m_path.c_str());
        return FALSE;
    }
    return TRUE;
}

void CNvrBackupPartWriter::Abandon() {
    if (!m_pFile) return;
    std::fclose(m_pFile);
    m_pFile = nullptr;
    std::remove(m_path.c_str());
}

// The weights add up to 1 with sound or without. With sound, both indexes in and 50 of 100
// expected video frames give 0.1 + 0.4 + 0.02 = 0.52. Where no count was announced, the index size
// stands in.
double CNvrBackupPartWriter::GetPartProgress() const {
    if (!m_pFile) return 0.0;
    const bool sound = m_nExpectedAudio > 0 || !m_audioIndex.empty();
    const double wVideoIndex = sound ? 0.1 : 0.12, wVideoData = sound ? 0.8 : 0.88;
    const double wAudioIndex = sound ? 0.02 : 0.0, wAudioData = sound ? 0.08 : 0.0;
    auto fraction = [](DWORD done, DWORD expected, size_t indexed) {
        const double of = expected ? expected : static_cast<double>(indexed);
        return of > 0 ? std::min(1.0, done / of) : 0.0;
    };
    double p = 0.0;
    if (!m_videoIndex.empty()) p += wVideoIndex;
    p += wVideoData * fraction(m_nVideoFrames, m_nExpectedVideo, m_videoIndex.size());
    if (!m_audioIndex.empty()) p += wAudioIndex;
    p += wAudioData * fraction(m_nAudioFrames, m_nExpectedAudio, m_audioIndex.size());
    return std::min(1.0, p);
}

// ---- the run --------------------------------------------------------------------------------------

std::string CNvrBackupRun::ResolveFolder(const std::string& setting, const std::string& programFolder) {
    namespace fs = std::filesystem;
    auto usable = [](const std::string& folder) {
        if (folder.empty()) return false;
        std::error_code ec;
        // The result is not used, as it is false for a folder that is already there too; the check
        // after it decides.
        fs::create_directories(folder, ec);
        return fs::is_directory(folder, ec);
    };
    if (usable(setting)) return setting;
    const std::string fallback = (fs::path(programFolder) / "Backup").string();
    if (usable(fallback)) return fallback;
    return {};
}

// TRUE means that a part is under way. A refused first part is passed over by ContinueRun; a file
// that cannot be made ends the run at once with m_error set.
BOOL CNvrBackupRun::Start(const BackupRunSettings& settings) {
    std::lock_guard<std::mutex> g(m_lock);
    m_writer.Abandon();
    m_settings = settings;
    m_files.clear();
    m_error.clear();
    m_nChannelIndex = 0;
    m_nCompleted = m_nStarted = 0;
    m_nState = kBackupStopped;
    if (settings.channels.empty()) {
        m_error = "no channel selected";
        return FALSE;
    }
    if (!settings.runStart || settings.runStart >= settings.runEnd) {
        m_error = "empty range";
        return FALSE;
    }
    m_folder = ResolveFolder(settings.folder, settings.programFolder);
    if (m_folder.empty()) {
        m_error = "backup folder cannot be created: " + settings.folder;
        CDebugTrace::Trace(g_trace, "%s\n", m_error.c_str());
        return FALSE;
    }
    // Taken once, so that the headers of all files of the run carry the same creation time.
    m_nCreated = time(nullptr);
    m_nState = kBackupRunning;
    m_nPartStart = settings.runStart;
    m_nPartEnd = PlanFirstPartEnd(settings.runStart, settings.runEnd);
    ++m_nStarted;
    if (StartPart()) return TRUE;
    if (m_nState != kBackupRunning) return FALSE;
    ContinueRun();
    return m_nState == kBackupRunning;
}

// Opens the part's file and asks the recorder for it. FALSE when the request
// was refused (the part is dropped) or the file could not be made, which
// ends the run.
BOOL CNvrBackupRun::StartPart() {
    const BYTE channel = m_settings.channels[m_nChannelIndex];
    const std::string name =
        MakeUniqueFileName(m_folder, FormatBackupFileName(m_settings.deviceName, channel, m_nPartStart));
    const std::string path = (std::filesystem::path(m_folder) / name).string();
    ZYVI_TAL_HEADER h{};
    h.dwVersion = 0x20001;
    snprintf(h.szDeviceName, sizeof h.szDeviceName, "%s", m_settings.deviceName.c_str());
    h.dwAddress = m_settings.address;
    h.dwType = ZYVI_TAL_TYPE_NVR;
    h.nCorrection = m_settings.correction;
    h.dwChannels = 1;
    h.dwCreated = (DWORD)m_nCreated;
    h.dwFileStart = (DWORD)m_nPartStart;
    h.dwRunEnd = (DWORD)m_settings.runEnd;
    // Counts the files kept so far, over all channels, so parts refused or without video leave no
    // gap in the sequence.
    h.dwSequence = m_nCompleted;
    const std::string camera =
        m_nChannelIndex < m_settings.cameraNames.size() ? m_settings.cameraNames[m_nChannelIndex] : std::string();
    m_writer.SetPreview(m_settings.preview ? m_pRequester : nullptr);
    if (!m_writer.Open(path, h, channel, camera.c_str())) {
        m_writer.Abandon();
        m_error = "backup file cannot be created: " + path;
        // The state is how callers tell this from a refused part, after which the run goes on.
        m_nState = kBackupStopped;
        return FALSE;
    }
    // The file is open before the request, so that the first answer has somewhere to go. The call
    // is made with m_lock held: a requester that called HandleBackupNotify from inside it would
    // block itself.
    if (!m_pRequester->StartBackup((int)m_nChannelIndex, m_nPartStart, m_nPartEnd)) {
        CDebugTrace::Trace(g_trace, "Backup request refused: CH%02u\n", channel);
        m_writer.Abandon();
        return FALSE;
    }
    return TRUE;
}

// Goes through the whole range of one channel before the next channel begins at runStart again;
// two channels from 10:05 to 11:10 make six parts. FALSE leaves m_nChannelIndex one past the last
// channel.
BOOL CNvrBackupRun::NextPart() {
    if (m_nPartEnd < m_settings.runEnd) {
        m_nPartStart = m_nPartEnd;
        m_nPartEnd = PlanNextPartEnd(m_nPartStart, m_settings.runEnd);
    } else {
        if (++m_nChannelIndex >= m_settings.channels.size()) return FALSE;
        m_nPartStart = m_settings.runStart;
        m_nPartEnd = PlanFirstPartEnd(m_settings.runStart, m_settings.runEnd);
    }
    ++m_nStarted;
    return TRUE;
}

// Starts the next part that the recorder takes, or ends the run.
void CNvrBackupRun::ContinueRun() {
    while (NextPart()) {
        if (StartPart()) return;
        if (m_nState != kBackupRunning) break;
    }
    EndRun();
}

// One kept part is enough for kBackupCompleted. A state already set to stopped stays, and so does
// its error text.
void CNvrBackupRun::EndRun() {
    m_writer.Abandon();
    if (m_nState == kBackupRunning) m_nState = m_nCompleted ? kBackupCompleted : kBackupStopped;
    if (m_nState == kBackupStopped && m_error.empty()) m_error = "no part was backed up";
}

// TRUE only tells that the part's end message came; the file stays open until OnPartEnded.
BOOL CNvrBackupRun::HandleBackupNotify(DWORD code, const void* data) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kBackupRunning) return FALSE;
    m_writer.Handle(code, data);
    return code == ZYVI_MSG_BACKUP_END;
}

void CNvrBackupRun::OnPartEnded() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kBackupRunning) return;
    const std::string path = m_writer.GetPath();
    if (m_writer.Finish()) {
        ++m_nCompleted;
        m_files.push_back(path);
    } else if (m_writer.HasWriteError()) {
        m_error = "backup file write failed: " + path;
        // Set before EndRun, which would otherwise call the run completed if earlier parts were
        // kept.
        m_nState = kBackupStopped;
        m_pRequester->StopNvrBackup();
        EndRun();
        return;
    }
    ContinueRun();
}

// Each channel has an equal share, and a part the share of its time. Two channels from 10:00 to
// 11:00, with the second channel's 10:30 part half done, give (1 + 0.5 + 0.5 * 0.5) / 2 = 0.875.
// Parts refused or dropped count as passed.
double CNvrBackupRun::GetProgress() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState == kBackupCompleted) return 1.0;
    const double count = static_cast<double>(m_settings.channels.size());
    const double length = static_cast<double>(m_settings.runEnd - m_settings.runStart);
    if (m_nState != kBackupRunning || count <= 0 || length <= 0) return 0.0;
    const double start = (m_nPartStart - m_settings.runStart) / length;
    const double part = (m_nPartEnd - m_nPartStart) / length;
    return std::min(1.0, (m_nChannelIndex + start + part * m_writer.GetPartProgress()) / count);
}

void CNvrBackupRun::OnPartRefused() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kBackupRunning) return;
    m_writer.Abandon();
    ContinueRun();
}

// Only the open part is deleted; files finished earlier stay on disk and in m_files, though the
// state ends as stopped.
void CNvrBackupRun::Stop() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_nState != kBackupRunning) return;
    m_pRequester->StopNvrBackup();
    m_writer.Abandon();
    m_nState = kBackupStopped;
    m_error = "stopped";
}
