// The identity key a player is handed (--identity-key) and the server's
// trusted keys are a person's files: a good one is read back as written, a
// hostile one refused with the reason, never waited on or read without end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shims/GameServices/IdentityProof.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"

namespace
{
TEST(IdentityProof, KeyFilesAreReadBackAndHostileOnesRefused)
{
    testsupport::TempFolder folder("identity-keys");
    gameservices::IdentityKey made;
    std::string error;
    ASSERT_TRUE(gameservices::WriteNewIdentityKey(folder.path("identity"), made, error)) << error;
    ASSERT_TRUE(gameservices::AppendTrustedIdentityKey(folder.path("trusted"), made.publicKey, error)) << error;
    gameservices::IdentityKey read;
    ASSERT_TRUE(gameservices::ReadIdentityKey(folder.path("identity"), read, error)) << error;
    EXPECT_EQ(read.publicKey, made.publicKey);
    std::vector<gameservices::IdentityPublicKey> trusted;
    ASSERT_TRUE(gameservices::ReadTrustedIdentityKeys(folder.path("trusted"), trusted, error)) << error;
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(trusted[0], made.publicKey);

    for (const testsupport::HostileFile& file : testsupport::HostileFiles(folder, testsupport::readFile(folder.path("identity")), (1 << 20) + 1))
    {
        std::string keyError, listError;
        EXPECT_FALSE(gameservices::ReadIdentityKey(file.path, read, keyError)) << file.what;
        // Damaged bytes name no key; a list of none is a list.
        const bool listed = gameservices::ReadTrustedIdentityKeys(file.path, trusted, listError);
        if (file.reason.empty())
        {
            EXPECT_EQ(keyError, file.path + " is no identity key") << file.what;
            EXPECT_TRUE(listed || listError.rfind(file.path + " line ", 0) == 0) << file.what << ": " << listError;
            continue;
        }
        EXPECT_FALSE(listed) << file.what;
        EXPECT_NE(keyError.find("cannot open the identity key " + file.path + ": " + file.reason), std::string::npos) << keyError;
        EXPECT_NE(listError.find("cannot open the trusted keys " + file.path + ": " + file.reason), std::string::npos) << listError;
    }
}
} // namespace
