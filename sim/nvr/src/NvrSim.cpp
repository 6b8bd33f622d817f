#include "nvrsim/NvrSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <thread>

#include "nvrsim/Digest.h"
#include "nvrsim/Records.h"
#include "nvrsim/Wire.h"

namespace nvrsim {
namespace {

enum class Role { Control, LiveVideo, LiveAudio };

struct Conditions {
  std::uint8_t b5 = 0, b6 = 0, b7 = 0;
  std::uint16_t w8 = 0, w10 = 0;
};

struct Conn {
  Role role = Role::Control;
  std::mutex writeMu;  // guards fd for writers and closing
  int fd = -1;
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> resetRequested{false};
  std::atomic<bool> finished{false};
  std::thread thread;
  std::uint32_t hbCounter = 0;
  std::chrono::steady_clock::time_point nextHeartbeat{};
};

bool SetNonBlockingCloexec(int fd) {
  int fl = fcntl(fd, F_GETFD);
  if (fl < 0 || fcntl(fd, F_SETFD, fl | FD_CLOEXEC) < 0) return false;
  return true;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

struct NvrSim::Impl {
  mutable std::mutex mu;  // config, stats, channel tables
  mutable std::condition_variable cv;
  NvrSimConfig cfg;
  NvrSimStats stats;
  std::vector<std::uint8_t> channelStatus = std::vector<std::uint8_t>(64, 0);
  std::vector<Conditions> conditions = std::vector<Conditions>(64);
  std::shared_ptr<LiveStreamHooks> hooks;

  int listenFd[3] = {-1, -1, -1};
  std::uint16_t ports[3] = {0, 0, 0};
  int udpFd = -1;
  std::uint16_t udpPort = 0;
  int wake[2] = {-1, -1};
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  std::thread acceptThread;
  std::thread udpThread;
  std::mutex connMu;
  std::list<std::shared_ptr<Conn>> conns;

  explicit Impl(NvrSimConfig c) : cfg(std::move(c)) {
    for (int i = 0; i < 64; ++i) channelStatus[i] = i < cfg.channelCount ? 1 : 0;
  }

  // ---- helpers under mu ----
  template <class F>
  void Update(F&& f) {
    {
      std::lock_guard<std::mutex> g(mu);
      f(stats);
    }
    cv.notify_all();
  }
  FaultConfig Fault() const {
    std::lock_guard<std::mutex> g(mu);
    return cfg.fault;
  }
  std::uint32_t NowLocked() const {
    std::uint32_t utc = cfg.fixedUtc ? *cfg.fixedUtc : static_cast<std::uint32_t>(std::time(nullptr));
    return utc + static_cast<std::uint32_t>((static_cast<int>(cfg.zoneMinutes) + cfg.dstMinutes) * 60);
  }
  int Count(int configured) const { return configured < 0 ? cfg.channelCount : configured; }

  // Sleeps up to ms unless the simulator stops; false when it stopped.
  bool Pause(std::uint32_t ms) {
    std::unique_lock<std::mutex> lk(mu);
    return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
  }

  // ---- sending ----
  static bool WriteAll(Conn& c, const std::uint8_t* p, std::size_t n) {
    if (c.fd < 0) return false;
    while (n) {
      ssize_t w = ::send(c.fd, p, n, MSG_NOSIGNAL);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }

  // Resets the connection (RST): the connection's own thread closes it.
  static void RequestReset(Conn& c) {
    std::lock_guard<std::mutex> g(c.writeMu);
    if (c.fd < 0) return;
    c.resetRequested = true;
    linger lg{1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::shutdown(c.fd, SHUT_RD);
  }

  // Sends one packet through the fault switch. source is the request (or
  // notification) code the fault filter compares with. False when the
  // connection is gone or was reset by a fault.
  bool Emit(Conn& c, std::uint32_t source, std::vector<std::uint8_t> pkt) {
    FaultConfig f = Fault();
    bool hit = f.kind != FaultKind::None && (f.command == 0 || f.command == source);
    bool prefix = false;
    if (hit) {
      switch (f.kind) {
        case FaultKind::Silent:
          return true;
        case FaultKind::Slow:
          if (!Pause(f.delayMs)) return false;
          break;
        case FaultKind::Malformed:
          pkt[2] = 'X';
          break;
        case FaultKind::GarbagePrefix:
          prefix = true;
          break;
        case FaultKind::Oversized: {
          pkt.resize(kHeaderSize + kMaxPayload, 0);
          PutU16(&pkt[6], static_cast<std::uint16_t>(kMaxPayload));
          break;
        }
        case FaultKind::WrongLength: {
          long len = static_cast<long>(GetU16(&pkt[6])) + f.lengthDelta;
          len = std::clamp<long>(len, 0, static_cast<long>(kMaxPayload));
          PutU16(&pkt[6], static_cast<std::uint16_t>(len));
          break;
        }
        case FaultKind::Disconnect:
          RequestReset(c);
          return false;
        default:
          break;
      }
    }
    std::lock_guard<std::mutex> g(c.writeMu);
    if (c.resetRequested) return false;
    if (prefix) {
      static const std::uint8_t junk[3] = {0x01, 0x02, 0x03};
      if (!WriteAll(c, junk, sizeof junk)) return false;
    }
    return WriteAll(c, pkt.data(), pkt.size());
  }

  bool Reply(Conn& c, std::uint32_t request, std::uint32_t status, const std::vector<std::uint8_t>& payload = {},
             std::uint8_t cont = kContOnly) {
    return Emit(c, request, BuildPacket(ReplyOf(request), status, payload, cont));
  }

  // A list of fixed-size records in as many packets as needed (continuation
  // 0x81, 0x82..., 0x83 on the last); one packet with 0 when it fits.
  bool ReplyRecords(Conn& c, std::uint32_t request, const std::vector<std::uint8_t>& all, std::size_t recSize,
                    int perPacket) {
    std::size_t maxPer = kMaxPayload / recSize;
    std::size_t per = perPacket > 0 ? std::min<std::size_t>(perPacket, maxPer) : maxPer;
    std::size_t count = all.size() / recSize;
    if (count <= per) return Reply(c, request, kStatusOk, all);
    for (std::size_t i = 0; i < count; i += per) {
      std::size_t n = std::min(per, count - i);
      std::uint8_t cont = i == 0 ? kContFirst : (i + n >= count ? kContLast : kContMore);
      std::vector<std::uint8_t> part(all.begin() + static_cast<std::ptrdiff_t>(i * recSize),
                                     all.begin() + static_cast<std::ptrdiff_t>((i + n) * recSize));
      if (!Reply(c, request, kStatusOk, part, cont)) return false;
    }
    return true;
  }

  // ---- control connection ----
  bool CheckLogin(const std::vector<std::uint8_t>& p, std::uint32_t* refusal) {
    FaultConfig f = Fault();
    std::string user, pw;
    {
      std::lock_guard<std::mutex> g(mu);
      user = cfg.user;
      pw = cfg.password;
    }
    if (f.kind == FaultKind::RefuseLogin) {
      *refusal = f.refuseStatus;
      return false;
    }
    Digest16 du = LoginDigest(user), dp = LoginDigest(pw);
    // Compare the whole digests without an early exit.
    std::uint8_t diff = 0;
    for (int i = 0; i < 16; ++i) diff |= static_cast<std::uint8_t>((p[i] ^ du[i]) | (p[16 + i] ^ dp[i]));
    *refusal = kStatusBadLogin;
    return diff == 0;
  }

  // Expected request payload lengths; -1 = not a request this recorder knows.
  static int ExpectedLength(Role role, std::uint32_t code) {
    if (role == Role::Control) {
      switch (code) {
        case cmd::kKeepAlive: case cmd::kHello: case cmd::kSessionClose: case cmd::kCameraInfo:
        case cmd::kDigitalInputInfo: case cmd::kDigitalOutputInfo: case cmd::kAudioInputInfo:
        case cmd::kAudioOutputInfo: case cmd::kServerTime: case cmd::kChannelStatus:
        case cmd::kChannelStatusEx: case cmd::kCameraInfoNew: case cmd::kSetupDbInfo: case cmd::kLiveMode:
        case cmd::kPlaybackConnect: case cmd::kRecordRange: case cmd::kLogSearchStop: case cmd::kPlaybackClose:
        case cmd::kHeartbeatAnswer:
          return 0;
        case cmd::kLogin: return 32;
        case cmd::kAdvancedLogin: return 36;
        case cmd::kShutdown: case cmd::kLiveVideoInfo: case cmd::kEventFilter: case cmd::kRecordChannelRange:
          return 4;
        case cmd::kSetupChanged: case cmd::kLogSearch: return 12;
        case cmd::kRecordMonth: case cmd::kRecordDay: return 8;
        default: return -1;
      }
    }
    switch (code) {
      case cmd::kLiveLogin: return 32;
      case cmd::kLiveClose: return 0;
      default: break;
    }
    if (role == Role::LiveVideo) {
      switch (code) {
        case cmd::kLiveStart: case cmd::kLiveStop: case cmd::kLiveControl: return 16;
        case cmd::kLiveRelayStatus: return 12;
        default: return -1;
      }
    }
    switch (code) {
      case cmd::kLiveAudioStart: case cmd::kLiveAudioStop: return 4;
      default: return -1;
    }
  }

  // Returns false when the connection is to end.
  bool Handle(Conn& c, const Packet& pkt) {
    const std::uint32_t code = pkt.header.command;
    const auto& p = pkt.payload;
    Update([&](NvrSimStats& s) { ++s.requests[code]; });
    const std::uint32_t kind = CommandKind(code);
    if (code == cmd::kHeartbeatAnswer && c.role == Role::Control) {
      Update([](NvrSimStats& s) { ++s.heartbeatAnswers; });
      return true;
    }
    if (kind != 1 && kind != 5) {  // replies to us or stray codes: nothing to answer
      Update([](NvrSimStats& s) { ++s.badPackets; });
      return true;
    }
    int expected = ExpectedLength(c.role, code);
    if (expected < 0) {
      Update([](NvrSimStats& s) { ++s.badPackets; });
      return kind == 5 ? true : Reply(c, code, kStatusNotSupported);
    }
    if (static_cast<int>(p.size()) != expected) {
      Update([](NvrSimStats& s) { ++s.badPackets; });
      return kind == 5 ? true : Reply(c, code, kStatusBadRequest);
    }
    if (c.role == Role::Control) return HandleControl(c, code, p);
    return HandleLive(c, code, p);
  }

  bool HandleControl(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
    if (code == cmd::kKeepAlive) {
      Update([](NvrSimStats& s) { ++s.keepAlives; });
      return true;
    }
    if (code == cmd::kHello) {
      std::vector<std::uint8_t> out(8, 0);
      {
        std::lock_guard<std::mutex> g(mu);
        PutU32(&out[0], cfg.helloValues[0]);
        PutU32(&out[4], cfg.helloValues[1]);
        ++stats.hellos;
      }
      cv.notify_all();
      return Reply(c, code, kStatusOk, out);
    }
    if (code == cmd::kLogin) {
      std::uint32_t refusal = 0;
      if (!CheckLogin(p, &refusal)) {
        Update([](NvrSimStats& s) { ++s.refusedLogins; });
        return Reply(c, code, refusal);
      }
      std::vector<std::uint8_t> info;
      {
        std::lock_guard<std::mutex> g(mu);
        info = BuildLoginInfo(cfg);
        if (cfg.heartbeatIntervalMs)
          c.nextHeartbeat = std::chrono::steady_clock::now() + std::chrono::milliseconds(cfg.heartbeatIntervalMs);
      }
      // Logged in from the moment the recorder accepts, so that a client
      // holding the answer already gets events.
      c.loggedIn = true;
      Update([](NvrSimStats& s) { ++s.logins; });
      return Reply(c, code, kStatusOk, info);
    }
    if (!c.loggedIn) {
      Update([](NvrSimStats& s) { ++s.badPackets; });
      return CommandKind(code) == 5 ? true : Reply(c, code, kStatusNotLoggedIn);
    }
    // Requests that came with later software versions are unknown to older ones.
    std::uint32_t needs = code == cmd::kAdvancedLogin     ? 0x01070000
                          : code == cmd::kChannelStatusEx ? 0x01080000
                          : code == cmd::kCameraInfoNew   ? 0x01090000
                                                          : 0;
    if (needs) {
      std::uint32_t have;
      {
        std::lock_guard<std::mutex> g(mu);
        have = VersionWord(cfg.version);
      }
      if (have < needs) {
        Update([](NvrSimStats& s) { ++s.badPackets; });
        return Reply(c, code, kStatusNotSupported);
      }
    }
    switch (code) {
      case cmd::kAdvancedLogin: {
        std::uint32_t k = GetU32(&p[0]);
        std::vector<std::uint8_t> out(k == 0x10000001 ? 8 : 4, 0);
        PutU32(&out[0], k);
        if (k == 0x10000001) {
          std::lock_guard<std::mutex> g(mu);
          PutU32(&out[4], cfg.advancedLoginValue);
        }
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kShutdown:
        Update([](NvrSimStats& s) { ++s.shutdownRequests; });
        return Reply(c, code, kStatusOk);
      case cmd::kSessionClose:
        Reply(c, code, kStatusOk);
        return false;
      case cmd::kCameraInfo:
      case cmd::kCameraInfoNew:
      case cmd::kDigitalInputInfo:
      case cmd::kDigitalOutputInfo:
      case cmd::kAudioInputInfo:
      case cmd::kAudioOutputInfo: {
        std::vector<std::uint8_t> all;
        int per;
        {
          std::lock_guard<std::mutex> g(mu);
          all = InfoList(code);
          per = cfg.recordsPerPacket;
        }
        return ReplyRecords(c, code, all, kChannelInfoSize, per);
      }
      case cmd::kServerTime: {
        std::vector<std::uint8_t> out;
        {
          std::lock_guard<std::mutex> g(mu);
          out = BuildServerTime(cfg.zoneMinutes, cfg.dstMinutes, cfg.correction, NowLocked());
        }
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kLiveVideoInfo: {
        std::uint32_t ch = GetU32(&p[0]);
        int n;
        {
          std::lock_guard<std::mutex> g(mu);
          n = cfg.channelCount;
        }
        if (ch < 1 || ch > static_cast<std::uint32_t>(n)) return Reply(c, code, kStatusBadRequest);
        std::vector<std::uint8_t> out(8, 0);
        PutU32(&out[0], ch);
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kChannelStatus: {
        std::vector<std::uint8_t> out;
        {
          std::lock_guard<std::mutex> g(mu);
          out = channelStatus;
        }
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kChannelStatusEx: {
        std::vector<std::uint8_t> out;
        {
          std::lock_guard<std::mutex> g(mu);
          int n = std::min(cfg.channelCount, 64);
          out.assign(static_cast<std::size_t>(n) * 16, 0);
          for (int i = 0; i < n; ++i) {
            std::uint8_t* e = &out[static_cast<std::size_t>(i) * 16];
            PutU32(e, static_cast<std::uint32_t>(i + 1));
            e[5] = conditions[i].b5;
            e[6] = conditions[i].b6;
            e[7] = conditions[i].b7;
            PutU16(e + 8, conditions[i].w8);
            PutU16(e + 10, conditions[i].w10);
          }
        }
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kSetupDbInfo: {
        std::vector<std::uint8_t> out(2, 0);
        {
          std::lock_guard<std::mutex> g(mu);
          PutU16(&out[0], cfg.setupDbPort);
        }
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kSetupChanged:
        Update([&](NvrSimStats& s) { s.notices.push_back({GetU32(&p[0]), GetU32(&p[4]), GetU32(&p[8])}); });
        return true;
      case cmd::kLiveMode: {
        std::vector<std::uint8_t> out(4, 0);
        PutU16(&out[0], ports[1]);
        PutU16(&out[2], ports[2]);
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kRecordRange:
      case cmd::kRecordChannelRange:
      case cmd::kRecordMonth:
      case cmd::kRecordDay:
        return HandleRecords(c, code, p);
      case cmd::kEventFilter: {
        std::uint16_t filter = GetU16(&p[0]);
        Update([&](NvrSimStats& s) { s.eventFilter = filter; });
        std::vector<std::uint8_t> out(2, 0);
        PutU16(&out[0], filter);
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kLogSearch:
        return HandleLogSearch(c, code, p);
      case cmd::kLogSearchStop:
        return Reply(c, code, kStatusOk);
      case cmd::kPlaybackClose:
        return Reply(c, code, kStatusOk);
      default:
        // The playback connection and the rest of the recorded-video group
        // are not served by this recorder.
        return Reply(c, code, kStatusNotSupported);
    }
  }

  // Under mu.
  std::vector<std::uint8_t> InfoList(std::uint32_t code) const {
    int n = 0;
    switch (code) {
      case cmd::kCameraInfo: case cmd::kCameraInfoNew: n = cfg.channelCount; break;
      case cmd::kDigitalInputInfo: n = Count(cfg.sensorCount); break;
      case cmd::kDigitalOutputInfo: n = Count(cfg.relayCount); break;
      case cmd::kAudioInputInfo: n = Count(cfg.audioInCount); break;
      case cmd::kAudioOutputInfo: n = Count(cfg.audioOutCount); break;
      default: break;
    }
    std::vector<std::uint8_t> all(static_cast<std::size_t>(n) * kChannelInfoSize, 0);
    for (int i = 1; i <= n; ++i) {
      std::uint8_t* rec = &all[static_cast<std::size_t>(i - 1) * kChannelInfoSize];
      if (code == cmd::kCameraInfo || code == cmd::kCameraInfoNew) {
        PutChannelInfo(rec, static_cast<std::uint32_t>(i), CameraFor(cfg, i));
      } else {
        CameraInfo io;
        char buf[32];
        const char* what = code == cmd::kDigitalInputInfo    ? "Sensor"
                           : code == cmd::kDigitalOutputInfo ? "Relay"
                           : code == cmd::kAudioInputInfo    ? "Audio In"
                                                             : "Audio Out";
        std::snprintf(buf, sizeof buf, "%s %02d", what, i);
        io.name = buf;
        io.modelId = 0;
        io.deviceChannel = 1;  // in use
        io.ports[0] = io.ports[1] = 0;
        PutChannelInfo(rec, static_cast<std::uint32_t>(i), io);
      }
    }
    return all;
  }

  bool HandleRecords(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
    std::vector<RecordRange> ranges;
    std::uint16_t zone;
    std::uint8_t dst;
    int channels;
    {
      std::lock_guard<std::mutex> g(mu);
      ranges = cfg.records;
      zone = static_cast<std::uint16_t>(cfg.zoneMinutes);
      dst = cfg.dstMinutes;
      channels = cfg.channelCount;
    }
    auto channelOk = [&](int ch, bool anyAllowed) { return (anyAllowed && ch == 0) || (ch >= 1 && ch <= channels); };
    if (code == cmd::kRecordRange) {
      std::uint32_t s = 0, e = 0;
      if (!RangeSpan(ranges, 0, &s, &e)) return Reply(c, code, kStatusNoData);
      std::vector<std::uint8_t> out(16, 0);
      PutTime(&out[0], {s, zone, dst, 0});
      PutTime(&out[8], {e, zone, dst, 0});
      return Reply(c, code, kStatusOk, out);
    }
    if (code == cmd::kRecordChannelRange) {
      int ch = p[0];
      if (!channelOk(ch, false)) return Reply(c, code, kStatusBadRequest);
      std::vector<std::uint8_t> out(kChannelRangeSize, 0);
      out[0] = static_cast<std::uint8_t>(ch);
      std::uint32_t s = 0, e = 0;
      if (!RangeSpan(ranges, ch, &s, &e)) return Reply(c, code, kStatusNoData, out);
      PutTime(&out[4], {s, zone, dst, 0});
      PutTime(&out[12], {e, zone, dst, 0});
      return Reply(c, code, kStatusOk, out);
    }
    int ch = p[0];
    int year = GetU16(&p[4]);
    int month = p[6];
    if (!channelOk(ch, true) || month < 1 || month > 12 || year < 1970 || year > 2105)
      return Reply(c, code, kStatusBadRequest);
    if (code == cmd::kRecordMonth) {
      std::vector<std::uint8_t> out(kMonthRecordSize, 0);
      out[0] = static_cast<std::uint8_t>(ch);
      PutU16(&out[4], static_cast<std::uint16_t>(year));
      out[6] = static_cast<std::uint8_t>(month);
      MonthFlags(ranges, ch, year, month, &out[8]);
      bool any = std::any_of(out.begin() + 8, out.begin() + 39, [](std::uint8_t b) { return b != 0; });
      return Reply(c, code, any ? kStatusOk : kStatusNoData, out);
    }
    int day = p[7];
    if (day < 1 || day > DaysInMonth(year, month)) return Reply(c, code, kStatusBadRequest);
    std::vector<std::uint8_t> out(kDayRecordSize, 0);
    out[0] = static_cast<std::uint8_t>(ch);
    PutU16(&out[4], static_cast<std::uint16_t>(year));
    out[6] = static_cast<std::uint8_t>(month);
    out[7] = static_cast<std::uint8_t>(day);
    std::uint32_t s = 0, e = 0;
    if (!DaySpan(ranges, ch, year, month, day, &s, &e)) return Reply(c, code, kStatusNoData, out);
    out[8] = static_cast<std::uint8_t>(s / 3600);
    out[9] = static_cast<std::uint8_t>(s / 60 % 60);
    out[10] = static_cast<std::uint8_t>(s % 60);
    out[12] = static_cast<std::uint8_t>(e / 3600);
    out[13] = static_cast<std::uint8_t>(e / 60 % 60);
    out[14] = static_cast<std::uint8_t>(e % 60);
    return Reply(c, code, kStatusOk, out);
  }

  bool HandleLogSearch(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
    WireTime from = GetTime(&p[0]);
    std::uint16_t kind = GetU16(&p[8]);
    std::uint16_t minutes = GetU16(&p[10]);
    std::vector<LogEntry> found;
    std::uint16_t zone;
    std::uint8_t dst;
    int per;
    {
      std::lock_guard<std::mutex> g(mu);
      found = SearchLog(cfg.log, cfg.records, kind, from.seconds, minutes);
      zone = static_cast<std::uint16_t>(cfg.zoneMinutes);
      dst = cfg.dstMinutes;
      per = cfg.recordsPerPacket;
    }
    if (found.empty()) return Reply(c, code, kStatusNoData);
    std::size_t maxPer = kMaxPayload / kEventEntrySize;
    std::size_t n = per > 0 ? std::min<std::size_t>(per, maxPer) : maxPer;
    // Entries in packets marked first / more, then an empty last packet.
    for (std::size_t i = 0; i < found.size(); i += n) {
      std::size_t m = std::min(n, found.size() - i);
      std::vector<std::uint8_t> out(m * kEventEntrySize, 0);
      for (std::size_t j = 0; j < m; ++j) PutEventEntry(&out[j * kEventEntrySize], found[i + j], zone, dst);
      if (!Reply(c, code, kStatusOk, out, i == 0 ? kContFirst : kContMore)) return false;
    }
    return Reply(c, code, kStatusOk, {}, kContLast);
  }

  // ---- live connections ----
  bool HandleLive(Conn& c, std::uint32_t code, const std::vector<std::uint8_t>& p) {
    if (code == cmd::kLiveLogin) {
      std::uint32_t refusal = 0;
      if (!CheckLogin(p, &refusal)) {
        Update([](NvrSimStats& s) { ++s.refusedLogins; });
        return Reply(c, code, refusal);
      }
      c.loggedIn = true;
      bool video = c.role == Role::LiveVideo;
      Update([&](NvrSimStats& s) { ++(video ? s.liveVideoLogins : s.liveAudioLogins); });
      return Reply(c, code, kStatusOk);
    }
    if (!c.loggedIn) {
      Update([](NvrSimStats& s) { ++s.badPackets; });
      return Reply(c, code, kStatusNotLoggedIn);
    }
    std::shared_ptr<LiveStreamHooks> h;
    {
      std::lock_guard<std::mutex> g(mu);
      h = hooks;
    }
    switch (code) {
      case cmd::kLiveClose:
        Reply(c, code, kStatusOk);
        return false;
      case cmd::kLiveStart:
      case cmd::kLiveStop: {
        std::uint32_t w[4];
        for (int i = 0; i < 4; ++i) w[i] = GetU32(&p[4 * i]);
        std::uint64_t lo = std::uint64_t(w[1]) << 32 | w[0];
        std::uint64_t hi = std::uint64_t(w[3]) << 32 | w[2];
        bool start = code == cmd::kLiveStart;
        Update([&](NvrSimStats& s) {
          if (start) {
            s.liveChannels[0] |= lo;
            s.liveChannels[1] |= hi;
          } else {
            s.liveChannels[0] &= ~lo;
            s.liveChannels[1] &= ~hi;
          }
        });
        if (h) start ? h->OnLiveVideoStart(w) : h->OnLiveVideoStop(w);
        return Reply(c, code, kStatusOk);
      }
      case cmd::kLiveControl: {
        ControlCommand cc{GetU32(&p[0]), GetU32(&p[4]), GetU32(&p[8]), GetU16(&p[12])};
        std::uint32_t relays;
        {
          std::lock_guard<std::mutex> g(mu);
          relays = static_cast<std::uint32_t>(Count(cfg.relayCount));
        }
        if (cc.function < 1 || cc.function > 7 || (cc.function == 6 && (cc.channel < 1 || cc.channel > relays)))
          return Reply(c, code, kStatusBadRequest, p);
        Update([&](NvrSimStats& s) {
          s.controls.push_back(cc);
          if (cc.function == 6) s.relays[cc.channel] = cc.value ? 1 : 0;
        });
        return Reply(c, code, kStatusOk, p);
      }
      case cmd::kLiveRelayStatus: {
        std::uint32_t relay = GetU32(&p[0]);
        std::uint32_t kind = GetU32(&p[4]);
        std::vector<std::uint8_t> out(12, 0);
        PutU32(&out[0], relay);
        PutU32(&out[4], kind);
        std::uint32_t relays;
        std::uint8_t state = 0;
        {
          std::lock_guard<std::mutex> g(mu);
          relays = static_cast<std::uint32_t>(Count(cfg.relayCount));
          auto it = stats.relays.find(relay);
          if (it != stats.relays.end()) state = it->second;
        }
        if (relay < 1 || relay > relays || kind != 1) return Reply(c, code, kStatusBadRequest, out);
        PutU32(&out[8], state);
        return Reply(c, code, kStatusOk, out);
      }
      case cmd::kLiveAudioStart:
      case cmd::kLiveAudioStop: {
        std::uint16_t ch = GetU16(&p[0]);
        int n;
        {
          std::lock_guard<std::mutex> g(mu);
          n = Count(cfg.audioInCount);
        }
        std::vector<std::uint8_t> echo(4, 0);
        PutU16(&echo[0], ch);
        bool start = code == cmd::kLiveAudioStart;
        if (ch < 1 || ch > n) return Reply(c, code, kStatusBadRequest, start ? std::vector<std::uint8_t>{} : echo);
        Update([&](NvrSimStats& s) { s.liveAudioChannel = start ? ch : 0; });
        if (h) start ? h->OnLiveAudioStart(ch) : h->OnLiveAudioStop(ch);
        return Reply(c, code, kStatusOk, start ? std::vector<std::uint8_t>{} : echo);
      }
      default:
        return Reply(c, code, kStatusNotSupported);
    }
  }

  // ---- connection thread ----
  void Serve(std::shared_ptr<Conn> c) {
    PacketScanner scanner;
    std::vector<std::uint8_t> buf(65536);
    std::vector<Packet> packets;
    bool keep = true;
    while (keep && !stopping && !c->resetRequested) {
      int timeout = 1000;
      std::uint32_t hbInterval;
      bool stall;
      {
        std::lock_guard<std::mutex> g(mu);
        hbInterval = cfg.heartbeatIntervalMs;
        stall = cfg.heartbeatStall;
      }
      auto now = std::chrono::steady_clock::now();
      bool hbDue = c->role == Role::Control && c->loggedIn && hbInterval;
      if (hbDue) {
        if (now >= c->nextHeartbeat) {
          if (!stall || c->hbCounter == 0) ++c->hbCounter;
          if (!SendHeartbeatTo(*c, c->hbCounter)) break;
          c->nextHeartbeat = now + std::chrono::milliseconds(hbInterval);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->nextHeartbeat - now).count();
        timeout = static_cast<int>(std::clamp<long long>(left, 1, 1000));
      }
      pollfd pfd{c->fd, POLLIN, 0};
      int r = ::poll(&pfd, 1, timeout);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (r == 0) continue;
      ssize_t n = ::recv(c->fd, buf.data(), buf.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      packets.clear();
      std::size_t droppedBefore = scanner.DroppedBytes();
      scanner.Feed(buf.data(), static_cast<std::size_t>(n), packets);
      if (scanner.DroppedBytes() != droppedBefore) {
        auto d = static_cast<std::uint32_t>(scanner.DroppedBytes() - droppedBefore);
        Update([&](NvrSimStats& s) { s.droppedBytes += d; });
      }
      for (const auto& pk : packets) {
        keep = Handle(*c, pk);
        Update([](NvrSimStats& s) { ++s.handled; });
        if (!keep) break;
        if (c->resetRequested) break;
      }
    }
    {
      std::lock_guard<std::mutex> g(c->writeMu);
      if (c->fd >= 0) {
        if (c->resetRequested) {
          linger lg{1, 0};
          setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        }
        ::close(c->fd);
        c->fd = -1;
      }
    }
    c->loggedIn = false;
    Update([](NvrSimStats& s) { --s.open; });
    c->finished = true;
  }

  bool SendHeartbeatTo(Conn& c, std::uint32_t counter) {
    std::vector<std::uint8_t> p(4, 0);
    PutU32(&p[0], counter);
    bool ok = Emit(c, cmd::kHeartbeat, BuildPacket(cmd::kHeartbeat, kStatusOk, p));
    if (ok) Update([](NvrSimStats& s) { ++s.heartbeatsSent; });
    return ok;
  }

  // Sends to every logged-in control connection.
  int Broadcast(std::uint32_t code, const std::vector<std::uint8_t>& payload) {
    std::vector<std::shared_ptr<Conn>> targets;
    {
      std::lock_guard<std::mutex> g(connMu);
      for (auto& c : conns)
        if (c->role == Role::Control && c->loggedIn && !c->finished) targets.push_back(c);
    }
    int n = 0;
    for (auto& c : targets)
      if (Emit(*c, code, BuildPacket(code, kStatusOk, payload))) ++n;
    return n;
  }

  // ---- accept and discovery threads ----
  void ReapFinished() {
    std::list<std::shared_ptr<Conn>> done;
    {
      std::lock_guard<std::mutex> g(connMu);
      for (auto it = conns.begin(); it != conns.end();) {
        if ((*it)->finished) {
          done.push_back(*it);
          it = conns.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : done)
      if (c->thread.joinable()) c->thread.join();
  }

  // Starts serving a connected socket; closes it when the table is full.
  bool Adopt(int fd, Role role) {
    SetNonBlockingCloexec(fd);
    ReapFinished();  // ended connections do not count against the limit
    int limit;
    {
      std::lock_guard<std::mutex> g(mu);
      limit = cfg.maxConnections;
    }
    std::lock_guard<std::mutex> g(connMu);
    if (stopping || static_cast<int>(conns.size()) >= limit) {
      ::close(fd);
      return false;
    }
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->role = role;
    Update([](NvrSimStats& s) {
      ++s.accepted;
      ++s.open;
    });
    conns.push_back(c);
    c->thread = std::thread([this, c] { Serve(c); });
    return true;
  }

  void AcceptLoop() {
    while (!stopping) {
      pollfd pfd[4];
      for (int i = 0; i < 3; ++i) pfd[i] = {listenFd[i], POLLIN, 0};
      pfd[3] = {wake[0], POLLIN, 0};
      int r = ::poll(pfd, 4, 1000);
      if (stopping) break;
      ReapFinished();
      if (r <= 0) continue;
      for (int i = 0; i < 3; ++i) {
        if (!(pfd[i].revents & POLLIN)) continue;
        int fd = ::accept(listenFd[i], nullptr, nullptr);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Adopt(fd, static_cast<Role>(i));
      }
    }
  }

  void DiscoveryLoop() {
    std::vector<std::uint8_t> buf(65536);
    while (!stopping) {
      pollfd pfd[2] = {{udpFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int r = ::poll(pfd, 2, 1000);
      if (stopping) break;
      if (r <= 0 || !(pfd[0].revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(udpFd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n <= 0) continue;
      // Every datagram stands alone.
      PacketScanner scanner;
      std::vector<Packet> packets;
      scanner.Feed(buf.data(), static_cast<std::size_t>(n), packets);
      for (const auto& pk : packets) {
        if (pk.header.command != cmd::kDiscovery) continue;
        std::vector<std::uint8_t> out;
        FaultConfig f;
        {
          std::lock_guard<std::mutex> g(mu);
          f = cfg.fault;
          std::string ip = cfg.discoveryAddress.empty() ? cfg.address : cfg.discoveryAddress;
          if (cfg.discoveryStatus == kStatusOk) {
            auto rec = BuildDiscoveryRecord(ip, ports[0], cfg.mac, cfg.modelCode, cfg.discoveryText,
                                            static_cast<std::uint32_t>(cfg.channelCount));
            out = BuildPacket(cmd::kDiscoveryReply, kStatusOk, rec);
          } else {
            out = BuildPacket(cmd::kDiscoveryReply, cfg.discoveryStatus, nullptr, 0);
          }
        }
        if (f.command == cmd::kDiscovery) {
          if (f.kind == FaultKind::Silent) continue;  // still counted as a datagram below
          if (f.kind == FaultKind::Malformed) out[2] = 'X';
        }
        if (::sendto(udpFd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl) > 0)
          Update([](NvrSimStats& s) { ++s.discoveryAnswers; });
      }
      Update([](NvrSimStats& s) { ++s.discoveryDatagrams; });
    }
  }

  bool OpenListener(const std::string& addr, std::uint16_t port, int type, int* fdOut, std::uint16_t* portOut,
                    std::string* error) {
    int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) {
      *error = Errno("socket");
      return false;
    }
    SetNonBlockingCloexec(fd);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
      *error = "not an IPv4 address: " + addr;
      ::close(fd);
      return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0) {
      *error = Errno("bind");
      ::close(fd);
      return false;
    }
    if (type == SOCK_STREAM && ::listen(fd, 16) < 0) {
      *error = Errno("listen");
      ::close(fd);
      return false;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *fdOut = fd;
    *portOut = ntohs(sa.sin_port);
    return true;
  }

  void CloseAll() {
    for (int& fd : listenFd) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (udpFd >= 0) ::close(udpFd);
    udpFd = -1;
    for (int& fd : wake) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
};

NvrSim::NvrSim(NvrSimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

NvrSim::~NvrSim() { Stop(); }

bool NvrSim::Start(std::string* error) {
  std::string err;
  Impl& d = *impl_;
  if (d.running) return true;
  d.stopping = false;
  NvrSimConfig cfg = Config();
  if (cfg.channelCount < 0 || cfg.channelCount > 64) err = "channel count must be 0 to 64";
  bool ok = err.empty() && ::pipe(d.wake) == 0;
  if (ok) {
    SetNonBlockingCloexec(d.wake[0]);
    SetNonBlockingCloexec(d.wake[1]);
  } else if (err.empty()) {
    err = Errno("pipe");
  }
  const std::uint16_t want[3] = {cfg.controlPort, cfg.liveVideoPort, cfg.liveAudioPort};
  for (int i = 0; ok && i < 3; ++i) ok = d.OpenListener(cfg.address, want[i], SOCK_STREAM, &d.listenFd[i], &d.ports[i], &err);
  if (ok && cfg.discoveryPort >= 0) {
    std::string a = cfg.discoveryAddress.empty() ? cfg.address : cfg.discoveryAddress;
    ok = d.OpenListener(a, static_cast<std::uint16_t>(cfg.discoveryPort), SOCK_DGRAM, &d.udpFd, &d.udpPort, &err);
  }
  if (!ok) {
    d.CloseAll();
    if (error) *error = err;
    return false;
  }
  d.running = true;
  d.acceptThread = std::thread([&d] { d.AcceptLoop(); });
  if (d.udpFd >= 0) d.udpThread = std::thread([&d] { d.DiscoveryLoop(); });
  return true;
}

void NvrSim::Stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  {
    std::lock_guard<std::mutex> g(d.mu);
    d.stopping = true;
  }
  d.cv.notify_all();
  if (d.wake[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t w = ::write(d.wake[1], &b, 1);
  }
  if (d.acceptThread.joinable()) d.acceptThread.join();
  if (d.udpThread.joinable()) d.udpThread.join();
  std::list<std::shared_ptr<Conn>> all;
  {
    std::lock_guard<std::mutex> g(d.connMu);
    all.swap(d.conns);
  }
  for (auto& c : all) {
    std::lock_guard<std::mutex> g(c->writeMu);
    if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
  }
  for (auto& c : all)
    if (c->thread.joinable()) c->thread.join();
  d.CloseAll();
  d.running = false;
}

bool NvrSim::Running() const { return impl_->running; }

bool NvrSim::AdoptConnection(int fd, ConnectionKind kind) {
  if (!impl_->running) {
    ::close(fd);
    return false;
  }
  return impl_->Adopt(fd, static_cast<Role>(kind));
}
std::uint16_t NvrSim::ControlPort() const { return impl_->ports[0]; }
std::uint16_t NvrSim::LiveVideoPort() const { return impl_->ports[1]; }
std::uint16_t NvrSim::LiveAudioPort() const { return impl_->ports[2]; }
std::uint16_t NvrSim::DiscoveryPort() const { return impl_->udpFd >= 0 ? impl_->udpPort : 0; }

void NvrSim::SetFault(const FaultConfig& fault) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->cfg.fault = fault;
}

void NvrSim::SetRecordRanges(std::vector<RecordRange> ranges) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->cfg.records = std::move(ranges);
}

void NvrSim::AddLogEntry(const LogEntry& entry) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->cfg.log.push_back(entry);
}

void NvrSim::SetChannelStatus(int channel, std::uint8_t status) {
  if (channel < 1 || channel > 64) return;
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->channelStatus[channel - 1] = status;
}

void NvrSim::SetChannelConditions(int channel, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint16_t w8,
                                  std::uint16_t w10) {
  if (channel < 1 || channel > 64) return;
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->conditions[channel - 1] = {b5, b6, b7, w8, w10};
}

void NvrSim::SetCamera(int channel, const CameraInfo& info) {
  if (channel < 1 || channel > 64) return;
  std::lock_guard<std::mutex> g(impl_->mu);
  auto& cams = impl_->cfg.cameras;
  while (cams.size() < static_cast<std::size_t>(channel)) cams.push_back(CameraFor(impl_->cfg, static_cast<int>(cams.size()) + 1));
  cams[channel - 1] = info;
}

void NvrSim::SetLiveStreamHooks(std::shared_ptr<LiveStreamHooks> hooks) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->hooks = std::move(hooks);
}

int NvrSim::InjectEvent(std::uint32_t code, std::uint8_t channel, std::optional<std::uint32_t> time) {
  std::vector<std::uint8_t> p(kEventEntrySize, 0);
  {
    std::lock_guard<std::mutex> g(impl_->mu);
    LogEntry e{time ? *time : impl_->NowLocked(), code, channel, 1};
    impl_->cfg.log.push_back(e);
    PutEventEntry(p.data(), e, static_cast<std::uint16_t>(impl_->cfg.zoneMinutes), impl_->cfg.dstMinutes);
  }
  return impl_->Broadcast(cmd::kEventNotify, p);
}

int NvrSim::NotifyCameraChanged(int channel, bool removed) {
  std::vector<std::uint8_t> p(kChannelInfoSize, 0);
  {
    std::lock_guard<std::mutex> g(impl_->mu);
    CameraInfo info = CameraFor(impl_->cfg, channel);
    if (removed) info.mark = 255;
    PutChannelInfo(p.data(), static_cast<std::uint32_t>(channel), info);
  }
  return impl_->Broadcast(cmd::kCameraChanged, p);
}

int NvrSim::NotifyReload() { return impl_->Broadcast(cmd::kReloadNotify, {}); }

int NvrSim::SendHeartbeat(std::uint32_t counter) {
  std::vector<std::uint8_t> p(4, 0);
  PutU32(p.data(), counter);
  int n = impl_->Broadcast(cmd::kHeartbeat, p);
  if (n) impl_->Update([n](NvrSimStats& s) { s.heartbeatsSent += static_cast<std::uint32_t>(n); });
  return n;
}

void NvrSim::DropConnections() {
  std::vector<std::shared_ptr<Conn>> all;
  {
    std::lock_guard<std::mutex> g(impl_->connMu);
    all.assign(impl_->conns.begin(), impl_->conns.end());
  }
  for (auto& c : all) Impl::RequestReset(*c);
}

NvrSimStats NvrSim::Stats() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->stats;
}

bool NvrSim::WaitFor(const std::function<bool(const NvrSimStats&)>& pred, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lk(impl_->mu);
  return impl_->cv.wait_for(lk, timeout, [&] { return pred(impl_->stats); });
}

std::uint32_t NvrSim::RecorderNow() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->NowLocked();
}

NvrSimConfig NvrSim::Config() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->cfg;
}

}  // namespace nvrsim
