/*
 * Makes alarm telephone calls: a posted job names up to three numbers, and a CPhoneThread dials
 * them in turn until someone confirms the message with key 2. The hardware sits behind a
 * CVoiceBoard, and the state of each line lives in g_VoiceChannels, which the thread indexes by
 * its channel number. A board has to be installed before OpenVoiceChannels, and the channels
 * opened before a job can reach a line. Within a call, PlayVoiceFile and GetDigits record a lost
 * line in nLineState, which turns the remaining prompts into quick returns.
 */
#include <journal/SenderThreads.h>

#include <videowall/WallHost.h>
#include <zyvcommon/Console.h>

#include <win/message.h>
#include <win/utf8text.h>

#include <cstring>
#include <atomic>
#include <mutex>

const char kCallConnected[] = "CR_CNCT";
const char kCallNoAnswer[] = "CR_NOANS";
const char kCallError[] = "CR_ERROR";

// ---- the board -----------------------------------------------------------------------

tagVoiceChannel g_VoiceChannels[kVoiceChannelCount] = {};

namespace {
// GetVoiceBoard falls back to this object, so callers can use the result without a null test.
// HasVoiceBoard tells the two cases apart.
CVoiceBoard gAbsentBoard;
std::atomic<CVoiceBoard*> gBoard{nullptr};
std::mutex gChannelsLock;
}  // namespace

CVoiceBoard* GetVoiceBoard() {
    CVoiceBoard* b = gBoard.load();
    return b ? b : &gAbsentBoard;
}

void SetVoiceBoard(CVoiceBoard* board) { gBoard.store(board); }

bool HasVoiceBoard() { return gBoard.load() != nullptr; }

// Can be repeated: a channel that already has a device keeps it and is counted again. The first
// failure ends the loop, so if channels 0 and 1 open and channel 2 yields 0, the result is 2.
int OpenVoiceChannels(int count) {
    std::lock_guard<std::mutex> g(gChannelsLock);
    CVoiceBoard* board = GetVoiceBoard();
    int opened = 0;
    for (int i = 0; i < count && i < kVoiceChannelCount; ++i) {
        tagVoiceChannel& c = g_VoiceChannels[i];
        if (c.hDevice <= 0) {
            const int device = board->OpenChannel(i);
            if (device <= 0) break;
            c.hDevice = device;
        }
        c.nLineState = 0;
        ++opened;
    }
    return opened;
}

void CloseVoiceChannels() {
    std::lock_guard<std::mutex> g(gChannelsLock);
    CVoiceBoard* board = GetVoiceBoard();
    for (tagVoiceChannel& c : g_VoiceChannels) {
        // The handle goes to the board installed now, so the board may be replaced or removed only
        // after this has run.
        if (c.hDevice > 0) board->CloseChannel(c.hDevice);
        std::memset(&c, 0, sizeof c);
    }
}

// ---- dialling ------------------------------------------------------------------------

std::vector<std::string> DialSequence(const std::string& number, const std::string& areaCode,
                                      const std::string& outsidePrefix) {
    std::string n = number;
    // Strips the area code only as a leading match: "0551234567" with area code "055" leaves
    // "1234567".
    if (!areaCode.empty() && n.compare(0, areaCode.size(), areaCode) == 0) n.erase(0, areaCode.size());
    std::vector<std::string> out;
    // Four digits count as an internal extension and get no prefix. The length is taken after
    // stripping, so "1234567" with prefix "9," is dialled as "9," and then "1234567", while "1234"
    // goes out alone.
    if (n.size() != 4 && !outsidePrefix.empty()) out.push_back(outsidePrefix);
    out.push_back(n);
    return out;
}

// ---- the thread ----------------------------------------------------------------------

CPhoneThread::CPhoneThread() = default;
// Stopping here, not in the base destructor, keeps the overrides of this class in place while the
// thread still runs.
CPhoneThread::~CPhoneThread() { Stop(30000); }

void CPhoneThread::SetMainFrame(CSenderHost* frame, int nChannel) {
    m_pHost = frame;
    m_nChannel = nChannel;
}

// Looked up at every use, so a board installed after the thread started is picked up; m_pBoard
// takes precedence when set.
CVoiceBoard* CPhoneThread::Board() const { return m_pBoard ? m_pBoard : GetVoiceBoard(); }

