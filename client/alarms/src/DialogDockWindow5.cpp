#include <alarms/DialogDockWindow5.h>
