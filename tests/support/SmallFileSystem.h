// A file system of a few kilobytes that a test can fill up, made without
// privileges: a child process enters a user and mount namespace of its own,
// mounts a tmpfs of the given size over a folder there and keeps it mounted
// for the object's life.  The test reaches it through /proc/<child>/root, so
// nothing is mounted where the rest of the machine sees it, and the mount
// goes with the child.  Where user namespaces are switched off, active() is
// false and a test must skip.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

class SmallFileSystem {
public:
    // `folder` must exist; the file system is mounted over it (in the
    // child's view only) with mode 0700 and this process's user as owner.
    SmallFileSystem(const QString& folder, unsigned kilobytes) {
        const QByteArray point = QFile::encodeName(folder);
        char uidMap[64], gidMap[64], options[64];
        std::snprintf(uidMap, sizeof uidMap, "%u %u 1", ::geteuid(), ::geteuid());
        std::snprintf(gidMap, sizeof gidMap, "%u %u 1", ::getegid(), ::getegid());
        std::snprintf(options, sizeof options, "size=%uk,mode=0700", kilobytes);
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            // Only system calls from here: the parent may have other threads.
            ::close(ready[0]);
            ::close(hold[1]);
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
                !WriteProcFile("/proc/self/uid_map", uidMap) ||
                !WriteProcFile("/proc/self/setgroups", "deny") ||
                !WriteProcFile("/proc/self/gid_map", gidMap) ||
                ::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
                ::_exit(1);
            (void)!::write(ready[1], "1", 1);
            char c;
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char c = 0;
        ssize_t n;
        while ((n = ::read(ready[0], &c, 1)) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        if (child_ > 0 && n == 1)
            path_ = QStringLiteral("/proc/%1/root%2").arg(child_).arg(folder);
    }
    ~SmallFileSystem() {
        if (hold_ >= 0)
            ::close(hold_); // the child ends, and its mount with it
        if (child_ > 0) {
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool active() const { return !path_.isEmpty(); }
    // The mounted folder as this process reaches it.
    const QString& path() const { return path_; }

private:
    static bool WriteProcFile(const char* name, const char* text) {
        const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const auto len = static_cast<ssize_t>(std::strlen(text));
        const bool ok = ::write(fd, text, static_cast<size_t>(len)) == len;
        ::close(fd);
        return ok;
    }

    pid_t child_ = -1;
    int hold_ = -1;
    QString path_;
};

// The reason a test gives when it skips because active() is false.
inline constexpr const char* kNoSmallFileSystem =
    "user namespaces are switched off: no small file system to fill";

// Fills the file system at `folder` with the file `name` until no page is
// free, then gives back `freePages` pages of 4 KiB; false when it could not.
inline bool FillFileSystem(const QString& folder, const QString& name, int freePages) {
    const QByteArray path = QFile::encodeName(folder + u'/' + name);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char page[4096] = {};
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, page, sizeof page)) > 0;)
        size += n;
    const bool full = errno == ENOSPC;
    const off_t keep = size - off_t{freePages} * 4096;
    const bool ok = full && keep >= 0 && ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok;
}
