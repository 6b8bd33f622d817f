// ACTi device discovery: one UDP broadcast request ("80503736" to
// 255.255.255.255 port 6005) answered by the devices on local ports 6005
// (256-byte payload) and 6006 (164-byte payload). The operator client's and
// the NVR setup's frames run the same search on threads of their own.
#pragma once

#include <zyvcommon/DiscoveryRecords.h>

#include <win/types.h>
#include <win/winsock.h>

constexpr WORD ACTI_REQUEST_PORT = 6005;
constexpr WORD ACTI_REPLY_PORT_LONG = 6005;
constexpr WORD ACTI_REPLY_PORT_SHORT = 6006;
constexpr int ACTI_LONG_PAYLOAD = 256;
constexpr int ACTI_SHORT_PAYLOAD = 164;
constexpr int ACTI_HEADER = 12;
constexpr int ACTI_MAX_RESULTS = 256;
constexpr int ACTI_AREA_LONG = 256000;
constexpr int ACTI_AREA_SHORT = 164000;
constexpr char ACTI_REQUEST[8] = {'8', '0', '5', '0', '3', '7', '3', '6'};

// A UDP socket bound to a local port.
class CUdpReceiver {
public:
    CUdpReceiver();
    ~CUdpReceiver();
    CUdpReceiver(const CUdpReceiver&) = delete;
    CUdpReceiver& operator=(const CUdpReceiver&) = delete;

    // Binds to INADDR_ANY and the port with the receive time-out; true even
    // when the socket could not be made (its first Receive then fails).
    bool Open(WORD port);
    // Bytes of one datagram; -2 on time-out; -1 when closed or on another
    // error (the socket is then closed).
    int Receive(char* buffer, int length);
    void Close();
    bool IsOpen() const { return m_hSocket != INVALID_SOCKET; }

private:
    SOCKET m_hSocket;
    sockaddr_in m_addr;
    int m_nAddrLen;
};

// Receive time-out of a search's receivers (3000 ms unless set).
void SetActiReceiveTimeout(DWORD ms);
DWORD GetActiReceiveTimeout();

// Runs one whole search: at most maxResults results (never more than
// ACTI_MAX_RESULTS), the port 6005 replies first. Returns their number.
int SearchActiDevices(tagActiSearchResult* results, int maxResults, int* count);

// Appends to the results every well-formed reply ("ACTi", then at offset 8
// the payload length, little-endian, then the payload) that starts within
// the first fill bytes of a receive area of size bytes, until maxResults are
// held; tag names the port ("6005" or "6006"). A reply cut off by the end of
// the area keeps what the area holds. Returns the new count.
int ScanActiReplies(const char* data, int fill, int size, int payload, const char* tag, tagActiSearchResult* results,
                    int maxResults, int* count);

// Reduces a search result to the device manager's record.
void MakeActiDeviceInfo(const tagActiSearchResult& result, tagActiDeviceInfo* info);
