/*
 * Finds devices on the local network with a UDP broadcast and turns their replies into result
 * records. SearchActiDevices opens two receivers, sends the request and lets one thread per port
 * collect raw datagrams into a byte area, until the port falls quiet or the area is full.
 * ScanActiReplies then cuts both areas into records, and MakeActiDeviceInfo decodes one record
 * into readable fields. The receivers are globals shared by all searches, so searches have to run
 * one after another.
 */
#include <zyvcommon/ActiSearch.h>

#include <win/sync.h>
#include <win/thread.h>

#include <cstring>
#include <vector>

namespace {

// Milliseconds. Each receive starts the wait anew, so a port is given up after 3000 ms without a
// datagram, not 3000 ms after the request. Two silent ports, read in turn, take about 6 seconds.
volatile LONG g_lReceiveTimeout = 3000;

// The two receivers of a search; made once per process, opened and closed
// once per search.
CUdpReceiver g_receiverLong;
CUdpReceiver g_receiverShort;

// One receive area and how far it is filled.
struct ReceiveArea {
    CUdpReceiver* pReceiver;
    char* pData;
    int nSize;
    int nFill;
    int nMaxDatagram;
    bool bSkipRequest;
};

DWORD WINAPI ReceiverThreadProc(LPVOID param) {
    ReceiveArea* area = static_cast<ReceiveArea*>(param);
    for (;;) {
        int room = area->nSize - area->nFill;
        if (room <= 0) break;  // the area is full: the rest is not read
        // Near the end of the area a datagram gets less room than its maximum: with 10 bytes left
        // and a maximum of 50, want is 10.
        int want = room < area->nMaxDatagram ? room : area->nMaxDatagram;
        int got = area->pReceiver->Receive(area->pData + area->nFill, want);
        // Both -2 (quiet for the whole timeout) and -1 (no usable socket) end the thread; 0, an
        // empty datagram, does not.
        if (got < 0) break;
        if (area->bSkipRequest && got >= (int)sizeof(ACTI_REQUEST) &&
            memcmp(area->pData + area->nFill, ACTI_REQUEST, sizeof(ACTI_REQUEST)) == 0) {
            // Zeroed because nFill stays where it is: a shorter datagram written here next would
            // otherwise be followed by remains of the request.
            memset(area->pData + area->nFill, 0, got);  // our own request, heard on 6005
            continue;
        }
        area->nFill += got;
    }
    return 0;
}

DWORD ReadLE32(const char* p) {
    const BYTE* b = reinterpret_cast<const BYTE*>(p);
    return (DWORD)b[0] | ((DWORD)b[1] << 8) | ((DWORD)b[2] << 16) | ((DWORD)b[3] << 24);
}

}  // namespace

// *count is input and output: records are added after those already there, so a second call
// continues the first, and maxResults limits the total of both.
int ScanActiReplies(const char* data, int fill, int size, int payload, const char* tag, tagActiSearchResult* results,
                    int maxResults, int* count) {
    if (fill > size) fill = size;
    int pos = 0;
    while (pos < fill && *count < maxResults) {
        // The size test comes first, so the marker and the length field are not read beyond the
        // area. A reply counts only if its length field equals the payload expected on this port.
        if (pos + ACTI_HEADER <= size && memcmp(data + pos, "ACTi", 4) == 0 &&
            ReadLE32(data + pos + 8) == (DWORD)payload) {
            tagActiSearchResult& r = results[*count];
            memset(&r, 0, sizeof(r));
            memcpy(r.Tag, tag, 4);
            int avail = size - (pos + ACTI_HEADER);
            // A reply cut off by the end of the area keeps the bytes that are there; the rest of
            // r.Payload stays zero from the memset.
            int take = avail < payload ? avail : payload;
            if (take > (int)sizeof(r.Payload)) take = (int)sizeof(r.Payload);
            memcpy(r.Payload, data + pos + ACTI_HEADER, take);
            ++*count;
            pos += ACTI_HEADER + payload;
        } else {
            // No reply starts here, so the next byte is tried; stray bytes between replies do not
            // hide the reply after them.
            ++pos;
        }
    }
    return *count;
}

CUdpReceiver::CUdpReceiver() : m_hSocket(INVALID_SOCKET), m_addr{}, m_nAddrLen(sizeof(m_addr)) {}

CUdpReceiver::~CUdpReceiver() { Close(); }

bool CUdpReceiver::Open(WORD port) {
    Close();
    m_hSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_hSocket == INVALID_SOCKET) return true;
    memset(&m_addr, 0, sizeof(m_addr));
    m_addr.sin_family = AF_INET;
    m_addr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_addr.sin_port = htons(port);
    // A port that cannot be bound leaves the socket invalid. Receive then returns -1 at once, that
    // port's thread ends, and the search goes on with the other port.
    if (bind(m_hSocket, (const sockaddr*)&m_addr, sizeof(m_addr)) != 0) {
        closesocket(m_hSocket);
        m_hSocket = INVALID_SOCKET;
        return true;
    }
    m_nAddrLen = sizeof(m_addr);
    getsockname(m_hSocket, (sockaddr*)&m_addr, &m_nAddrLen);
    // Read once per Open, so a value from SetActiReceiveTimeout reaches a receiver when it is next
    // opened.
    DWORD timeout = (DWORD)g_lReceiveTimeout;
    setsockopt(m_hSocket, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof(timeout));
    return true;
}

