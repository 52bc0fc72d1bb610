#pragma once
// What the program sets for its whole process once, before anything else
// runs.  The program's entry calls it first; so does the tests' entry, so
// that they run under the same conditions.

// SIGXFSZ ignored: a write past the file-size limit (ulimit -f) then fails
// with EFBIG, which the file writer reports as a failed save keeping the old
// file, instead of the signal's default action ending the program with the
// operator's unsaved table.
void SetUpProcess();
