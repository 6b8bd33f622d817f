/*
 * Exercises the registry calls against hive files kept under the fixture's root, from single
 * values up to several processes writing at once. Query and Set carry raw bytes, so the tests
 * compare exact content, terminators included. The tests between processes use Spawn to fork a
 * child, ReadStep to follow its progress over a pipe and Finish to drain that pipe and reap the
 * child. Children report by exit code, since a failed expectation in a forked copy would not reach
 * the parent's results. ForgetCaches is called where an answer must come from the file and not
 * from memory.
 */
#include "win/registry.h"
#include "win/roots.h"

#include "root_fixture.h"
#include "storefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Registry : public zyvtest::RootFixture {};

// Reads in two passes: a null buffer first yields the size, then a string of that size receives
// the bytes. Any failure of the first pass gives "<missing>", not just an absent value, so tests
// that care about the exact code call the API directly. Nobody may resize the value between the
// passes.
std::string Query(HKEY k, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegQueryValueExA(k, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return "<missing>";
    std::string data(size, '\0');
    EXPECT_EQ(RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<LPBYTE>(data.data()), &size), ERROR_SUCCESS);
    data.resize(size);
    return data;
}

// Stores exactly data.size() bytes, so a terminator is written only if the caller put it into the
// string. A null name addresses the key's default value. A failed ASSERT leaves this helper but
// not the test that called it.
void Set(HKEY k, const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(
        RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
}

TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
    HKEY k = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zyvora\\Test", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
        ERROR_SUCCESS);
    // The explicit lengths keep embedded and trailing NULs that a plain literal would lose. The
    // cases cover an empty value, line ends, quotes and 0xFF inside binary data, an unexpanded
    // %HOME%, a non-ASCII name and a type number that has no REG_ constant here; all must come
    // back unchanged.
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"WithNul", REG_SZ, std::string("abc\0", 4)},
        {"NoNul", REG_SZ, "abc"},  // stored without its terminator: read back as its 3 bytes
        {"Empty", REG_BINARY, ""},
        {"Dword", REG_DWORD, std::string("\x07\x00\x00\x00", 4)},
        {"Qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"Expand", REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9)},
        {"Binary", REG_BINARY, std::string("\0\xff\n\r %@\"", 8)},
        {"Кириллица", REG_SZ, std::string("Сервер №1\0", 17)},
        {"odd type", 0x12345678, "x"},
    };
    for (const auto& c : cases) Set(k, c.name, c.type, c.data);
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    zyvtest::ForgetCaches();  // what another process reads from the file
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zyvora\\Test", 0, KEY_READ, &k), ERROR_SUCCESS);
    for (const auto& c : cases) {
        DWORD type = 0;
        EXPECT_EQ(Query(k, c.name, &type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    // A buffer one byte short reports the size needed and copies nothing.
    char buf[16];
    // The filler shows whether the failed call touched the buffer.
    std::memset(buf, '#', sizeof(buf));
    // The stored value is "abc" plus its NUL, 4 bytes, so 3 is one short; the call replaces size
    // with 4.
    DWORD size = 3;
    EXPECT_EQ(RegQueryValueExA(k, "WithNul", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(RegQueryValueExA(k, "Nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Weskomar\\Weskomar CMS", &k), ERROR_SUCCESS);
    Set(k, "InstallDir", REG_SZ, std::string("/opt/x\0", 7));
    Set(k, "Папка", REG_SZ, std::string("1\0", 2));
    RegCloseKey(k);
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Talvora\\MDB20", &sub), ERROR_SUCCESS);
    RegCloseKey(sub);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\WESKOMAR\\weskomar cms", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, "INSTALLDIR"), std::string("/opt/x\0", 7));
    // Case folding has to cover Cyrillic letters too, not just ASCII.
    EXPECT_EQ(Query(k, "ПАПКА"), std::string("1\0", 2));
    // Setting under another case replaces the value, it does not add one.
    Set(k, "installdir", REG_SZ, std::string("/opt/y\0", 7));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // InstallDir and the Cyrillic name; a third would mean that the other spelling had been added
    // as a new value.
    EXPECT_EQ(values, 2u);
    char name[64];
    DWORD cch = sizeof(name);
    ASSERT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "InstallDir");  // first spelling kept
    RegCloseKey(k);

    // The root of the hive has both SOFTWARE spellings as one key, listed once.
    DWORD subkeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 1u);
    // The length goes in as the buffer size and comes out as the name's length without its NUL,
    // here 8, so it must be reset before each enumeration call.
    cch = sizeof(name);
    ASSERT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "SOFTWARE");
    EXPECT_EQ(cch, 8u);
    cch = sizeof(name);
    // With one subkey, index 1 is the first past the end; this code is what stops an enumeration
    // loop.
    EXPECT_EQ(RegEnumKeyExA(HKEY_LOCAL_MACHINE, 1, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, MachineAndUserValuesLiveUnderTheirRoots) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", &k), ERROR_SUCCESS);
    // The machine and user keys get different fill bytes under the same value name, so a mix-up of
    // the two hives would show in the reads below.
    Set(k, "v", REG_DWORD, std::string(4, '\1'));
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\A", &k), ERROR_SUCCESS);
    Set(k, "v", REG_DWORD, std::string(4, '\2'));
    RegCloseKey(k);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".avi", &k), ERROR_SUCCESS);
    Set(k, "Content Type", REG_SZ, std::string("video/avi\0", 10));
    RegCloseKey(k);

    // Machine data belongs to the install root and user data to the user root, each in a hive file
    // of its own.
    EXPECT_EQ(zyv::RegistryHivePathFor(HKEY_LOCAL_MACHINE), root() + "/install/registry/machine.reg");
    EXPECT_EQ(zyv::RegistryHivePathFor(HKEY_CURRENT_USER), root() + "/user/registry/user.reg");
    EXPECT_EQ(access((root() + "/install/registry/machine.reg").c_str(), R_OK), 0);
    EXPECT_EQ(access((root() + "/user/registry/user.reg").c_str(), R_OK), 0);

    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, "v"), std::string(4, '\1'));
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, "v"), std::string(4, '\2'));
    RegCloseKey(k);
    // The classes root is the machine's SOFTWARE\Classes.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.AVI", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, "content type"), std::string("video/avi\0", 10));
    RegCloseKey(k);

    // Another isolation root sees none of it.
    {
        // The second root is in force for this block only, and the key created above must not be
        // found through it.
        zyvtest::TempRoot other;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    }
}

