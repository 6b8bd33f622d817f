// A simple TCP server that sends back whatever its connections send, for the
// server's tests and its benchmark. Each connection's context counts itself
// in LiveContexts() while it lives; a connection past the server's limit is
// refused.
#pragma once

#include <zyvcommon/SimpleTCP.h>

#include <win/winsock.h>

#include <atomic>

namespace echotest {

inline std::atomic<int>& LiveContexts() {
    static std::atomic<int> live{0};
    return live;
}

class EchoCtx : public CSocketCtxBase {
public:
    EchoCtx() { ++LiveContexts(); }
    ~EchoCtx() override { --LiveContexts(); }

protected:
    void OnReceived(void* data, UINT length) override {
        const char* p = static_cast<const char*>(data);
        UINT at = 0;
        while (at < length) {
            const int n = send(socket(), p + at, static_cast<int>(length - at), 0);
            if (n > 0) {
                at += static_cast<UINT>(n);
                continue;
            }
            // A full send buffer: wait until the socket takes more (bounded).
            WSAPOLLFD f{socket(), POLLOUT, 0};
            if (WSAPoll(&f, 1, 5000) != 1) return;
        }
    }
};

class EchoServer : public CSimpleTCPServer {
public:
    ~EchoServer() override { CloseServer(); }

protected:
    CSocketCtxBase* OnAccept(SOCKET) override {
        if (static_cast<UINT>(GetCtxCount()) >= GetMaxConn()) return nullptr;
        return new EchoCtx;
    }
};

}  // namespace echotest
