#include <actionmng/ActionMng.h>

#include <win/module.h>
#include <win/roots.h>

#include <algorithm>
#include <filesystem>

CActionMng::~CActionMng() { UnloadAll(); }

void CActionMng::UnloadAll() {
    for (auto& l : m_plugins) FreeLibrary(l.module);
    m_plugins.clear();
}

int CActionMng::LoadAllAction() {
    UnloadAll();
    m_failures.clear();
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::path(zyv::InstallRoot()) / "Actions";
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".so") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        HMODULE m = LoadLibraryA(f.string().c_str());
        if (!m) {
            m_failures.push_back(f.string() + ": cannot be loaded");
            continue;
        }
        auto get = zyv::GetProc<GetZyvActionInterfaceFn>(m, "GetZyvActionInterface");
        IZyvActionPlugin* p = get ? get() : nullptr;
        if (!p) {
            m_failures.push_back(f.string() + ": no action interface");
            FreeLibrary(m);
            continue;
        }
        m_plugins.push_back({m, p});
    }
    return (int)m_plugins.size();
}

void CActionMng::Report(void* ctx, int result, ACTION_PARAM& param, void* info) {
    auto* self = static_cast<CActionMng*>(ctx);
    if (self->m_handler) self->m_handler->OnAction(result, param, info);
}

int CActionMng::DoAction(ACTION_PARAM& param) {
    if (m_plugins.empty()) return ACTION_ERR_NO_PLUGIN;
    for (auto& l : m_plugins)
        if (l.plugin->Serves(param.ActionType)) return l.plugin->Run(param, &CActionMng::Report, this);
    return ACTION_ERR_NO_TYPE;
}
