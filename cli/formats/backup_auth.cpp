#include "cli/formats/backup_auth.h"

#include "cli/formats/sha256.h"
#include "cli/formats/text.h"

namespace qlcli {

const char kMacWord[] = "mac";
const char kNoMacLine[] = "it carries no authentication line, so it cannot be told from a file someone else wrote";

namespace {

const char kMacAlgorithm[] = "hmac-sha256";

// The checksum is over the lines, each taken as its text and one LF, as the
// end line's CRC is: a copy whose line ends were converted still checks.
std::string MacInput(const std::string& text) {
    std::string in;
    in.reserve(text.size());
    for (const std::string& line : SplitLines(text)) in += line + "\n";
    return in;
}

// Where the last line starts, and that line without its line end.
std::size_t LastLine(const std::string& file, std::string* line) {
    std::size_t end = file.size();
    if (end > 0 && file[end - 1] == '\n') --end;
    if (end > 0 && file[end - 1] == '\r') --end;
    const std::size_t nl = end == 0 ? std::string::npos : file.rfind('\n', end - 1);
    const std::size_t start = nl == std::string::npos ? 0 : nl + 1;
    *line = file.substr(start, end - start);
    return start;
}

bool ParseHex(const std::string& hex, Digest* out) {
    if (hex.size() != out->size() * 2) return false;
    for (std::size_t i = 0; i < out->size(); ++i) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = hex[2 * i + static_cast<std::size_t>(k)];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        (*out)[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

std::string Prefix() { return std::string(kMacWord) + " " + kMacAlgorithm + " "; }

}  // namespace

std::string SignBackup(const std::string& text, const std::string& key) {
    return text + Prefix() + HexOf(HmacSha256(key, MacInput(text))) + "\r\n";
}

bool HasMacLine(const std::string& file) {
    std::string line;
    LastLine(file, &line);
    return line.compare(0, 4, std::string(kMacWord) + " ") == 0;
}

bool CheckBackupMac(const std::string& file, const std::string& key, std::string* body, std::string* why) {
    std::string line;
    const std::size_t start = LastLine(file, &line);
    if (!HasMacLine(file) || start == 0) {
        *why = kNoMacLine;
        return false;
    }
    const std::string prefix = Prefix();
    Digest recorded{};
    if (line.compare(0, prefix.size(), prefix) != 0 || !ParseHex(line.substr(prefix.size()), &recorded)) {
        *why = "its authentication line is not \"mac hmac-sha256\" and 64 lower-case hex digits";
        return false;
    }
    const std::string text = file.substr(0, start);
    if (!SameDigest(recorded, HmacSha256(key, MacInput(text)))) {
        *why = "its authentication does not match: it was changed after apply wrote it, or it was not "
               "written by quietlynx-cli on this computer";
        return false;
    }
    *body = text;
    return true;
}

}  // namespace qlcli
