// One long-running GET of the camera (the media stream, the event channel):
// its HTTP session, connection and request, opened together, aborted from
// another thread to end a blocked read, and closed together.
#pragma once

class CInternetSession;
class CHttpConnection;
class CHttpFile;

class CLongGet {
public:
    CLongGet() = default;
    ~CLongGet() { Close(); }
    CLongGet(const CLongGet&) = delete;
    CLongGet& operator=(const CLongGet&) = delete;

    // Sends the GET under a session named agent (pre-configured proxy
    // settings, no time-outs of its own, the client's default version, the
    // existing-connection flag). With a cookie name, that cookie is stored for
    // the request's URL first. False, everything closed, unless answered 200.
    bool Open(const char* agent, const char* host, int port, const char* user, const char* password, const char* path,
              const char* cookieName = nullptr, const char* cookieValue = nullptr);
    // Closes the handles only: a read blocked on another thread ends.
    void Abort();
    void Close();
    // Bytes read, 0 at the end or without a request, -1 when the read failed.
    int Read(void* buffer, int count);
    bool IsOpen() const { return m_pFile != nullptr; }
    CHttpConnection* Connection() const { return m_pConnection; }

private:
    CInternetSession* m_pSession = nullptr;
    CHttpConnection* m_pConnection = nullptr;
    CHttpFile* m_pFile = nullptr;
};
