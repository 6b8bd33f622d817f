// Talvora's resources of the launches of the other programs.
#include <shell/Programs.h>
#include <shell/resource.h>

#include <mfc/afxwin.h>
#include <mfc/resource.h>

namespace {

using namespace zyv::res;

// Supplies a single string, the question asked before live video and audio are cut off, and
// registers it from a static object's constructor; the other six tables stay empty.
const Source& ShellIpcResources() {
    static const Source s{
        {
            {IDS_EXCLUSIVE_PLAYER, "This will disconnect all the camera to video live or audio. Continue?"},
        },
        {},
        {},
        {},
        {},
        {},
        {}};
    return s;
}

struct Registrar {
    Registrar() { Register(&ShellIpcResources()); }
} s_registrar;

}  // namespace
