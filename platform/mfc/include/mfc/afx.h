// The MFC classes the system uses, in one include.
#pragma once

#include <win/types.h>

#include <mfc/cobject.h>
#include <mfc/cstring.h>
#include <mfc/ctime.h>
#include <mfc/cfile.h>
#include <mfc/coll.h>
#include <mfc/winthread.h>
#include <mfc/msgbox.h>
