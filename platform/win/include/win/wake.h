// A wake-up descriptor for event loops that are not the platform's own (a
// protocol library's loop on a thread of its own): any thread signals it, the
// loop's thread listens on it for reading and drains it.
#pragma once

namespace zyv {

class WakeDescriptor {
public:
    // Opens the descriptor (non-blocking, closed on exec); IsOpen() says
    // whether that worked.
    WakeDescriptor();
    ~WakeDescriptor();
    WakeDescriptor(const WakeDescriptor&) = delete;
    WakeDescriptor& operator=(const WakeDescriptor&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The descriptor to listen on; -1 once closed.
    int Fd() const { return m_fd; }
    // Makes the descriptor readable; safe from any thread. False when closed
    // or the write failed.
    bool Signal();
    // Takes every signal given so far; the descriptor is no longer readable.
    // False when nothing was pending.
    bool Drain();
    // Closes the descriptor (stop listening on it first).
    void Close();

private:
    int m_fd = -1;
};

}  // namespace zyv
