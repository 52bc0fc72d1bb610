#include "FileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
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

// Every byte, or the errno of the write that failed.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// Writes, flushes to disk and closes; the errno of the first step that failed.
int WriteAndClose(int fd, const QByteArray& bytes) {
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// The target written in place: for a folder that takes no new files.
int WriteDirectly(const std::string& name, const QByteArray& bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return WriteAndClose(fd, bytes);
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

} // namespace

bool MayWriteFile(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0)
        return WriteAccess(name, W_OK) == 0;
    return WriteAccess(FolderOf(name), W_OK | X_OK) == 0;
}

int WriteFileReplacing(const QString& path, const QByteArray& bytes,
                       const TFileWriteOptions& options) {
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath(); // replace the file, keep the link
    const std::string finalName = QFile::encodeName(target).toStdString();

    // A file the user protected is refused, before anything is created.
    struct stat old {};
    const bool replacing = ::stat(finalName.c_str(), &old) == 0;
    if (replacing) {
        if (const int err = WriteAccess(finalName, W_OK))
            return err;
    }
    if (options.createFolders) {
        std::error_code ec;
        std::filesystem::create_directories(
            QFile::encodeName(QFileInfo(target).absolutePath()).toStdString(), ec);
        if (ec)
            return ec.value();
    }

    const TempFile temp = CreateTempBeside(FolderOf(finalName));
    if (temp.fd < 0) {
        if (options.directFallback && replacing &&
            (temp.err == EACCES || temp.err == EPERM || temp.err == EROFS))
            return WriteDirectly(finalName, bytes);
        return temp.err;
    }
    int err = 0;
    if (replacing && ::fchmod(temp.fd, old.st_mode & 07777) != 0) {
        err = errno;
        ::close(temp.fd);
    } else {
        err = WriteAndClose(temp.fd, bytes);
    }
    if (err == 0 && ::rename(temp.name.c_str(), finalName.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlink(temp.name.c_str());
    return err;
}
