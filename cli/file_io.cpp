#include "cli/file_io.h"

#include <cstdio>

namespace qlcli {

namespace {

struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* out) {
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.f) return false;
    std::string bytes;
    char buf[4096];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, file.f);
        bytes.append(buf, n);
        if (n < sizeof buf) break;
    }
    if (std::ferror(file.f)) return false;
    *out = std::move(bytes);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    return written && flushed && closed;
}

bool FileExists(const std::string& path) {
    File file{std::fopen(path.c_str(), "rb")};
    return file.f != nullptr;
}

}  // namespace qlcli
