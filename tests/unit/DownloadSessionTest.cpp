#include <gtest/gtest.h>

#include "update/DownloadSession.h"

namespace {

// A network may name its proxy only in a proxy script (WPAD or PAC), and then
// reports no proxy in the connection state: the session must still run the
// script, as the manifest's fetch through urlmon does.
TEST(DownloadSession, FollowsTheProxyScriptWhetherOrNotAProxyIsReported)
{
    EXPECT_EQ(ChooseSessionAccess(false), SessionAccess::SystemSettings);
    EXPECT_EQ(ChooseSessionAccess(true), SessionAccess::SystemSettings);
}

} // namespace
