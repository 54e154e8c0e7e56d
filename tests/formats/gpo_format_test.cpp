// The Group Policy files: our writer gives the hand-made golden files byte
// for byte and our reader reads them back to the same changes; damaged
// files are refused with a reason, never read past their end; what a policy
// file cannot carry is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/formats/gpo_export.h"
#include "cli/formats/gpo_format.h"
#include "tests/formats/gpo_golden.h"

namespace {

using namespace qlcli;
using qltest::Del;
using qltest::GoldenChanges;
using qltest::GoldenHex;
using qltest::KeyOnly;
using qltest::ReadText;
using qltest::Set;
using qltest::Source;

TEST(GpoFormat, RegistryPolMatchesTheGoldenFileBothWays) {
    const std::string golden = GoldenHex("registry_pol.hex");
    EXPECT_EQ(golden, WriteRegistryPol(GoldenChanges()));
    std::vector<PolicyChange> read;
    std::string error;
    ASSERT_TRUE(ReadRegistryPol(golden, &read, &error)) << error;
    EXPECT_EQ(GoldenChanges(), read);
}

TEST(GpoFormat, SecurityTemplateAndGptIniMatchTheGoldenFilesBothWays) {
    const std::vector<ServiceSetting> services = {{"ERSvc", 4, ""}, {"wuauserv", 4, ""}};
    const std::string golden = GoldenHex("gpttmpl_inf.hex");
    EXPECT_EQ(golden, WriteSecurityTemplate(services));
    std::vector<ServiceSetting> read;
    std::string error;
    ASSERT_TRUE(ReadSecurityTemplate(golden, &read, &error)) << error;
    EXPECT_EQ(services, read);

    const std::string ini = ReadText(Source("tests/formats/golden/gpt_ini.txt"));
    EXPECT_EQ(ini, WriteGptIni(65537, GptExtensions{true, true, true}));
    std::uint32_t version = 0;
    ASSERT_TRUE(ReadGptIni(ini, &version, &error)) << error;
    EXPECT_EQ(65537u, version);
}

TEST(GpoFormat, ATemplateWithoutServicesHasNoServiceSection) {
    const std::string t = WriteSecurityTemplate({});
    std::vector<ServiceSetting> read = {{"x", 4, ""}};
    std::string error;
    ASSERT_TRUE(ReadSecurityTemplate(t, &read, &error)) << error;
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(std::string::npos, t.find(Utf16From1252("Service")));
}

TEST(GpoFormat, TextRoundTripsThroughUtf16ForEveryByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const std::string wide = Utf16From1252(all);
    ASSERT_EQ(all.size() * 2, wide.size());
    std::u16string units;
    for (std::size_t i = 0; i < wide.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(wide[i]) |
                                              (static_cast<unsigned char>(wide[i + 1]) << 8)));
    }
    EXPECT_EQ(0x20AC, units[0x80 - 1]);  // the euro sign
    std::string back;
    ASSERT_TRUE(Cp1252FromUtf16(units, &back));
    EXPECT_EQ(all, back);
    EXPECT_FALSE(Cp1252FromUtf16(u"\u0418", &back));  // Cyrillic: not in Windows-1252
}

