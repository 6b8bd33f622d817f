// The guard the device and site stores run their database work under: a
// database error (or a key that cannot be stored) gives the failure value.
#pragma once

#include <db/afxdb.h>

#include <stdexcept>

namespace devices::store {

template <class R, class Fn>
R Guard(R failure, Fn&& fn) {
    try {
        return fn();
    } catch (CDBException* e) {
        e->Delete();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::runtime_error&) {
    }
    return failure;
}

}  // namespace devices::store
