/*
 * Reads, creates, appends to and removes files through C stdio, turning its outcomes into
 * FileResult values. ReadWhole hands over bytes only after a complete read. OpenAppend gives its
 * stream to a StdioAppend, which closes it when destroyed.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>

namespace ql {

namespace {

// Closes the stream on every return path of ReadWhole.
struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

FileResult StdioFiles::ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) {
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.f) return errno == ENOENT ? FileResult::Missing : FileResult::Failed;
    std::string bytes;
    char buf[4096];
    for (;;) {
        const std::size_t n = std::fread(buf, 1, sizeof buf, file.f);
        // Checked before the append, so the text stays within the limit: with maxBytes 5000, a
        // 6000-byte file passes at 4096 and stops at 4096 + 1904.
        if (bytes.size() + n > maxBytes) return FileResult::TooLarge;
        bytes.append(buf, n);
        if (n < sizeof buf) break;
    }
    // A short read ends the loop at the end of the file and on an error alike; ferror tells them
    // apart.
    if (std::ferror(file.f)) return FileResult::Failed;
    *out = std::move(bytes);
    return FileResult::Ok;
}

FileResult StdioFiles::CreateNew(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return errno == EEXIST ? FileResult::Exists : FileResult::Failed;
    // Each step runs even when an earlier one failed, so the stream is closed before the file is
    // removed.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (written && flushed && closed) return FileResult::Ok;
    std::remove(path.c_str());
    return FileResult::Failed;
}

FileResult StdioFiles::Remove(const std::string& path) {
    return std::remove(path.c_str()) == 0 ? FileResult::Ok : FileResult::Failed;
}

namespace {

class StdioAppend : public IAppendFile {
public:
    explicit StdioAppend(std::FILE* f) : m_f(f) {}
    ~StdioAppend() override { std::fclose(m_f); }
    bool Append(const std::string& bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), m_f) == bytes.size() && std::fflush(m_f) == 0;
    }

private:
    std::FILE* m_f;
};

}  // namespace

std::unique_ptr<IAppendFile> StdioFiles::OpenAppend(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    // StdioAppend closes its stream without a null check, so it must not get a null one.
    if (!f) return nullptr;
    return std::unique_ptr<IAppendFile>(new StdioAppend(f));
}

}  // namespace ql
