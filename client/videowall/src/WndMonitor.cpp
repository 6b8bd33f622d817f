// The video tile: connection and registration, the manager's callbacks,
// status codes and texts, the event path, mouse, menu and commands.
#include <videowall/WndMonitor.h>
#include <zyvcommon/ModelId.h>
#include <videowall/TileMenu.h>

#include <videowall/WallHost.h>
#include <videowall/WndMonitorManager.h>
#include "WallTrace.h"

#include <mfc/menu.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The caption text of each status that has one.
const struct {
    TileStatus status;
    const char* text;
} kStatusTexts[] = {
    {TILE_STATUS_ALREADY_CONNECTED, "Подключение уже существует"},
    {TILE_STATUS_CONNECTING, "Выполняется подключение"},
    {TILE_STATUS_CONNECTED, "Подключение выполнено"},
    {TILE_STATUS_NO_VIDEO, "Нет видео"},
    {TILE_STATUS_STARTING_VIDEO, "Выполняется воспроизведение видео"},
    {TILE_STATUS_LIVE, "Воспроизведение видео"},
    {TILE_STATUS_STOPPING_VIDEO, "Остановка видео"},
    {TILE_STATUS_STOPPING_PLAYBACK, "Остановка видео"},
    {TILE_STATUS_DISCONNECTING, "Выполняется отключение"},
    {TILE_STATUS_DISCONNECTED, "Произошло отключение"},
    {TILE_STATUS_IP_NOT_AUTHORIZED, "Ошибка: Неавторизованный IP"},
    {TILE_STATUS_USER_NOT_AUTHORIZED, "Ошибка: Неавторизованный пользователь"},
    {TILE_STATUS_NO_PICTURE, "Ошибка: Изображение отсутствует"},
    {TILE_STATUS_VIDEO_CHANNEL_CLOSED, "Ошибка: Отключение видео канала"},
    {TILE_STATUS_VIDEO_SERVER_FULL, "Ошибка: Видео сервер переполнен"},
    {TILE_STATUS_NO_SOUND, "Ошибка: Нет звука"},
    {TILE_STATUS_AUDIO_CHANNEL_CLOSED, "Ошибка: Отключение аудио канала"},
    {TILE_STATUS_AUDIO_SERVER_FULL, "Ошибка: Аудио сервер переполненl"},
    {TILE_STATUS_PROTOCOL_VERSION, "Ошибка: Версия WESP"},
    {TILE_STATUS_BAD_PACKET, "Ошибка: Неправильный пакет"},
    {TILE_STATUS_BAD_CATEGORY, "Ошибка: Неправильный CAT"},
    {TILE_STATUS_BAD_COMMAND, "Ошибка: Неправильная команда"},
    {TILE_STATUS_BAD_OPTION, "Ошибка: Неправильная OPT"},
    {TILE_STATUS_CONNECT_FAILED, "Ошибка: Ошибка при подключении"},
    {TILE_STATUS_CONNECTION_LOST, "Ошибка: Произошло отключение"},
    {TILE_STATUS_SOCKET_ERROR, "Ошибка: Ошибка сокета"},
    {TILE_STATUS_VIDEO_FAILED, "Ошибка: Изображение отсутствует"},
    {TILE_STATUS_SOCKET_SEND, "Ошибка: Отправка через сокет"},
    {TILE_STATUS_SOCKET_RECEIVE, "Ошибка: Получение через сокет"},
    {TILE_STATUS_BODY_SIZE, "Ошибка: Размер тела"},
    {TILE_STATUS_BAD_DATA, "Ошибка: Неправильные данные"},
    {TILE_STATUS_INTERNAL, "Ошибка: Внутренняя"},
    {TILE_STATUS_OUT_OF_RANGE, "Ошибка: Вне диапазона"},
    {TILE_STATUS_NO_SUCH_VALUE, "Ошибка: Несуществующее заданное значение"},
    {TILE_STATUS_BAD_CONTENT, "Ошибка: Неправильное содержание"},
    {TILE_STATUS_WRITE_ERROR, "Ошибка: Ошибка записи"},
    {TILE_STATUS_DIRECTX_CREATE, "Ошибка: Ошибка при создании DirectX"},
    {TILE_STATUS_DIRECTX_INTERFACE, "Ошибка: Сбой при запросе интерфейса DirectX "},
    {TILE_STATUS_DIRECTX_INIT_1, "Ошибка: Сбой 1 инициализации DirectX"},
    {TILE_STATUS_DIRECTX_INIT_2, "Ошибка: Сбой 2 инициализации DirectX"},
    {TILE_STATUS_OTHER_ERROR, "Ошибка: Другие ошибки"},
    {TILE_STATUS_BAD_PASSWORD, "Ошибка: Ошибка пароля"},
    {TILE_STATUS_ADMIN_CONNECTED, "Ошибка: Администратор подключен"},
    {TILE_STATUS_SOCKET_CONNECT, "Ошибка при подключении сокета"},
    {TILE_STATUS_NO_CAMERA_INFO, "Нет информации о камере"},
    {TILE_STATUS_CMS_FULL, "Ошибка: Переполнение подключения Weskomar CMS"},
    {TILE_STATUS_CAMERA_NOT_ASSIGNED, "Ошибка: Камера не назначена"},
    {TILE_STATUS_PLAYED_ELSEWHERE, "Ошибка: Другая система уже осуществляет воспроизведение"},
    {TILE_STATUS_NO_PERMISSION, "Ошибка: Нет разрешения"},
    {TILE_STATUS_BAD_DVR_ID, "Ошибка: Неправильный ID DVR"},
    {TILE_STATUS_STREAM_LOCKED, "Ошибка: Заблокированный поток"},
    {TILE_STATUS_DATA_CHANNEL_BUSY, "Ошибка: Занят канал данных"},
    {TILE_STATUS_AUTHORIZED, "Error : Authorized"},
    {TILE_STATUS_NETWORK_PROBLEMS, "Error : Network Problems"},
    {TILE_STATUS_NO_MORE_STREAM, "Error : No More Stream"},
    {TILE_STATUS_WRONG_MEDIA_TYPE, "Error : Wrong Media Type"},
    {TILE_STATUS_KEY_CREATE, "Ошибка: Ошибка при создании ключа"},
    {TILE_STATUS_UNKNOWN_SYSTEM_ERROR, "Ошибка: Неизвестная ошибка системы"},
    {TILE_STATUS_STREAM_PORT, "Ошибка: Ошибка порта потока"},
    {TILE_STATUS_NOT_REGISTERED, "Ошибка: не зарегестрировано"},
    {TILE_STATUS_COVERT, "Covert"},
    {TILE_STATUS_CAMERA_USER_LIMIT, "Error: Camera user-number limit"},
    {TILE_STATUS_CODEC_NOT_SUPPORTED, "Error : Not supported CODEC"},
    {TILE_STATUS_CAMERA_CONNECT_FAILED, "Error : Camera connection fail"},
    {TILE_STATUS_CAMERA_DISCONNECTED, "Error : Camera is disconnected"},
    {TILE_STATUS_PROTOCOL_MISMATCH, "Error : Protocol mismatch"},
    {TILE_STATUS_NO_DATA, "Error : No data received "},
    {TILE_STATUS_AUTHORIZATION_FAILED, "Error : Authorization fail"},
    {TILE_STATUS_ADMIN_ID_IN_USE, "Error : Admin ID is already used"},
    {TILE_STATUS_NO_RIGHTS, "Error : Do not have rights"},
};

