// Vendrilac's streaming side: one CVendrilacStreamer object serves one camera
// stream (HTTP-CGI multipart or RTSP) with its events. Life: construct, Open,
// set callbacks and messages, SetTimeout, Connect (or a variant), Play,
// Pause/Play to pause and resume, Disconnect, Close, destroy.
//
// Every method returns 0 or a negative result code (below). Callbacks run on
// the library's threads (media, event, RTSP loop, watchdog), never on the
// caller's; window messages are posted. A callback may call Disconnect or
// Close on its own session: the call then does not wait for the thread it
// runs on, which ends when the callback returns.
#pragma once

#include <win/types.h>

// Result codes of the streamer.
enum VendrilacResult : int {
    VENDRILAC_OK = 0,
    VENDRILAC_E_URL_NO_SCHEME = -3,  // the URL has no "://"
    VENDRILAC_E_PROBE_FIRST = -101,  // -101..-107: TCP probe of the URL's host and port
    VENDRILAC_E_PROBE_LAST = -107,
    VENDRILAC_E_WEB_PROBE_FIRST = -1010,  // -1010..-1070: probe of the web port (ten times the probe code)
    VENDRILAC_E_WEB_PROBE_LAST = -1070,
    VENDRILAC_E_NO_RECORD = -301,         // no free session record
    VENDRILAC_E_NO_SESSION = -302,        // no session on this object
    VENDRILAC_E_NULL = -303,              // a required pointer is null (or a name/password too long), or no transport
    VENDRILAC_E_STREAM_SELECTION = -304,  // stream selection not 1 or 2
    VENDRILAC_E_URL = -305,        // URL shorter than 10 or longer than 127 characters, or a scheme given to Connect3
    VENDRILAC_E_WEB_PORT = -306,   // web port outside 1..65535
    VENDRILAC_E_CONNECTED = -307,  // already connected
    VENDRILAC_E_NOT_CONNECTED = -308,     // not connected (or no settings table)
    VENDRILAC_E_NO_CREDENTIALS = -309,    // no user name or password available
    VENDRILAC_E_SETTINGS_REQUEST = -310,  // the settings page request failed
    VENDRILAC_E_SETTINGS_EMPTY = -311,    // the settings page is empty
    VENDRILAC_E_NOT_PAUSED = -312,        // Play on a streaming session that is not paused
    VENDRILAC_E_NOT_STREAMING = -313,     // Pause on a session that is not streaming
    VENDRILAC_E_STREAM_REQUEST = -314,    // the HTTP stream request failed
    VENDRILAC_E_NO_ALARM_OUTPUT = -315,   // the camera's alarm output is not enabled
    VENDRILAC_E_UNAUTHORIZED = -316,      // the settings page was refused with HTTP 401
    VENDRILAC_E_KEY_OPEN = -318,          // the key is already open
    VENDRILAC_E_MEM_URL = -321,           // -321..-327: out of memory for the URL record, settings table,
    VENDRILAC_E_MEM_SETTINGS = -322,      //   multipart parser, stream connection, RTSP client or frame
    VENDRILAC_E_MEM_PARSER = -323,        //   buffer, audio buffer, event channel
    VENDRILAC_E_MEM_STREAM = -324,
    VENDRILAC_E_MEM_RTSP = -325,
    VENDRILAC_E_MEM_AUDIO = -326,
    VENDRILAC_E_MEM_EVENTS = -327,
    VENDRILAC_E_APPLY_SETTINGS = -331,  // applying the settings failed
    VENDRILAC_E_SCHEME = -333,          // the URL scheme is neither "http" nor "rtsp"
};

// Stream selections and Connect3 schemes.
enum : int { VENDRILAC_STREAM_MPEG4 = 1, VENDRILAC_STREAM_MJPEG = 2 };
enum : int { VENDRILAC_SCHEME_HTTP = 1, VENDRILAC_SCHEME_RTSP = 2 };
// Frame types handed to the video callbacks.
enum : int { VENDRILAC_FRAME_KEY = 1, VENDRILAC_FRAME_P = 2 };

extern "C" {
typedef void (*VendrilacVideoCb)(int key, void* user, long frameTime, unsigned char* data, int length, int frameType);
typedef void (*VendrilacVideoExCb)(int key, unsigned char* data, unsigned int length, int frameType,
                                   SYSTEMTIME frameTime, void* user, unsigned long reserved);
typedef void (*VendrilacAudioCb)(int key, void* user, long frameTime, unsigned char* data, int length);
typedef void (*VendrilacAudioExCb)(int key, unsigned char* data, unsigned int length, SYSTEMTIME frameTime, void* user,
                                   unsigned long reserved);
typedef void (*VendrilacCloseCb)(int key, SYSTEMTIME now, void* user, unsigned long reserved);
typedef void (*VendrilacOnOffCb)(int key, SYSTEMTIME eventTime, int on, void* user, unsigned long reserved);
typedef void (*VendrilacMotionCb)(int key, SYSTEMTIME eventTime, int area, void* user, unsigned long on);
typedef void (*VendrilacVideoLossCb)(int key, SYSTEMTIME eventTime, int value, void* user, unsigned long reserved);
typedef void (*VendrilacTextCb)(int key, char* text, void* user, unsigned long reserved);
}

