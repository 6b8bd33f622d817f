#include <panes/DialogDockWindow7.h>