// Takes the first matching row of the table. A status without a row gives an empty string and not
// null, so the result can go straight into a CString or a caption.
const char* StatusTextOf(TileStatus status) {
    for (const auto& e : kStatusTexts)
        if (e.status == status) return e.text;
    return "";
}

// Tile menu commands.
enum : UINT {
    // Names ending in 2 or 3 are second ids of the same command, and OnTileCommand treats both
    // alike. The numbers have to agree with the items of menu 188, which ShowContextMenu loads and
    // changes by id.
    ID_DISCONNECT = 33041,
    ID_DISCONNECT2 = 32878,
    ID_FULLSCREEN = 33039,
    ID_PTZ = 33159,
    ID_PTZ3 = 33158,
    ID_COPY = 32916,
    ID_COPY3 = 32903,
    ID_PRINT = 32905,
    ID_PRINT3 = 32891,
    ID_SPEAKER = 32910,
    ID_SPEAKER3 = 32897,
    ID_MIC = 32912,
    ID_MIC3 = 32899,
    ID_RELAY = 32909,
    ID_RELAY3 = 32896,
    ID_FLIP = 32915,
    ID_FLIP3 = 33156,
    ID_INSTANT = 32998,
    ID_INSTANT3 = 32956,
    ID_RECORD = 33005,
    ID_RECORD3 = 33004,
    ID_VIDEOOPT = 33043,
    ID_VIDEOOPT3 = 33045,
    ID_PROPS = 33013,
    ID_PROPS3 = 33014,
    ID_ZOOM = 32914,
    ID_ZOOM3 = 32901,
    ID_EMAIL = 32908,
    ID_EMAIL3 = 32894,
    ID_FTP = 33155,
    ID_FTP3 = 32904,
};

}  // namespace

CString GetMonitorStatusText(TileStatus status) { return CString(StatusTextOf(status)); }

// The result is compared as an unsigned 32-bit value because the codes have their top bit set. A
// code that is not listed becomes TILE_STATUS_CONNECT_FAILED, which SetStatus also reports to the
// parent; a listed one such as 0x80000069, the bad password, only changes the status and the
// caption.
TileStatus ConnectResultToStatus(ZYV_RESULT r) {
    switch (static_cast<DWORD>(r)) {
    case 0x80000013u: return TILE_STATUS_NO_DATA;
    case 0x80000064u: return TILE_STATUS_AUTHORIZATION_FAILED;
    case 0x80000065u: return TILE_STATUS_ADMIN_ID_IN_USE;
    case 0x80000066u: return TILE_STATUS_NO_RIGHTS;
    case 0x80000067u: return TILE_STATUS_CAMERA_USER_LIMIT;
    case 0x80000068u: return TILE_STATUS_USER_NOT_AUTHORIZED;
    case 0x80000069u: return TILE_STATUS_BAD_PASSWORD;
    default: return TILE_STATUS_CONNECT_FAILED;
    }
}

// Kept apart from ConnectResultToStatus because the fallback differs: an unknown code here means
// that the video failed, not the connection. Both that fallback and 0x800003EA are among the
// statuses SetStatus reports to the parent.
TileStatus LiveStartResultToStatus(ZYV_RESULT r) {
    switch (static_cast<DWORD>(r)) {
    case 0x80000013u: return TILE_STATUS_NO_DATA;
    case 0x800003EAu: return TILE_STATUS_VIDEO_CHANNEL_CLOSED;
    case 0x800003EBu: return TILE_STATUS_CAMERA_CONNECT_FAILED;
    case 0x800003ECu: return TILE_STATUS_CAMERA_DISCONNECTED;
    case 0x800003EDu: return TILE_STATUS_PROTOCOL_MISMATCH;
    case 0x800004B0u: return TILE_STATUS_CODEC_NOT_SUPPORTED;
    default: return TILE_STATUS_VIDEO_FAILED;
    }
}

// The record starts out cleared. Elsewhere in the class a negative lMonitorKey stands for a tile
// without a connection, and events, flip, PTZ and the menu are refused for it.
CWndMonitor::CWndMonitor(int nMonitorNumber) : m_nMonitorNumber(nMonitorNumber) { ClearMonitorConnectionInfo(m_info); }

// Destroying the window comes first, since its WM_DESTROY handling unregisters the tile and stops
// a recording. The test after it covers a tile that is registered but has no window.
CWndMonitor::~CWndMonitor() {
    if (GetSafeHwnd()) DestroyWindow();
    if (m_bRegistered) {
        m_bRegistered = 0;
        UnRegisteration();
    }
    ReleaseBackBuffer();
}

// ---- connection ----

BOOL CWndMonitor::LoadConnectionInfo(int key) {
    // Fills m_conn from the frame's request and device records for this key. On FALSE nothing has
    // been copied, and ConnectCamera gives up without setting a status.
    CWallHost* host = GetWallHost();
    if (!host) return FALSE;
    tagMonitorCommandInfo record;
    tagDeviceInfo device;
    std::memset(&record, 0, sizeof record);
    std::memset(&device, 0, sizeof device);
    if (!host->FindMonitorRequest(m_nRequestOrigin, key, &record, &device)) return FALSE;
    const tagMonitorConnectionInfo block = record.Block();
    // The model comes from the tile's own m_info and not from the record just found, so m_info has
    // to be filled before ConnectCamera is called.
    m_conn.modelID = m_info.DeviceInfo.ModelID;
    m_conn.deviceID = block.nDeviceID;
    m_conn.cameraID = block.nCameraID;
    m_conn.channel = block.nCameraNumber;
    m_conn.nvrModelID = -1;
    // Only a model of kind 2 has an assigned camera to ask for; for the others nvrModelID stays at
    // -1.
    if (ZyvModelKind(m_conn.modelID) == 2) {
        m_conn.nvrModelID = NVRAssignModelID();
        m_conn.nvrChannel = NVRAssignChannel();
    }
    m_conn.port = static_cast<unsigned short>(device.Port);
    m_conn.port2 = device.Port2;
    m_conn.port3 = device.Port3;
    zyv::Utf8CopyToField(m_conn.address, sizeof m_conn.address, device.Connection);
    zyv::Utf8CopyToField(m_conn.user, sizeof m_conn.user, device.UserName);
    zyv::Utf8CopyToField(m_conn.password, sizeof m_conn.password, device.Password);
    return TRUE;
}