// Every cut of a good file, and each damaged form, is refused with a reason.
TEST(GpoFormat, DamagedRegistryPolIsRefused) {
    const std::string good = GoldenHex("registry_pol.hex");
    std::vector<PolicyChange> read;
    std::string error;
    std::size_t refused = 0, cuts = 0;
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::string cut = good.substr(0, n);
        // A cut right after an entry's ] is a shorter good file.
        if (n >= 8 && (n == 8 || (good[n - 2] == ']' && good[n - 1] == 0))) continue;
        ++cuts;
        error.clear();
        if (!ReadRegistryPol(cut, &read, &error)) ++refused;
        EXPECT_FALSE(error.empty()) << "cut at " << n;
    }
    EXPECT_EQ(cuts, refused);

    const std::string body = good.substr(8);
    auto entry = [](const std::string& key, const std::string& value, std::uint32_t type, const std::string& data) {
        std::string e = Utf16From1252("[" + key) + std::string(2, '\0') + Utf16From1252(";" + value) +
                        std::string(2, '\0') + Utf16From1252(";");
        for (int i = 0; i < 4; ++i) e += static_cast<char>((type >> (8 * i)) & 0xFF);
        e += Utf16From1252(";");
        for (int i = 0; i < 4; ++i) e += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        return e + Utf16From1252(";") + data + Utf16From1252("]");
    };
    const std::string head = good.substr(0, 8);
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"signature", "PRef" + good.substr(4)},
        {"version 2", std::string("PReg\x02\0\0\0", 8) + body},
        {"size beyond the end", head + entry("K", "V", 3, "ab").substr(0, 30) + std::string(4, '\xFF')},
        {"another instruction", head + entry("K", "**DelVals.", 1, std::string(2, '\0'))},
        {"secure key", head + entry("K", "**SecureKey", 4, std::string(4, '\0'))},
        {"odd text size", head + entry("K", "V", 1, std::string(3, 'a'))},
        {"unknown type", head + entry("K", "V", 6, std::string(2, '\0'))},
        {"empty key", head + entry("", "V", 4, std::string(4, '\0'))},
        {"key ends in a backslash", head + entry("K\\", "V", 4, std::string(4, '\0'))},
        {"a Cyrillic key", head + std::string("[\0\x18\x04\0\0;\0V\0\0\0;\0\x04\0\0\0;\0\x04\0\0\0;\0\0\0\0\0]\0", 32)},
        {"no closing bracket", head + entry("K", "V", 4, std::string(4, '\0')).substr(0, 34) + "x\0"},
    };
    for (const auto& b : bad) {
        error.clear();
        EXPECT_FALSE(ReadRegistryPol(b.bytes, &read, &error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
}

TEST(GpoFormat, DamagedTemplatesAndGptIniAreRefused) {
    const std::string wide = [] {
        std::string s("\xFF\xFE", 2);
        return s;
    }();
    const std::string head = "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"no byte order mark", Utf16From1252(head)},
        {"odd length", wide + Utf16From1252(head) + "x"},
        {"no version", wide + Utf16From1252("[Unicode]\r\nUnicode=yes\r\n")},
        {"revision 2", wide + Utf16From1252("[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=2\r\n")},
        {"another section", wide + Utf16From1252(head + "[Privilege Rights]\r\nSeDebugPrivilege = *S-1-5-32-544\r\n")},
        {"start type 7", wide + Utf16From1252(head + "[Service General Setting]\r\n\"ERSvc\",7,\"\"\r\n")},
        {"name with a blank", wide + Utf16From1252(head + "[Service General Setting]\r\n\"ER Svc\",4,\"\"\r\n")},
        {"two fields", wide + Utf16From1252(head + "[Service General Setting]\r\n\"ERSvc\",4\r\n")},
    };
    for (const auto& b : bad) {
        std::vector<ServiceSetting> read;
        std::string error;
        EXPECT_FALSE(ReadSecurityTemplate(b.bytes, &read, &error)) << b.what;
        EXPECT_FALSE(error.empty()) << b.what;
    }
    for (const char* ini : {"", "[General]\r\n", "[General]\r\nVersion=x\r\n", "[Other]\r\nVersion=1\r\n",
                            "[General]\r\nVersion=4294967296\r\n"}) {
        std::uint32_t v = 0;
        std::string error;
        EXPECT_FALSE(ReadGptIni(ini, &v, &error)) << ini;
    }
}

// The service lines as the system's INF reader takes them: what it reads
// the same way is read, what it reads otherwise is refused with the line.
TEST(GpoFormat, TemplateLinesAreReadAsTheSystemReadsThem) {
    const std::string head = "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n";
    const auto file = [&head](const std::string& lines) {
        return std::string("\xFF\xFE", 2) + Utf16From1252(head + "[Service General Setting]\r\n" + lines);
    };
    const struct {
        std::string lines;
        std::vector<ServiceSetting> read;  // when refused: empty, and
        const char* refused;               // what the reason says
    } cases[] = {
        {"wuauserv=SharedAccess,4,\"\"\r\n", {}, "line 7: \"wuauserv=SharedAccess,4,\"\"\" has a key (wuauserv=)"},
        {"wscsvc;,4,\"\"\r\n", {}, "line 7: \"wscsvc;,4,\"\"\" is not name,start type"},
        {"\"%11%\",4,\"\"\r\n", {}, "holds a %"},
        {"\"ERSvc\",4,\"\r\n", {}, "holds a quote not closed"},
        {"\"ERSvc\",4,\"\"\x1A\"wuauserv\",4,\"\"\r\n", {}, "holds a Ctrl+Z"},
        {"\"ERSvc\"\xA0,4,\"\"\r\n", {}, "holds the character U+00A0"},
        {"\"ERSvc\",4,\"\"\rwuauserv,4,\"\"\r\n", {}, "holds a CR that does not end the line"},
        {"\"ERSvc\",4,\"\"\r\n\"ersvc\",3,\"\"\r\n", {}, "line 8: \"\"ersvc\",3,\"\"\" sets the service ersvc a second time"},
        {"\"ERSvc\",4,\"\"\r\nwuauserv\r\n", {}, "line 8: \"wuauserv\" is not name"},
        {"[Service General Setting] x\r\n", {}, "has text after the section name"},
        {"[ Service General Setting ]\r\n", {}, "names the section [ Service General Setting ]"},
        {"\"ERSvc\",4,\"" + std::string(512, 'D') + "\"\r\n", {}, "holds a field longer than 511"},
        {"\"ERSvc\",4,\"\"\r\n[Version]\r\nRevision=1\r\n", {}, "line 9: \"Revision=1\" is not a setting"},
        {"\"ERSvc\",0x4,\"\"\r\n", {}, "has a start type that is not a number"},
        {"\"ERSvc\",4,\"\"\\", {}, "line 7: \"\"ERSvc\",4,\"\"\\\" continues on the next line"},
        // Read the same by every reader: quoted or not, blanks around, a
        // comment after it, ; inside quotes.
        {"\"a;b=c\",4,\"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)\"\r\n", {{"a;b=c", 4, "D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)"}}, nullptr},
        {"  ERSvc ,\t3 , \"\" ; disabled later\r\n[service general setting]\r\nwuauserv,2,\r\n",
         {{"ERSvc", 3, ""}, {"wuauserv", 2, ""}}, nullptr},
        {"\"ERSvc\",4,D:(A;;CC;;;SY)\r\n", {{"ERSvc", 4, "D:(A"}}, nullptr},  // unquoted, ; starts a comment
    };
    for (const auto& c : cases) {
        std::vector<ServiceSetting> read;
        std::string error;
        const bool ok = ReadSecurityTemplate(file(c.lines), &read, &error);
        if (c.refused) {
            EXPECT_FALSE(ok) << c.lines;
            EXPECT_NE(std::string::npos, error.find(c.refused)) << error;
        } else {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(c.read, read) << c.lines;
        }
    }
    // The header's own settings as the reader takes them: unquoted is the
    // same signature, a comment after it changes nothing.
    std::vector<ServiceSetting> read;
    std::string error;
    EXPECT_TRUE(ReadSecurityTemplate(std::string("\xFF\xFE", 2) +
                                         Utf16From1252("[Unicode]\r\nUnicode = yes\r\n[Version]\r\nsignature=$chicago$ ; x\r\nRevision=1"),
                                     &read, &error))
        << error;
    EXPECT_FALSE(ReadSecurityTemplate(file("") + Utf16From1252("[Version]\r\nsignature=\"$CHICAGO$\"\r\n"), &read, &error));
    EXPECT_NE(std::string::npos, error.find("line 8: \"signature=\"$CHICAGO$\"\" is not a setting")) << error;
}

TEST(GpoFormat, ChangesAPolicyFileCannotCarryAreNamed) {
    const struct {
        PolicyChange change;
        bool fits;
    } cases[] = {
        {Set("Software\\X", "V", ql::kRegDword, {0, 0, 0, 0}), true},
        {Set("Software\\X", "", ql::kRegDword, {0, 0, 0, 0}), false},         // the default value
        {Set("Software\\X", "**del.V", ql::kRegDword, {0, 0, 0, 0}), false},  // read as an instruction
        {Set("Software\\X", "V", 6, {0, 0}), false},                         // REG_LINK
        {Set("Software\\X", "V", 0, {}), false},                             // REG_NONE
        {Set("Software\\\xC4rger", "V", ql::kRegDword, {0, 0, 0, 0}), false},
        {Set("Software\\\\X", "V", ql::kRegDword, {0, 0, 0, 0}), false},
        {Set("Software\\X", std::string(260, 'v'), ql::kRegDword, {0, 0, 0, 0}), false},
        {Set("Software\\X", "V", ql::kRegBinary, Bytes(65536, 1)), false},
        {Set("Software\\X", "V", ql::kRegSz, Bytes(32768, 'a')), false},     // 65536 bytes as UTF-16
        {Del("Software\\X", "V"), true},
        {KeyOnly(PolicyKind::DeleteKey, "Software\\X\\{c95fe080}"), true},
        {KeyOnly(PolicyKind::DeleteKey, "Software"), false},                 // right below the root
        {KeyOnly(PolicyKind::DeleteKey, "Software\\a;b"), false},            // the list separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fits, PolicyProblem(c.change).empty()) << c.change.key << " [" << c.change.name.substr(0, 20) << "]";
    }
    EXPECT_TRUE(ServiceProblem({"wuauserv", 4, ""}).empty());
    EXPECT_FALSE(ServiceProblem({"a,b", 4, ""}).empty());
    EXPECT_FALSE(ServiceProblem({"wuauserv", 5, ""}).empty());
    EXPECT_FALSE(ServiceProblem({"wu%11%", 4, ""}).empty());                     // the system replaces it
    EXPECT_FALSE(ServiceProblem({"wuauserv", 4, "D:(A;;GA;;;%x%)"}).empty());
    EXPECT_TRUE(ServiceProblem({"wuauserv", 4, std::string(511, 'D')}).empty());
    EXPECT_FALSE(ServiceProblem({"wuauserv", 4, std::string(512, 'D')}).empty());  // cut by the reader
}

}  // namespace