std::string CPhoneThread::VoicePath(const char* file) const {
    CString path;
    path.Format("%sPhoneSound/%s", GetInstallPath().GetString(), file);
    return path.GetString();
}

void CPhoneThread::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PHONEJOB) OnPhoneJob(wParam, lParam);
}

// The receiver of WM_PHONEJOB owns the job behind lParam. Jobs that are still queued at a stop
// never reach OnPhoneJob and are released here instead.
void CPhoneThread::FreeQueued(UINT message, LPARAM lParam) {
    if (message == WM_PHONEJOB) delete reinterpret_cast<tagPhoneJob*>(lParam);
}

// Runs on the thread that asks for the stop. The stop event wakes only Pause, so a board call in
// progress has to be ended through the channel itself.
void CPhoneThread::OnStopRequested() {
    const int device = g_VoiceChannels[m_nChannel].hDevice;
    if (device > 0) Board()->StopChannel(device);
}

void CPhoneThread::OnPhoneJob(WPARAM wParam, LPARAM lParam) {
    auto* job = reinterpret_cast<tagPhoneJob*>(lParam);
    if (!m_bBusy && job) {
        m_bShowProgress = wParam != 0;
        CallTargets(job);
    }
    delete job;
}

void CPhoneThread::CallTargets(const tagPhoneJob* job) {
    // The later steps read m_Job, not the caller's job. A bytewise copy requires tagPhoneJob to
    // stay a plain struct without owning members.
    std::memcpy(&m_Job, job, sizeof m_Job);
    m_bBusy = 1;
    m_strAreaCode = m_Job.Line.AreaCode;
    m_strOutsideLine = m_Job.Line.OutsideLine;
    // "9" becomes "9,", while an empty prefix stays empty so that DialSequence leaves it out.
    if (!m_strOutsideLine.empty()) m_strOutsideLine += ",";
    const int device = g_VoiceChannels[m_nChannel].hDevice;
    for (const char* number : {m_Job.Phone.Tel1, m_Job.Phone.Tel2, m_Job.Phone.Tel3}) {
        if (!number[0]) continue;
        if (m_bOffHook || IsStopping()) break;
        // Set before SetHook, because HangUp does its work only with this flag on and must also
        // clean up after a failed SetHook.
        m_bOffHook = 1;
        CConsole::Trace("OffHook !!!\n");
        if (Board()->SetHook(device, 1) == -1) {
            // The channel goes back into service for later jobs.
            HangUp(m_nChannel);
            break;
        }
        // Pause returns FALSE as soon as a stop is requested; the line is then put down without
        // dialling.
        if (!Pause(m_nLineWaitMs)) {
            HangUp(m_nChannel);
            break;
        }
        const std::string result = DialAndWaitForKey(number, m_nChannel);
        if (result == kCallConnected) {
            CConsole::Trace("CR_CNCT\n");
            const int confirmed = DeliverMessage();
            HangUp(m_nChannel);
            // Only a confirmation ends the round. An answered call without key 2 moves on to the
            // next number.
            if (confirmed == 2) break;
            continue;
        }
        CConsole::Trace(result == kCallNoAnswer ? "CR_NOANS\n" : "CR_ERROR\n");
        HangUp(m_nChannel);
    }
    m_bBusy = 0;
}

// A pressed key is the only proof that someone answered. The prompt is played up to five times,
// each followed by a two-second wait for one key, so ringing time uses up attempts too.
std::string CPhoneThread::DialAndWaitForKey(const char* number, int channel) {
    tagVoiceChannel& c = g_VoiceChannels[channel];
    CVoiceBoard* b = Board();
    // Each call starts with the line clear of an earlier far-end hang-up.
    c.nLineState = 0;
    b->BeginCallSetup(c.hDevice);
    b->DefineTone(254, 440, 50, 0, 0);
    b->SetToneTiming(254, 100, 5, 200, 5);
    b->SetToneRepeat(254, 0);
    b->DefineTone(250, 400, 125, 400, 125);
    if (b->EndCallSetup(c.hDevice) == -1) return kCallError;
    for (const std::string& part : DialSequence(number, m_strAreaCode, m_strOutsideLine)) b->Dial(c.hDevice, part.c_str());
    for (int attempt = 0; attempt < 5 && !IsStopping(); ++attempt) {
        PlayVoiceFile(VoicePath("Press1.vox").c_str(), channel);
        const std::string keys = GetDigits(channel, 1, 2);
        // The length test rejects the markers "-1" and "-123" from GetDigits; the character test
        // rejects its timeout marker "T", which is also one character long.
        if (keys.size() == 1 && (std::strchr("0123456789#*", keys[0]) != nullptr)) return kCallConnected;
    }
    return kCallNoAnswer;
}

