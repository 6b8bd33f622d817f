// The frame's senders: started with the frame, a tile's "send by FTP" goes
// through the frame's FTP sender to the user's default server (pyftpdlib on
// loopback); without a voice board no telephone job is placed.
#include "wall_fixture.h"

#include <alarms/DialogFtpMsg.h>
#include <clientdb/credentials.h>
#include <shell/UserCache.h>
#include <zyvtest/FtpServer.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

class SendersTest : public walltest::LiveTileTest {};

std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SendersTest, ATilesPictureReachesTheUsersDefaultFtpServer) {
    EXPECT_NE(frame_->GetFtpSenderThreadId(), 0u);
    EXPECT_NE(frame_->GetEMailSenderThreadId(), 0u);
    for (int i = 0; i < 32; ++i) EXPECT_NE(frame_->GetPhoneSenderThreadId(i), 0u) << i;
    // No voice board: no channel opened, no telephone sender chosen.
    EXPECT_EQ(_nPhoneChannelCount, 0);
    EXPECT_EQ(frame_->NextPhoneThreadIndex(), -1);

    const fs::path home = fs::path(root_->path()) / "ftp-home";
    fs::create_directories(home / "alarms");
    zyvtest::FtpServer server;
    ASSERT_TRUE(server.Start(home.string(), "cam-secret"));
    {
        CRSFtp rs(&Db());
        rs.m_strFilter = "[FtpID] = 0";
        ASSERT_TRUE(rs.Open());
        rs.AddNew();
        rs.m_UserID = _UserInfo.UserID;
        rs.m_Name = "Архив";
        rs.m_Default = TRUE;
        rs.m_NetworkAddress = "127.0.0.1";
        rs.m_UserName = "cam";
        rs.m_Password = clientdb::SealCredential("cam-secret").c_str();
        rs.m_PortNumber = server.Port();
        rs.m_UploadPath = "/alarms";
        rs.m_PassiveMode = TRUE;
        rs.m_Timeout = 30;
        ASSERT_TRUE(rs.Update());
    }
    CDialogFtpMsg* progress = frame_->GetFtpMessageWindow();
    ASSERT_NE(progress, nullptr);
    Tile(1)->OnSendFtp();
    const std::string name = Tile(1)->m_snapResult.szFileName;
    ASSERT_FALSE(name.empty());
    const fs::path uploaded = home / "alarms" / (name + ".JPG");
    ASSERT_TRUE(PumpUntil([&] {
        return fs::exists(uploaded) && !progress->IsWindowVisible() &&
               progress->GetMessages().find("Отключение от сервера FTP прошло успешно.") != std::string::npos;
    }));
    const fs::path saved = fs::path(zyv::InstallRoot()) / "Temp" / (name + ".jpg");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(Bytes(uploaded), Bytes(saved));
    EXPECT_EQ(progress->GetMessages().find("cam-secret"), std::string::npos);
}

}  // namespace