// --- a GPO folder from its files' bytes, and the files an export writes ---

namespace qlformats_gpo {

GpoPart Present(const std::string& bytes) { return GpoPart{GpoPartState::Present, bytes}; }
GpoPart Unreadable() { return GpoPart{GpoPartState::Unreadable, std::string()}; }

// A folder as an export leaves it: every file there and readable.
GpoFolderBytes Exported() {
    GptExtensions has;
    has.machineRegistry = has.security = true;
    GpoFolderBytes f;
    f.gptIni = Present(WriteGptIni(0x00030005, has));
    f.machinePol = Present(WriteRegistryPol(GoldenChanges()));
    f.userPol = Present(WriteRegistryPol({}));
    f.securityTemplate = Present(WriteSecurityTemplate({{"wuauserv", 4, ""}}));
    f.listed = true;
    for (const char* sub : kGpoSubfolders) f.entries.push_back(GpoFolderEntry{sub, true});
    for (const char* file : {kGptIniFile, kMachinePolFile, kUserPolFile, kTemplateFile, kReadmeFile}) {
        f.entries.push_back(GpoFolderEntry{file, false});
    }
    return f;
}

}  // namespace qlformats_gpo

TEST(GpoRead, TheFirstFileThatFailsInReadingOrderIsNamed) {
    using namespace qlformats_gpo;
    const std::string damagedPol = "PReg\x01";
    struct Case {
        const char* what;
        void (*spoil)(GpoFolderBytes&);
        const char* error;
    };
    const Case cases[] = {
        {"no gpt.ini", [](GpoFolderBytes& f) { f.gptIni = GpoPart(); },
         "gpt.ini is missing: not a Group Policy object's folder"},
        {"gpt.ini unreadable", [](GpoFolderBytes& f) { f.gptIni = Unreadable(); }, "gpt.ini: cannot be read"},
        {"gpt.ini damaged before an unreadable policy file",
         [](GpoFolderBytes& f) {
             f.gptIni = Present("[General]\r\nVersion=x\r\n");
             f.machinePol = Unreadable();
         },
         "gpt.ini: line 2: Version=x is not a number"},
        {"machine policy unreadable before a damaged user one",
         [](GpoFolderBytes& f) {
             f.machinePol = Unreadable();
             f.userPol = Present("PReg\x01");
         },
         "Machine\\Registry.pol: cannot be read"},
        {"user policy unreadable", [](GpoFolderBytes& f) { f.userPol = Unreadable(); },
         "User\\Registry.pol: cannot be read"},
        {"template unreadable", [](GpoFolderBytes& f) { f.securityTemplate = Unreadable(); },
         "Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf: cannot be read"},
        {"template damaged before the listing fails",
         [](GpoFolderBytes& f) {
             f.securityTemplate = Present("[Unicode]");
             f.listed = false;
         },
         "Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf: not a UTF-16LE security template (no byte order mark)"},
        {"not listed", [](GpoFolderBytes& f) { f.listed = false; }, "the folder's contents cannot be listed"},
    };
    for (const Case& c : cases) {
        GpoFolderBytes f = Exported();
        c.spoil(f);
        GpoRead read;
        read.version = 99;
        std::string error;
        EXPECT_FALSE(ReadGpo(f, &read, &error)) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
        EXPECT_EQ(99u, read.version) << c.what << ": a refused folder leaves the result alone";
    }
    // A damaged machine policy file names its byte.
    GpoFolderBytes f = Exported();
    f.machinePol = Present(damagedPol);
    GpoRead read;
    std::string error;
    EXPECT_FALSE(ReadGpo(f, &read, &error));
    EXPECT_EQ(0u, error.find("Machine\\Registry.pol: not a registry policy file")) << error;
}