int CUdpReceiver::Receive(char* buffer, int length) {
    if (m_hSocket == INVALID_SOCKET) return -1;
    m_nAddrLen = sizeof(m_addr);
    int got = recvfrom(m_hSocket, buffer, length, 0, (sockaddr*)&m_addr, &m_nAddrLen);
    if (got >= 0) return got;
    // Fetched before Close, whose socket calls may replace the error code.
    int err = WSAGetLastError();
    // A timeout leaves the socket open for another Receive; other errors close it, so later calls
    // return -1.
    if (err == WSAETIMEDOUT || err == WSAEWOULDBLOCK) return -2;
    Close();
    return -1;
}

void CUdpReceiver::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    shutdown(m_hSocket, SD_BOTH);
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

void SetActiReceiveTimeout(DWORD ms) { InterlockedExchange(&g_lReceiveTimeout, (LONG)ms); }
DWORD GetActiReceiveTimeout() { return (DWORD)g_lReceiveTimeout; }

int SearchActiDevices(tagActiSearchResult* results, int maxResults, int* count) {
    if (maxResults > ACTI_MAX_RESULTS) maxResults = ACTI_MAX_RESULTS;
    if (maxResults < 0) maxResults = 0;
    int found = 0;

    // Both sockets are bound before the request goes out, so early replies wait in the socket
    // until its thread reads them.
    g_receiverLong.Open(ACTI_REPLY_PORT_LONG);
    g_receiverShort.Open(ACTI_REPLY_PORT_SHORT);
    std::vector<char> longData(ACTI_AREA_LONG, 0), shortData(ACTI_AREA_SHORT, 0);
    ReceiveArea areaLong{&g_receiverLong, longData.data(), ACTI_AREA_LONG, 0, ACTI_HEADER + ACTI_LONG_PAYLOAD, true};
    ReceiveArea areaShort{
        &g_receiverShort, shortData.data(), ACTI_AREA_SHORT, 0, ACTI_HEADER + ACTI_SHORT_PAYLOAD, false};

    SOCKET hBroadcast = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (hBroadcast != INVALID_SOCKET) {
        int on = 1;
        setsockopt(hBroadcast, SOL_SOCKET, SO_BROADCAST, (const char*)&on, sizeof(on));
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    to.sin_port = htons(ACTI_REQUEST_PORT);

    // The ports are read in turn: the second thread starts when the first has ended, and the
    // request is sent again for it.
    for (ReceiveArea* area : {&areaLong, &areaShort}) {
        HANDLE hThread = CreateThread(nullptr, 0, ReceiverThreadProc, area, 0, nullptr);
        if (hBroadcast != INVALID_SOCKET)
            sendto(hBroadcast, ACTI_REQUEST, sizeof(ACTI_REQUEST), 0, (const sockaddr*)&to, sizeof(to));
        if (hThread) {
            WaitForSingleObject(hThread, INFINITE);
            CloseHandle(hThread);
        }
    }
    if (hBroadcast != INVALID_SOCKET) {
        shutdown(hBroadcast, SD_BOTH);
        closesocket(hBroadcast);
    }

    // Replies of the long kind take their places first: with room for 10 and 8 long ones found, at
    // most 2 short ones follow.
    ScanActiReplies(areaLong.pData, areaLong.nFill, areaLong.nSize, ACTI_LONG_PAYLOAD, "6005", results, maxResults,
                    &found);
    ScanActiReplies(areaShort.pData, areaShort.nFill, areaShort.nSize, ACTI_SHORT_PAYLOAD, "6006", results, maxResults,
                    &found);
    g_receiverLong.Close();
    g_receiverShort.Close();
    if (count) *count = found;
    return found;
}

void MakeActiDeviceInfo(const tagActiSearchResult& result, tagActiDeviceInfo* info) {
    memset(info, 0, sizeof(*info));
    const char* address = reinterpret_cast<const char*>(result.Payload + ACTI_PAYLOAD_ADDRESS);
    if (address[0] == '\0') address = reinterpret_cast<const char*>(result.Payload + ACTI_PAYLOAD_ADDRESS2);
    // Both address fields are 16 bytes; the copy stays terminated.
    strncpy(info->IPAddress, address, sizeof(info->IPAddress) - 1);
    strncpy(info->MACAddress, reinterpret_cast<const char*>(result.Payload + ACTI_PAYLOAD_MAC),
            sizeof(info->MACAddress) - 1);
    memcpy(info->ModelCode, result.Payload + ACTI_PAYLOAD_MODEL, sizeof(info->ModelCode));
    // Low byte first: the bytes 0x90 0x1F give 0x1F90, port 8080.
    info->Port = (DWORD)result.Payload[ACTI_PAYLOAD_PORT] | ((DWORD)result.Payload[ACTI_PAYLOAD_PORT + 1] << 8);
}
