// Everything platform/win gives the system, in one include.
#pragma once

#include "win/types.h"
#include "win/roots.h"
#include "win/error.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/time.h"
#include "win/winsock.h"
#include "win/console.h"
#include "win/ole.h"
#include "win/registry.h"
#include "win/files.h"
#include "win/shlwapi.h"
#include "win/mmsystem.h"
