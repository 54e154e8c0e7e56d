// The backup file: every field goes through writing and reading unchanged,
// the text is plain ASCII with CRLF, and a damaged or foreign file is
// refused with a one-line reason, whatever part of it is wrong.
#include <gtest/gtest.h>

#include "cli/formats/backup_format.h"
#include "engine/catalog.h"

namespace {

using qlcli::Backup;
using qlcli::BackupEntry;
using qlcli::Bytes;
using qlcli::EntryKind;
using qlcli::ParseError;
using qlcli::Running;

qlcli::PlaceState Absent() { return qlcli::PlaceState::Absent(); }
qlcli::PlaceState Present(std::uint32_t type = 0, Bytes data = {}) {
    return qlcli::PlaceState::ValueOf(type, std::move(data));
}
qlcli::PlaceState KeyState(bool present) { return present ? qlcli::PlaceState::KeyPresent() : Absent(); }

BackupEntry Key(ql::RegKey root, const std::string& path, bool before, bool after) {
    BackupEntry e;
    e.kind = EntryKind::Key;
    e.root = root;
    e.path = path;
    e.before = KeyState(before);
    e.after = KeyState(after);
    return e;
}

BackupEntry Value(ql::RegKey root, const std::string& path, const std::string& name, qlcli::PlaceState before,
                  qlcli::PlaceState after) {
    BackupEntry e;
    e.kind = EntryKind::Value;
    e.root = root;
    e.path = path;
    e.name = name;
    e.before = std::move(before);
    e.after = std::move(after);
    return e;
}

BackupEntry Service(const std::string& name, bool present, std::uint32_t startType = 0,
                    Running running = Running::Unknown, std::uint32_t after = 4) {
    BackupEntry e;
    e.kind = EntryKind::Service;
    e.name = name;
    if (present) {
        e.before = qlcli::PlaceState::StartTypeOf(startType);
        e.after = qlcli::PlaceState::StartTypeOf(after);
        e.running = running;
    }
    return e;
}

Backup EveryField() {
    Backup b;
    b.computer = "PC-\"1\"";
    b.user = "S-1-5-21-1-2-3-1000";
    b.time = "2026-12-18T19:04:05Z";
    b.ids = {0, 27, 1, 1, 13};
    b.effects = {"yes", "no", "n/a", "unknown", "yes"};
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    b.entries = {
        Key(ql::kClassesRoot, "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}", true, false),
        Key(ql::kCurrentUser, "Software\\Group Policy Objects", false, true),
        Key(ql::kLocalMachine, "SOFTWARE\\K\\\"quoted\" \\\\ back", true, true),
        Key(ql::kUsers, ".DEFAULT\\Software\\Policies\\Microsoft\\Office", false, false),
        Value(ql::kCurrentUser, "Software\\Run", "MSMSGS", Absent(), Absent()),
        Value(ql::kCurrentUser, "Software\\Run", "", Present(1, {'x', 0, 0, 0}), Absent()),  // the default value
        Value(ql::kLocalMachine, "S\\P", "Hide Messenger", Present(4, {2, 0, 0, 0}), Present(4, {1, 0, 0, 0})),
        Value(ql::kLocalMachine, "S\\P", "empty", Present(3, {}), Present(3, {0})),  // no data
        Value(ql::kLocalMachine, "S\\P", "all bytes", Present(3, all), Absent()),
        Value(ql::kLocalMachine, "S\\P", "\x01\x7f\xC3\xA4\xFF \"\\", Present(0xFFFFFFFFu, {0}), Present(0, {})),
        Value(ql::kUsers, "S\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "type 0", Present(0, {1}), Present(0, {1})),
        Service("wuauserv", true, 3, Running::No),
        Service("Schedule", true, 4, Running::Yes),
        Service("W32Time", true, 0, Running::Unknown, 0),
        Service("x", true, 1, Running::No, 2),
        Service("y", true, 2, Running::No),
        Service("ERSvc", false),
    };
    return b;
}

TEST(BackupFormat, EveryFieldSurvivesWritingAndReading) {
    const Backup b = EveryField();
    const std::string text = qlcli::WriteBackup(b);
    Backup back;
    std::string error;
    ASSERT_EQ(ParseError::None, qlcli::ParseBackup(text, &back, &error)) << error << "\n" << text;
    EXPECT_TRUE(b == back) << text;
    ASSERT_EQ(b.entries.size(), back.entries.size());
    for (std::size_t i = 0; i < b.entries.size(); ++i) {
        EXPECT_TRUE(b.entries[i] == back.entries[i]) << "entry " << i;
        EXPECT_EQ(10 + i, back.entries[i].line) << "entry " << i;
    }
}

TEST(BackupFormat, TextIsPrintableAsciiWithCrlfAndAReadableLayout) {
    Backup b;
    b.computer = "XP-PRO";
    b.user = "S-1-5-21-7-8-9-500";
    b.time = "2026-01-02T03:04:05Z";
    b.ids = {1, 10};
    b.effects = {"no", "yes"};
    b.entries = {Value(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", "SilentAcquisition",
                       Absent(), Present(3, {0})),
                 Value(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport",
                       Present(4, {1, 0, 0, 0}), Present(4, {0, 0, 0, 0})),
                 Key(ql::kCurrentUser, "Software\\A B", false, true), Service("wuauserv", true, 3, Running::Yes)};
    const std::string text = qlcli::WriteBackup(b);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE((u >= 0x20 && u < 0x7F) || c == '\r' || c == '\n') << int(u);
    }
    // Every LF ends a CRLF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r');
        }
    }
    const std::string body =
        "quietlynx-backup 4\r\n"
        "# Quietlynx backup: the state before \"quietlynx-cli apply\" changed anything.\r\n"
        "# Put it back with: quietlynx-cli undo FILE\r\n"
        "# One entry per line; the format is described in cli/BACKUP_FORMAT.md.\r\n"
        "computer \"XP-PRO\"\r\n"
        "user \"S-1-5-21-7-8-9-500\"\r\n"
        "time 2026-01-02T03:04:05Z\r\n"
        "ids 1 10\r\n"
        "effects no yes\r\n"
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\MediaPlayer\\\\Preferences\" \"SilentAcquisition\" absent "
        "then present 3 00\r\n"
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\PCHealth\\\\ErrorReporting\" \"DoReport\" present 4 01000000 "
        "then present 4 00000000\r\n"
        "key HKEY_CURRENT_USER \"Software\\\\A B\" absent then present\r\n"
        "service \"wuauserv\" present 3 running then 4\r\n";
    ASSERT_EQ(body, text.substr(0, body.size()));
    // The checksum covers every line before the end line, each with one LF.
    std::string lf;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\r') lf += body[i];
    }
    char expectedEnd[32];
    std::snprintf(expectedEnd, sizeof expectedEnd, "end 4 %08lx\r\n", static_cast<unsigned long>(qlcli::Crc32(lf)));
    EXPECT_EQ(expectedEnd, text.substr(body.size()));
}