TEST(GpoRead, AnExportedFolderReadsBackAndWhatElseIsThereIsListed) {
    using namespace qlformats_gpo;
    GpoRead read;
    std::string error;
    ASSERT_TRUE(ReadGpo(Exported(), &read, &error)) << error;
    EXPECT_EQ(0x00030005u, read.version);
    EXPECT_TRUE(read.hasMachine && read.hasUser && read.hasTemplate);
    EXPECT_EQ(GoldenChanges(), read.machine);
    EXPECT_TRUE(read.user.empty());
    EXPECT_EQ((std::vector<ServiceSetting>{{"wuauserv", 4, ""}}), read.services);
    EXPECT_TRUE(read.foreign.empty());

    // Missing policy files and template count as empty; then gpt.ini names
    // extensions the files have no data for. Names from the folder are
    // escaped.
    GpoFolderBytes f = Exported();
    f.machinePol = f.securityTemplate = GpoPart();
    f.entries.push_back(GpoFolderEntry{"Scripts", true});
    f.entries.push_back(GpoFolderEntry{"Machine\\evil\r\nname.txt", false});
    ASSERT_TRUE(ReadGpo(f, &read, &error)) << error;
    EXPECT_FALSE(read.hasMachine || read.hasTemplate);
    const std::vector<std::string> foreign = {
        "gpt.ini gPCMachineExtensionNames=" + MachineExtensionNames({true, false, true}) +
            " names other client-side extensions than the files have data for (none)",
        "folder Scripts",
        "file Machine\\evil\\r\\nname.txt",
    };
    EXPECT_EQ(foreign, read.foreign);
}

