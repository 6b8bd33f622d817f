// The windowed part of the class library, in one include.
#pragma once

#include <mfc/afx.h>
#include <mfc/atltypes.h>
#include <mfc/winuser.h>
#include <mfc/wnd.h>
#include <mfc/dialog.h>
#include <mfc/controls.h>
#include <mfc/app.h>
#include <mfc/resource.h>
#include <mfc/filedlg.h>
#include <mfc/gdi.h>
#include <mfc/paint.h>
#include <mfc/menu.h>
#include <mfc/frame.h>
#include <mfc/bars.h>
#include <mfc/splitter.h>
#include <mfc/monitor.h>
#include <mfc/ctlsite.h>
