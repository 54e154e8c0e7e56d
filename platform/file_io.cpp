#include "platform/file_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>
#endif

namespace ql {

namespace {

const char kLinkKinds[] = "a link (a symbolic link, junction or other reparse point), which is not followed";

}  // namespace

std::string RefusalOf(const ExistingFile& file) {
    if (file.link) return std::string("it is ") + kLinkKinds;
    if (file.folder) return "it is a folder";
    if (file.names > 1) {
        return "it has " + std::to_string(file.names) +
               " names (hard links): what is written to it lands in every one of them";
    }
    switch (file.owner) {
        case FileOwner::Trusted: return std::string();
        case FileOwner::Other:
            return "it is owned by " + file.ownerName +
                   ", not by SYSTEM, the Administrators or the user running quietlynx-cli";
        case FileOwner::Unknown: break;
    }
    return "its owner cannot be read";
}

std::string LinkOnPathRefusal(const std::string& folder) {
    return "the folder " + folder + " on its path is " + kLinkKinds;
}

#ifndef _WIN32

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// The folder that holds path, opened part by part from the root (or the
// current folder), each part relative to the one above and without
// following a symbolic link; *name is the last part. -1 when a folder
// cannot be opened, with *why set when it is a link.
int OpenParent(const std::string& path, std::string* name, std::string* why) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (parts.empty()) return -1;
    *name = parts.back();
    parts.pop_back();
    const bool absolute = !path.empty() && path[0] == '/';
    Fd dir(::open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string walked = absolute ? "" : ".";
    for (const std::string& part : parts) {
        walked += "/" + part;
        const int next = ::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st;
            if (::fstatat(dir.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                *why = LinkOnPathRefusal(walked);
            }
            return -1;
        }
        dir.Reset(next);
    }
    return dir.Release();
}

ExistingFile FactsOf(int fd) {
    ExistingFile facts;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        facts.owner = FileOwner::Unknown;
        return facts;
    }
    facts.folder = S_ISDIR(st.st_mode);
    facts.names = static_cast<std::uint32_t>(st.st_nlink);
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        facts.owner = FileOwner::Other;
        facts.ownerName = "uid " + std::to_string(st.st_uid);
    }
    return facts;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

class FdAppend : public IAppendFile {
public:
    explicit FdAppend(int fd) : m_fd(fd) {}
    bool Append(const std::string& bytes) override { return WriteAll(m_fd.Get(), bytes); }

private:
    Fd m_fd;
};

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

FileResult StdioFiles::CreateNew(const std::string& path, const std::string& bytes, std::string* why) {
    std::string name;
    Fd dir(OpenParent(path, &name, why));
    if (dir.Get() < 0) return why->empty() ? FileResult::Failed : FileResult::Refused;
    Fd f(::openat(dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (f.Get() < 0) return errno == EEXIST ? FileResult::Exists : FileResult::Failed;
    const bool written = WriteAll(f.Get(), bytes);
    const bool closed = ::close(f.Release()) == 0;
    if (written && closed) return FileResult::Ok;
    ::unlinkat(dir.Get(), name.c_str(), 0);
    return FileResult::Failed;
}

std::unique_ptr<IAppendFile> StdioFiles::OpenAppend(const std::string& path, std::string* why) {
    std::string name;
    Fd dir(OpenParent(path, &name, why));
    if (dir.Get() < 0) return nullptr;
    constexpr int kAppend = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    // Made new, it is ours; one that is there is looked at first.
    Fd f(::openat(dir.Get(), name.c_str(), kAppend | O_CREAT | O_EXCL, 0644));
    if (f.Get() < 0 && errno == EEXIST) {
        f.Reset(::openat(dir.Get(), name.c_str(), kAppend));
        if (f.Get() < 0) {
            struct stat st;
            if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                ExistingFile facts;
                facts.link = S_ISLNK(st.st_mode);
                facts.folder = S_ISDIR(st.st_mode);
                *why = RefusalOf(facts);
            }
            return nullptr;
        }
        *why = RefusalOf(FactsOf(f.Get()));
        if (!why->empty()) return nullptr;
    }
    if (f.Get() < 0) return nullptr;
    return std::unique_ptr<IAppendFile>(new FdAppend(f.Release()));
}

FileResult StdioFiles::Remove(const std::string& path) {
    return std::remove(path.c_str()) == 0 ? FileResult::Ok : FileResult::Failed;
}

#endif

}  // namespace ql