TEST(BackupFormat, Crc32IsTheCommonOne) {
    EXPECT_EQ(0xCBF43926u, qlcli::Crc32("123456789"));  // the standard check value
    EXPECT_EQ(0u, qlcli::Crc32(""));
    EXPECT_EQ(qlcli::Crc32("123456789"), qlcli::Crc32("56789", qlcli::Crc32("1234")));
}

TEST(BackupFormat, LfLineEndsAndAMissingFinalLineEndAreRead) {
    const std::string crlf = qlcli::WriteBackup(EveryField());
    std::string lf;
    for (char c : crlf) {
        if (c != '\r') lf += c;
    }
    Backup back;
    std::string error;
    EXPECT_EQ(ParseError::None, qlcli::ParseBackup(lf, &back, &error)) << error;
    EXPECT_EQ(ParseError::None, qlcli::ParseBackup(crlf.substr(0, crlf.size() - 2), &back, &error)) << error;
    EXPECT_EQ(EveryField().entries.size(), back.entries.size());
}

// The lines before the end line, with an end line that fits them.
std::string WithFittingEnd(const std::string& body, std::size_t entries) {
    std::string lf;
    for (char c : body) {
        if (c != '\r') lf += c;
    }
    char end[32];
    std::snprintf(end, sizeof end, "end %zu %08lx\r\n", entries, static_cast<unsigned long>(qlcli::Crc32(lf)));
    return body + end;
}