// Loads the connection data, registers in one of three ways and applies the window options. The
// device pointer is not used: the device record is looked up again by key. Success here only means
// registered; the status moves on from "connecting" when OnConnect and OnLiveVideoStart are
// called.
void CWndMonitor::ConnectCamera(int key, tagDeviceInfo*, int kind) {
    m_conn = ConnectionData{};
    if (!LoadConnectionInfo(key)) return;
    ApplyRenderOptions();
    WallTrace("##### 1. Wnd No. = %d, Reg !!!\n", m_nMonitorNumber);
    for (auto& row : m_indicators) std::memset(row, 0, sizeof row);
    SetStatus(TILE_STATUS_CONNECTING);
    CWallHost* host = GetWallHost();
    BOOL ok;
    // Kind 14 joins the session of the panorama's source tile. Otherwise a camera the frame has
    // both cached and given an event connection shares that connection's session, and no second
    // one is opened to the device.
    if (kind == 14) ok = RegisterToSourceSession();
    else if (host && host->FindCachedCamera(m_conn.deviceID, m_conn.cameraID, m_conn.channel) &&
             host->FindEventConnection(m_conn.deviceID, m_conn.cameraID))
        ok = RegisterToDeviceSession();
    // A cached camera whose device has no event connection (the frame keeps
    // one per device only in that event mode) opens its own session.
    else ok = RegisterByAddress();
    if (ok) {
        WallTrace("[m_nMonitorNumber = %d] Registeration Success !!!\n", m_nMonitorNumber);
        // Without a host the options fall back to pixel format 1, no deinterlacing and no OSD.
        SetPixelFormat(host && host->GetYUVRGB() == 2 ? 6 : 1);
        SetVideoDeInteraced(host && host->GetDeinterlace() == 1);
        SetEnableOSD(host && host->GetWindowMode() == 2);
        m_bRegistered = 1;
        CZyvSession* s = GetSession();
        // A session that was joined may already be streaming this channel. The tile then goes live
        // at once, without waiting for a start notification.
        if (CZyvSession::IsValidSession(s) && s->GetChannelState(GetChannel()) == 1) OnLiveVideoStart(0);
    } else {
        WallTrace("[m_nMonitorNumber = %d] Registeration Fail !!!\n", m_nMonitorNumber);
        m_bRegistered = 0;
        m_bError = 1;
        m_bLive = 0;
        // m_bLive has to be 0 by now, or SetStatus would return before it shows the text and
        // reports the error.
        SetStatus(TILE_STATUS_NOT_REGISTERED);
    }
}

BOOL CWndMonitor::RegisterByAddress() {
    SetChannel(m_conn.channel);
    // The filter holds neither 4 nor 8, the bits StartAudio and StartMic add later, so a tile
    // begins without sound and microphone. Like the channel, it is set before registering in all
    // three ways.
    SetFilter(0x3233);
    if (Registeration(m_conn.modelID, m_conn.address, m_conn.port, 1) != 0) return FALSE;
    // With the connection flag already at 1 the name is resolved right here, as OnConnect does for
    // a new connection.
    if (GetConnectionFlag() == 1) ResolveNVRCameraName(GetChannel());
    return TRUE;
}

BOOL CWndMonitor::RegisterToDeviceSession() {
    CWallHost* host = GetWallHost();
    // Looks the connection up again and checks both the notification and its session before use,
    // since the frame hands out plain pointers. Any failure returns FALSE, and ConnectCamera then
    // shows the tile as not registered.
    CZyvNotification* n = host ? host->FindEventConnection(m_conn.deviceID, m_conn.cameraID) : nullptr;
    if (!n || !CMemoryChecker::IsValidMemory(n)) return FALSE;
    CZyvSession* s = n->GetSession();
    if (!CMemoryChecker::IsValidMemory(s)) return FALSE;
    // The channel is the one the event connection uses, not m_conn.channel.
    SetChannel(n->GetChannel());
    SetFilter(0x3233);
    if (Registeration(s) != 0) return FALSE;
    if (GetConnectionFlag() == 1) ResolveNVRCameraName(GetChannel());
    return TRUE;
}

BOOL CWndMonitor::RegisterToSourceSession() {
    CWallHost* host = GetWallHost();
    // The tile named by m_nPanoramaSource must exist and have a valid session; this tile opens
    // none of its own for a panorama.
    CWndMonitor* src = host ? host->GetPanoramaSourceTile(m_nPanoramaSource) : nullptr;
    if (!src || !CMemoryChecker::IsValidMemory(static_cast<CZyvNotification*>(src))) return FALSE;
    CZyvSession* s = src->GetSession();
    if (!CMemoryChecker::IsValidMemory(s) || !CZyvSession::IsValidSession(s)) return FALSE;
    SetChannel(src->GetChannel());
    // A narrower filter than the 0x3233 of the other two ways: the bits 0x3201 are left out.
    SetFilter(0x32);
    if (Registeration(s) != 0) return FALSE;
    if (GetConnectionFlag() == 1) ResolveNVRCameraName(GetChannel());
    return TRUE;
}

void CWndMonitor::OnRequireAuthentication(CString& user, CString& password) {
    // Formatting through "%s" copies the text as it is, so a percent sign in a password is not
    // taken for a format. The values come from m_conn, which LoadConnectionInfo must have filled.
    user.Format("%s", m_conn.user);
    password.Format("%s", m_conn.password);
}

void CWndMonitor::OnRequirePort(unsigned short* ports, int count) {
    const unsigned short values[3] = {static_cast<unsigned short>(m_conn.port2),
                                      static_cast<unsigned short>(m_conn.port3), 0};
    // Writes at most three ports and never more than count; entries after the third are left as
    // they were.
    for (int i = 0; i < count && i < 3; ++i) ports[i] = values[i];
}

void CWndMonitor::OnRegNotification() {
    WallTrace("CWndMonitor::OnRegNotification( [ Session : 0x%x ] )\n", 0);
    m_nOsdEventBits = 0;
}

void CWndMonitor::OnUnRegNotification() { WallTrace("CWndMonitor::OnUnRegNotification( [ Session : 0x%x ] )\n", 0); }

void CWndMonitor::OnZyvNVRStatus(ZYV_RESULT status) {
    // Both codes turn the device's icon off; OnConnect turns it on again for an NVR. Other codes
    // change nothing.
    const DWORD v = static_cast<DWORD>(status);
    if (v == 0x800003E8u || v == 0x800003E9u)
        if (CWallHost* host = GetWallHost()) host->SetDeviceConnectedIcon(0, m_conn.deviceID, -1);
}

