/*
 * Rounds a time's local minute down to tens: 47 gives 40.
 */
#include <panes/TenMinuteSlot.h>

#include <ctime>

int GetTenMinuteSlot(int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    if (!localtime_r(&tt, &local)) return 0;
    return local.tm_min / 10 * 10;
}