// A file of the previous version, which has no effects line, still reads;
// what it does not say is unknown, and it is written again as the current
// version.
TEST(BackupFormat, AVersion2FileReadsWithTheEffectsUnknown) {
    const Backup b = EveryField();
    std::string text = qlcli::WriteBackup(b);
    text = text.substr(0, text.rfind("end "));
    text.replace(text.find("quietlynx-backup 4"), 18, "quietlynx-backup 2");
    text.erase(text.find("effects "), std::string("effects yes no n/a unknown yes\r\n").size());
    Backup back;
    std::string error;
    ASSERT_EQ(ParseError::None, qlcli::ParseBackup(WithFittingEnd(text, b.entries.size()), &back, &error))
        << error << "\n" << text;
    EXPECT_EQ(b.ids, back.ids);
    EXPECT_EQ(std::vector<std::string>(5, "unknown"), back.effects);
    EXPECT_TRUE(b.entries == back.entries);
    EXPECT_EQ(0u, qlcli::WriteBackup(back).find("quietlynx-backup 4\r\n"));
}

// Replaces the first occurrence of from in text.
std::string Edit(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// An entry names the view apply reached its place in: the 64-bit view of a
// 32-bit process on 64-bit Windows, or its own 32-bit one. Plain roots are
// the caller's own view (the only one on 32-bit Windows); a file before
// version 4 knows nothing else.
TEST(BackupFormat, ViewsOfRootsSurviveAndOlderVersionsHaveNone) {
    Backup b;
    b.computer = "W10";
    b.user = "S-1-5-21-1-2-3-1000";
    b.time = "2026-12-18T19:04:05Z";
    b.ids = {0, 4};
    b.effects = {"no", "no"};
    const ql::RegKey hklm64 = ql::InView(ql::kLocalMachine, ql::RegView::Bits64);
    const ql::RegKey hklm32 = ql::InView(ql::kLocalMachine, ql::RegView::Bits32);
    const ql::RegKey hkcr32 = ql::InView(ql::kClassesRoot, ql::RegView::Bits32);
    b.entries = {
        Key(hklm64, "SOFTWARE\\E\\{c95}", true, false),
        Key(hklm32, "SOFTWARE\\E\\{c95}", true, false),  // the same path in the other view: no repeat
        Value(hklm64, "SOFTWARE\\P", "DoReport", Present(4, {1, 0, 0, 0}), Present(4, {0, 0, 0, 0})),
        Value(hkcr32, "CLSID\\{B6}", "", Present(1, {'x', 0}), Absent()),
        Value(ql::kLocalMachine, "SYSTEM\\T", "f", Present(4, {1, 0, 0, 0}), Present(4, {0, 0, 0, 0})),
    };
    const std::string text = qlcli::WriteBackup(b);
    for (const char* line : {"key HKEY_LOCAL_MACHINE:64 \"SOFTWARE\\\\E\\\\{c95}\" present then absent\r\n",
                             "key HKEY_LOCAL_MACHINE:32 \"SOFTWARE\\\\E\\\\{c95}\" present then absent\r\n",
                             "value HKEY_CLASSES_ROOT:32 \"CLSID\\\\{B6}\" \"\" present 1 7800 then absent\r\n",
                             "value HKEY_LOCAL_MACHINE \"SYSTEM\\\\T\" \"f\""}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    }
    Backup back;
    std::string error;
    ASSERT_EQ(ParseError::None, qlcli::ParseBackup(text, &back, &error)) << error << "\n" << text;
    EXPECT_TRUE(b == back) << text;
    EXPECT_EQ(4, back.version);

    const std::string body = text.substr(0, text.rfind("end "));
    struct Case {
        const char* what;
        std::string from, to;
        int version;  // 0: refused
    };
    const Case cases[] = {
        {"as written", "", "", 4},
        {"a view in a version 3 file", "quietlynx-backup 4", "quietlynx-backup 3", 0},
        {"a view in a version 2 file", "quietlynx-backup 4\r\n", "quietlynx-backup 2\r\n", 0},
        {"another view", "HKEY_LOCAL_MACHINE:64", "HKEY_LOCAL_MACHINE:16", 0},
        {"an empty view", "HKEY_LOCAL_MACHINE:64", "HKEY_LOCAL_MACHINE:", 0},
        {"two views", "HKEY_LOCAL_MACHINE:64", "HKEY_LOCAL_MACHINE:64:32", 0},
        {"a view on a short root name", "HKEY_LOCAL_MACHINE:64", "HKLM:64", 0},
        {"a view on a lower-case root", "HKEY_LOCAL_MACHINE:64", "hkey_local_machine:64", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string edited = body;
        if (!c.from.empty()) edited = Edit(body, c.from, c.to);
        Backup parsed;
        const ParseError r = qlcli::ParseBackup(WithFittingEnd(edited, b.entries.size()), &parsed, &error);
        if (c.version == 0) {
            EXPECT_EQ(ParseError::Damaged, r);
            const bool header = std::string(c.what).find("version 2") != std::string::npos;
            EXPECT_NE(std::string::npos, error.find(header ? "line 9: unknown entry \"effects\""
                                                            : "line 10: unknown registry root"))
                << error;
        } else {
            EXPECT_EQ(ParseError::None, r) << error;
            EXPECT_EQ(c.version, parsed.version);
        }
    }
}

TEST(BackupFormat, DamagedAndForeignFilesAreRefusedWithOneLine) {
    const std::string good = qlcli::WriteBackup(EveryField());
    const std::string endLine = good.substr(good.rfind("end "));
    const std::string pastTheLast = std::to_string(ql::kTweakSlots);
    struct Case {
        const char* what;
        std::string text;
        ParseError error;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", ParseError::Foreign, "not a quietlynx backup file"},
        {"a registry file", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n", ParseError::Foreign,
         "not a quietlynx backup file"},
        {"a byte order mark in front", "\xEF\xBB\xBF" + good, ParseError::Foreign, "not a quietlynx backup file"},
        {"binary", std::string("\0\1\2quietlynx-backup 2", 22), ParseError::Foreign, "not a quietlynx backup file"},
        {"another version", Edit(good, "quietlynx-backup 4", "quietlynx-backup 1"), ParseError::Version,
         "backup format \"1\" is not supported (only 2 to 4)"},
        {"over a mebibyte", good + std::string(1024 * 1024, '#'), ParseError::TooLarge, "larger than 1024 KiB"},
        {"cut before the end line", good.substr(0, good.size() - endLine.size()), ParseError::Damaged,
         "damaged backup file: no end line (the file is cut short)"},
        {"cut in the middle of a line", good.substr(0, good.find("all bytes") + 20), ParseError::Damaged,
         "line 18: a value is present (with type and data) or absent"},
        {"cut after the header", good.substr(0, good.find('\n') + 1), ParseError::Damaged,
         "damaged backup file: no end line (the file is cut short)"},
        {"one hex digit changed", Edit(good, "present 4 02000000", "present 4 03000000"), ParseError::Damaged,
         "checksum mismatch (the file was changed or cut)"},
        {"a start type changed", Edit(good, "\"wuauserv\" present 3", "\"wuauserv\" present 2"), ParseError::Damaged,
         "checksum mismatch (the file was changed or cut)"},
        {"another computer's name", Edit(good, "computer \"PC-", "computer \"QC-"), ParseError::Damaged,
         "checksum mismatch (the file was changed or cut)"},
        {"a line dropped", Edit(good, "service \"ERSvc\" absent\r\n", ""), ParseError::Damaged,
         "the end line counts 17 entries, the file holds 16"},
        {"text after the end line", good + "value x\r\n", ParseError::Damaged, "line 28: text after the end line"},
        {"an empty line after the end line", good + "\r\n", ParseError::Damaged, "line 28: text after the end line"},
        {"a bad end line", Edit(good, endLine, "end 17\r\n"), ParseError::Damaged, "bad end line"},
        {"an unknown entry", Edit(good, "service \"ERSvc\"", "program \"ERSvc\""), ParseError::Damaged,
         "line 26: unknown entry \"program\""},
        {"odd hex", Edit(good, "present 4 02000000", "present 4 0200000"), ParseError::Damaged,
         "line 16: bad hex data"},
        {"a letter in the hex", Edit(good, "present 4 02000000", "present 4 0200000g"), ParseError::Damaged,
         "line 16: bad hex data"},
        {"an unknown root", Edit(good, "key HKEY_USERS", "key HKU"), ParseError::Damaged,
         "line 13: unknown registry root"},
        {"a start type above 4", Edit(good, "\"wuauserv\" present 3", "\"wuauserv\" present 5"),
         ParseError::Damaged, "line 21: bad start type"},
        {"a start type after above 4", Edit(good, "stopped then 4", "stopped then 9"), ParseError::Damaged,
         "line 21: bad start type"},
        {"an unknown service state", Edit(good, "present 3 stopped", "present 3 paused"), ParseError::Damaged,
         "line 21: a service is running, stopped or unknown"},
        {"a service without its state after", Edit(good, "present 3 stopped then 4", "present 3 stopped"),
         ParseError::Damaged, "line 21: a service entry has 3 or 7 fields"},
        {"an entry twice", Edit(good, "service \"ERSvc\" absent", "service \"ERSvc\" absent\r\nservice \"erSVC\" absent"),
         ParseError::Damaged, "line 27: repeats the entry of line 26"},
        {"no ids line", Edit(good, "ids 0 27 1 1 13\r\n", ""), ParseError::Damaged, "line 8: expected the ids line"},
        {"no computer line", Edit(good, "computer \"PC-\\\"1\\\"\"\r\n", ""), ParseError::Damaged,
         "line 5: expected the computer line"},
        {"no user line", Edit(good, "user \"S-1-5-21-1-2-3-1000\"\r\n", ""), ParseError::Damaged,
         "line 6: expected the user line"},
        {"a time of another form", Edit(good, "time 2026-12-18T19:04:05Z", "time 18.12.2026"), ParseError::Damaged,
         "line 7: expected the time line"},
        {"an id out of range", Edit(good, "ids 0 27", "ids 0 " + pastTheLast), ParseError::Damaged,
         "line 8: bad id \"" + pastTheLast + "\""},
        {"no effects line", Edit(good, "effects yes no n/a unknown yes\r\n", ""), ParseError::Damaged,
         "line 9: expected the effects line"},
        {"a state too few", Edit(good, "effects yes no n/a unknown yes", "effects yes no n/a unknown"),
         ParseError::Damaged, "line 9: the effects line names 4 states for 5 ids"},
        {"an unknown state", Edit(good, "effects yes no", "effects yes maybe"), ParseError::Damaged,
         "line 9: bad state \"maybe\""},
        {"a version 2 file with an effects line", Edit(good, "quietlynx-backup 4", "quietlynx-backup 2"),
         ParseError::Damaged, "line 9: unknown entry \"effects\""},
        {"a second ids line", Edit(good, "ids 0 27 1 1 13\r\n", "ids 0 27 1 1 13\r\nids 1\r\n"),
         ParseError::Damaged, "line 9: expected the effects line"},
        {"a bad escape", Edit(good, "\"MSMSGS\"", "\"MS\\qMSGS\""), ParseError::Damaged,
         "line 14: bad escape in a quoted text"},
        {"a tab", Edit(good, "ids 0", "ids\t0"), ParseError::Damaged, "line 8: a character outside printable ASCII"},
        {"a raw byte", Edit(good, "\\xd0\\x98", "\xD0\x98"), ParseError::Damaged,
         "line 20: a character outside printable ASCII"},
        {"a NUL", Edit(good, "ids 0", std::string("ids\0 0", 6)), ParseError::Damaged,
         "line 8: a character outside printable ASCII"},
        {"two blanks", Edit(good, "ids 0", "ids  0"), ParseError::Damaged,
         "line 8: tokens must be separated by one blank"},
        {"a trailing blank", Edit(good, "\"ERSvc\" absent", "\"ERSvc\" absent "), ParseError::Damaged,
         "line 26: tokens must be separated by one blank"},
        {"an empty line", Edit(good, "ids 0 27 1 1 13\r\n", "ids 0 27 1 1 13\r\n\r\n"), ParseError::Damaged,
         "line 9: empty line"},
        {"a bare word for a name", Edit(good, "\"MSMSGS\" absent", "MSMSGS absent"), ParseError::Damaged,
         "line 14: the value name must be a quoted text"},
        {"an absent value with data", Edit(good, "\"MSMSGS\" absent then absent", "\"MSMSGS\" absent 4 00 then absent"),
         ParseError::Damaged, "line 14: the state after apply follows \"then\""},
        {"a present value without data", Edit(good, "present 4 02000000 then", "present 4 then"), ParseError::Damaged,
         "line 16: bad hex data"},
        {"no state after", Edit(good, "\"MSMSGS\" absent then absent", "\"MSMSGS\" absent"), ParseError::Damaged,
         "line 14: the state after apply follows \"then\""},
        {"a type too large", Edit(good, "present 4 02000000", "present 4294967296 02000000"),
         ParseError::Damaged, "line 16: bad value type"},
        {"an empty key path", Edit(good, "\"Software\\\\Group Policy Objects\"", "\"\""), ParseError::Damaged,
         "line 11: the key path must be a quoted text"},
    };
    for (const Case& c : cases) {
        Backup back;
        std::string error;
        EXPECT_EQ(c.error, qlcli::ParseBackup(c.text, &back, &error)) << c.what << ": " << error;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << c.what;
    }
}

}  // namespace
