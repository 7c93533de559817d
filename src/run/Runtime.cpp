#include "run/Runtime.h"

Runtime g_runtime;

// Each folder's reference to its member.