TEST_F(Registry, DefaultValueAndOldForms) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\App", &k), ERROR_SUCCESS);
    Set(k, nullptr, REG_SZ, std::string("unnamed\0", 8));
    Set(k, "App", REG_SZ, std::string("named\0", 6));
    // An empty name and a null name mean the same unnamed value, which is separate from the value
    // called "App".
    EXPECT_EQ(Query(k, ""), std::string("unnamed\0", 8));
    RegCloseKey(k);

    char buf[32];
    LONG cb = sizeof(buf);
    ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\App", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "unnamed");
    // The old form reports the size with the terminator: 7 letters + 1 = 8. cb is both input and
    // output, so it is reset before the next query.
    EXPECT_EQ(cb, 8);
    // The data length passed is 0, so the size is taken from the string itself; the call also
    // creates the missing Sub key.
    ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\App\\Sub", REG_SZ, "sub", 0), ERROR_SUCCESS);
    cb = sizeof(buf);
    ASSERT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\App\\Sub", buf, &cb), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "sub");

    // RegGetValue adds the terminator that the stored bytes lack and checks the type.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\App", &k), ERROR_SUCCESS);
    Set(k, "raw", REG_SZ, "abc");
    Set(k, "num", REG_DWORD, std::string("\x2a\0\0\0", 4));
    RegCloseKey(k);
    DWORD size = sizeof(buf), type = 0;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\App", "raw", RRF_RT_REG_SZ, &type, buf, &size), ERROR_SUCCESS);
    // Three bytes are stored, and the added NUL makes the reported size 4.
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "abc");
    DWORD num = 0;
    size = sizeof(num);
    // The flag limits the accepted types, so a REG_DWORD is refused when only REG_SZ is allowed.
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\App", "num", RRF_RT_REG_SZ, nullptr, &num, &size),
              ERROR_UNSUPPORTED_TYPE);
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\App", "num", RRF_RT_REG_DWORD, nullptr, &num, &size),
              ERROR_SUCCESS);
    // The stored bytes 2a 00 00 00 are little-endian: 0x2a = 42.
    EXPECT_EQ(num, 42u);
}