TEST(GpoWrite, TheFilesComeInWritingOrderGptIniLastAndTheVersionCountsOn) {
    GpoContent gpo;
    gpo.machine = GoldenChanges();
    gpo.services = {{"wuauserv", 4, ""}};
    const std::vector<GpoFileBytes> files = GpoFilesOf(gpo, "summary\n", 0x00020007);
    std::vector<std::string> names;
    for (const GpoFileBytes& f : files) names.push_back(f.name);
    EXPECT_EQ((std::vector<std::string>{kMachinePolFile, kUserPolFile, kTemplateFile, kReadmeFile, kGptIniFile}), names);
    ASSERT_EQ(5u, files.size());
    EXPECT_EQ(WriteRegistryPol(gpo.machine), files[0].bytes);
    EXPECT_EQ(WriteRegistryPol({}), files[1].bytes);
    EXPECT_EQ(WriteSecurityTemplate(gpo.services), files[2].bytes);
    EXPECT_EQ(GpoReadme(gpo, "summary\n"), files[3].bytes);
    EXPECT_EQ(WriteGptIni(0x00020007, ExtensionsOf(gpo)), files[4].bytes);

    struct Case {
        const char* what;
        const char* earlier;  // null: no earlier gpt.ini
        std::uint32_t version;
    };
    const Case cases[] = {
        {"none", nullptr, 0x00010001},
        {"an earlier export", "[General]\r\nVersion=65537\r\n", 0x00020002},
        {"both halves at their end", "[General]\r\nVersion=4294967295\r\n", 0x00010001},
        {"one that does not read", "[General]\r\nVersion=many\r\n", 0x00010001},
        {"one without a version", "[Other]\r\nVersion=5\r\n", 0x00010001},
    };
    for (const Case& c : cases) {
        const std::string earlier = c.earlier ? c.earlier : "";
        EXPECT_EQ(c.version, GpoVersionOver(c.earlier ? &earlier : nullptr)) << c.what;
    }
}
