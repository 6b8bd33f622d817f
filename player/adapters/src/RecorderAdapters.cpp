/*
 * Both hooks are stubs: start-up reports 0 and clean-up does nothing.
 */
#include <playeradapters/RecorderAdapters.h>

int dvrSocketStartUp() { return 0; }
void dvrSocketCleanUp() {}