TEST_F(Registry, DeletingKeysAndValues) {
    HKEY k = nullptr, deep = nullptr;
    // Creating the deep path also creates Del and A on the way, which gives A the subkey B that
    // the delete below runs into.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Del\\A\\B", &deep), ERROR_SUCCESS);
    Set(deep, "x", REG_SZ, "1");
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Del", &k), ERROR_SUCCESS);
    Set(k, "v", REG_SZ, "1");

    EXPECT_EQ(RegDeleteValueA(k, "V"), ERROR_SUCCESS);
    // The call above removed "v" under its other case, so even the exact spelling finds nothing
    // now.
    EXPECT_EQ(RegDeleteValueA(k, "v"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(k, "A"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyA(k, "missing"), ERROR_FILE_NOT_FOUND);
    // Unlike RegDeleteKeyA, this removes the key with everything beneath it, so B goes too while
    // the handle deep is still open on it.
    EXPECT_EQ(SHDeleteKeyA(k, "a"), static_cast<DWORD>(ERROR_SUCCESS));
    // A handle to a key deleted meanwhile says so.
    EXPECT_EQ(Query(deep, "x"), "<missing>");
    DWORD size = 0;
    // Query hides the reason for a failure, so the exact code is checked here. The write below
    // must fail in the same way and not bring the deleted key back.
    EXPECT_EQ(RegQueryValueExA(deep, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExA(deep, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 1), ERROR_KEY_DELETED);
    RegCloseKey(deep);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Del\\A", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone, nullptr);
    // An empty subkey would mean the whole user hive, and that is refused.
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, ""), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    RegCloseKey(k);
}

TEST_F(Registry, BadPathsAndHandles) {
    HKEY k = nullptr;
    // A leading backslash and an empty component in the middle are both bad paths.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "\\Software\\X", &k), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\\\X", &k), ERROR_BAD_PATHNAME);
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\X\\", &k), ERROR_SUCCESS);  // one trailing "\" is fine
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);  // closed twice
    int dummy = 0;
    // An address that was never handed out as a handle must be rejected with an error code and not
    // used as a key.
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&dummy)), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(&dummy), "v", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    // HKEY_USERS is not accepted as a root here, so it fails like a bad handle and not like a
    // missing key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

// A hive that cannot be parsed may still hold data worth saving, so a write has to fail and leave
// the file alone instead of starting again from an empty hive.
TEST_F(Registry, DamagedHiveIsNeverOverwritten) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\X", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    std::string hive = zyv::RegistryHivePathFor(HKEY_CURRENT_USER);
    const std::string junk = "ZYVREG 1\nK Software\nQ what is this\n";
    zyvtest::WriteFile(hive, junk);
    // The junk does contain a line naming Software, yet the key is not found: a damaged file is
    // not used in part. The key created above must not be served from memory either.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // Reading reports a missing key, but changing reports the damage itself.
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Y", &k), ERROR_BADDB);
    EXPECT_EQ(zyvtest::ReadFile(hive), junk);
}

// ---- between processes ------------------------------------------------------

// A child process that runs `body` and reports through a pipe; the parent
// waits for its end with a bounded poll on the pipe.
struct Child {
    pid_t pid = -1;
    int fd = -1;  // read end: one byte per step of the child, EOF at its end
};

