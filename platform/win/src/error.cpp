// Last error, errno mapping, message texts and local memory blocks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win/error.h"
#include "win/winsock.h"

namespace {
// Each thread has its own copy, so a failure on one thread does not disturb what GetLastError
// reports on another. It starts at 0 and keeps its value until the same thread stores again; a
// call that succeeds does not clear it unless its code does so explicitly.
thread_local DWORD t_lastError = 0;

// One row of kTexts. The text is a string literal, so a pointer to it stays valid for the life of
// the program and must not be freed.
struct MessageText {
    DWORD id;
    const char* text;
};

// System texts, without the trailing "\r\n" that FormatMessage adds.
const MessageText kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_TOO_MANY_SEMAPHORES, "Cannot create another system semaphore."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_PIPE_BUSY, "All pipe instances are busy."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, "No process is on the other end of the pipe."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_TOO_MANY_POSTS, "Too many posts were made to a semaphore."},
    {ERROR_PARTIAL_COPY, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {ERROR_MR_MID_NOT_FOUND, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_ABANDONED_WAIT_0, "The wait was abandoned."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_CONNECTION_REFUSED, "The remote computer refused the network connection."},
    {ERROR_CONNECTION_ABORTED, "The network connection was aborted by the local system."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_INVALID_MENU_HANDLE, "Invalid menu handle."},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, "Class does not exist."},
    {ERROR_INVALID_THREAD_ID, "The thread identifier is invalid."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    {WSAEINTR, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {WSAEBADF, "The file handle supplied is not valid."},
    {WSAEACCES, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {WSAEFAULT, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {WSAEINVAL, "An invalid argument was supplied."},
    {WSAEMFILE, "Too many open sockets."},
    {WSAEWOULDBLOCK, "A non-blocking socket operation could not be completed immediately."},
    {WSAEINPROGRESS, "A blocking operation is currently executing."},
    {WSAEALREADY, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {WSAENOTSOCK, "An operation was attempted on something that is not a socket."},
    {WSAEDESTADDRREQ, "A required address was omitted from an operation on a socket."},
    {WSAEMSGSIZE,
     "A message sent on a datagram socket was larger than the internal message buffer or some other network "
     "limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {WSAEPROTOTYPE,
     "A protocol was specified in the socket function call that does not support the semantics of "
     "the socket type requested."},
    {WSAENOPROTOOPT,
     "An unknown, invalid, or unsupported option or level was specified in a getsockopt or "
     "setsockopt call."},
    {WSAEPROTONOSUPPORT,
     "The requested protocol has not been configured into the system, or no implementation for "
     "it exists."},
    {WSAESOCKTNOSUPPORT, "The support for the specified socket type does not exist in this address family."},
    {WSAEOPNOTSUPP, "The attempted operation is not supported for the type of object referenced."},
    {WSAEPFNOSUPPORT,
     "The protocol family has not been configured into the system or no implementation for it "
     "exists."},
    {WSAEAFNOSUPPORT, "An address incompatible with the requested protocol was used."},
    {WSAEADDRINUSE, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {WSAEADDRNOTAVAIL, "The requested address is not valid in its context."},
    {WSAENETDOWN, "A socket operation encountered a dead network."},
    {WSAENETUNREACH, "A socket operation was attempted to an unreachable network."},
    {WSAENETRESET,
     "The connection has been broken due to keep-alive activity detecting a failure while the "
     "operation was in progress."},
    {WSAECONNABORTED, "An established connection was aborted by the software in your host machine."},
    {WSAECONNRESET, "An existing connection was forcibly closed by the remote host."},
    {WSAENOBUFS,
     "An operation on a socket could not be performed because the system lacked sufficient buffer space "
     "or because a queue was full."},
    {WSAEISCONN, "A connect request was made on an already connected socket."},
    {WSAENOTCONN,
     "A request to send or receive data was disallowed because the socket is not connected and (when "
     "sending on a datagram socket using a sendto call) no address was supplied."},
    {WSAESHUTDOWN,
     "A request to send or receive data was disallowed because the socket had already been shut down "
     "in that direction with a previous shutdown call."},
    {WSAETIMEDOUT,
     "A connection attempt failed because the connected party did not properly respond after a "
     "period of time, or established connection failed because connected host has failed to respond."},
    {WSAECONNREFUSED, "No connection could be made because the target machine actively refused it."},
    {WSAENAMETOOLONG, "Name too long."},
    {WSAEHOSTDOWN, "A socket operation failed because the destination host was down."},
    {WSAEHOSTUNREACH, "A socket operation was attempted to an unreachable host."},
    {WSASYSNOTREADY,
     "WSAStartup cannot function at this time because the underlying system it uses to provide "
     "network services is currently unavailable."},
    {WSAVERNOTSUPPORTED, "The Windows Sockets version requested is not supported."},
    {WSANOTINITIALISED, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {WSAHOST_NOT_FOUND, "No such host is known."},
    {WSATRY_AGAIN,
     "This is usually a temporary error during hostname resolution and means that the local server "
     "did not receive a response from an authoritative server."},
    {WSANO_RECOVERY, "A non-recoverable error occurred during a database lookup."},
    {WSANO_DATA, "The requested name is valid, but no data of the requested type was found."},
};

// Scans kTexts from the top and returns the first match, so a second row with the same id would
// have no effect. An id without a row gives nullptr, which FormatMessageA reports as
// ERROR_MR_MID_NOT_FOUND.
const char* SystemText(DWORD id) {
    for (const auto& m : kTexts)
        if (m.id == id) return m.text;
    return nullptr;
}

// Fetches insert `index` (1-based) either from the array or from the
// va_list in order (inserts must then be used in increasing order).
struct Args {
    // Points at the caller's own va_list, so fetching inserts moves the caller's list forward as
    // well.
    va_list* list = nullptr;
    // Takes precedence over `list` when set. It carries no length, so the caller must supply at
    // least as many entries as the highest insert number in the text.
    const DWORD_PTR* array = nullptr;
    // How many arguments have been taken from `list`; it stays 0 in array mode. The next va_arg
    // therefore yields insert consumed + 1.
    int consumed = 0;
    // Array mode is random access, so "%2 %1 %1" works there. In list mode the same text fails at
    // %1, because that argument has already been passed. With neither source set, any insert
    // fails, and Expand passes the failure on.
    bool Get(int index, DWORD_PTR& value) {
        if (array) {
            value = array[index - 1];
            return true;
        }
        // With a null Arguments both sources are null. Text without inserts still expands, since
        // Get is then not called.
        if (!list) return false;
        // A va_list can only be walked forward.
        while (consumed < index - 1) {
            (void)va_arg(*list, DWORD_PTR);
            // Skipped arguments count as consumed. Asking for insert 3 first drops two arguments,
            // reads the third below and leaves `consumed` at 3.
            ++consumed;
        }
        // True when the insert lies behind the current position: after insert 3 a request for
        // insert 1 compares 3 with 0 and is refused, as the list cannot be rewound.
        if (consumed != index - 1) return false;
        // Each argument is read as one pointer-wide slot, whether it holds a string pointer or an
        // integer. Expand decides from the conversion letter how to use it.
        value = va_arg(*list, DWORD_PTR);
        ++consumed;
        return true;
    }
};

// Expands inserts; false when an insert has no argument.
bool Expand(const char* src, bool ignoreInserts, bool noLineBreaks, Args& args, std::string& out) {
    // The loop has no increment of its own; each branch moves p past exactly what it used. Looking
    // at p[1] is fine even on the last character, since it is then the terminating zero.
    for (const char* p = src; *p;) {
        char c = *p;
        // A CR LF pair counts as one break and becomes one blank, and none is added after an
        // existing blank or at the start: "a\r\n\r\nb" gives "a b". This covers only breaks in the
        // source text; those from %n or from an argument are written unchanged.
        if (noLineBreaks && (c == '\r' || c == '\n')) {
            if (c == '\r' && p[1] == '\n') ++p;
            ++p;
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        // With ignoreInserts a '%' is ordinary text, so "%1" and "%n" come out as written and no
        // argument is touched.
        if (c != '%' || ignoreInserts) {
            out += c;
            ++p;
            continue;
        }
        char n = p[1];
        // Whatever follows %0 is dropped, and this still counts as success.
        if (n == '0') return true;  // ends the text without a line break
        if (n == 'n') {
            out += "\r\n";
            p += 2;
            continue;
        }
        // Insert numbers have one or two digits. "%12" is insert 12, while "%123" is insert 12
        // followed by the text "3".
        if (n >= '1' && n <= '9') {
            int index = n - '0';
            p += 2;
            if (*p >= '0' && *p <= '9') index = index * 10 + (*p++ - '0');
            // An insert without a format part is taken as a string pointer, so passing a plain
            // integer to a bare %1 would make it be read as an address.
            std::string fmt = "%s";
            // The part between two '!' is a printf format without its '%': "%1!04X!" gives fmt
            // "%04X" and prints 255 as "00FF". A missing closing '!' fails the whole expansion.
            if (*p == '!') {
                const char* end = std::strchr(p + 1, '!');
                if (!end) return false;
                fmt = "%" + std::string(p + 1, end);
                p = end + 1;
            }
            DWORD_PTR value = 0;
            // Text already appended stays in `out` on failure; FormatMessageA discards it and
            // reports ERROR_INVALID_PARAMETER.
            if (!args.Get(index, value)) return false;
            char buf[512];
            // The last character of the format selects the branch: 's' means the slot is a pointer
            // to text, anything else is formatted as an integer.
            char conv = fmt.back();
            if (conv == 's') {
                const char* s = reinterpret_cast<const char*>(value);
                // The first snprintf only measures, so a string of any length fits. "%5s" with
                // "ab" measures 5, allocates 6 bytes and appends three blanks and "ab". A null
                // pointer prints as empty text.
                int len = std::snprintf(nullptr, 0, fmt.c_str(), s ? s : "");
                std::string tmp(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
                std::snprintf(tmp.data(), tmp.size(), fmt.c_str(), s ? s : "");
                out.append(tmp.c_str());
            } else {
                // Integers: widen the conversion to the argument's size.
                std::string f = fmt;
                // Must be worked out before the replacement below. It decides whether the full
                // 64-bit slot or just its low 32 bits are handed to snprintf, which has to agree
                // with the conversion.
                bool has64 = f.find("I64") != std::string::npos || f.find("ll") != std::string::npos;
                auto pos = f.find("I64");
                // "I64" is the Microsoft spelling of the 64-bit prefix, which the C library's
                // printf family writes as "ll": "%I64x" becomes "%llx".
                if (pos != std::string::npos) f.replace(pos, 3, "ll");
                // Without a 64-bit prefix the upper half of the slot is cut off, so a slot whose
                // low 32 bits are 0xFFFFFFFF prints as -1 with %d. The size limit cuts a result
                // longer than 511 characters instead of overrunning buf.
                if (has64) std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned long long>(value));
                else std::snprintf(buf, sizeof buf, f.c_str(), static_cast<unsigned>(value));
                out += buf;
            }
            continue;
        }
        // These escapes yield one character: t and r become tab and carriage return, while the
        // others stand for themselves, so "%%" gives "%" and "%." gives a dot.
        if (n == '%' || n == '.' || n == '!' || n == ' ' || n == 't' || n == 'r') {
            out += n == 't' ? '\t' : n == 'r' ? '\r' : n;
            p += 2;
            continue;
        }
        // Reached for an unknown escape or a '%' at the very end. Only the '%' is copied here; the
        // next character goes through the loop as normal text, so "%q" stays "%q".
        out += c;
        ++p;
    }
    return true;
}

}  // namespace

DWORD GetLastError(void) { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

namespace zyv {

// Several errno values share one Win32 code, so the mapping cannot be reversed. Socket errors
// become WSA codes, file errors ERROR codes. ENOENT always gives ERROR_FILE_NOT_FOUND here;
// callers that must tell a missing folder from a missing file use MissingError in files.cpp.
DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case EDQUOT: return ERROR_NOT_ENOUGH_QUOTA;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_BUSY;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSYS:
    // On Linux ENOTSUP and EOPNOTSUPP are the same number, so an unsupported socket operation also
    // ends here, and a separate case for EOPNOTSUPP would not compile.
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    // ETIMEDOUT gives the Winsock code and not ERROR_TIMEOUT, so code that checks for timeouts has
    // to compare with WSAETIMEDOUT.
    case ETIMEDOUT: return WSAETIMEDOUT;
    case EIO: return ERROR_IO_DEVICE;
    case EFAULT: return ERROR_NOACCESS;
    case EFBIG: return ERROR_ARITHMETIC_OVERFLOW;
    case EDEADLK: return ERROR_LOCK_VIOLATION;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so this one case covers both names.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect, as Winsock reports it
    case EINTR: return WSAEINTR;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ESTALE: return WSAESTALE;
    // An errno without a case of its own still counts as a failure; returning 0 here would look
    // like ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
    }
}

// Takes errno as an argument so the caller can save it before other calls overwrite it. An err of
// 0 stores ERROR_SUCCESS and so clears the thread's last error.
DWORD SetLastErrorFromErrno(int err) {
    DWORD code = ErrorFromErrno(err);
    SetLastError(code);
    return code;
}

}  // namespace zyv

// Picks the source text, expands it into `out`, then hands it over in a new block or in the
// caller's buffer. The result is the length without the terminator, and 0 on failure. An empty
// text also gives 0 but leaves the last error alone. The language id is ignored.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize,
                     va_list* Arguments) {
    std::string text;
    // Tested first, so a caller's string wins if both source flags are set, and dwMessageId is
    // then not used.
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        if (!lpSource) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        text = static_cast<const char*>(lpSource);
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        const char* t = SystemText(dwMessageId);
        if (!t) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
        // The line break is added before expansion, so it is counted in the result: "Access is
        // denied." has 17 characters and returns 19. When line breaks are off it turns into a
        // blank, which is trimmed below.
        text = std::string(t) + "\r\n";
    } else {
        // Message tables of modules are not kept.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    Args args;
    // With this flag Arguments does not point to a va_list but to an array of DWORD_PTR, hence the
    // cast.
    if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) args.array = reinterpret_cast<const DWORD_PTR*>(Arguments);
    else args.list = Arguments;
    std::string out;
    // Any non-zero value in these bits turns line breaks into blanks; the number itself is not
    // used as a width.
    const bool noBreaks = (dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
    // The text of ERROR_MR_MID_NOT_FOUND contains %1 and %2, so even a system message fails here
    // if inserts are neither ignored nor supplied.
    if (!Expand(text.c_str(), (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0, noBreaks, args, out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (noBreaks)
        while (!out.empty() && out.back() == ' ') out.pop_back();
    // In this mode lpBuffer is really the address of a pointer that receives the block. The block
    // comes from LocalAlloc, so the caller owns it and must release it with LocalFree.
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        if (!lpBuffer) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // nSize is a minimum here: a text of 19 characters takes 20 bytes with nSize 0 and 64
        // bytes with nSize 64. LPTR zeroes the block, so the bytes behind the text are 0.
        size_t size = std::max<size_t>(out.size() + 1, nSize);
        char* block = static_cast<char*>(static_cast<void*>(LocalAlloc(LPTR, size)));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, out.c_str(), out.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = block;
        return static_cast<DWORD>(out.size());
    }
    // nSize counts the terminator, so 19 characters need 20. A buffer that is too small is left
    // untouched rather than filled in part.
    if (!lpBuffer || nSize < out.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size());
}

// ---- local memory ----------------------------------------------------------------
// Each block carries its size in front of it.
namespace {
// The alignment also rounds the header's size up to a multiple of 16, so the address behind it is
// as well aligned for the caller's data as the one malloc returned.
struct alignas(16) BlockHeader {
    // The byte count the caller asked for, without the header.
    SIZE_T size;
    // Equals kMagic while the block is allocated; LocalFree and LocalSize check it before they use
    // the header.
    SIZE_T magic;
};
constexpr SIZE_T kMagic = 0x4C6F63616C426C6BULL;
}  // namespace

// Returns the address just behind the header: with a 16-byte header, 100 bytes take 116 and the
// caller gets raw + 16. A request for 0 bytes still yields a non-null pointer that must be freed.
// Of the flags only LMEM_ZEROINIT has an effect.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    void* raw = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + uBytes)
                                         : std::malloc(sizeof(BlockHeader) + uBytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = uBytes;
    h->magic = kMagic;
    return reinterpret_cast<HLOCAL>(h + 1);
}

// Follows the Win32 convention of returning null on success and the handle itself on failure. hMem
// must be exactly the pointer LocalAlloc gave out, since the header is looked for directly in
// front of it. Null is accepted and does nothing.
HLOCAL LocalFree(void* hMem) {
    if (!hMem) return nullptr;
    auto* h = static_cast<BlockHeader*>(hMem) - 1;
    if (h->magic != kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return reinterpret_cast<HLOCAL>(hMem);
    }
    // Cleared while the block is still owned, so the heap does not get memory back that carries a
    // valid mark.
    h->magic = 0;
    std::free(h);
    return nullptr;
}

// Gives the size originally requested. 0 can mean a null pointer, a header without the mark or a
// block of 0 bytes; the last error is not set to tell them apart.
SIZE_T LocalSize(void* hMem) {
    if (!hMem) return 0;
    auto* h = static_cast<BlockHeader*>(hMem) - 1;
    return h->magic == kMagic ? h->size : 0;
}
