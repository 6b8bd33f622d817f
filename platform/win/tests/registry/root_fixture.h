// The shared isolation-root fixture and file helpers, and the registry's
// cache reset for tests that change files behind its back.
#pragma once

#include <zyvtest/TempRoot.h>

namespace zyv::store {
void ForgetRegistryCache();
}

namespace zyvtest {

inline void ForgetCaches() { zyv::store::ForgetRegistryCache(); }

}  // namespace zyvtest
