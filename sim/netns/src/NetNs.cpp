/*
 * Builds a pair of joined network namespaces by running the ip program step by step, and moves
 * threads in and out of them with setns. Create records each namespace as soon as it exists, so
 * that the destructor removes exactly those, also when a later step fails and the half-built pair
 * is dropped. Enter opens the thread's present namespace before switching, and the guard it
 * returns uses that descriptor to go back.
 */
#include "netns/NetNs.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

extern char** environ;

namespace netns {
namespace {

// Looks in fixed places, not in PATH, and returns null when none holds an executable ip.
const char* IpProgram() {
    for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

// Runs the ip program with those arguments; its output goes to /dev/null.
bool Ip(const std::vector<std::string>& args, std::string* why) {
    const char* ip = IpProgram();
    if (!ip) {
        if (why) *why = "the ip program is not installed";
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ip));
    // The pointers lead into the strings of args, which must stay unchanged until the program has
    // been spawned.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns its error code instead of setting errno.
    int rc = posix_spawn(&pid, ip, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        if (why) *why = "ip could not be started";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    // An ip ended by a signal counts as failed too. As its output is discarded, why names the
    // command, such as "ip netns add zyvna4321x0 failed".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (why) {
            *why = "ip";
            for (const auto& a : args) *why += " " + a;
            *why += " failed";
        }
        return false;
    }
    return true;
}

std::atomic<int> g_counter{0};

}  // namespace

std::unique_ptr<VethPair> VethPair::Create(std::string* why) {
    if (geteuid() != 0) {
        if (why) *why = "network namespaces need root";
        return nullptr;
    }
    std::unique_ptr<VethPair> p(new VethPair);
    // The process id separates processes and the counter separates pairs within one: process 4321
    // gets "4321x0", then "4321x1".
    const std::string tag = std::to_string(getpid()) + "x" + std::to_string(g_counter.fetch_add(1));
    p->name_[A] = "zyvna" + tag;
    p->name_[B] = "zyvnb" + tag;
    p->address_[A] = "10.231.7.1";
    p->address_[B] = "10.231.7.2";
    // Interface names stay within 15 characters.
    const std::string ifa = ("zva" + tag).substr(0, 15), ifb = ("zvb" + tag).substr(0, 15);
    for (int s : {A, B}) {
        if (!Ip({"netns", "add", p->name_[s]}, why)) return nullptr;
        p->made_[s] = true;
    }
    // The pair is made with its ends already inside the namespaces.
    if (!Ip({"-n", p->name_[A], "link", "add", ifa, "type", "veth", "peer", "name", ifb, "netns", p->name_[B]}, why))
        return nullptr;
    const std::string ifname[2] = {ifa, ifb};
    // The order matters: the kernel refuses a route over an interface that is not up yet.
    for (int s : {A, B}) {
        if (!Ip({"-n", p->name_[s], "addr", "add", p->address_[s] + "/24", "dev", ifname[s]}, why) ||
            !Ip({"-n", p->name_[s], "link", "set", ifname[s], "up"}, why) ||
            !Ip({"-n", p->name_[s], "link", "set", "lo", "up"}, why) ||
            !Ip({"-n", p->name_[s], "route", "add", "default", "dev", ifname[s]}, why))
            return nullptr;
    }
    return p;
}

VethPair::~VethPair() {
    // Deleting a namespace removes its end of the pair, and so the pair.
    for (int s : {A, B})
        if (made_[s]) Ip({"netns", "del", name_[s]}, nullptr);
}

VethPair::Guard VethPair::Enter(Side side) const {
    // Opened before setns, since afterwards this path would lead to the new namespace. It is
    // thread-self because /proc/self shows the main thread's namespace.
    int self = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (self < 0) return Guard(-1);
    std::string path = "/run/netns/" + name_[side];
    int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (target < 0 || setns(target, CLONE_NEWNET) != 0) {
        if (target >= 0) close(target);
        close(self);
        return Guard(-1);
    }
    close(target);
    return Guard(self);
}

// Has to run on the thread that called Enter, because setns moves only the calling thread. A guard
// that was moved from or never entered holds -1 and does nothing.
VethPair::Guard::~Guard() {
    if (fd_ < 0) return;
    setns(fd_, CLONE_NEWNET);
    close(fd_);
}

}  // namespace netns
