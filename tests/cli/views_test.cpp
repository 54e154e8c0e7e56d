// The companion on a 64-bit system, as a 32-bit process meets it: the
// in-memory registry redirects HKLM\SOFTWARE and the class keys to their
// Wow6432Node copies unless a call asks for the 64-bit view. Status, check,
// apply and restore work on the keys Windows reads; a backup names each
// place's view and undo puts back every byte of both views; the registry
// file, imported as the 64-bit registry editor imports it, leaves what apply
// leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "cli/formats/backup_format.h"
#include "cli/formats/reg_text.h"
#include "engine/catalog.h"
#include "base/wow64_keys.h"
#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;
using qltest::Result;
namespace cat = ql::catalog;

const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

std::string Wow(ql::RegKey root, const std::string& path) { return ql::Wow64Path32(root, path); }

using qltest::PrepareXp64;
using qltest::RemoveTree;

std::string RegistryState(CliFixture& f) { return qltest::CanonicalRegistry(f.mem.registry.Dump()); }
std::string Whole(CliFixture& f) { return RegistryState(f) + f.mem.services.Dump(); }

// The stored value, or "absent".
std::string Stored(CliFixture& f, ql::RegKey root, const std::string& key, const std::string& name) {
    ql::MemoryRegistry::Value v;
    if (!f.mem.registry.Get(root, key, name, &v)) return "absent";
    return std::to_string(v.type) + ":" + qlcli::Hex(v.data);
}

std::vector<std::string> Args(const std::string& command, const std::vector<TweakId>& ids,
                              const std::vector<std::string>& before = {}) {
    std::vector<std::string> a = {command};
    a.insert(a.end(), before.begin(), before.end());
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

// The registry tweaks that apply on the prepared system.
const std::vector<TweakId> kRegistryIds = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 19, 21, 22, 23, 24, 26, 27};

class TempFile {
public:
    TempFile() {
        static int n = 0;
        m_path = testing::TempDir() + "ql_cli_views_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".txt";
        std::remove(m_path.c_str());
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadWhole(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// What the issue reporter met: the system's own values say "not applied",
// the 32-bit copies say "applied". Check, apply, check and restore must all
// go by the system's values and leave the copies alone.
TEST(Views, CheckApplyAndRestoreGoByTheKeysWindowsReads) {
    CliFixture f;
    PrepareXp64(f.mem);
    const std::string erWow = Wow(ql::kLocalMachine, kErrorReporting);
    const std::string advWow = Wow(ql::kLocalMachine, kAdvanced);
    struct Seen {
        const char* step;
        std::vector<std::string> args;
        int code;
        std::string doReport, balloonTips;  // as the 64-bit view holds them afterwards
    };
    const Seen steps[] = {
        {"check before", Args("check", {4, 5, 22}), 3, "4:01000000", "absent"},
        {"apply", Args("apply", {4, 5, 22}), 0, "4:00000000", "4:00000000"},
        {"check after apply", Args("check", {4, 5, 22}), 0, "4:00000000", "4:00000000"},
        {"apply again", Args("apply", {4, 5, 22}), 0, "4:00000000", "4:00000000"},
        {"restore", Args("restore", {4, 5, 22}), 0, "4:01000000", "absent"},
        {"check after restore", Args("check", {4, 5, 22}), 3, "4:01000000", "absent"},
    };
    for (const Seen& s : steps) {
        SCOPED_TRACE(s.step);
        const Result r = f.Run(s.args);
        EXPECT_EQ(s.code, r.code) << r.out << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("Wow6432Node")) << r.out;
        EXPECT_EQ(s.doReport, Stored(f, ql::kLocalMachine, kErrorReporting, "DoReport"));
        EXPECT_EQ(s.balloonTips, Stored(f, ql::kLocalMachine, kAdvanced, "EnableBalloonTips"));
        // The 32-bit copies, as laid down.
        EXPECT_EQ("4:00000000", Stored(f, ql::kLocalMachine, erWow, "DoReport"));
        EXPECT_EQ("4:00000000", Stored(f, ql::kLocalMachine, erWow, "ShowUI"));
        EXPECT_EQ("4:00000000", Stored(f, ql::kLocalMachine, advWow, "EnableBalloonTips"));
    }
}

// The plan names where each change lands; a place both views hold is
// changed in each.
TEST(Views, PlanNamesBothCopiesOfTheExtensionKeyAndTheSystemsErrorReporting) {
    CliFixture f;
    PrepareXp64(f.mem);
    const Result r = f.Run(Args("plan", {0, 4}));
    EXPECT_EQ(3, r.code) << r.err;
    for (const char* place : {
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}",
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}",
             "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport]",
         }) {
        EXPECT_NE(std::string::npos, r.out.find(place)) << place << "\n" << r.out;
    }
    EXPECT_EQ(std::string::npos, r.out.find("Wow6432Node\\Microsoft\\PCHealth")) << r.out;
}