// Forks and runs body in the child with the pipe's write end. A body that returns ends the child
// with code 0; to report failure it calls _exit with another code. _exit also keeps the child from
// running the test program's exit handlers or flushing output buffers copied from the parent.
Child Spawn(const std::function<void(int writeFd)>& body) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        close(p[0]);
        body(p[1]);
        _exit(0);
    }
    // Only the child may hold the write end from here on, or its death would not show as EOF.
    close(p[1]);
    c.fd = p[0];
    return c;
}

// Reads one byte from the child; false at EOF or after the time limit.
bool ReadStep(const Child& c, int timeoutMs) {
    struct pollfd pfd {
        c.fd, POLLIN, 0
    };
    // EOF also makes poll return 1; the read below then returns 0 bytes, which gives false.
    if (poll(&pfd, 1, timeoutMs) != 1) return false;
    char b;
    return read(c.fd, &b, 1) == 1;
}

// Discards the steps not yet read until EOF, then reaps the child. The time limit applies to each
// step, not to the whole wait. The result is the raw wait status: 0 for a clean exit with code 0,
// otherwise to be examined with WIFSIGNALED and the like.
int Finish(Child& c, int timeoutMs) {
    while (ReadStep(c, timeoutMs)) {}
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return status;
}

// Three writers, two children and the parent, each add 60 values under distinct names to one key.
// Saving a hive based on stale content would erase what another had just written, and the total
// would fall below 180.
TEST_F(Registry, TwoProcessesChangingOneKeyLoseNoUpdate) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvora\\MDB20", &k), ERROR_SUCCESS);
    RegCloseKey(k);
    constexpr int kPerProcess = 60;
    std::vector<Child> children;
    for (int p = 0; p < 2; ++p) {
        children.push_back(Spawn([p](int) {
            HKEY key = nullptr;
            // Every child opens a handle of its own after the fork; exit codes 2 and 3 tell a
            // failed open from a failed write.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvora\\MDB20", 0, KEY_ALL_ACCESS, &key)) _exit(2);
            for (int i = 0; i < kPerProcess; ++i) {
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                DWORD v = static_cast<DWORD>(i);
                if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4)) _exit(3);
            }
            RegCloseKey(key);
        }));
    }
    // Meanwhile this process changes the same key too.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvora\\MDB20", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    for (int i = 0; i < kPerProcess; ++i) {
        std::string name = "parent_" + std::to_string(i);
        Set(k, name.c_str(), REG_SZ, "x");
    }
    // Both children must have ended before the values are counted.
    for (auto& c : children) EXPECT_EQ(Finish(c, 30000), 0);
    DWORD values = 0;
    // The handle was opened before the children finished, so it must show changes that other
    // processes made later.
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 3u * kPerProcess);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < kPerProcess; ++i) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            // The child stored the four bytes of its counter as a DWORD, and the int here has the
            // same bytes for these small positive numbers.
            EXPECT_EQ(Query(k, name.c_str()), std::string(reinterpret_cast<const char*>(&i), 4)) << name;
        }
    RegCloseKey(k);
}

// The same rule within one process: three threads with 40 names each must leave 120 values. All of
// them create the key, so whoever comes late gets the existing one.
TEST_F(Registry, ThreadsChangingOneKeyLoseNoUpdate) {
    constexpr int kPerThread = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([t] {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Threads", &key), ERROR_SUCCESS);
            for (int i = 0; i < kPerThread; ++i) {
                std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                Set(key, name.c_str(), REG_SZ, name);
            }
            RegCloseKey(key);
        });
    // Joining first makes sure that no thread is still writing when the count is taken.
    for (auto& th : threads) th.join();
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(values, 3u * kPerThread);
    RegCloseKey(k);
}