void CWndMonitor::OnConnect(ZYV_RESULT result) {
    CWallHost* host = GetWallHost();
    if (result == 0) {
        WallTrace("##### Wnd No. = %d, Connection Success !!!\n", m_nMonitorNumber);
        ResolveNVRCameraName(GetChannel());
        SetStatus(TILE_STATUS_CONNECTED);
        if (host) {
            // For a camera behind the maker's own NVR the tree is not marked yet: the connection
            // alone does not show that its channel delivers video. OnLiveVideoStart makes the same
            // call for those cameras once the picture starts.
            if (!(IsNVR() && IsZyvVendor()))
                host->UpdateTreeCameraMarks(1, m_nOwnerKind, m_conn.deviceID, m_info.nCameraNumber);
            if (IsNVR()) host->SetDeviceConnectedIcon(1, m_conn.deviceID, -1);
        }
    } else {
        m_bError = 1;
        SetStatus(ConnectResultToStatus(result));
        WallTrace("##### Wnd No. = %d, Connection Fail !!!\n", m_nMonitorNumber);
    }
}

void CWndMonitor::OnDisconnect(ZYV_RESULT result) {
    WallTrace("CWndMonitor::OnDisconnect( [ Session : 0x%x ] )\n", 0);
    // A result of zero leaves status and flags untouched, so a normal end of the connection is not
    // shown as an error.
    if (result == 0) return;
    m_bError = 1;
    // Comes before SetStatus because it clears m_bLive; while that is set, the lost connection
    // would be neither shown nor reported.
    ResetLiveState();
    SetStatus(TILE_STATUS_CONNECTION_LOST);
}

// Reached from the manager and also directly from ConnectCamera when a shared session is already
// streaming. Either way the indicators, sound flags and flip are reset first, so nothing of an
// earlier stream carries over to the new one.
void CWndMonitor::OnLiveVideoStart(ZYV_RESULT result) {
    WallTrace("####### ####### m_nMonitorNumber = %d, Live Video Start !!! Result=%d \n", m_nMonitorNumber,
              int(result));
    ResetEventIndicators();
    if (result != 0) {
        m_bLiveStarted = 0;
        m_nLayoutState = 0;
        m_bError = 1;
        m_bLive = 0;
        if (static_cast<DWORD>(result) == 0x800003EAu) ResetLiveState();
        SetStatus(LiveStartResultToStatus(result));
    } else {
        m_strCodecName.Empty();
        m_strResolution.Empty();
        m_bLiveStarted = 1;
        m_bError = 0;
        m_nLayoutState = 1;
        // The order matters: SetStatus writes the caption only while m_bLive is 0, so the flag is
        // set after it.
        SetStatus(TILE_STATUS_LIVE);
        m_bLive = 1;
        if (GetSafeHwnd()) {
            CRect client;
            GetClientRect(&client);
            // LayoutVideoRect works out m_video for the client size; the render then takes it as
            // edges, so x = 10 with a width of 320 gives a right edge of 330.
            LayoutVideoRect(client.Width(), client.Height());
            RECT r{m_video.x, m_video.y, m_video.x + m_video.width, m_video.y + m_video.height};
            EnableVideoRender(r, this);
            // The render is new: it takes the window options now.
            CWallHost* host = GetWallHost();
            SetEnableOSD(host && host->GetWindowMode() == 2);
            ShowRenderWindow(true);
            // The message goes to the grid's parent, the wall's view, and not to the grid itself.
            if (CWnd* grid = GetParent())
                if (CWnd* owner = grid->GetParent()) owner->SendMessage(WM_MONITORCHANGED, m_nMonitorNumber, 0);
        }
        DrawInfoLines();
        Redraw();
        if (IsNVR() && IsZyvVendor())
            if (CWallHost* host = GetWallHost())
                host->UpdateTreeCameraMarks(1, m_nOwnerKind, m_conn.deviceID, m_info.nCameraNumber);
    }
    if (CWallHost* host = GetWallHost()) host->ConnectSuccess(0);
    WallTrace("CWndMonitor::OnLiveVideo( [ Session : 0x%x, ZYV_RESULT : 0x%x, Channel : 0x%x ] )\n", 0,
              unsigned(result), GetChannel());
}

void CWndMonitor::OnLiveVideoStop(ZYV_RESULT result) {
    WallTrace("CWndMonitor::OnLiveVideoStop( [ Session : 0x%x, ZYV_RESULT : 0x%x, Channel : 0x%x ] )\n", 0,
              unsigned(result), GetChannel());
    // Only a camera behind the maker's NVR is handled here, and only when the stop carries an
    // error. For other cameras the tile waits for OnDisconnect.
    if (!(IsNVR() && IsZyvVendor()) || result == 0) return;
    m_bError = 1;
    ResetLiveState();
    SetStatus(TILE_STATUS_CONNECTION_LOST);
}

// Takes the tile out of its live state after a loss but keeps the registration, the record in
// m_info and the requested flip. It sets neither status nor error flag: the callers do, and they
// call SetStatus afterwards so that it finds m_bLive at 0.
void CWndMonitor::ResetLiveState() {
    m_bLive = 0;
    m_bPressed = 0;
    m_bMouseDown = 0;
    m_bSpeakerOn = 0;
    m_bMicOn = 0;
    m_nLayoutState = 0;
    std::memset(m_lastEvents, 0, sizeof m_lastEvents);
    std::memset(m_indicators, 0, sizeof m_indicators);
    ShowRenderWindow(false);
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        // The back buffer is rebuilt only when its size no longer fits the window.
        if (client.Width() != GetBufferWidth() || client.Height() != GetBufferHeight())
            RebuildBackBuffer(client.Width(), client.Height());
    }
}

// Used when video starts, so unlike ResetLiveState it leaves m_bLive and the render window alone.
void CWndMonitor::ResetEventIndicators() {
    std::memset(m_lastEvents, 0, sizeof m_lastEvents);
    std::memset(m_indicators, 0, sizeof m_indicators);
    m_bSpeakerOn = 0;
    m_bMicOn = 0;
    // Goes through OnFlip and does not just clear the flag, so the picture, m_bFlipApplied and the
    // parent all learn that the flip is off.
    if (m_bFlipRequested) OnFlip();
    DrawInfoLines();
    Redraw();
}

// The code is recorded in every case, but a live tile keeps its caption and reports nothing.
// Callers that report an error therefore clear m_bLive first.
void CWndMonitor::SetStatus(TileStatus code) {
    const CString text = GetMonitorStatusText(code);
    m_nStatus = code;
    if (m_bLive) return;
    SetCaption(text);
    // These five codes also go to the parent. The message is posted and not sent, so the parent
    // acts on it after the current callback has returned and not in the middle of it.
    if (code == TILE_STATUS_VIDEO_CHANNEL_CLOSED || code == TILE_STATUS_CONNECT_FAILED ||
        code == TILE_STATUS_CONNECTION_LOST || code == TILE_STATUS_VIDEO_FAILED || code == TILE_STATUS_NOT_REGISTERED)
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_MONITORSTATUSERROR, m_nMonitorNumber, 0);
}

// ---- names ----

void CWndMonitor::ResolveNVRCameraName(int channel) {
    if (!(IsNVR() && IsZyvVendor())) return;
    ApplyNVRCameraName(NVRAssignName(), channel);
}

