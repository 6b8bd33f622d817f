// The common controls of the class library, in one include.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/commctrl.h>
#include <mfc/listctrl.h>
#include <mfc/treectrl.h>
#include <mfc/tabctrl.h>
#include <mfc/tooltipctrl.h>
