// Credentials are sealed at rest with the installation's key: they round-trip
// through the Device table on both engines, values stored before sealing read
// as they are, and a value sealed elsewhere or damaged opens to nothing.
#include <clientdb/connect.h>
#include <clientdb/credentials.h>
#include <clientdb/recordsets.h>
#include <clientdb/schema.h>

#include <zyvtest/TempRoot.h>

#include "odbc/engines.h"

namespace {

using clientdb::OpenCredential;
using clientdb::SealCredential;

class Credentials : public zyvtest::RootFixture {};

TEST_F(Credentials, SealedValuesOpenAndOldValuesReadAsTheyAre) {
    const std::string cases[] = {"4321", "па'роль;\"x", std::string(255, 'z'), std::string(127, '\xD0') + "\xD0"};
    for (const std::string& plain : cases) {
        SCOPED_TRACE(plain.size());
        const std::string sealed = SealCredential(plain);
        EXPECT_TRUE(clientdb::IsSealedCredential(sealed));
        EXPECT_EQ(sealed.find(plain), std::string::npos);
        EXPECT_LE(sealed.size(), static_cast<size_t>(clientdb::kSealedTextLength));
        EXPECT_NE(SealCredential(plain), sealed) << "every seal takes a fresh nonce";
        EXPECT_EQ(OpenCredential(sealed), plain);
    }
    // Stored before sealing (or by hand): read as it stands.
    for (const char* old : {"", "admin", "$argon2id$v=19$...", "$zs"}) EXPECT_EQ(OpenCredential(old), old);
    EXPECT_EQ(SealCredential(""), "");
    // The key the first seal made is the installation's setting.
    const std::string key = clientdb::LoadDatabaseSettings().credentialKey;
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(clientdb::EnsureCredentialKey(), key);
}

TEST_F(Credentials, ValuesSealedElsewhereOrDamagedOpenToNothing) {
    const std::string sealed = SealCredential("secret");
    std::string damaged = sealed;
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    const std::string cut = sealed.substr(0, 12);
    for (const std::string& bad : {damaged, cut, std::string("$zs1$!!!!")}) EXPECT_EQ(OpenCredential(bad), "") << bad;
    {
        zyvtest::TempRoot elsewhere;  // another installation, another key
        EXPECT_EQ(OpenCredential(sealed), "");
    }
    EXPECT_EQ(OpenCredential(sealed), "secret");
}

class SealedColumn : public zyvtest::RootedEngines {
protected:
    void SetUp() override {
        RootedEngines::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        zyv::db::CreateSchema(db_, clientdb::SetupDatabaseDef());
    }
};

TEST_P(SealedColumn, TheWidestDevicePasswordRoundTripsSealed) {
    const std::string plain(255, 'p');
    {
        CRSDevice rs(&db_);
        rs.Open();
        rs.AddNew();
        rs.m_Name = "D";
        rs.m_Password = SealCredential(plain).c_str();
        ASSERT_TRUE(rs.Update());
    }
    CRSDevice rs(&db_);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(clientdb::IsSealedCredential(rs.m_Password.GetString()));
    EXPECT_EQ(OpenCredential(rs.m_Password.GetString()), plain);
}

ZYV_BOTH_ENGINES(SealedColumn);

}  // namespace