// The NVR's name of an assigned camera replaces the tile's name only while
// the operator has not named the camera: an empty name or the generated
// "Camera %d" of the channel. A name the operator gave stays.
void CWndMonitor::ApplyNVRCameraName(const CString& reported, int channel) {
    CString generated;
    generated.Format("Camera %d", channel);
    // A copy, because szCameraName is overwritten below and RenameCamera still needs the old name.
    const CString old = m_info.szCameraName;
    CString name = reported;
    // An empty report never renames: a tile without a name returns here, and one named "Camera 3"
    // on channel 3 gets the same name again and stops at the comparison below.
    if (name.IsEmpty()) {
        if (old.IsEmpty()) return;
        name = generated;
    }
    // With channel 3, "Camera 3" may be replaced by the reported "Gate", while "Yard" stays.
    if (!old.IsEmpty() && old != generated) return;
    // Event 103 can bring the same name again; stopping here avoids a needless redraw and a rename
    // in the frame.
    if (name == old) return;
    zyv::Utf8CopyToField(m_info.szCameraName, sizeof m_info.szCameraName, name);
    DrawTitle();
    SetCaption("");
    if (CWallHost* host = GetWallHost()) host->RenameCamera(m_conn.deviceID, m_info.nCameraNumber, old, name);
}

// Translates the command number of a WM_MONITORPTZ message into the one ControlPTZ takes: 1
// becomes 3, 3 becomes 1 and 26 becomes 20. Numbers outside 0 to 27 and those without a
// counterpart, such as 19, give -1, and the caller then sends nothing.
int ZyvPtzCommandOf(int nCommand) {
    static const int map[28] = {0, 3, 4,  1,  2,  10, 11, 13, 14, 12, 15, 5,  6,  7,
                                8, 9, 16, 17, 18, -1, -1, 19, -1, -1, -1, -1, 20, 21};
    return nCommand < 0 || nCommand > 27 ? -1 : map[nCommand];
}

// ---- disconnect and close ----

