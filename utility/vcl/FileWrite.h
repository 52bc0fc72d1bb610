#pragma once
// Writing a whole file so that a failure part-way (a full disk, a quota, the
// process's file-size limit) leaves the previous file as it was: the bytes go
// to a new file beside the target, which replaces the target only once every
// byte is on disk.  Every write is checked; a write past the file-size limit
// fails with EFBIG rather than ending the program, because the program
// ignores SIGXFSZ from its start (SetUpProcess).

#include <QByteArray>
#include <QString>

struct TFileWriteOptions {
    // Create the target's missing folders first.
    bool createFolders = false;
    // A folder that refuses new files but holds a writable target: write the
    // target itself (a failure part-way then leaves it cut short).
    bool directFallback = false;
};

// Whether this user may write the file: the file itself when it exists, else
// a new file in its folder.  The kernel's answer for the process's effective
// user (permission bits, ACLs, a read-only mount), as open() would give it.
bool MayWriteFile(const QString& path);

// Returns 0, or the errno of the step that failed; nothing is left behind but
// the previous file.  An existing target that this user may not write is
// refused before anything is created.  A replaced file keeps its permission
// bits; a new one gets what open(..., 0666) gives under the process's umask
// (and the folder's default ACL).  A symbolic link keeps pointing at the new
// file.
int WriteFileReplacing(const QString& path, const QByteArray& bytes,
                       const TFileWriteOptions& options);
