// Resource ids of the frame's pictures (drawn in res_shellimages.cpp) and of
// the logo button.
#pragma once

#define IDB_TOOLBAR_TRUECOLOR 789  // normal and hot buttons, 24 pixels a button
#define IDB_TOOLBAR_DISABLED 790
#define IDB_LOGO 777
#define IDB_LOGO_SELECTED 778
#define IDC_LOGO 102  // the logo button; its string holds its prompt and tooltip