struct StreamSession;

class CVendrilacStreamer {
public:
    CVendrilacStreamer();
    virtual ~CVendrilacStreamer();
    // Copies share the session.
    CVendrilacStreamer(const CVendrilacStreamer&) = default;
    CVendrilacStreamer& operator=(const CVendrilacStreamer&) = default;

    // Claims a session record: -301 when none is free, -318 when an open
    // session has this key. Starts the library's watchdog the first time.
    int Open(int key, void* user);
    // Disconnects a connected session first, then frees the record.
    int Close();

    // url: "http://[user:password@]host[:port]/..." or "rtsp://..."; stream
    // 1 MPEG-4, 2 MJPEG; useTcp > 0: RTP inside the RTSP connection.
    int Connect(char* url, int stream, int useTcp, int webPort);
    int Connect2(char* url, char* user, char* password, int stream, int useTcp, int webPort);
    int Connect3(char* address, char* user, char* password, int scheme, int stream, int useTcp, int webPort);
    // The same checks, then the connect runs on a thread of its own; the
    // result is posted with SetMsgConnectResult's message (wParam the code,
    // lParam the user pointer).
    int ConnectNonBlock(char* url, int stream, int useTcp, int webPort);
    int ConnectNonBlock2(char* url, char* user, char* password, int stream, int useTcp, int webPort);
    int ConnectNonBlock3(char* address, char* user, char* password, int scheme, int stream, int useTcp, int webPort);
    int SetMsgConnectResult(HWND window, UINT message);
    int Disconnect();

    int Play();
    int Pause();  // toggles
    // Connect and data time-outs in seconds (1..30; 0 or less: 5 and 10).
    int SetTimeout(int connectSeconds, int dataSeconds, int third, int fourth);

    int SetCbFuncReceiveVideoData(VendrilacVideoCb cb);
    int SetCbFuncReceiveVideoDataEx(VendrilacVideoExCb cb);
    // blockSize: bytes per audio block, 1024..8000.
    int SetCbFuncReceiveAudioData(VendrilacAudioCb cb, int blockSize);
    int SetCbFuncReceiveAudioDataEx(VendrilacAudioExCb cb, int blockSize);
    int SetCbFuncCloseSession(VendrilacCloseCb cb);
    int SetcbFuncAlarm(VendrilacOnOffCb cb);
    int SetcbFuncSensor(VendrilacOnOffCb cb);
    int SetcbFuncMotion(VendrilacMotionCb cb);
    int SetcbFuncVideoLoss(VendrilacVideoLossCb cb);
    int SetcbFuncMaintanence(VendrilacTextCb cb);
    int SetcbFuncUpdateFunc(VendrilacTextCb cb);
    // Posted (wParam key, lParam user pointer) when the stream ends or falls silent.
    int SetMsgCloseSession(HWND window, UINT message);

    // Each: -302 no session, -303 null output, -308 not connected.
    int GetVideoCodecName(char* name);  // at least 8 characters
    int GetAudioCodecName(char* name);  // at least 8 characters
    int GetVideoResolution(SIZE* size);
    int GetVideoSourceFormat(int* format);
    int GetDeviceName(char* name);  // at least 24 characters
    int GetTimeZone(int* zone);
    int GetFrameRate(int* rate);
    int GetDualFrameRate(int* rate);
    // Copies the value of a settings-page key (value buffer of at least 8192
    // bytes); outputs unchanged when the key is missing.
    int GetCameraInfo(char* name, char* value, int* length);
    int GetFtpPortNum(int* port);
    int GetRtspPortNum(int* port);
    int GetRtspDualPortNum(int* port);
    int GetWebPortNum(int* port);
    // -315 when the camera's alarm output is not enabled.
    int SetAlarmState(int state);
    int GetAlarmState(int* state);

private:
    int Prepare(char* url, int stream, int useTcp, int webPort);
    int ConnectCommon(char* url, int stream, int useTcp, int webPort, bool block);
    int StoreCredentials(const char* user, const char* password);
    int BuildUrl(char* address, int scheme, char* url);

    StreamSession* m_pSession = nullptr;
    int m_nIndex = -1;
};
