#pragma once
// Writing a whole file so that a failure part-way (a full disk, a quota, the
// process's file-size limit) leaves the previous file as it was: the bytes go
// to a new file beside the target, which replaces the target only once every
// byte is on disk.  A write past the file-size limit would raise SIGXFSZ,
// whose default action ends the program; the signal is ignored from the first
// write on, so such a write fails with EFBIG like any other.

#include <QByteArray>
#include <QString>

struct TFileWriteOptions {
    // Create the target's missing folders first.
    bool createFolders = false;
    // A folder that refuses new files but holds a writable target: write the
    // target itself (a failure part-way then leaves it cut short).
    bool directFallback = false;
};

// Returns 0, or the errno of the step that failed (nothing is left behind
// but the previous file).  A symbolic link keeps pointing at the new file.
int WriteFileReplacing(const QString& path, const QByteArray& bytes,
                       const TFileWriteOptions& options);
