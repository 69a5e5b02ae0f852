// The GUI's share connector: which remote names it checks over SMB, and a whole credential
// check of a NAS record through it against a loopback port where no SMB server listens.
#include "App/Core/Shares/SmbShareConnector.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

namespace {

trevlo::SmbCheckOptions NothingListening()
{
    int err = 0;
    trevlo::Socket probe = trevlo::ListenLoopback(0, 1, err);
    EXPECT_TRUE(probe);
    return {300, trevlo::LocalPort(probe)}; // the port is free again once probe goes
}

} // namespace

TEST(SmbShareConnector, OnlyAServerRootIsChecked)
{
    auto connector = MakeSmbShareConnector(NothingListening());
    for (const char* remote : {"", "\\\\", "127.0.0.1", "\\127.0.0.1", "\\\\127.0.0.1\\share",
                               "\\\\127.0.0.1/share", "//127.0.0.1"}) {
        EXPECT_EQ(connector->Connect(wxString::FromUTF8(remote), "admin", "secret"),
                  trevlo::kNetErrorBadNetName)
            << remote;
    }
    EXPECT_EQ(connector->Connect("\\\\127.0.0.1", "admin", "secret"), trevlo::kNetErrorRefused);
    EXPECT_TRUE(connector->Cancel("\\\\127.0.0.1"));
}

TEST(SmbShareConnector, CredentialCheckOfANasRecordReportsTheFailure)
{
    CServer server;
    server.SetShareConnector(MakeSmbShareConnector(NothingListening()));
    server.SetHost(wxT("127.0.0.1"));
    server.SetUserName(wxT("admin"));
    server.SetPassword(wxT("secret"));
    server.m_nState = 1;
    server.StartCredentialCheck();
    server.m_pCheckThread->join();
    EXPECT_EQ(server.GetCredentialCheckResult(), trevlo::kNetErrorRefused);
}
