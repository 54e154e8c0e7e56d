// Fuzzes the check of a backup's authentication line, which undo runs as
// administrator on a file anyone may have written: any file is checked
// without a crash, a leak or undefined behaviour, and either refused with a
// reason on one line or accepted, and then its body is the file up to the
// line and signs to a file that checks to the same body. The input's own
// lines, signed, check with their key and with no other, and so does a
// copy whose line ends were converted; a signed file changed in one byte
// of its text is refused.
#include <cstdint>
#include <string>

#include "cli/formats/backup_auth.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "backup_mac_fuzz";
const char kKey[] = "0123456789abcdef0123456789abcdef";
const char kOtherKey[] = "0123456789abcdef0123456789abcdeg";

void CheckOne(const std::string& file, const std::string& key) {
    std::string body, why;
    if (!qlcli::CheckBackupMac(file, key, &body, &why)) {
        if (!qlfuzz::OneLine(why)) qlfuzz::Fail(kTarget, "a refusal is not one line", why);
        return;
    }
    if (!qlcli::HasMacLine(file)) qlfuzz::Fail(kTarget, "accepted without a line", file);
    if (file.compare(0, body.size(), body) != 0) qlfuzz::Fail(kTarget, "the body is not the file's start", body);
    std::string again;
    if (!qlcli::CheckBackupMac(qlcli::SignBackup(body, key), key, &again, &why) || again != body) {
        qlfuzz::Fail(kTarget, "the body signed again does not check", why);
    }
}

std::string WithLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    CheckOne(input, kKey);

    // The input as the text of a backup: whole lines, each ending in CR LF.
    std::string text;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t nl = input.find('\n', start);
        if (nl == std::string::npos) nl = input.size();
        std::string line = input.substr(start, nl - start);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\r\n";
        start = nl + 1;
    }
    if (text.empty()) return 0;
    const std::string signed_ = qlcli::SignBackup(text, kKey);
    std::string body, why;
    if (!qlcli::CheckBackupMac(signed_, kKey, &body, &why) || body != text) {
        qlfuzz::Fail(kTarget, "a signed file does not check", why);
    }
    if (qlcli::CheckBackupMac(signed_, kOtherKey, &body, &why)) qlfuzz::Fail(kTarget, "another key checks", text);
    const std::string lf = WithLf(signed_);
    if (!qlcli::CheckBackupMac(lf, kKey, &body, &why) || body != WithLf(text)) {
        qlfuzz::Fail(kTarget, "a copy with LF line ends does not check", why);
    }
    // One byte of a line's text changed (not a line end, whose form the
    // check leaves out).
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') continue;
        std::string changed = signed_;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        if (changed[i] == '\r' || changed[i] == '\n') continue;
        if (qlcli::CheckBackupMac(changed, kKey, &body, &why)) qlfuzz::Fail(kTarget, "a changed file checks", changed);
        break;
    }
    return 0;
}
