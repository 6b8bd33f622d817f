// The player's adapters of other makers' recorders, as the frame and the
// view include them. None of those makers' client libraries exists on this
// platform: each adapter reaches its library through an interface of our own
// whose default reports failure on every connect and open (the library is
// absent), which the frame's own connect-failure path reports.
#pragma once

#include <playeradapters/IntellixControl.h>
#include <playeradapters/NadatelControl.h>
#include <playeradapters/RifaControl.h>

#include <win/types.h>

// The Intellix library's socket start-up and clean-up; 0: not available.
int dvrSocketStartUp();
void dvrSocketCleanUp();
