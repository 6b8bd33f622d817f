#include <alarms/DialogDockWindow3.h>