// Returns 2 once key 2 is pressed and -1 after three rounds without it. Another key or a timeout
// just starts the next round, message included.
int CPhoneThread::DeliverMessage() {
    for (int attempt = 0; attempt < 3 && !IsStopping(); ++attempt) {
        if (m_Job.PhoneMessageFileType != 0) PlayVoiceFile(m_Job.PhoneMessageFullName, m_nChannel);
        PlayVoiceFile(VoicePath("Press2.vox").c_str(), m_nChannel);
        if (GetDigits(m_nChannel, 1, 2) == "2") {
            PlayVoiceFile(VoicePath("Thankyou.vox").c_str(), m_nChannel);
            return 2;
        }
    }
    return -1;
}

int CPhoneThread::PlayVoiceFile(const char* path, int channel) {
    tagVoiceChannel& c = g_VoiceChannels[channel];
    CVoiceBoard* b = Board();
    b->ClearEvents(c.hDevice);
    // The state sticks until the next call resets it, so nothing more is played to a line that has
    // gone.
    if (c.nLineState == kVoiceLineGone) return kVoiceLineGone;
    zyv::Utf8CopyToField(c.szFilePath, sizeof c.szFilePath, path);
    const int file = b->OpenFile(c.szFilePath);
    if (file == -1) return -1;
    b->ClearEvents(c.hDevice);
    const VoiceTermTable table{{{1, 1, 1, 9}}, {{4, 4, 1, 0xB}}};
    const int result = b->Play(c.hDevice, file, table) == -1 ? -1 : 0;
    b->CloseFile(file);
    // Checked even when Play failed: a lost line outranks the plain result, because it must also
    // stop the prompts that follow.
    if (b->TerminationReasons(c.hDevice) & (kVoiceTermLoopDrop | kVoiceTermToneDrop | kVoiceTermHangUp)) {
        c.nLineState = kVoiceLineGone;
        return kVoiceLineGone;
    }
    return result;
}

// Returns the keys or a marker in the same string: "-123" for a lost line, "-1" for a failed read,
// "T" for a timeout. Callers must therefore compare exact values, not just test for empty.
std::string CPhoneThread::GetDigits(int channel, int count, int seconds) {
    tagVoiceChannel& c = g_VoiceChannels[channel];
    if (c.nLineState == kVoiceLineGone) return "-123";
    // The board takes tenths of a second, so 2 seconds become 20.
    const uint16_t time = static_cast<uint16_t>(seconds < 99 ? seconds * 10 : 1);
    const VoiceTermTable table{{{1, 1, static_cast<uint16_t>(count), 9}},
                               {{1, 4, 1, 0xB}},
                               {{1, 7, 0x1800, 1}},
                               {{4, 6, time, 0}}};
    std::memset(c.szKeys, 0, sizeof c.szKeys);
    CVoiceBoard* b = Board();
    if (b->GetKeys(c.hDevice, table, c.szKeys) == -1) return "-1";
    c.szKeys[sizeof c.szKeys - 1] = 0;
    const DWORD reasons = b->TerminationReasons(c.hDevice);
    // Tested before the timeout, since several reasons can be set together and the lost line must
    // win.
    if (reasons & (kVoiceTermLoopDrop | kVoiceTermToneDrop)) {
        c.nLineState = kVoiceLineGone;
        return "-123";
    }
    if (reasons & kVoiceTermTimeout) return "T";
    return c.szKeys;
}

// Returns 0 when the line was put down, -1 when the board failed and -2 when the line was not off
// the hook.
int CPhoneThread::HangUp(int channel) {
    tagVoiceChannel& c = g_VoiceChannels[channel];
    CVoiceBoard* b = Board();
    int result = -2;
    if (m_bOffHook) {
        b->StopChannel(c.hDevice);
        result = b->ChannelState(c.hDevice) == 1 && b->SetHook(c.hDevice, 0) != -1 ? 0 : -1;
        // Cleared even after a failure; otherwise CallTargets would refuse every later number.
        m_bOffHook = 0;
    }
    Pause(m_nLineWaitMs);
    return result;
}
