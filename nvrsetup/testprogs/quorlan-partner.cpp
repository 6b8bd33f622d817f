// A partner program for the setup program's tests. Copied under the name of
// one of the NVR's own programs (Ostlaver.exe, Progress.exe, Cressomir.exe,
// DynUpConfig.exe, "Zyvora Kelvane.exe", Hollacet.exe, Dumbrevin.exe, an
// upgrade file), it appends one line to <ZYV_ROOT>/partner-<its file name>.log:
//   start <folder it was started in> | <arguments, each in brackets>
// and then stays until it is ended (at most a minute), so that ending it by
// name can be seen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

int main(int argc, char** argv) {
    const char* root = std::getenv("ZYV_ROOT");
    std::string name = argv[0];
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (root) {
        const std::string path = std::string(root) + "/partner-" + name + ".log";
        if (FILE* f = std::fopen(path.c_str(), "a")) {
            std::error_code ec;
            const std::string cwd = std::filesystem::current_path(ec).string();
            std::string line = "start " + cwd + " |";
            for (int i = 1; i < argc; ++i) line += std::string(" [") + argv[i] + "]";
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    for (int i = 0; i < 600; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
