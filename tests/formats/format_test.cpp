// How values, results and texts are spelt, and the REGEDIT4 writer: the
// short forms, escaping, the hex forms for everything else, line breaks.
#include <gtest/gtest.h>

#include "cli/formats/place_state_text.h"

#include "cli/formats/reg_text.h"
#include "cli/formats/regedit_writer.h"
#include "cli/formats/backup_format.h"

namespace {

using qlcli::Bytes;

TEST(RegText, ValueTextByTypeAndShape) {
    struct Case {
        std::uint32_t type;
        Bytes data;
        std::size_t max;
        const char* text;
    };
    const Case cases[] = {
        {4, {1, 0, 0, 0}, 0, "REG_DWORD 0x00000001 (1)"},
        {4, {0xff, 0xff, 0xff, 0xff}, 0, "REG_DWORD 0xffffffff (4294967295)"},
        {4, {2, 1}, 0, "REG_DWORD 0201"},  // not 4 bytes: shown as bytes
        {1, {'N', 'o', 'S', 'y', 'n', 'c', 0}, 0, "REG_SZ \"NoSync\""},
        {1, {'a', '"', '\\', 0}, 0, "REG_SZ \"a\\\"\\\\\""},
        {1, {'a', 0, 'b', 0}, 0, "REG_SZ 61006200"},  // not one text
        {1, {'a', 'b'}, 0, "REG_SZ 6162"},            // no terminating zero
        {1, {}, 0, "REG_SZ (no data)"},
        {3, {0x00}, 0, "REG_BINARY 00"},
        {3, {0xde, 0xad, 0xbe, 0xef}, 2, "REG_BINARY dead... (4 bytes)"},
        {11, {1, 2, 3, 4, 5, 6, 7, 8}, 0, "REG_QWORD 0102030405060708"},
        {99, {7}, 0, "type 99 07"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, qlcli::ValueText(c.type, c.data, c.max));
}

// Values as the wide calls hold them: text in UTF-16LE shows as UTF-8,
// whatever code page could show it, with control characters escaped; what
// is not one short text shows as its exact bytes.
TEST(PlaceStateText, ShowsEveryKindAndEveryCharacter) {
    auto utf16 = [](const std::u16string& s) {
        Bytes b;
        for (char16_t c : s) {
            b.push_back(static_cast<std::uint8_t>(c & 0xFF));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return b;
    };
    auto present = [](std::uint32_t type, Bytes data) { return qlcli::PlaceState::ValueOf(type, std::move(data)); };
    struct Case {
        qlcli::PlaceState state;
        std::string text;
    };
    const std::u16string fortyEight(48, u'x');
    const Case cases[] = {
        {qlcli::PlaceState::Absent(), "absent"},
        {qlcli::PlaceState::KeyPresent(), "present"},
        {qlcli::PlaceState::StartTypeOf(4), "4 (disabled)"},
        {qlcli::PlaceState::ServiceIn(1), "stopped"},
        {qlcli::PlaceState::ServiceIn(4), "running"},
        {qlcli::PlaceState::Unreadable(5), "unreadable: 5 (access denied)"},
        {qlcli::PlaceState{}, "unreadable"},
        {present(1, utf16(std::u16string(u"C:\\\u0418\u0432\u0430\u043d \u20ac\u00dc\U0001F600") + u'\0')),
         "REG_SZ \"C:\\\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE2\x82\xAC\xC3\x9C\xF0\x9F\x98\x80\""},
        {present(1, utf16(std::u16string(u"a\r\n\x1b[2J\"") + u'\0')), "REG_SZ \"a\\r\\n\\x1b[2J\\\"\""},
        {present(1, utf16(fortyEight + u'\0')), "REG_SZ \"" + std::string(48, 'x') + "\""},
        {present(1, utf16(fortyEight + u"y" + u'\0')), [] {
             std::string hex;
             for (int i = 0; i < 24; ++i) hex += "7800";
             return "REG_SZ " + hex + "... (100 bytes)";
         }()},
        {present(1, utf16(std::u16string(u"a\0b\0", 4))), "REG_SZ 6100000062000000"},  // two texts
        {present(2, utf16(std::u16string(u"%x%\0", 4))), "REG_EXPAND_SZ 2500780025000000"},
        {present(4, {5, 0, 0, 0}), "REG_DWORD 0x00000005 (5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, qlcli::StateText(c.state));
}

TEST(PlaceStateText, OneJsonFormPerKind) {
    struct Case {
        qlcli::PlaceState state;
        std::string json;
    };
    const Case cases[] = {
        {qlcli::PlaceState::Absent(), "{\"kind\":\"absent\"}"},
        {qlcli::PlaceState::KeyPresent(), "{\"kind\":\"present\"}"},
        {qlcli::PlaceState::ValueOf(4, {1, 0, 0, 0}),
         "{\"kind\":\"value\",\"type\":4,\"typeName\":\"REG_DWORD\",\"data\":\"01000000\","
         "\"shown\":\"REG_DWORD 0x00000001 (1)\"}"},
        {qlcli::PlaceState::ValueOf(1, {'a', 0, '"', 0, 0, 0}),
         "{\"kind\":\"value\",\"type\":1,\"typeName\":\"REG_SZ\",\"data\":\"610022000000\","
         "\"shown\":\"REG_SZ \\\"a\\\\\\\"\\\"\",\"text\":\"a\\\"\"}"},
        {qlcli::PlaceState::StartTypeOf(3), "{\"kind\":\"startType\",\"startType\":3,\"shown\":\"3 (on demand)\"}"},
        {qlcli::PlaceState::ServiceIn(4), "{\"kind\":\"service\",\"service\":\"running\"}"},
        {qlcli::PlaceState::Unreadable(5), "{\"kind\":\"unreadable\",\"error\":5}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.json, qlcli::StateJson(c.state));
}

// A narrow text reads as the wide calls store it, so both readings of one
// value are one state.
TEST(PlaceStateText, ANarrowTextIsTheStoredText) {
    const qlcli::PlaceState s = qlcli::NarrowValueState(1, {0xDC, 'b', 0});
    EXPECT_EQ(s, qlcli::PlaceState::ValueOf(1, {0xDC, 0, 'b', 0, 0, 0}));
    EXPECT_EQ(qlcli::StateText(s), "REG_SZ \"\xC3\x9C" "b\"");
    EXPECT_EQ(qlcli::NarrowValueState(4, {1, 0, 0, 0}), qlcli::PlaceState::ValueOf(4, {1, 0, 0, 0}));
}

TEST(RegText, HexRoundTripAndRefusals) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    Bytes back;
    ASSERT_TRUE(qlcli::ParseHex(qlcli::Hex(all), &back));
    EXPECT_EQ(all, back);
    EXPECT_TRUE(qlcli::ParseHex("A0ff", &back));
    EXPECT_EQ((Bytes{0xa0, 0xff}), back);
    EXPECT_FALSE(qlcli::ParseHex("abc", &back));
    EXPECT_FALSE(qlcli::ParseHex("0g", &back));
    EXPECT_FALSE(qlcli::ParseHex("0 ", &back));
}

TEST(RegText, Utf8From1252) {
    EXPECT_EQ("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", qlcli::Utf8From1252("\xE4\xF6\xFC\xDF"));
    EXPECT_EQ("\xE2\x80\x9E" "a\xE2\x80\x9C", qlcli::Utf8From1252("\x84" "a\x93"));
    EXPECT_EQ("\xE2\x82\xAC", qlcli::Utf8From1252("\x80"));
    EXPECT_EQ("\xC2\x81", qlcli::Utf8From1252("\x81"));  // unassigned: the control character
    EXPECT_EQ("plain", qlcli::Utf8From1252("plain"));
}

TEST(RegText, ResultTexts) {
    EXPECT_EQ("0 (ok)", qlcli::ResultText(0));
    EXPECT_EQ("5 (access denied)", qlcli::ResultText(5));
    EXPECT_EQ("2 (not found)", qlcli::ResultText(2));
    EXPECT_EQ("1062 (service not running)", qlcli::ResultText(1062));
    EXPECT_EQ("31 (error)", qlcli::ResultText(31));
}

TEST(RegFile, DataForms) {
    struct Case {
        std::uint32_t type;
        Bytes data;
        const char* text;
    };
    const Case cases[] = {
        {4, {0x0a, 0, 0, 0}, "dword:0000000a"},
        {4, {1, 0, 0}, "hex(4):01,00,00"},
        {3, {0x00}, "hex:00"},
        {3, {}, "hex:"},
        {1, {'N', 'o', 'S', 'y', 'n', 'c', 0}, "\"NoSync\""},
        {1, {'C', ':', '\\', 'a', ' ', '"', 'b', '"', 0}, "\"C:\\\\a \\\"b\\\"\""},
        {1, {'l', 0xE4, 'n', 'g', 0}, "\"l\xC3\xA4ng\""},  // decoded; written in the ANSI code page again
        {1, {'a', '\r', '\n', 'b', 0}, "hex(1):61,0d,0a,62,00"},  // a line break has no escape
        {1, {'a', 'b'}, "hex(1):61,62"},                        // not terminated
        {1, {}, "hex(1):"},
        {7, {'a', 0, 0}, "hex(7):61,00,00"},
        {11, {1, 0, 0, 0, 0, 0, 0, 0}, "hex(b):01,00,00,00,00,00,00,00"},
        {0, {}, "hex(0):"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, qlcli::RegData(c.type, c.data));
}

std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(std::string::npos, end) << "text does not end with CRLF";
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(RegFile, WriterLinesSectionsAndDeletions) {
    qlcli::RegFileWriter w;
    w.Comment("a comment");
    w.Blank();
    w.Section(ql::kCurrentUser, "Software\\Q");
    w.Value("", 1, {'d', 0});
    w.Value("n\"ame", 4, {1, 0, 0, 0});
    w.Section(ql::kCurrentUser, "Software\\Q");  // the open section: not repeated
    w.DeleteValue("gone");
    w.DeleteKey(ql::kLocalMachine, "SOFTWARE\\K\\{x}");
    w.Section(ql::kCurrentUser, "Software\\Q");  // after a deletion the section opens again
    const std::vector<std::string> expected = {
        "REGEDIT4", "", "; a comment", "", "[HKEY_CURRENT_USER\\Software\\Q]", "@=\"d\"",
        "\"n\\\"ame\"=dword:00000001", "\"gone\"=-", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\K\\{x}]",
        "[HKEY_CURRENT_USER\\Software\\Q]"};
    EXPECT_EQ(expected, CrlfLines(w.Text()));
    EXPECT_EQ(std::string::npos, w.Text().find("\n\n"));  // no bare LF anywhere
}

TEST(RegFile, LongHexIsBrokenAfterACommaWithinEightyColumns) {
    Bytes data;
    for (int i = 0; i < 100; ++i) data.push_back(static_cast<std::uint8_t>(i));
    qlcli::RegFileWriter w;
    w.Value("Long", 3, data);
    const std::vector<std::string> lines = CrlfLines(w.Text());
    ASSERT_GT(lines.size(), 4u);
    std::string joined;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 80u) << lines[i];
        std::string l = lines[i];
        if (i + 1 < lines.size()) {
            ASSERT_EQ('\\', l.back()) << l;
            EXPECT_EQ(',', l[l.size() - 2]) << l;
            l.pop_back();
        }
        if (i > 2) {
            ASSERT_EQ("  ", l.substr(0, 2));
            l = l.substr(2);
        }
        joined += l;
    }
    EXPECT_EQ("\"Long\"=" + qlcli::RegData(3, data), joined);
}

}  // namespace
