#include "os/OS_Services.h"

#include "os/OS_State.h"


void OS_RaisePauseEvent() { g_os.services.pauseRequested = true; }
