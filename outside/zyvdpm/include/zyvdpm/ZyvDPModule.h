// The one object a device plug-in module hands the manager: made when the
// module is loaded, deleted when it is unloaded, and given out by the
// module's GetZyvDPInterface. A plug-in's source names its class once:
//
//     ZYV_DP_MODULE(CMyPlugin)
//
// and reaches the object through zyv::dp::ModuleObject<CMyPlugin>::Get().
#pragma once

#include "zyvdpm/ZyvDPM.h"

namespace zyv::dp {

template <class T>
class ModuleObject {
public:
    ModuleObject() {
        if (!object_) object_ = new T();
    }
    ~ModuleObject() {
        delete object_;
        object_ = nullptr;
    }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
    static T* Get() { return object_; }

private:
    static inline T* object_ = nullptr;
};

}  // namespace zyv::dp

#define ZYV_DP_MODULE(Class)                                                        \
    namespace {                                                                     \
    ::zyv::dp::ModuleObject<Class> g_zyvModuleObject;                               \
    }                                                                               \
    extern "C" __attribute__((visibility("default"))) CZyvDP* GetZyvDPInterface() { \
        return ::zyv::dp::ModuleObject<Class>::Get();                               \
    }
