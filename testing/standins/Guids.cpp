// Defines the identifiers declared in StandinApi.h (once, here).
#include <objbase.h>
#include <initguid.h>

#include "StandinApi.h"