void CWndMonitor::Disconnect(int key) {
    // Ends the connection but keeps m_info and the titles, so the tile still knows its camera;
    // CloseMonitor is the one that empties it. The key is only traced.
    WallTrace("Disconnect : m_nMonitorNumber= %d, lMonitorKey = %d\n", m_nMonitorNumber, key);
    m_bPanorama = 0;
    m_bPtzToggle = 0;
    m_bLiveStarted = 0;
    m_bError = 0;
    m_bLive = 0;
    m_nLayoutState = 0;
    // Written directly and not through SetStatus, so m_nStatus keeps its last code and nothing is
    // posted to the parent.
    m_strCaption = "Остановка видео";
    if (m_bRegistered) {
        // Cleared before the call, so code that runs during UnRegisteration and looks at the flag
        // does not unregister a second time.
        m_bRegistered = 0;
        WallTrace("3. Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
        UnRegisteration();
        WallTrace("3.2 Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
    }
}

// Returns the tile to its empty state while its window stays, ready for another camera. The
// picture is hidden first, then record, titles, registration, flags and recording go, and the last
// step shows the empty buffer.
void CWndMonitor::CloseMonitor() {
    ShowRenderWindow(false);
    m_bRenderShown = 0;
    ClearMonitorConnectionInfo(m_info);
    m_strTitle.Empty();
    m_strShortTitle.Empty();
    m_nOwnerKind = 0;
    m_nRequestOrigin = 0;
    m_nStatus = TILE_STATUS_NONE;
    m_bLiveStarted = 0;
    m_nLayoutState = 0;
    if (m_bRegistered) {
        WallTrace("4. Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
        UnRegisteration();
        WallTrace("4.2 Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
    }
    m_bRegistered = m_bError = m_bLive = m_bPressed = m_bMouseDown = 0;
    m_bSpeakerOn = m_bMicOn = m_bFlipRequested = m_bFlipApplied = 0;
    if (m_bRecording) StopRecordingAndNotify();
    std::memset(m_lastEvents, 0, sizeof m_lastEvents);
    std::memset(m_indicators, 0, sizeof m_indicators);
    m_strCaption.Empty();
    m_bZoomSet = 0;
    m_streamSize = SIZE{0, 0};
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        if (client.Width() != GetBufferWidth() || client.Height() != GetBufferHeight())
            RebuildBackBuffer(client.Width(), client.Height());
    }
    BlitToScreen();
}

// Drops the registration only; status, caption and live flags are left for the caller to settle.
void CWndMonitor::UnregisterIfRegistered() {
    if (!m_bRegistered) return;
    m_bRegistered = 0;
    WallTrace("1. Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
    UnRegisteration();
}

// ---- events ----

void CWndMonitor::OnEvent(int deviceTime, unsigned short, int code, int argument) {
    CZyvSession* s = GetSession();
    // The session is checked before its channel state is asked, since it may be missing. Bit 1 of
    // the state means that this tile's channel is streaming.
    const bool streams = CZyvSession::IsValidSession(s) && (s->GetChannelState(GetChannel()) & 1);
    // Without a stream only 21, 22 and 103 get through, the last after refreshing the camera's
    // name. Codes 19, 20 and 58 to 60 also need a live tile: a 58 that arrives while the channel
    // streams but the tile is not yet live is dropped.
    if (code == 103) {
        ResolveNVRCameraName(GetChannel());
    } else if (code != 21 && code != 22 && !streams) {
        return;
    }
    if (!m_bLive && (code == 19 || code == 20 || code == 58 || code == 59 || code == 60)) return;
    HandleEvent(code, argument, deviceTime);
}

void CWndMonitor::HandleEvent(int code, int argument, int deviceTime) {
    CWallHost* host = GetWallHost();
    // An event for a tile without a connection, or with no host to take it, ends here before any
    // state changes.
    if (m_info.lMonitorKey < 0 || !host) return;
    // For these codes the argument becomes the tile's camera number: code 20 with argument 5 on
    // camera 3 is raised with 3. Other codes, 61 and 62 among them, keep their own.
    if ((code >= 17 && code <= 22) || (code >= 57 && code <= 60)) argument = m_info.nCameraNumber;
    // 61 and 62 are a pair: the first takes the picture away and shows the covert status, the
    // second brings it back. The registration stays throughout, so no new connection is needed.
    // Both are still raised to the frame below.
    if (code == 61) {
        m_bError = 1;
        ResetLiveState();
        SetStatus(TILE_STATUS_COVERT);
        ShowRenderWindow(false);
    } else if (code == 62) {
        m_bError = 0;
        m_bLiveStarted = 1;
        m_bLive = 1;
        m_nLayoutState = 1;
        SetStatus(TILE_STATUS_LIVE);
        ShowRenderWindow(true);
        DrawInfoLines();
        Redraw();
    }
    // Without time zone data the event is raised with zone 0 and no daylight saving.
    int zone = 0, dst = 0;
    if (CZyvTimeZone* z = GetZyvTimeZone()) {
        zone = z->GetTimeZone();
        dst = z->IsDST();
    }
    host->RaiseEvent(m_info, m_nOwnerKind, m_nRequestOrigin, code, argument, deviceTime, zone, dst);
}

// ---- audio, mic, relay ----

void CWndMonitor::StartAudio(int deviceIndex, tagMonitorCommandInfo* record) {
    // Asks the session for sound by adding bit 4 to the filter, then has the frame note the state
    // and queue a request of type 19 to the device. It does not set m_bSpeakerOn itself. The sound
    // is rendered only once OnLiveAudioStart reports success.
    if (m_bSpeakerOn) return;
    if (!(GetFilter() & 4)) AddFilter(4);
    CWallHost* host = GetWallHost();
    if (!host || !record) return;
    record->nType = 19;
    host->SetMonitorAudioState(record, 1);
    host->QueueDeviceRequest(deviceIndex, record);
}

void CWndMonitor::StopAudio(tagMonitorCommandInfo* record) {
    // A speaker that is already off leaves the filter and the frame alone. Unlike the start, no
    // device request is queued.
    if (!m_bSpeakerOn) return;
    if (GetFilter() & 4) RemoveFilter(4);
    if (CWallHost* host = GetWallHost()) host->SetMonitorAudioState(record, 0);
}

void CWndMonitor::StartMic(int deviceIndex, tagMonitorCommandInfo* record) {
    WallTrace("### Monitor No. = %d, Mic On\n", m_nMonitorNumber);
    // Same course as StartAudio, with filter bit 8 and request type 67; a microphone that is
    // already on gets no second request.
    if (m_bMicOn) return;
    if (!(GetFilter() & 8)) AddFilter(8);
    CWallHost* host = GetWallHost();
    if (!host || !record) return;
    record->nType = 67;
    host->SetMonitorMicState(record, 1);
    host->QueueDeviceRequest(deviceIndex, record);
}

void CWndMonitor::StopMic(tagMonitorCommandInfo* record) {
    WallTrace("### Monitor No. = %d, Mic Off\n", m_nMonitorNumber);
    if (!m_bMicOn) return;
    if (GetFilter() & 8) RemoveFilter(8);
    if (CWallHost* host = GetWallHost()) host->SetMonitorMicState(record, 0);
}

ZYV_RESULT CWndMonitor::SetRelayOutput(int relay, int on) { return RelayOut(relay, on, -1); }

void CWndMonitor::OnLiveAudioStart(ZYV_RESULT result) {
    // If the sound fails to start while the speaker is marked on, the menu command is run again:
    // with m_bSpeakerOn set it posts 0, which asks for the speaker to be switched off.
    if (result == 0) EnableAudioRender();
    else if (m_bSpeakerOn) OnTileCommand(ID_SPEAKER);
}
void CWndMonitor::OnLiveAudioStop(ZYV_RESULT) { DisableAudioRender(); }
void CWndMonitor::OnMicStart(ZYV_RESULT result) {
    if (result == 0) EnableMicRender();
}
void CWndMonitor::OnMicStop(ZYV_RESULT) {
    WallTrace("### 1. OnMicStop ~~~\n");
    DisableMicRender();
    // Covers a microphone that stops while the tile still has it on: the command then posts a
    // request to switch it off. If the flag is already 0 nothing is posted, so switching off does
    // not start another round.
    if (m_bMicOn) {
        WallTrace("### 2. OnMicStop ~~~\n");
        OnTileCommand(ID_MIC);
    }
}

namespace {
// A name of a device record (a fixed field that may lack its terminator).
CString FieldText(const char* field, size_t size) { return CString(std::string(field, strnlen(field, size)).c_str()); }
}  // namespace

// The camera's preset (tour) list arrives: the frame's lists and those of its
// PTZ control window take "Нет" and the names in order, whatever the result.
// The steps of a tour (an answer for tour n, asked by the tour page) are no
// preset list and leave them alone.
void CWndMonitor::OnGetPTZPresetInfo(ZYV_RESULT, int tour, CDequeue<ZYV_PTZ_PRESET>* presets) {
    CWallHost* host = GetWallHost();
    if (!host || tour != 0) return;
    std::vector<CString> names;
    std::vector<int> numbers;
    // A missing list is read as empty, so the frame's lists are still refilled and keep no presets
    // of another camera.
    for (int i = 0; presets && i < presets->GetCount(); ++i)
        if (const ZYV_PTZ_PRESET* p = presets->GetAt(i)) {
            names.push_back(FieldText(p->szName, sizeof p->szName));
            if (numbers.size() < 128) numbers.push_back(p->nNumber);  // the frame's preset table holds 128
        }
    // Past 128 entries the names go on without numbers: 130 presets give 130 names and 128
    // numbers. The two lists match by index only up to the shorter one.
    host->FillPtzPresetLists(this, names, numbers);
}

void CWndMonitor::OnGetPTZTourInfo(ZYV_RESULT, CDequeue<ZYV_PTZ_TOUR>* tours) {
    CWallHost* host = GetWallHost();
    if (!host) return;
    std::vector<CString> names;
    std::vector<int> numbers;
    // Works like the preset list above, with the same limit of 128 on the numbers.
    for (int i = 0; tours && i < tours->GetCount(); ++i)
        if (const ZYV_PTZ_TOUR* t = tours->GetAt(i)) {
            names.push_back(FieldText(t->szName, sizeof t->szName));
            if (numbers.size() < 128) numbers.push_back(t->nNumber);
        }
    host->FillPtzTourLists(this, names, numbers);
}

void CWndMonitor::OnFlip() {
    // Without a connection the flag must not change, or the next camera would start with a flip
    // nobody asked for.
    if (!GetWallHost() || m_info.lMonitorKey < 0) return;
    m_bFlipRequested = !m_bFlipRequested;
    // m_bFlipRequested is what the menu shows, m_bFlipApplied what the render was last told.
    // InvertVideo runs only when the two differ.
    if (m_bFlipApplied != m_bFlipRequested) {
        InvertVideo(m_bFlipRequested);
        m_bFlipApplied = m_bFlipRequested;
    }
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_MONITORINVERTED, m_nMonitorNumber, m_bFlipRequested);
}

// ---- commands ----

void CWndMonitor::OnTileCommand(UINT id) {
    // Single entry for menu commands and for the audio callbacks. What needs the frame or another
    // window is posted to the parent with the tile's number; flip, copy, print, record, mail and
    // FTP are done by the tile itself. Unknown ids are ignored.
    CWnd* parent = GetParent();
    // Posting lets the menu or the callback finish before the parent acts, which matters for a
    // disconnect. Without a parent the command is dropped.
    auto post = [&](UINT msg, LPARAM l = 0) {
        if (parent) parent->PostMessage(msg, m_nMonitorNumber, l);
    };
    switch (id) {
    case ID_DISCONNECT:
    case ID_DISCONNECT2: post(WM_MONITORDISCONNECT); break;
    case ID_FULLSCREEN: post(WM_MONITORFULLSCREEN); break;
    case ID_PTZ:
    case ID_PTZ3: post(WM_MONITORPTZCONTROL); break;
    case ID_VIDEOOPT:
    case ID_VIDEOOPT3: post(WM_MONITORVIDEOOPTIONS); break;
    case ID_PROPS:
    case ID_PROPS3: post(WM_MONITORPROPERTIES); break;
    case ID_RELAY:
    case ID_RELAY3: post(WM_MONITORRELAY); break;
    case ID_INSTANT:
    case ID_INSTANT3: post(WM_MONITORINSTANTPLAY); break;
    case ID_ZOOM:
    case ID_ZOOM3: post(WM_MONITORZOOM); break;
    case ID_SPEAKER:
    // The extra value is the state wanted, not the present one: with the speaker on, 0 is posted.
    case ID_SPEAKER3: post(WM_MONITORAUDIO, m_bSpeakerOn ? 0 : 1); break;
    case ID_MIC:
    case ID_MIC3: post(WM_MONITORMIC, m_bMicOn ? 0 : 1); break;
    case ID_FLIP:
    case ID_FLIP3: OnFlip(); break;
    case ID_COPY:
    case ID_COPY3: OnCopyScreen(); break;
    case ID_PRINT:
    case ID_PRINT3: OnPrint(); break;
    case ID_RECORD:
    case ID_RECORD3: OnRecord(); break;
    case ID_EMAIL:
    case ID_EMAIL3: OnSendEMail(); break;
    case ID_FTP:
    case ID_FTP3: OnSendFtp(); break;
    default: break;
    }
}

// The model description of the tile's camera and the channel it is asked
// for: for a camera behind the maker's NVR the NVR channel's assigned camera,
// otherwise the session's own model and the tile's channel.
CZyvModelSpec* CWndMonitor::FindModelSpec(int* channel, int* model, bool own) {
    CZyvSession* s = GetSession();
    if (!CZyvSession::IsValidSession(s)) return nullptr;
    // own forces the tile's own device even behind an NVR; ShowContextMenu uses it for the relays,
    // which belong to the device and not to the assigned camera.
    const bool nvr = !own && IsNVR() && IsZyvVendor();
    CZyvDP* dp = nvr ? NVRAssignDP() : GetDP();
    const int m = nvr ? NVRAssignModelID() : GetModelID();
    const int ch = nvr ? NVRAssignChannel() : GetChannel();
    // Filled before the checks below, so the caller has model and channel even when no description
    // is returned. Without a valid session they stay untouched.
    if (model) *model = m;
    if (channel) *channel = ch;
    if (!dp || m == 0xFFFBFF || ch == 0) return nullptr;
    return dp->GetDPModelSpec().Get(m);
}

// Collects the facts for DecideTileMenu and puts its answer into the popup. Nothing opens for a
// tile without a connection or one showing a panorama. Menu modes 1 to 3 select submenus 0 to 2.
void CWndMonitor::ShowContextMenu(int x, int y) {
    CWallHost* host = GetWallHost();
    if (!host || m_info.lMonitorKey < 0 || m_bPanorama) return;
    if (m_nContextMenuMode < 1 || m_nContextMenuMode > 3) return;
    // Loaded once and kept in m_menu, so changes from the last opening are still there and every
    // state has to be set again each time.
    if (!m_menu.GetSafeHmenu() && !m_menu.LoadMenu(188)) return;
    CMenu* menu = m_menu.GetSubMenu(m_nContextMenuMode - 1);
    if (!menu) return;

    TileMenuFacts f;
    f.bEditable = m_bEditable != 0;
    f.bSpeakerOn = m_bSpeakerOn != 0;
    f.bMicOn = m_bMicOn != 0;
    f.bFullScreen = host->IsFullScreen(m_nOwnerKind) != FALSE;
    f.bRecording = m_bRecording != 0;
    f.bFlipRequested = m_bFlipRequested != 0;
    // Both are needed: the flag and the status are set separately and may differ for a moment.
    f.bLive = m_nStatus == TILE_STATUS_LIVE && m_bLive;
    f.nDeviceModel = m_info.DeviceInfo.ModelID;
    if (f.bLive) {
        // Group 1 is the administrator. The rights are not asked for then, because DecideTileMenu
        // lets bAdmin stand in for each of them.
        f.bAdmin = host->GetUserGroupID() == 1;
        if (!f.bAdmin) {
            BOOL ptz = FALSE, ain = FALSE, aout = FALSE, relay = FALSE, hdd = FALSE;
            host->GetUserChannelRights(m_info.nDeviceID, m_info.nCameraNumber, &ptz, &ain, &aout, &relay, &hdd);
            f.bRightPtz = ptz != FALSE;
            f.bRightAudioIn = ain != FALSE;
            f.bRightAudioOut = aout != FALSE;
            f.bRightRelay = relay != FALSE;
            f.bRightHdd = hdd != FALSE;
            f.bAccessAudioIn = host->HasDeviceAccess(0, m_info.nDeviceID) != FALSE;
            f.bAccessAudioOut = host->HasDeviceAccess(1, m_info.nDeviceID) != FALSE;
            f.bAccessRelay = host->HasDeviceAccess(2, m_info.nDeviceID) != FALSE;
        }
        // The manager's model description tells the channels, the video
        // options and the audio codecs each way of the model.
        if (CZyvModelSpec* spec = FindModelSpec(&f.nChannel, &f.nSpecModel, false)) {
            f.bChannelSpec = true;
            f.nSpecChannels = spec->GetChannelSpec().GetCountChannel();
            f.nResolutions = spec->GetVideoSpec().GetCountResolution();
            f.nAudioInCodecs = spec->GetAudioInSpec().GetCountCodecID();
            f.nAudioOutCodecs = spec->GetAudioOutSpec().GetCountCodecID();
        }
        if (CZyvModelSpec* own = FindModelSpec(nullptr, nullptr, true))
            f.nDeviceRelays = own->GetChannelSpec().GetMaxRelay();
    }
    const TileMenu m = DecideTileMenu(f);

    // Each item but full screen and PTZ stands twice: in the full menu and in
    // the second screen's.
    auto enable = [&](UINT id, bool on) { menu->EnableMenuItem(id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    auto check = [&](UINT id, bool on) { menu->CheckMenuItem(id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    auto text = [&](UINT id, const char* t) { menu->ModifyMenu(id, MF_BYCOMMAND | MF_STRING, id, t); };
    // A changed text enables its item: the texts come first.
    text(ID_SPEAKER, m.pszSpeaker);
    text(ID_SPEAKER3, m.pszSpeaker);
    text(ID_MIC, m.pszMic);
    text(ID_MIC3, m.pszMic);
    text(ID_FULLSCREEN, m.pszFullScreen);
    const struct {
        UINT a, b;
        bool on;
    } pairs[] = {
        {ID_DISCONNECT, ID_DISCONNECT2, m.bDisconnect},
        {ID_COPY, ID_COPY3, m.bCopy},
        {ID_PRINT, ID_PRINT3, m.bPrint},
        {ID_FLIP, ID_FLIP3, m.bFlip},
        {ID_INSTANT, ID_INSTANT3, m.bInstant},
        {ID_RECORD, ID_RECORD3, m.bRecord},
        {ID_VIDEOOPT, ID_VIDEOOPT3, m.bVideoOptions},
        {ID_PROPS, ID_PROPS3, m.bProperties},
        {ID_ZOOM, ID_ZOOM3, m.bZoom},
        {ID_EMAIL, ID_EMAIL3, m.bEmail},
        {ID_FTP, ID_FTP3, m.bFtp},
        {ID_SPEAKER, ID_SPEAKER3, m.bSpeaker},
        {ID_MIC, ID_MIC3, m.bMic},
        {ID_RELAY, ID_RELAY3, m.bRelay},
    };
    // Enabling an id the chosen submenu does not hold has no effect, so both ids can be set
    // without knowing which menu is open.
    for (const auto& p : pairs) {
        enable(p.a, p.on);
        enable(p.b, p.on);
    }
    enable(ID_FULLSCREEN, m.bFullScreen);
    enable(ID_PTZ, m.bPtz);
    check(ID_RECORD, m.bRecordChecked);
    check(ID_RECORD3, m.bRecordChecked);
    check(ID_FLIP, m.bFlipChecked);
    check(ID_FLIP3, m.bFlipChecked);
    RECT wr;
    GetWindowRect(&wr);
    // The popup wants screen coordinates, hence the window's corner is added. The choice comes
    // back to this window as WM_COMMAND and so reaches OnTileCommand.
    menu->TrackPopupMenu(TPM_RIGHTBUTTON, wr.left + x, wr.top + y, this);
}

// ---- window ----

LRESULT CWndMonitor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool visible = GetSafeHwnd() && IsWindowVisible();
    switch (message) {
    case WM_CREATE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        // -1 means that creation failed; no buffer or timer may be set up then.
        if (r == -1) return -1;
        CRect client;
        GetClientRect(&client);
        RebuildBackBuffer(client.Width(), client.Height());
        BlitToScreen();
        SetTimer(6, 1000);
        return r;
    }
    case WM_SIZE: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        // The new client size is in lParam. A size of zero, as for a minimised window, keeps the
        // old buffer.
        const int w = LOWORD(lParam), h = HIWORD(lParam);
        // Whoever changed the size (the grid, the frame, the window
        // system), the buffer is drawn again at it and shown.
        if (w > 0 && h > 0 && (w != GetBufferWidth() || h != GetBufferHeight())) {
            RebuildBackBuffer(w, h);
            Redraw();
        }
        return r;
    }
    case WM_PAINT: {
        // Must be created even if little is drawn: it validates the window, and without it
        // WM_PAINT would keep coming.
        CPaintDC dc(this);
        PaintTo(&dc);
        return 0;
    }
    // Skips the background, which would flicker before each paint.
    case WM_ERASEBKGND: return 0;
    case WM_TIMER:
        // Once a second codec and resolution are read again for the information lines, for example
        // "1920x1080". A codec id of 0 leaves both empty.
        if (wParam == 6) {
            if (GetVideoRenderWnd()) {
                m_strCodecName.Empty();
                m_strResolution.Empty();
                if (int id = GetDiagCodecID()) {
                    m_strCodecName = CZyvCodec::CodecID2String(id);
                    SIZE s = GetDiagResolution();
                    m_strResolution.Format("%dx%d", int(s.cx), int(s.cy));
                }
                if (GetEnableOSD() == 1) OnInitOSD(0);
            }
            return 0;
        }
        // The second test keeps a zero m_nRecordTimer, meaning no timer, from matching.
        if (wParam == m_nRecordTimer && m_nRecordTimer) {
            OnRecordTimer();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_DESTROY: {
        LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        KillTimer(6);
        // Unregistering here keeps the session from calling back into a tile whose window is gone.
        // The destructor finds the flag cleared and does not repeat it.
        if (m_bRegistered) {
            m_bRegistered = 0;
            WallTrace("2. Wnd No. = %d, UnReg !!!\n", m_nMonitorNumber);
            UnRegisteration();
        }
        m_nLayoutState = 0;
        if (m_bRecording) StopRecordingAndNotify();
        return r;
    }
    case WM_LBUTTONDOWN:
        if (!visible) return 0;
        m_bPressed = 1;
        m_bMouseDown = 1;
        if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORCLICKED, m_nMonitorNumber, 0);
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (!visible) return 0;
        // The first move with the button down starts a drag. Capturing the mouse makes sure the
        // release arrives here even outside the tile.
        if (m_bMouseDown && !m_bCaptured) {
            SetCapture();
            m_bCaptured = true;  // a drag is under way (drag or no-drop cursor)
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_LBUTTONUP:
        if (!visible) return 0;
        m_bMouseDown = 0;
        if (!m_bCaptured) {
            // m_bPressed is 0 when the release does not end a press taken by WM_LBUTTONDOWN, such
            // as the second release of a double-click; the parent then gets the swap message.
            if (!m_bPressed)
                if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORSSWAPPED, m_nMonitorNumber, 0);
            m_bPressed = 0;
            return CWnd::WindowProc(message, wParam, lParam);
        } else {
            m_bCaptured = false;
            ReleaseCapture();
            RECT wr;
            GetWindowRect(&wr);
            // A release outside the tile can have negative coordinates, so the words are read as
            // signed: 0xFFF6 is -10 and not 65526. With the window at 300 the drop point is 290.
            POINT pt{wr.left + static_cast<short>(LOWORD(lParam)), wr.top + static_cast<short>(HIWORD(lParam))};
            // The point is a local variable; passing its address works because SendMessage returns
            // only after the owner has handled it.
            if (CWnd* p = GetParent())
                if (CWnd* owner = p->GetParent()) owner->SendMessage(WM_DROPPOINT, m_nMonitorNumber, LPARAM(&pt));
            return 0;
        }
    case WM_LBUTTONDBLCLK:
        if (!visible) return 0;
        m_bMouseDown = 0;
        if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORDBLCLK, m_nMonitorNumber, 0);
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_RBUTTONDOWN:
        if (!visible) return 0;
        // The click selects the tile first, so the menu opens for the selected one.
        if (CWnd* p = GetParent()) p->SendMessage(WM_MONITORCLICKED, m_nMonitorNumber, 0);
        ShowContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_MONITORSELECT: m_bSelected = wParam != 0; return 0;
    case WM_COMMAND: OnTileCommand(LOWORD(wParam)); return 0;
    case WM_MONITORPTZ: {
        auto* p = reinterpret_cast<const tagPTZCommandParam*>(wParam);
        if (!p || !GetWallHost() || m_info.lMonitorKey < 0) return 0;
        const int code = ZyvPtzCommandOf(p->nCommand);
        if (code < 0) return 0;
        // Speeds arrive counted from 0 and are passed on from 1: command 1 with speed 4 becomes
        // ControlPTZ(3, 5, argument).
        ControlPTZ(code, p->nSpeed + 1, p->nArgument);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}
