/*
 * Implements the Win32 module calls on top of dlopen, dlsym and dlclose, with the dlopen handle
 * itself serving as the HMODULE. File names pass through NativeName before they reach the loader.
 * A load with LOAD_WITH_ALTERED_SEARCH_PATH and a folder in its name first reads the module's ELF
 * dependency list and opens those libraries that lie beside it, then the module. Their handles
 * wait in g_deps, under g_depLock, until FreeLibrary takes a list off and closes it after the
 * module.
 */
#include "win/module.h"

#include "win/error.h"

#include <dlfcn.h>
#include <elf.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// System libraries that the stand-in libraries of this tree provide.
struct Alias {
    const char* system;
    const char* ours;
};
constexpr Alias kAliases[] = {
    {"ddraw.dll", "libZyvMfc.so"},
};

std::string NativeName(LPCSTR name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    // The whole string has to match, ignoring case: "DDRAW.DLL" is replaced, but "bin\ddraw.dll"
    // has become "bin/ddraw.dll" and stays as it is.
    for (const Alias& a : kAliases)
        if (strcasecmp(s.c_str(), a.system) == 0) return a.ours;
    return s;
}

// The DT_NEEDED names of a 64-bit ELF file; empty when it is none.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The size test comes first so that the header fields read here and below lie inside the
    // buffer; a file that cannot be opened reads as empty and ends here too.
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, 4, ELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64)
        return out;
    Elf64_Ehdr eh;
    memcpy(&eh, bytes.data(), sizeof eh);
    std::vector<Elf64_Phdr> ph;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const size_t off = eh.e_phoff + (size_t)i * eh.e_phentsize;
        if (eh.e_phentsize < sizeof(Elf64_Phdr) || off + sizeof(Elf64_Phdr) > bytes.size()) return out;
        Elf64_Phdr p;
        memcpy(&p, bytes.data() + off, sizeof p);
        ph.push_back(p);
    }
    // A virtual address to its file offset through the loadable segments.
    auto toOffset = [&](uint64_t va, uint64_t* off) {
        // Bounded by the size in the file, since memory past it has no bytes to read. With p_vaddr
        // 0x2000, p_offset 0x1000 and p_filesz 0x500, address 0x2100 gives offset 0x1100, while
        // 0x2500 is outside.
        for (const auto& p : ph)
            if (p.p_type == PT_LOAD && va >= p.p_vaddr && va < p.p_vaddr + p.p_filesz) {
                *off = va - p.p_vaddr + p.p_offset;
                return true;
            }
        return false;
    };
    for (const auto& p : ph) {
        if (p.p_type != PT_DYNAMIC || p.p_offset + p.p_filesz > bytes.size()) continue;
        // Holds string table offsets, turned into names only after the loop because DT_STRTAB and
        // DT_STRSZ may follow the DT_NEEDED entries.
        std::vector<uint64_t> needed;
        uint64_t strtab = 0, strsz = 0;
        for (size_t o = p.p_offset; o + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; o += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            memcpy(&d, bytes.data() + o, sizeof d);
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_NEEDED) needed.push_back(d.d_un.d_val);
            if (d.d_tag == DT_STRTAB) strtab = d.d_un.d_ptr;
            if (d.d_tag == DT_STRSZ) strsz = d.d_un.d_val;
        }
        uint64_t base = 0;
        if (!toOffset(strtab, &base) || base + strsz > bytes.size()) return out;
        for (uint64_t n : needed)
            if (n < strsz) out.emplace_back(bytes.c_str() + base + n, strnlen(bytes.c_str() + base + n, strsz - n));
    }
    return out;
}

// The libraries loaded ahead of a module from its folder, released with it.
std::mutex g_depLock;
std::map<void*, std::vector<std::vector<void*>>> g_deps;  // one list per load

}  // namespace

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
    if (hFile || (dwFlags & ~(DWORD)LOAD_WITH_ALTERED_SEARCH_PATH)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!dwFlags || !lpLibFileName) return LoadLibraryA(lpLibFileName);
    const std::string path = NativeName(lpLibFileName);
    const size_t slash = path.rfind('/');
    // Without a folder there is nowhere to look for neighbours, so the plain load does the work.
    if (slash == std::string::npos) return LoadLibraryA(lpLibFileName);
    const std::string folder = path.substr(0, slash + 1);
    std::vector<void*> deps;
    for (const std::string& name : NeededLibraries(path)) {
        struct stat st {};
        const std::string local = folder + name;
        // A dependency that is not beside the module is left to the loader's own search when the
        // module is opened.
        if (name.find('/') != std::string::npos || ::stat(local.c_str(), &st) != 0) continue;
        // Has to precede the module's dlopen, which then finds these libraries already loaded. A
        // failure here is not an error yet; the module's own load decides.
        if (void* d = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) deps.push_back(d);
    }
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        for (void* d : deps) dlclose(d);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!deps.empty()) {
        std::lock_guard<std::mutex> g(g_depLock);
        // Loading the same module again yields the same handle, so the lists stack up: two such
        // loads leave two lists under one key.
        g_deps[h].push_back(std::move(deps));
    }
    return static_cast<HMODULE>(h);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* h = dlopen(NativeName(lpLibFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) SetLastError(ERROR_MOD_NOT_FOUND);
    return static_cast<HMODULE>(h);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    // RTLD_NOLOAD only finds a module that is already loaded, but still adds a reference when it
    // does; a null name gives the main program.
    void* h =
        lpModuleName ? dlopen(NativeName(lpModuleName).c_str(), RTLD_NOW | RTLD_NOLOAD) : dlopen(nullptr, RTLD_NOW);
    if (!h) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // No reference is kept: the module stays loaded by whoever loaded it.
    if (lpModuleName) dlclose(h);
    return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    if (!hModule || !lpProcName) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* sym = dlsym(static_cast<void*>(hModule), lpProcName);
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    // The module goes before the libraries it depends on, and a failed close leaves its lists
    // untouched.
    if (!hLibModule || dlclose(static_cast<void*>(hLibModule)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::vector<void*> deps;
    {
        std::lock_guard<std::mutex> g(g_depLock);
        auto it = g_deps.find(hLibModule);
        if (it != g_deps.end()) {
            // Moved out so that dlclose runs without the lock: it can run library destructors, and
            // one calling FreeLibrary would otherwise deadlock on g_depLock.
            deps = std::move(it->second.back());
            it->second.pop_back();
            if (it->second.empty()) g_deps.erase(it);
        }
    }
    for (void* d : deps) dlclose(d);
    return TRUE;
}
