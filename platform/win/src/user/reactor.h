// One background thread per process that watches file descriptors (message
// sockets, child-process descriptors) with epoll and calls back on them.
#pragma once

#include <functional>

namespace zyv::detail {

// Calls fn(events) on the reactor thread whenever fd is readable or hung up.
// The callback runs on the reactor thread; it must not block for long.
bool ReactorAdd(int fd, std::function<void(unsigned events)> fn);
// Stops watching fd (the caller still owns and closes it). Safe from inside
// a callback; once it returns on another thread the callback is not running.
void ReactorRemove(int fd);
bool OnReactorThread();

}  // namespace zyv::detail
