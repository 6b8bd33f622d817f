#include "win/version.h"

#include "storefile.h"
#include "win/files.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The blob that GetFileVersionInfo hands out: a size, the fixed information,
// the translation, the block name and the string table.
struct Blob {
    DWORD size;
    VS_FIXEDFILEINFO fixed;
    DWORD translation;
    char block[16];
    char strings[2048];
};

bool ReadAt(int fd, uint64_t off, void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(off + done));
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Finds the version record in an ELF file. Returns an error code or 0.
DWORD FindRecord(LPCSTR file, ZyvVersionResource& rec) {
    std::string native;
    if (!file || !zyv::NativePath(file, native)) return ERROR_PATH_NOT_FOUND;
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : zyv::ErrorFromErrno(errno);
    DWORD rc = ERROR_RESOURCE_TYPE_NOT_FOUND;
    Elf64_Ehdr eh;
    if (ReadAt(fd, 0, &eh, sizeof(eh)) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shnum < 4096 &&
        eh.e_shstrndx < eh.e_shnum) {
        std::vector<Elf64_Shdr> sh(eh.e_shnum);
        if (ReadAt(fd, eh.e_shoff, sh.data(), sh.size() * sizeof(Elf64_Shdr))) {
            const Elf64_Shdr& strs = sh[eh.e_shstrndx];
            std::string names(strs.sh_size < (1u << 20) ? strs.sh_size : 0, '\0');
            if (!names.empty() && ReadAt(fd, strs.sh_offset, names.data(), names.size())) {
                for (const auto& s : sh) {
                    if (s.sh_name >= names.size() || std::strcmp(names.c_str() + s.sh_name, "zyv_version") != 0)
                        continue;
                    if (s.sh_type != SHT_PROGBITS || s.sh_size < sizeof(rec)) break;
                    if (ReadAt(fd, s.sh_offset, &rec, sizeof(rec)) &&
                        std::memcmp(rec.magic, ZYV_VERSION_MAGIC, sizeof(ZYV_VERSION_MAGIC)) == 0 &&
                        rec.fixed.dwSignature == VS_FFI_SIGNATURE) {
                        rec.block[sizeof(rec.block) - 1] = '\0';
                        rec.strings[sizeof(rec.strings) - 2] = '\0';
                        rec.strings[sizeof(rec.strings) - 1] = '\0';
                        rc = 0;
                    }
                    break;
                }
            }
        }
    }
    ::close(fd);
    return rc;
}

bool EqualNoCase(const char* a, const char* b) { return zyv::store::EqualNoCase(a, b); }

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
    if (handle) *handle = 0;
    ZyvVersionResource rec;
    DWORD rc = FindRecord(file, rec);
    if (rc) {
        SetLastError(rc);
        return 0;
    }
    return sizeof(Blob);
}

BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD len, LPVOID data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ZyvVersionResource rec;
    DWORD rc = FindRecord(file, rec);
    if (rc) {
        SetLastError(rc);
        return FALSE;
    }
    Blob blob{};
    blob.size = sizeof(Blob);
    blob.fixed = rec.fixed;
    std::memcpy(blob.block, rec.block, sizeof(blob.block));
    std::memcpy(blob.strings, rec.strings, sizeof(blob.strings));
    unsigned long v = std::strtoul(rec.block, nullptr, 16);
    blob.translation = (static_cast<DWORD>(v >> 16) & 0xFFFFu) | ((static_cast<DWORD>(v) & 0xFFFFu) << 16);
    std::memcpy(data, &blob, len < sizeof(blob) ? len : sizeof(blob));
    if (len < sizeof(blob)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR sub, LPVOID* out, PUINT len) {
    if (!block || !sub || !out) return FALSE;
    const auto* blob = static_cast<const Blob*>(block);
    if (blob->size != sizeof(Blob) || blob->fixed.dwSignature != VS_FFI_SIGNATURE) return FALSE;
    std::string s = sub;
    for (auto& c : s)
        if (c == '/') c = '\\';
    if (s == "\\" || s.empty()) {
        *out = const_cast<VS_FIXEDFILEINFO*>(&blob->fixed);
        if (len) *len = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (EqualNoCase(s.c_str(), "\\VarFileInfo\\Translation")) {
        *out = const_cast<DWORD*>(&blob->translation);
        if (len) *len = sizeof(DWORD);
        return TRUE;
    }
    const std::string prefix = "\\StringFileInfo\\";
    if (s.size() <= prefix.size() || !EqualNoCase(s.substr(0, prefix.size()).c_str(), prefix.c_str())) return FALSE;
    std::string rest = s.substr(prefix.size());
    size_t sep = rest.find('\\');
    if (sep == std::string::npos) return FALSE;
    if (!EqualNoCase(rest.substr(0, sep).c_str(), blob->block)) return FALSE;
    std::string name = rest.substr(sep + 1);
    const char* p = blob->strings;
    const char* end = blob->strings + sizeof(blob->strings);
    while (p < end && *p) {
        const char* value = p + std::strlen(p) + 1;
        if (value >= end) break;
        if (EqualNoCase(p, name.c_str())) {
            *out = const_cast<char*>(value);
            if (len) *len = static_cast<UINT>(std::strlen(value) + 1);
            return TRUE;
        }
        p = value + std::strlen(value) + 1;
    }
    return FALSE;
}
