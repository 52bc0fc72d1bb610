#include "FileWrite.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// 0 when this user may write the existing file or folder, else the reason.
// AT_EACCESS: the effective user decides, as it does for open().
int WriteAccess(const std::string& name, int mode) {
    return ::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

std::string FolderOf(const std::string& name) {
    const std::string::size_type slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The file a name stands for, its symbolic links followed; a last link that
// names nothing yet stands for the file it names.
struct Target {
    std::string name;
    bool exists = false;
    struct stat st {};
    int err = 0;
};

Target ResolveLinks(std::string name) {
    constexpr int kMaxLinks = 40; // as the kernel counts them
    for (int i = 0; i <= kMaxLinks; ++i) {
        Target t;
        t.name = name;
        if (::lstat(name.c_str(), &t.st) != 0) {
            t.err = errno == ENOENT ? 0 : errno;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) {
            t.exists = true;
            return t;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), buffer, sizeof buffer);
        if (n <= 0 || n == static_cast<ssize_t>(sizeof buffer)) {
            t.err = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
            return t;
        }
        const std::string link(buffer, static_cast<size_t>(n));
        name = link.front() == '/' ? link : FolderOf(name) + '/' + link;
    }
    Target loop;
    loop.name = name;
    loop.err = ELOOP;
    return loop;
}

// Every byte from the start of the file, or the errno of the write that failed.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    off_t at = 0;
    while (left > 0) {
        const ssize_t n = ::pwrite(fd, p, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Flushes to disk and closes; the errno of the first step that failed.
int SyncAndClose(int fd, int err) {
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// The folder's entry of a renamed file on disk too: without it a power loss
// can bring the old file back.  A folder this user may not open, or a file
// system that cannot sync one, is taken as it is.
int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (err == EINVAL || err == EROFS)
        err = 0;
    ::close(fd);
    return err;
}

// Whether a new file renamed over this one is the same file to everyone,
// as far as the file itself tells (owner and group are set on the new file).
bool Replaceable(const Target& t) {
    if (t.st.st_nlink != 1)
        return false; // the other names would keep the old bytes
    if (t.st.st_mode & (S_ISUID | S_ISGID | S_ISVTX))
        return false; // not every user may set them on a new file
    // An access list of the file's own would not carry over.
    return ::getxattr(t.name.c_str(), "system.posix_acl_access", nullptr, 0) < 0;
}

struct TempFile {
    int fd = -1;
    std::string name;
    int err = 0;
};

// A new file with a short name of its own in the folder, so that a target
// whose name takes every byte the file system allows can still be replaced.
// Mode 0666 lets the kernel apply the umask (or the folder's default ACL):
// a new target keeps that mode.
TempFile CreateTempBeside(const std::string& folder) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter(0, sizeof kLetters - 2);
    TempFile temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/.zt-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[letter(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {fd, name, 0};
        temp.err = errno;
        if (temp.err != EEXIST)
            return temp;
    }
    return temp;
}

void Discard(const TempFile& temp) {
    ::close(temp.fd);
    ::unlink(temp.name.c_str());
}

// Gives the new file the old one's owner, group and permission bits, before
// any byte is in it; false when the system does not let this user.
bool TakeOver(const TempFile& temp, const struct stat& old) {
    struct stat mine {};
    if (::fstat(temp.fd, &mine) != 0)
        return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(temp.fd, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(temp.fd, old.st_mode & 07777) == 0;
}

int Replace(const TempFile& temp, const std::string& name, const QByteArray& bytes) {
    int err = SyncAndClose(temp.fd, WriteAll(temp.fd, bytes));
    if (err == 0 && ::rename(temp.name.c_str(), name.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.name.c_str());
        return err;
    }
    return SyncFolder(FolderOf(name));
}

// Room for `size` bytes from the start of the file, or the reason there is
// none; a refusal leaves the file's bytes as they were.
int Reserve(int fd, off_t oldSize, off_t size) {
    if (size == 0)
        return 0;
    // Writes past the limit fail wherever the file ends now, and not every
    // file system checks the limit when it reserves.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        return EFBIG;
    int err;
    do
        err = ::posix_fallocate(fd, 0, size);
    while (err == EINTR);
    if (err != 0) {
        // A reservation cut short may have lengthened the file.
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_size != oldSize)
            (void)::ftruncate(fd, oldSize);
    }
    return err;
}

int WriteInPlace(const std::string& name, const QByteArray& bytes) {
    // Read access too where there is: a file system that cannot reserve room
    // itself has it done by reading and writing a byte of each block.
    int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat old {};
    if (::fstat(fd, &old) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    const off_t size = static_cast<off_t>(bytes.size());
    int err = Reserve(fd, old.st_size, size);
    if (err == 0)
        err = WriteAll(fd, bytes);
    if (err == 0 && ::ftruncate(fd, size) != 0)
        err = errno;
    // The system takes these bits from a file that is written, or even only
    // reserved; only the owner may give them back.
    if (old.st_mode & (S_ISUID | S_ISGID)) {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (old.st_mode & 07777))
            (void)::fchmod(fd, old.st_mode & 07777);
    }
    return SyncAndClose(fd, err);
}

} // namespace

bool MayWriteFile(const QString& path) {
    const Target t = ResolveLinks(QFile::encodeName(path).toStdString());
    if (t.err != 0)
        return false;
    if (t.exists)
        return WriteAccess(t.name, W_OK) == 0;
    return WriteAccess(FolderOf(t.name), W_OK | X_OK) == 0;
}

int WriteWholeFile(const QString& path, const QByteArray& bytes, const TFileWriteOptions& options) {
    const Target target = ResolveLinks(QFile::encodeName(path).toStdString());
    if (target.err != 0)
        return target.err;
    if (target.exists) {
        if (S_ISDIR(target.st.st_mode))
            return EISDIR;
        if (!S_ISREG(target.st.st_mode))
            return EINVAL;
        // A file the user protected is refused, before anything is created.
        if (const int err = WriteAccess(target.name, W_OK))
            return err;
    }
    const std::string folder = FolderOf(target.name);
    if (options.createFolders) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return ec.value();
    }
    if (!target.exists || Replaceable(target)) {
        const TempFile temp = CreateTempBeside(folder);
        if (temp.fd >= 0) {
            if (!target.exists || TakeOver(temp, target.st))
                return Replace(temp, target.name, bytes);
            Discard(temp);
        } else if (!target.exists ||
                   (temp.err != EACCES && temp.err != EPERM && temp.err != EROFS)) {
            return temp.err;
        }
    }
    return WriteInPlace(target.name, bytes);
}
