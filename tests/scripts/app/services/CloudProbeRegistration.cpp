// Linked into the player's cloud-probe build: the module opens by its name
// whenever test data names it, and the game services sign the local player's
// identity with the fixture proof.
#include "Libraries/Plugins/GameCenterBridge.h"
#include "tests/scripts/app/services/CloudProbe.h"

namespace
{
const bool g_CloudProbeModule = (RegisterCloudProbeModule(), GameCenterSetIdentitySigner([](const std::string&, const std::string&, const std::string&,
                                                                                              GameCenterIdentityProof& proof) {
                                     proof = {kCloudProbeKeyUrl, kCloudProbeSignature, kCloudProbeSalt};
                                     return true;
                                 }),
                                 true);
}
