#include "FileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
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

// The target written in place: for a folder that takes no new files.
int WriteDirectly(const std::string& name, const QByteArray& bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

} // namespace

int WriteFileReplacing(const QString& path, const QByteArray& bytes,
                       const TFileWriteOptions& options) {
    IgnoreFileSizeSignal();
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath(); // replace the file, keep the link
    if (options.createFolders) {
        std::error_code ec;
        std::filesystem::create_directories(
            QFile::encodeName(QFileInfo(target).absolutePath()).toStdString(), ec);
        if (ec)
            return ec.value();
    }

    const std::string finalName = QFile::encodeName(target).toStdString();
    std::string tempName = finalName + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0) {
        const int err = errno;
        if (options.directFallback && (err == EACCES || err == EPERM || err == EROFS) &&
            ::access(finalName.c_str(), W_OK) == 0)
            return WriteDirectly(finalName, bytes);
        return err;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tempName.c_str());
        return err;
    };
    // The new file gets the old one's permissions, or the usual ones.
    struct stat st {};
    mode_t mode;
    if (::stat(finalName.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    if (const int err = WriteAll(fd, bytes))
        return fail(err);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.c_str());
        return err;
    }
    if (::rename(tempName.c_str(), finalName.c_str()) != 0) {
        const int err = errno;
        ::unlink(tempName.c_str());
        return err;
    }
    return 0;
}
