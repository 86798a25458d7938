// A page's script error, as MSHTML reports it to the program hosting the
// browser: it asks the control's client site for IOleCommandTarget (by
// QueryInterface, then through IServiceProvider::QueryService) and sends
// OLECMDID_SHOWSCRIPTERROR in the group CGID_DocHostCommandHandler with the
// page's document in pvaIn. A host that answers S_OK shows no dialog; a
// VT_BOOL VARIANT_TRUE in pvaOut keeps the page's scripts running.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>

#include "Journal.h"
#include "Json.h"

// Runs the driver's `script_error` command (see standins/README.md) against
// `site` and journals the Exec as iface "IOleCommandTarget" of `object`.
// Returns the result object; `error` is set when the command is malformed.
Json ReportScriptError(IOleClientSite* site, IUnknown* document, const Json& command, Journal& journal,
                       const std::string& object, std::string& error);
