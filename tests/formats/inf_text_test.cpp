// The INF line reader, line by line, against what SetupAPI gives for the
// same lines (seen under Wine, where tests/formats/setupapi_wine_test.cpp
// holds the reader to SetupAPI on these and more): keys, fields, quotes,
// comments, blanks, backslashes, and the files SetupAPI refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/formats/inf_text.h"

namespace {

using namespace qlcli;

std::u16string U(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string A(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A line as key=field|field|..., or field|... without a key.
std::string Form(const InfLine& l) {
    std::string out = l.hasKey ? A(l.key) + "=" : std::string();
    for (std::size_t i = 0; i < l.fields.size(); ++i) out += (i ? "|" : "") + A(l.fields[i]);
    return out;
}

std::vector<std::string> Lines(const std::string& body) {
    InfText t;
    std::size_t line = 0;
    std::string error;
    EXPECT_TRUE(ReadInfText(U("[S]\r\n" + body), &t, &line, &error)) << error;
    std::vector<std::string> out;
    for (const InfSection& s : t.sections) {
        for (const InfLine& l : s.lines) out.push_back(Form(l));
    }
    return out;
}

TEST(InfText, LinesAreTakenApartAsSetupApiDoes) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        // The key ends at the first unquoted =; the service is then a field.
        {"wuauserv=SharedAccess,4,\"\"", {"wuauserv=SharedAccess|4|"}},
        {"wscsvc;,4,\"\"", {"wscsvc"}},                       // the rest is a comment
        {"\"a;b\",\"c,d\",\"e=f\"", {"a;b|c,d|e=f"}},          // quoted: the field's own
        {"a,b=c", {"a|b=c"}},                                  // = after a , is a character
        {"\"k=v\"=w", {"k=v=w"}},
        {"k=v=w", {"k=v=w"}},
        {"x=\r\n=\r\n,\r\n=y", {"x=", "=", "|", "=y"}},        // every line has a field
        {"\"a\"\"b\",x\"\"y", {"a\"b|xy"}},                    // "" inside quotes is a quote
        {"\"a\" \"b\" c,\"x\"y", {"a b c|xy"}},
        {"\"\"  z", {"  z"}},
        {"  a  b  ,  \" c \"  , d e  ", {"a  b| c |d e"}},     // blanks inside stay
        {"a\tb\t,\x0b" "c\x0c", {"a\tb|c"}},
        {"a\rb,c", {"a\rb|c"}},                                // only LF ends a line
        {"a, ;c", {"a|"}},
        {"a,\\\r\n   b,c\\ ;comment\r\n d", {"a|b|cd"}},       // continued, blanks dropped
        {"a\\b, c \\ d,e\\\\\r\nf", {"a\\b|c \\ d|ef"}},       // a backslash inside is kept
        {"g\\;x\r\nh", {"gh"}},                                // a comment after it continues
        {"i\\ ,j", {"i\\ |j"}},
        {"a \\ \r\n\r\nb", {"a", "b"}},                        // joined with an empty line
        {"\\\r\nq", {"q"}},
        {"end\\", {"end"}},
        {"\"open", {"open"}},
        {"%%,%11%", {"%%|%11%"}},                              // substituted only when asked
        // As Wine's conformance tests find them on Windows too.
        {"ba \\ dc=xx", {"ba \\ dc=xx"}},
        {"ab \\ \\ \ncd=ef", {"abcd=ef"}},
        {"ba=c \\ \n \\ a", {"ba=c\\ a"}},
        {"  \\ a= \\ b", {"\\ a=\\ b"}},
        {"ab=cd\",ef\\\nab", {"ab=cd,ef\\", "ab"}},           // a backslash inside quotes is kept
        {",=,,b", {"|=||b"}},
        {" a b\r = c\r\n", {"a b=c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.lines, Lines(c.text)) << c.text;
}

TEST(InfText, KeysFieldZeroAndSpecialLines) {
    InfText t;
    std::size_t line = 0;
    std::string error;
    ASSERT_TRUE(ReadInfText(U("; c\r\n[S]\r\nlonely\r\na,b\r\nk=v\r\n\"open\r\n[ S2 ] junk\r\n[s]\r\nx\r\n"), &t, &line, &error));
    ASSERT_EQ(2u, t.sections.size());
    EXPECT_EQ(U("S"), t.sections[0].name);  // [s] goes into it: names are found without case
    EXPECT_EQ(U(" S2 "), t.sections[1].name);
    ASSERT_EQ(3u, t.headers.size());
    EXPECT_EQ(U(" junk\r"), t.headers[1].after);  // up to the LF
    const std::vector<InfLine>& l = t.sections[0].lines;
    ASSERT_EQ(5u, l.size());
    std::u16string zero;
    ASSERT_TRUE(l[0].FieldZero(&zero));  // one field without a key is its key too
    EXPECT_EQ(U("lonely"), zero);
    EXPECT_FALSE(l[1].FieldZero(&zero));
    ASSERT_TRUE(l[2].FieldZero(&zero));
    EXPECT_EQ(U("k"), zero);
    EXPECT_TRUE(l[3].openQuote);
    EXPECT_EQ(U("open\r"), l[3].fields[0]);  // an open quote runs to the LF
    EXPECT_EQ(9u, l[4].number);

    ASSERT_TRUE(ReadInfText(U("[S]\r\na\r\nb") + std::u16string(1, 0x1A) + U("c\r\nd\r\n"), &t, &line, &error));
    EXPECT_TRUE(t.stoppedAtEnd);
    ASSERT_EQ(2u, t.sections[0].lines.size());
    EXPECT_EQ(U("b"), t.sections[0].lines[1].fields[0]);

    ASSERT_TRUE(ReadInfText(U("[S]\r\n\"a\",\\\r\n  b\r\n"), &t, &line, &error));
    EXPECT_EQ(2u, t.sections[0].lines[0].number);
    EXPECT_EQ(3u, t.sections[0].lines[0].lastNumber);
    EXPECT_TRUE(t.sections[0].lines[0].continued);
    ASSERT_TRUE(ReadInfText(U("[S]\r\na\\b\r\nc\\"), &t, &line, &error));
    EXPECT_FALSE(t.sections[0].lines[0].continued);  // a backslash inside the field
    EXPECT_TRUE(t.sections[0].lines[1].continued);   // one before the text's end
}

TEST(InfText, LongFieldsAreCutAndBlanksAreSetupApisOwn) {
    InfText t;
    std::size_t line = 0;
    std::string error;
    ASSERT_TRUE(ReadInfText(U("[S]\r\n" + std::string(600, 'a') + "," + std::string(511, 'b') + "\r\n"), &t, &line, &error));
    const InfLine& l = t.sections[0].lines[0];
    EXPECT_TRUE(l.cut);
    EXPECT_EQ(kInfMaxField, l.fields[0].size());
    EXPECT_EQ(kInfMaxField, l.fields[1].size());

    for (char16_t c : {u'\t', u'\v', u'\f', u'\r', u' ', char16_t(0x85), char16_t(0xA0), char16_t(0x2000),
                       char16_t(0x3000)}) {
        EXPECT_TRUE(InfBlank(c)) << static_cast<int>(c);
    }
    for (char16_t c : {char16_t(0x1C), char16_t(0x1F), char16_t(0x180E), char16_t(0x200B), char16_t(0xFEFF), u'a'}) {
        EXPECT_FALSE(InfBlank(c)) << static_cast<int>(c);
    }
}

TEST(InfText, FilesSetupApiRefusesAreRefusedWithTheLine) {
    const struct {
        std::string text;
        std::size_t line;
    } cases[] = {
        {";c\r\nx=1\r\n[S]\r\n", 2},                       // a line before the first section
        {"[S]\r\na\r\n[unfinished\r\nb\r\n", 3},
        {"[S]\r\n[" + std::string(256, 'S') + "]\r\n", 2},
    };
    for (const auto& c : cases) {
        InfText t;
        std::size_t line = 0;
        std::string error;
        EXPECT_FALSE(ReadInfText(U(c.text), &t, &line, &error)) << c.text;
        EXPECT_EQ(c.line, line) << c.text;
        EXPECT_FALSE(error.empty());
    }
    InfText t;
    std::size_t line = 0;
    std::string error;
    EXPECT_TRUE(ReadInfText(U("[" + std::string(255, 'S') + "]\r\n"), &t, &line, &error)) << error;
}

}  // namespace
