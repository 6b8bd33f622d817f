// What a media or event thread works on. The session's owner waits a
// bounded time for the thread; when the thread has not ended by then, or
// when the wait would be on the calling thread itself (a callback calling
// Disconnect or Close), the objects and the context are handed over to the
// thread, which frees them when it ends. Nothing is freed under a running
// thread, and no thread is killed.
#pragma once

#include <win/sync.h>
#include <win/types.h>

#include <atomic>

struct StreamSession;
class CHttpStream;
class CMultipartParser;
class CEventChannel;

struct ThreadContext {
    enum : int { Running = 0, Finished = 1, HandedOverState = 2 };
    StreamSession* session = nullptr;
    CHttpStream* stream = nullptr;
    CMultipartParser* parser = nullptr;
    CEventChannel* eventChannel = nullptr;
    unsigned char* frameBuffer = nullptr;  // owned only once handed over
    unsigned char* audioBuffer = nullptr;
    HANDLE done = nullptr;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    std::atomic<int> state{Running};

    bool HandedOver() const { return state.load() == HandedOverState; }
};

// Called by the thread as its last step: signals done, or frees everything
// when it was handed over.
void FinishThread(ThreadContext* ctx);
// Called by the owner: stops waiting after ms (none when called on the
// thread itself). True when the thread has finished and the owner frees the
// context; false when it was handed over (and reported when it timed out).
bool WaitOrHandOver(ThreadContext* ctx, DWORD ms, const char* what);
// Frees the objects a context holds (not the session's).
void FreeContextObjects(ThreadContext* ctx);
