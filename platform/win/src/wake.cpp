/*
 * Wraps a non-blocking eventfd as a wake-up flag: signals add up in the kernel's counter, and one
 * drain takes them all and resets it.
 */
#include "win/wake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zyv {

WakeDescriptor::WakeDescriptor() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeDescriptor::~WakeDescriptor() { Close(); }

bool WakeDescriptor::Signal() {
    if (m_fd < 0) return false;
    const std::uint64_t one = 1;
    return ::write(m_fd, &one, sizeof one) == sizeof one;
}

bool WakeDescriptor::Drain() {
    if (m_fd < 0) return false;
    std::uint64_t n = 0;
    return ::read(m_fd, &n, sizeof n) == sizeof n;
}

void WakeDescriptor::Close() {
    if (m_fd >= 0) ::close(m_fd);
    // A repeated close finds -1 and does nothing.
    m_fd = -1;
}

}  // namespace zyv
