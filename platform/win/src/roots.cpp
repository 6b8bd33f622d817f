/*
 * Works out the install, user and runtime directories on first use, caches them as strings and
 * creates them on disk. The public getters pass Resolve their cache, subfolder, mode and fallback;
 * Resolve fills an empty cache under the shared mutex. A non-empty ZYV_ROOT takes the place of the
 * fallbacks. Changes to the environment go unnoticed until ResetRoots empties the caches.
 */
#include "win/roots.h"

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cerrno>

namespace zyv {
namespace {

std::mutex g_mutex;
std::string g_install, g_user, g_runtime;

// Creates the prefixes in turn: "/a/b" makes "/a", then "/a/b". Errors other than EEXIST end the
// walk silently, so Resolve still returns the path.
void MakeDirs(const std::string& path, mode_t mode) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            cur = path.substr(0, i);
            if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return;
        }
    }
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string Resolve(std::string& cache, const char* sub, mode_t mode, std::string (*fallback)()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (cache.empty()) {
        std::string root = Env("ZYV_ROOT");
        // The fallback runs with g_mutex held, so it must not call a root getter or ResetRoots,
        // which would lock it again.
        cache = root.empty() ? fallback() : root + "/" + sub;
        while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
        MakeDirs(cache, mode);
    }
    return cache;
}

std::string DefaultInstall() { return ExecutableDir(); }
std::string DefaultUser() {
    std::string base = Env("XDG_CONFIG_HOME");
    if (base.empty()) base = Env("HOME") + "/.config";
    return base + "/talvora";
}
std::string DefaultRuntime() {
    std::string base = Env("XDG_RUNTIME_DIR");
    if (!base.empty()) return base + "/talvora";
    return "/tmp/talvora-" + std::to_string(::getuid());
}

}  // namespace

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator, so the length must come from n.
    std::string p(buf, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string InstallRoot() { return Resolve(g_install, "install", 0755, DefaultInstall); }
std::string UserRoot() { return Resolve(g_user, "user", 0700, DefaultUser); }
std::string RuntimeRoot() { return Resolve(g_runtime, "run", 0700, DefaultRuntime); }

void ResetRoots() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_install.clear();
    g_user.clear();
    g_runtime.clear();
}

}  // namespace zyv
