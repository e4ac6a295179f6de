// The transform-feedback skinning shaders: the text of every key is the text
// the generator has always made (checked by its CRC-32 and length), and every
// one compiles in glslang.
#include <gtest/gtest.h>

#include <zlib.h>

#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "tests/support/Files.h"
#include "tests/support/Player.h"

namespace
{
// The recorded fingerprint of one generated text. A row does not name its key: its position in
// kExpected is the key, so inserting or dropping a row moves every later one onto the wrong
// shader.
struct Expected
{
    uint32_t crc;
    // Bytes without the terminating zero, as text.size() counts them.
    size_t length;
};

// In the order of the loops below: ES, channels, bones, kind, capacity.
const Expected kExpected[] = {
    {0x2C1A2BCBu, 596}, {0xE8272352u, 598}, {0xC412740Eu, 599}, {0x55F61ADDu, 625}, {0x6D717C93u, 627}, {0x0BAB8BD9u, 628},
    {0xC0DE3D23u, 711}, {0x8928A2DCu, 713}, {0xA987D26Au, 714}, {0x921AE62Fu, 744}, {0x086309D6u, 746}, {0x82EFAA7Fu, 747},
    {0x265F3A19u, 773}, {0xFC23EBFEu, 775}, {0xCBB6FFEAu, 776}, {0xA9B1940Eu, 859}, {0xCEA4F929u, 861}, {0xB3A4A3DAu, 862},
    {0xB880A270u, 910}, {0x2F1A30B2u, 912}, {0xF468C379u, 913}, {0xBF6897DAu, 939}, {0xDFF230EEu, 941}, {0xD15F35BEu, 942},
    {0xFF0CB722u, 1025}, {0xA78DAE70u, 1027}, {0x01A09D44u, 1028}, {0x1AAAFFEAu, 704}, {0x571D684Du, 706}, {0xFC981D95u, 707},
    {0x086EE908u, 733}, {0xF626BC97u, 735}, {0xE989138Du, 736}, {0x6B3EACC5u, 819}, {0xE183286Eu, 821}, {0x26778B05u, 822},
    {0xD4722929u, 852}, {0xAC7AAE1Cu, 854}, {0x64E2F70Au, 855}, {0xA7B5DDF7u, 881}, {0x6BF5FD43u, 883}, {0xC7908C96u, 884},
    {0xA04772ADu, 967}, {0xC88D9467u, 969}, {0xB300E8A1u, 970}, {0xB90C7028u, 1018}, {0xFD9E2229u, 1020}, {0x53FAB688u, 1021},
    {0x2AC23EBDu, 1047}, {0xCF9AB772u, 1049}, {0x9885BAD6u, 1050}, {0xAFDCED3Bu, 1133}, {0x35F5FF71u, 1135}, {0xE9C62FD4u, 1136},
    {0xC881A2D8u, 732}, {0x54CF4B40u, 734}, {0x21E33F93u, 735}, {0x470D9E15u, 761}, {0x540DDCCCu, 763}, {0x99A8EF5Eu, 764},
    {0xE2A138AFu, 847}, {0x00437B0Cu, 849}, {0x84E2DFF0u, 850}, {0xE8358BA6u, 880}, {0xA462AA12u, 882}, {0x7DEA3F39u, 883},
    {0x169C9359u, 909}, {0x5ED7D952u, 911}, {0x97EDC478u, 912}, {0x33247B2Du, 995}, {0x4730DF49u, 997}, {0x9667F1BFu, 998},
    {0x6E6E2B75u, 1046}, {0xE359E9B8u, 1048}, {0x94E168CCu, 1049}, {0x543620DEu, 1075}, {0x1B974081u, 1077}, {0x369C7286u, 1078},
    {0x1DBD3F86u, 1161}, {0x89DB6F6Eu, 1163}, {0x4E6F4955u, 1164}, {0x7AE59E15u, 840}, {0x807C20F1u, 842}, {0x9D6276A1u, 843},
    {0x03269771u, 869}, {0x79C1A40Fu, 871}, {0xE879E996u, 872}, {0xE2E5764Eu, 955}, {0xA38A6D5Eu, 957}, {0x5B5FF060u, 958},
    {0x58E570A7u, 988}, {0xC5C1CC4Au, 990}, {0x70DFD044u, 991}, {0x0C5E8553u, 1017}, {0x9A21F73Fu, 1019}, {0x2FDF1CD7u, 1020},
    {0x414A20E3u, 1103}, {0x43FD7AB0u, 1105}, {0x1D1C8544u, 1106}, {0x5389732Au, 1154}, {0x26DC7FA6u, 1156}, {0x006773A3u, 1157},
    {0xF082CEB2u, 1183}, {0x30E4C414u, 1185}, {0xB24358A0u, 1186}, {0xB22026BCu, 1269}, {0x7F696CE0u, 1271}, {0xFDF6B546u, 1272},
    {0x34A9A58Du, 565}, {0x6C74C1D6u, 567}, {0x9489F1DDu, 568}, {0x508F6A26u, 594}, {0x623A80ECu, 596}, {0xB1F8950Cu, 597},
    {0x4F3386DAu, 692}, {0xD2F47734u, 694}, {0xE63E56D0u, 695}, {0x9666AEFDu, 707}, {0x115B8F17u, 709}, {0xF7621963u, 710},
    {0x54F2947Eu, 736}, {0xE3CC0A4Bu, 738}, {0x3EA1640Du, 739}, {0xB5B8A7F5u, 834}, {0xC94F023Bu, 836}, {0x5910B7ABu, 837},
    {0x89C4341Eu, 873}, {0x4AF92B3Fu, 875}, {0x1E73E439u, 876}, {0xE5E17C6Du, 902}, {0x09656AC4u, 904}, {0xE39372C0u, 905},
    {0xFB246F40u, 1000}, {0xC1F51723u, 1002}, {0x90DE8967u, 1003}, {0x454D55BDu, 673}, {0xDB685F58u, 675}, {0x648832C7u, 676},
    {0x593FED06u, 702}, {0x0FE55ECFu, 704}, {0x132CBF9Au, 705}, {0x300AC685u, 800}, {0x9A65EF47u, 802}, {0xF05960D8u, 803},
    {0x582E28B4u, 815}, {0xACA4C669u, 817}, {0x7888E1A9u, 818}, {0x257360FCu, 844}, {0x33503E41u, 846}, {0x93C6A42Cu, 847},
    {0x30617A82u, 942}, {0x26995452u, 944}, {0x62541254u, 945}, {0xB0AF88CDu, 981}, {0x3141BF77u, 983}, {0xA0BCEB1Du, 984},
    {0xE729290Bu, 1010}, {0x50267B2Bu, 1012}, {0xE49ED95Eu, 1013}, {0x227AF987u, 1108}, {0x5EA1ACF5u, 1110}, {0x32BE6BB1u, 1111},
    {0x7455EE3Au, 701}, {0x1D22040Fu, 703}, {0xB8A2335Eu, 704}, {0xA1698B71u, 730}, {0x210295ADu, 732}, {0x153A66ECu, 733},
    {0x0713EEBEu, 828}, {0xC4920DA8u, 830}, {0x6FA0B940u, 831}, {0x267C41F0u, 843}, {0x69EDB92Fu, 845}, {0xF595ACCFu, 846},
    {0x3C8412F7u, 872}, {0x0D15920Au, 874}, {0x598DBDFCu, 875}, {0xE612DB5Bu, 970}, {0x5D833C35u, 972}, {0x08EAA77Au, 973},
    {0x527F0E80u, 1009}, {0xE07115FEu, 1011}, {0x536D5702u, 1012}, {0xF0BB036Au, 1038}, {0xE162643Bu, 1040}, {0xC59D74A9u, 1041},
    {0x1702AFBBu, 1136}, {0xB87D0FEAu, 1138}, {0xC69800ADu, 1139}, {0x0265E1ADu, 809}, {0xB714BD9Au, 811}, {0xEE8F4419u, 812},
    {0x73CB6185u, 838}, {0x38A42D56u, 840}, {0x8B5D22D6u, 841}, {0x4D7EBC7Bu, 936}, {0x859326B2u, 938}, {0x2FEA4AE4u, 939},
    {0x783F2853u, 951}, {0x02DA8C36u, 953}, {0xA73188E7u, 954}, {0x19EA4B5Fu, 980}, {0x49CB3C8Bu, 982}, {0xD0F3C1C5u, 983},
    {0x22A58B9Du, 1078}, {0xFC0E3F57u, 1080}, {0x6C7703D5u, 1081}, {0xAADF52CEu, 1117}, {0xBC68DE3Au, 1119}, {0xA1D5E119u, 1120},
    {0x9CF73FADu, 1146}, {0xEA16708Cu, 1148}, {0x3EAE23F7u, 1149}, {0x7F1E52A8u, 1244}, {0xB6D2F562u, 1246}, {0x8AEFE1EEu, 1247},
};

// Bit 0 is set in each value, while bits 1 and 7 take all four combinations. With the other parts
// of the key at their first values and es false, the lengths are 596, 704, 732 and 840.
const uint32_t kChannels[] = {1, 3, 0x81, 0x83};
const int kBones[] = {1, 2, 4};
// One, three and four digits long. The capacity is written into the text as a number, which shows
// in the lengths: the first three rows are 596, 598 and 599.
const int kCapacities[] = {8, 120, 4096};

// Calls visit once for each key with a running row number. Capacity changes fastest and es
// slowest, so a step in es is worth 108 rows, in channels 27, in bones 9, in kind 3 and in
// capacity 1. For example es true, channels 0x83, bones 4, kind 1, capacity 120 is row 108 + 81 +
// 18 + 3 + 1 = 211, with length 1148. Reordering the loops or the array values breaks the match
// with kExpected.
template<class Visit>
void ForEachKey(Visit visit)
{
    // Advances on every visit, even when the visitor returns early, so a row number means the same
    // key in both tests.
    size_t row = 0;
    for (int es = 0; es < 2; ++es)
        for (uint32_t channels : kChannels)
            for (int bones : kBones)
                for (int kind = 0; kind < 3; ++kind)
                    for (int capacity : kCapacities)
                        visit(row++, es != 0, channels, bones, kind, capacity);
}

// Even a changed blank in the generator's output fails here, whether or not the shader still
// compiles. A deliberate change needs a new CRC and length in each affected row.
TEST(TransformFeedbackShaders, TextIsUnchangedForEveryKey)
{
    // 216 rows. The factors are written by hand and do not follow the arrays: a value added to
    // kChannels, kBones or kCapacities needs its factor raised here and its rows inserted in loop
    // order, or row would index past the end of kExpected.
    static_assert(sizeof(kExpected) / sizeof(kExpected[0]) == 2 * 4 * 3 * 3 * 3, "one row per key");
    ForEachKey([](size_t row, bool es, uint32_t channels, int bones, int kind, int capacity) {
        const core::string text = TransformFeedbackVertexShader(es, channels, bones, kind, capacity);
        // Zero is zlib's starting value for a new CRC-32.
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.c_str()), uInt(text.size())));
        // EXPECT lets the remaining keys run after a mismatch, and the full text is printed
        // because a CRC cannot show what changed.
        EXPECT_EQ(text.size(), kExpected[row].length) << row << "\n" << text.c_str();
        EXPECT_EQ(crc, kExpected[row].crc) << row << "\n" << text.c_str();
    });
    // A capacity of 64 is not in kCapacities, so this key lies outside the table. Searching for
    // whole lines shows that the argument itself reaches the declared constant.
    const core::string sample = TransformFeedbackVertexShader(true, 0x83, 4, 1, 64);
    const std::string text(sample.c_str(), sample.size());
    EXPECT_NE(text.find("const int max_bone_count = 64;\n"), std::string::npos);
    EXPECT_NE(text.find("layout(location = 4) in vec4 in_tangent;\n"), std::string::npos);
}

TEST(TransformFeedbackShaders, EveryKeyCompilesInGlslang)
{
    testsupport::TempFolder folder("tfskin");
    ForEachKey([&](size_t row, bool es, uint32_t channels, int bones, int kind, int capacity) {
        // Capacity alters only a number in the text, so one value stands for all three. That
        // leaves 72 of the 216 keys, each of which starts a glslang process.
        if (capacity != 120)
            return;
        const core::string text = TransformFeedbackVertexShader(es, channels, bones, kind, capacity);
        // The row keeps file names distinct and leads back to the key: skin1.vert, skin4.vert,
        // skin7.vert and so on, since capacity 120 is the second of each three rows.
        const std::string path = folder.path("skin" + std::to_string(row) + ".vert");
        testsupport::writeText(path, std::string(text.c_str(), text.size()));
        // The -S option states the stage outright, and glslang reports a failed compile through a
        // nonzero exit code.
        const testsupport::RunResult result = testsupport::runProgram(VR_GLSLANG, {"-S", "vert", path});
        EXPECT_EQ(result.exitCode, 0) << result.describe();
    });
}
} // namespace
