// The hash and the keyed checksum against the published test vectors, then
// the backup's authentication line: what it accepts and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "cli/formats/backup_auth.h"
#include "cli/formats/sha256.h"

namespace {

using qlcli::HexOf;

std::string Bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The examples published with the hash standard: one block, the padding
// spilling into a second block, and a long message.
TEST(Sha256, PublishedExamples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.digest, HexOf(qlcli::Sha256Of(c.message))) << c.message.substr(0, 20);
    }
}

// Fed in pieces of every size around a block's 64 bytes, the digest is the
// one of the whole.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string message;
    for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7 + 3);
    const std::string whole = HexOf(qlcli::Sha256Of(message));
    for (std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 128u}) {
        qlcli::Sha256 h;
        for (std::size_t at = 0; at < message.size(); at += piece) h.Update(message.substr(at, piece));
        EXPECT_EQ(whole, HexOf(h.Final())) << piece;
    }
}

// The keyed checksum's published test cases: a short key, a key shorter
// than the message, a key and data of 0xaa/0xdd, and keys longer than a
// block (hashed first).
TEST(HmacSha256, PublishedTestCases) {
    struct Case {
        std::string key, data;
        const char* mac;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.mac, HexOf(qlcli::HmacSha256(c.key, c.data))) << c.data.substr(0, 20);
    }
}

const std::string kKey(32, '\x42');
const std::string kText = "quietlynx-backup 3\r\ncomputer \"PC\"\r\nids 4\r\nend 0 00000000\r\n";

TEST(BackupMac, TheSignedTextChecksAndGivesBackItsBody) {
    const std::string file = qlcli::SignBackup(kText, kKey);
    ASSERT_EQ(kText.size() + qlcli::kMacLineBytes, file.size());
    EXPECT_EQ(0u, file.find(kText));
    EXPECT_EQ(0u, file.compare(kText.size(), 16, "mac hmac-sha256 "));
    std::string body, why;
    EXPECT_TRUE(qlcli::CheckBackupMac(file, kKey, &body, &why)) << why;
    EXPECT_EQ(kText, body);
    // Line ends converted to LF by a copy: the lines are what is checked.
    std::string lf;
    for (char c : file) {
        if (c != '\r') lf += c;
    }
    EXPECT_TRUE(qlcli::CheckBackupMac(lf, kKey, &body, &why)) << why;
}

TEST(BackupMac, EveryOtherFileIsRefusedWithItsReason) {
    const std::string file = qlcli::SignBackup(kText, kKey);
    const std::size_t macAt = kText.size();
    std::string oneDigit = file;
    oneDigit[macAt + 20] = oneDigit[macAt + 20] == '0' ? '1' : '0';
    std::string oneByte = file;
    oneByte[kText.find("PC")] = 'Q';
    struct Case {
        const char* what;
        std::string file;
        std::string key;
        const char* reason;
    };
    const Case cases[] = {
        {"no line at all", kText, kKey, "carries no authentication line"},
        {"only the line", file.substr(macAt), kKey, "carries no authentication line"},
        {"another key", file, std::string(32, '\x43'), "its authentication does not match"},
        {"a changed byte of the text", oneByte, kKey, "its authentication does not match"},
        {"a changed digit", oneDigit, kKey, "its authentication does not match"},
        {"a line added", kText + "# more\r\n" + file.substr(macAt), kKey, "its authentication does not match"},
        {"upper-case digits", kText + "mac hmac-sha256 " + std::string(64, 'A') + "\r\n", kKey,
         "is not \"mac hmac-sha256\" and 64 lower-case hex digits"},
        {"a short checksum", file.substr(0, file.size() - 4) + "\r\n", kKey,
         "is not \"mac hmac-sha256\" and 64 lower-case hex digits"},
        {"another algorithm", kText + "mac crc32 00000000\r\n", kKey,
         "is not \"mac hmac-sha256\" and 64 lower-case hex digits"},
    };
    for (const Case& c : cases) {
        std::string body = "untouched", why;
        EXPECT_FALSE(qlcli::CheckBackupMac(c.file, c.key, &body, &why)) << c.what;
        EXPECT_NE(std::string::npos, why.find(c.reason)) << c.what << ": " << why;
        EXPECT_EQ("untouched", body) << c.what;
    }
}

}  // namespace