// Backup, apply, undo: every byte of both views as before, for each
// registry tweak alone and for all of them at once.
TEST(Views, UndoPutsBackBothViewsByteForByte) {
    std::vector<std::vector<TweakId>> runs;
    for (TweakId id : kRegistryIds) runs.push_back({id});
    runs.push_back(kRegistryIds);
    runs.back().insert(runs.back().end(), {9, 10, 11, 12});  // and the services
    for (const auto& ids : runs) {
        SCOPED_TRACE("ids " + std::to_string(ids[0]) + (ids.size() > 1 ? " and more" : ""));
        CliFixture f;
        PrepareXp64(f.mem);
        const std::string before = Whole(f);
        TempFile file;
        const Result apply = f.Run(Args("apply", ids, {"--backup", file.Path()}));
        ASSERT_EQ(0, apply.code) << apply.out << apply.err;
        EXPECT_NE(before, Whole(f)) << "apply changed nothing";
        const Result undo = f.Run({"undo", file.Path()});
        EXPECT_EQ(0, undo.code) << undo.out << undo.err;
        EXPECT_EQ(before, Whole(f)) << undo.out;
    }
}

TEST(Views, TheBackupNamesTheViewOfEachPlace) {
    CliFixture f;
    PrepareXp64(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run(Args("apply", {0, 4, 1}, {"--backup", file.Path()})).code);
    const std::string text = ReadWhole(file.Path());
    for (const char* line : {
             "key HKEY_LOCAL_MACHINE:64 \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" present then absent\r\n",
             "key HKEY_LOCAL_MACHINE:32 \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" present then absent\r\n",
             "value HKEY_LOCAL_MACHINE:64 \"SOFTWARE\\\\Microsoft\\\\PCHealth\\\\ErrorReporting\" \"DoReport\" "
             "present 4 01000000 then present 4 00000000\r\n",
             // Not redirected: the caller's own view, as on 32-bit Windows.
             "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\MediaPlayer\\\\Preferences\" \"SilentAcquisition\" "
             "absent then present 3 00\r\n",
         }) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    }
    // The 32-bit copy's own script value, recorded from the 32-bit view.
    EXPECT_NE(std::string::npos, text.find("value HKEY_LOCAL_MACHINE:32 \"SOFTWARE\\\\Microsoft\\\\Internet Explorer"
                                           "\\\\Extensions\\\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" \"Script\" "
                                           "present 1 "))
        << text;
}

// A file of the previous version names roots without views; it means the
// places as apply reaches them today, and undo puts those back.
TEST(Views, AnOlderBackupMeansThePlacesAsApplyReachesThemToday) {
    CliFixture f;
    PrepareXp64(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run(Args("apply", {4, 0, 22}, {"--backup", file.Path()})).code);
    std::string text = ReadWhole(file.Path());
    std::string body = text.substr(0, text.find("\r\nend ") + 2);
    body.replace(body.find("quietlynx-backup 4"), 18, "quietlynx-backup 3");
    // Keep only the 64-bit copy of the extension key: the old program knew
    // one view.
    std::string old;
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t end = body.find("\r\n", start) + 2;
        std::string line = body.substr(start, end - start);
        start = end;
        if (line.find("HKEY_LOCAL_MACHINE:32 ") != std::string::npos) continue;
        const std::size_t view = line.find("HKEY_LOCAL_MACHINE:64 ");
        if (view != std::string::npos) line.erase(view + 18, 3);
        old += line;
    }
    ASSERT_EQ(std::string::npos, old.find(":64")) << old;
    std::string lf;
    std::size_t entries = 0;
    for (char ch : old) {
        if (ch != '\r') lf += ch;
    }
    for (const char* kind : {"\nkey ", "\nvalue ", "\nservice "}) {
        for (std::size_t at = lf.find(kind); at != std::string::npos; at = lf.find(kind, at + 1)) ++entries;
    }
    char end[40];
    std::snprintf(end, sizeof end, "end %zu %08lx\r\n", entries, static_cast<unsigned long>(qlcli::Crc32(lf)));
    WriteWhole(file.Path(), f.Signed(old + end));

    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_NE(std::string::npos, undo.out.find("undo 4: back as recorded")) << undo.out << undo.err;
    EXPECT_NE(std::string::npos, undo.out.find("undo 22: back as recorded")) << undo.out << undo.err;
    EXPECT_EQ("4:01000000", Stored(f, ql::kLocalMachine, kErrorReporting, "DoReport"));
    EXPECT_EQ("absent", Stored(f, ql::kLocalMachine, kAdvanced, "EnableBalloonTips"));
    // The 64-bit extension key is back with its values; the 32-bit copy,
    // which the file does not name, is not.
    const std::string script = "C:\\alexa\\script.htm";
    qlcli::Bytes stored(script.begin(), script.end());
    stored.push_back(0);
    EXPECT_EQ("1:" + qlcli::Hex(stored), Stored(f, ql::kLocalMachine, cat::kAlexaKey, "Script"));
    EXPECT_FALSE(f.mem.registry.KeyExists(ql::kLocalMachine, Wow(ql::kLocalMachine, cat::kAlexaKey)));
}

