// Trace lines of the wall, written to the standard error while ZYV_WALL_TRACE is set.
#pragma once

void WallTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
