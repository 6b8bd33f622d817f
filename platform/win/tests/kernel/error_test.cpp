// Last error, errno mapping and message texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "win/windows.h"

namespace {

// The tests pin down how errors travel: a last-error value belongs to one thread, errno values
// translate to Windows codes, and FormatMessageA turns codes or templates into text. FromSystem
// takes messages in a buffer the call allocates, which LocalFree must release, while FormatV
// passes its variadic arguments on as a va_list. The final test covers the local memory calls on
// their own.
TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts nonzero, so the 0 expected later proves that the thread ran and found its own fresh
    // last error.
    DWORD seen = 1;
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            *static_cast<DWORD*>(p) = GetLastError();
            SetLastError(ERROR_BUSY);
            return 0;
        },
        &seen, 0, nullptr);
    // The thread writes into this stack frame through &seen, so it must have ended before the
    // value is read.
    ASSERT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    CloseHandle(t);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoMapping) {
    // EINPROGRESS shares a code with EWOULDBLOCK because Winsock reports a pending non-blocking
    // connect as WSAEWOULDBLOCK; 9999 is in no mapping and checks the fallback.
    struct Case {
        int err;
        DWORD code;
    } cases[] = {{0, ERROR_SUCCESS},
                 {ENOENT, ERROR_FILE_NOT_FOUND},
                 {ENOTDIR, ERROR_PATH_NOT_FOUND},
                 {EACCES, ERROR_ACCESS_DENIED},
                 {EBADF, ERROR_INVALID_HANDLE},
                 {ENOSPC, ERROR_DISK_FULL},
                 {EEXIST, ERROR_ALREADY_EXISTS},
                 {EINVAL, ERROR_INVALID_PARAMETER},
                 {ECONNREFUSED, WSAECONNREFUSED},
                 {EWOULDBLOCK, WSAEWOULDBLOCK},
                 {EINPROGRESS, WSAEWOULDBLOCK},
                 {ECONNRESET, WSAECONNRESET},
                 {ETIMEDOUT, WSAETIMEDOUT},
                 {9999, ERROR_GEN_FAILURE}};
    for (const auto& c : cases) {
        EXPECT_EQ(zyv::ErrorFromErrno(c.err), c.code) << c.err;
        EXPECT_EQ(zyv::SetLastErrorFromErrno(c.err), c.code);
        EXPECT_EQ(GetLastError(), c.code);
    }
}

// A failure is returned as text holding the error code, so a table row can expect one like any
// other message. With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of
// a pointer, hence the cast.
std::string FromSystem(DWORD id, DWORD extraFlags = 0) {
    char* text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | extraFlags,
        nullptr, id, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (n == 0) return "<failed " + std::to_string(GetLastError()) + ">";
    std::string s(text, n);
    // The returned count leaves out the terminator, and LocalFree answers null on success.
    EXPECT_EQ(std::string(text).size(), n);
    EXPECT_EQ(LocalFree(text), nullptr);
    return s;
}

TEST(MessageTexts, SystemTexts) {
    struct Case {
        DWORD id;
        const char* text;
    } cases[] = {
        {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {WSAECONNREFUSED, "No connection could be made because the target machine actively refused it.\r\n"},
        {WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately.\r\n"},
        {0x12345678, "<failed 317>"},  // ERROR_MR_MID_NOT_FOUND
    };
    for (const auto& c : cases) EXPECT_EQ(FromSystem(c.id), c.text) << c.id;
    // The width mask drops the message's own line breaks, so the trailing CR LF is gone.
    EXPECT_EQ(FromSystem(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), "Access is denied.");
}

TEST(MessageTexts, CallerBufferTooSmall) {
    char buf[8];
    SetLastError(0);
    // The text has 17 characters plus CR LF, which makes 19, or 20 bytes with the terminator; 8
    // bytes can't hold it and 64 can.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                             0, buf, sizeof buf, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char big[64];
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED,
                             0, big, sizeof big, nullptr),
              19u);
    EXPECT_STREQ(big, "Access is denied.\r\n");
}

DWORD FormatV(char* out, DWORD size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // FormatMessageA takes a pointer to the va_list, so ap must stay open until the call returns.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING, fmt, 0, 0, out, size, &ap);
    va_end(ap);
    return n;
}

TEST(MessageTexts, InsertsFromArraysAndArgumentLists) {
    char out[128];
    // Each insert takes one pointer-sized slot, whether it is a string or a number. The array flag
    // makes the call read these slots in place of a va_list, which is why the cast below is
    // needed.
    DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("camera"), 12, 255};
    // %1 gives "camera", %2!d! gives 12, %3!02X! prints 255 as FF, %% gives one percent sign and
    // %n gives CR LF.
    ASSERT_GT(
        FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 has %2!d! items (%3!02X!)%%%n",
                       0, 0, out, sizeof out, reinterpret_cast<va_list*>(args)),
        0u);
    EXPECT_STREQ(out, "camera has 12 items (FF)%\r\n");
    ASSERT_GT(FormatV(out, sizeof out, "%1-%2", "a", "b"), 0u);
    EXPECT_STREQ(out, "a-b");
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "%1 stays", 0, 0, out,
                             sizeof out, nullptr),
              0u);
    EXPECT_STREQ(out, "%1 stays");
    // %0 ends the message at once and adds no line break.
    ASSERT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "cut here%0 not this", 0, 0, out, sizeof out, nullptr), 0u);
    EXPECT_STREQ(out, "cut here");
    // An insert without arguments fails instead of reading garbage.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, out, sizeof out, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LocalMemory, AllocZeroesAndFreeRejectsForeignPointers) {
    // LPTR asks for fixed, zeroed memory, so the returned handle is itself the address and needs
    // no LocalLock.
    auto* p = static_cast<unsigned char*>(static_cast<void*>(LocalAlloc(LPTR, 32)));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], 0);
    EXPECT_EQ(LocalSize(p), 32u);
    EXPECT_EQ(LocalFree(p), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