// A minimal REGEDIT4 import as the 64-bit registry editor makes it: every
// path as written, no redirection.
class RegImport {
public:
    explicit RegImport(ql::MemoryRegistry& r) : m_r(r) {}

    std::string Import(const std::string& text) {
        const bool wow64 = m_r.Wow64();
        m_r.SetWow64(false);
        std::string error;
        std::string joined;
        for (std::size_t start = 0; start < text.size() && error.empty();) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 2;
            if (!joined.empty()) {
                line = joined + line.substr(line.find_first_not_of(' '));
                joined.clear();
            }
            if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
                joined = line.substr(0, line.size() - 1);
                continue;
            }
            error = Line(line);
        }
        m_r.SetWow64(wow64);
        return error;
    }

private:
    std::string Line(const std::string& line) {
        if (line.empty() || line[0] == ';' || line == "REGEDIT4") return "";
        if (line[0] == '[') {
            const bool remove = line[1] == '-';
            const std::string full = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
            const std::size_t cut = full.find('\\');
            if (!qlcli::RootFromName(full.substr(0, cut), &m_root)) return "bad root: " + line;
            m_key = full.substr(cut + 1);
            if (remove) {
                if (m_r.KeyExists(m_root, m_key)) RemoveTree(m_r, m_root, m_key);
                m_key.clear();
            } else {
                m_r.CreatePath(m_root, m_key);
            }
            return "";
        }
        if (m_key.empty()) return "a value outside a key: " + line;
        std::size_t at = 0;
        std::string name;
        if (line[0] == '@') {
            at = 1;
        } else {
            if (line[0] != '"') return "bad value line: " + line;
            for (at = 1; at < line.size() && line[at] != '"'; ++at) {
                if (line[at] == '\\') ++at;
                name += line[at];
            }
            ++at;
        }
        if (line[at] != '=') return "bad value line: " + line;
        const std::string data = line.substr(at + 1);
        if (data == "-") {
            ql::RegKey h = 0;
            if (m_r.OpenKey(m_root, m_key.c_str(), ql::kKeyAllAccess, &h) == ql::kErrorSuccess) {
                m_r.DeleteValue(h, name.c_str());
                m_r.CloseKey(h);
            }
            return "";
        }
        if (data.compare(0, 6, "dword:") == 0) {
            m_r.PutDword(m_root, m_key, name, static_cast<std::uint32_t>(std::stoul(data.substr(6), nullptr, 16)));
            return "";
        }
        if (data[0] == '"') {
            std::string text;
            for (std::size_t i = 1; i + 1 < data.size(); ++i) {
                if (data[i] == '\\') ++i;
                text += data[i];
            }
            m_r.PutString(m_root, m_key, name, text);
            return "";
        }
        std::uint32_t type = ql::kRegBinary;
        std::size_t colon = data.find(':');
        if (data.compare(0, 4, "hex(") == 0) type = static_cast<std::uint32_t>(std::stoul(data.substr(4), nullptr, 16));
        std::string hex;
        for (char c : data.substr(colon + 1)) {
            if (c != ',') hex += c;
        }
        qlcli::Bytes bytes;
        if (!qlcli::ParseHex(hex, &bytes)) return "bad hex: " + line;
        m_r.Put(m_root, m_key, name, type, bytes);
        return "";
    }

    ql::MemoryRegistry& m_r;
    ql::RegKey m_root = 0;
    std::string m_key;
};

// The exported file, imported by the 64-bit registry editor, leaves the
// registry as apply leaves it: each place in the view Windows reads it in.
TEST(Views, TheRegistryFileImportedAsThe64BitEditorDoesEqualsApply) {
    std::vector<std::vector<TweakId>> runs;
    for (TweakId id : kRegistryIds) runs.push_back({id});
    runs.push_back(kRegistryIds);
    for (const auto& ids : runs) {
        SCOPED_TRACE("ids " + std::to_string(ids[0]) + (ids.size() > 1 ? " and more" : ""));
        CliFixture applied;
        PrepareXp64(applied.mem);
        ASSERT_EQ(0, applied.Run(Args("apply", ids)).code);

        CliFixture imported;
        PrepareXp64(imported.mem);
        const Result r = imported.Run(Args("export", ids));
        ASSERT_EQ(0, r.code) << r.err;
        ASSERT_EQ("", RegImport(imported.mem.registry).Import(r.out)) << r.out;
        EXPECT_EQ(RegistryState(applied), RegistryState(imported)) << r.out;
    }
}

}  // namespace
