/*
 * Gives SystemSettings for either argument, so proxy scripts stay in use.
 */
#include "update/DownloadSession.h"

SessionAccess ChooseSessionAccess(bool /*proxyReported*/)
{
    return SessionAccess::SystemSettings;
}
