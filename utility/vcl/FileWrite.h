#pragma once
// Writing a whole file so that a save either leaves the whole new content or
// the previous file byte for byte, never anything between: a full disk, a
// quota or the process's file-size limit refuse the save and keep the file.
// A write past the file-size limit fails with EFBIG rather than ending the
// program, because the program ignores SIGXFSZ from its start (SetUpProcess).
//
// Two ways, chosen per file:
// - Replacing: the bytes go to a new file beside the target, which is synced
//   and renamed over the target; the folder is synced after.  Used for a new
//   file, and for an existing one only when the new file is the same file to
//   everyone: the same owner and group (set on the new file where the system
//   lets this user), one name (no other hard link), no set-user-ID,
//   set-group-ID or sticky bit, no access list of its own, and a folder that
//   takes the new file.
// - In place, for every other existing file: the whole new size is reserved
//   first (the file-size limit and a full disk refuse here, before a byte
//   changes), then the bytes are written, the file is cut to their length and
//   synced.  Set-user-ID and set-group-ID bits, which the system takes from a
//   written file, are given back when this user owns the file.
// A symbolic link is followed to the file it names, also when that file does
// not exist yet (it is then made there); the link itself is never replaced.

#include <QByteArray>
#include <QString>

struct TFileWriteOptions {
    // Create the target's missing folders first.
    bool createFolders = false;
};

// Whether this user may write the file: the file itself when it exists, else
// a new file in its folder (symbolic links followed as the writer follows
// them).  The kernel's answer for the process's effective user (permission
// bits, ACLs, a read-only mount), as open() would give it.
bool MayWriteFile(const QString& path);

// Returns 0, or the errno of the step that failed; the file is then as it was
// and nothing else is left behind.  An existing target that this user may not
// write, and one that is not a regular file, are refused before anything is
// touched.  A replaced file keeps its owner, group and permission bits; a new
// one gets what open(..., 0666) gives under the process's umask (and the
// folder's default ACL).
int WriteWholeFile(const QString& path, const QByteArray& bytes,
                   const TFileWriteOptions& options = {});
