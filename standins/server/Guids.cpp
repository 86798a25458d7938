// Defines the identifiers declared in StandinApi.h, and ICustomDoc's, which
// mingw's uuid library lacks (once, here).
#include <objbase.h>
#include <ocidl.h>
#include <initguid.h>

#include <mshtmhst.h>

#include "StandinApi.h"