TEST_F(Registry, WriterKilledMidWriteLeavesTheOldOrTheNewValue) {
    // Large values make each write take long enough for the kill to land
    // inside one now and then; whatever the timing, the hive must read back
    // whole with one of the two values.
    const std::string a(256 * 1024, 'A'), b(256 * 1024, 'B');
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Crash", &k), ERROR_SUCCESS);
    Set(k, "big", REG_BINARY, a);
    Set(k, "other", REG_SZ, "kept");
    RegCloseKey(k);
    for (int round = 0; round < 4; ++round) {
        Child c = Spawn([&](int fd) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_ALL_ACCESS, &key)) _exit(2);
            // The loop has no end of its own; the child leaves it by being killed, or through
            // _exit(4) if the pipe write fails. It starts with b, so its first write changes the
            // stored value a.
            for (int i = 0;; ++i) {
                const std::string& v = (i % 2) ? a : b;
                RegSetValueExA(key, "big", 0, REG_BINARY, reinterpret_cast<const BYTE*>(v.data()),
                               static_cast<DWORD>(v.size()));
                // One byte follows each registry write, so the parent can count the completed
                // ones.
                char s = 1;
                if (write(fd, &s, 1) != 1) _exit(4);
            }
        });
        // Let it complete a few writes, then kill it without warning.
        bool wrote = true;
        // Waits for 3 steps in round 0 and up to 6 in round 3, so the kill comes after a different
        // number of writes each time.
        for (int i = 0; i < 3 + round && wrote; ++i) wrote = ReadStep(c, 30000);
        kill(c.pid, SIGKILL);
        int status = Finish(c, 30000);
        // Checked after Finish, so the child is already killed and reaped if this ends the test.
        ASSERT_TRUE(wrote);
        // Death by signal proves that the child was still in its loop and had not left through an
        // error exit.
        EXPECT_TRUE(WIFSIGNALED(status));

        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
        std::string got = Query(k, "big");
        EXPECT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " bytes";
        // The small neighbour value must survive too, since it lives in the same hive.
        EXPECT_EQ(Query(k, "other"), "kept");
        // The lock died with the writer: this process can change the key at once.
        Set(k, "after", REG_SZ, std::to_string(round));
        RegCloseKey(k);
    }
}

// Here the moment of death is fixed and not left to timing: a hook kills the writer in the middle
// of writing its file, so only the old value is acceptable.
TEST_F(Registry, WriterKilledHalfwayThroughItsFileLeavesTheOldValue) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash", &k), ERROR_SUCCESS);
    Set(k, "v", REG_SZ, "old");
    RegCloseKey(k);
    Child c = Spawn([](int) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash", 0, KEY_ALL_ACCESS, &key)) _exit(2);
        // Set in the child after the fork, so the parent's copy of the hook stays as it was and
        // its own write below runs to the end.
        zyv::store::g_midWriteHook = [] { raise(SIGKILL); };
        RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 3);
        _exit(5);  // not reached
    });
    int status = Finish(c, 30000);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Forces the next read to come from the file, as the old value held in memory would prove
    // nothing.
    zyvtest::ForgetCaches();
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, "v"), "old");
    // It left its half-written temporary file behind; the next writer clears it.
    std::string hive = zyv::RegistryHivePathFor(HKEY_LOCAL_MACHINE);
    // Counts the entries in the hive's directory whose name contains ".tmp."; each comparison adds
    // 0 or 1.
    auto temporaries = [&] {
        int n = 0;
        for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(hive).parent_path()))
            n += e.path().filename().string().find(".tmp.") != std::string::npos;
        return n;
    };
    // Opening the key and reading it did not remove the leftover; that is up to a writer.
    EXPECT_EQ(temporaries(), 1);
    Set(k, "v", REG_SZ, "newer");  // the dead writer's lock is gone
    EXPECT_EQ(Query(k, "v"), "newer");
    // Zero covers both the dead writer's leftover and the temporary file of the write just made.
    EXPECT_EQ(temporaries(), 0);
    RegCloseKey(k);
}

}  // namespace
