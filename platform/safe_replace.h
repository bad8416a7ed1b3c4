#pragma once
// Replacing a small file whole (settings, lists) without ever leaving it half written, and
// without writing anywhere but the file's own folder.
#include <string>
#include <string_view>

// Makes the file at path hold exactly content and returns true. On failure returns false with
// errno telling why, and the file is as it was:
//   ELOOP   path is a symbolic link whose target is not a regular file in the link's own folder
//           (a link to a device, to a file elsewhere, or to nothing is never written through)
//   EISDIR, EINVAL  path names a folder / something else that is not a regular file
//   anything else: the system's reason (EACCES, EROFS, ENOSPC, EFBIG for a size limit, ...)
//
// The new content goes to a temporary file beside the old one that then replaces it in one
// rename, so a failure or a crash leaves the old file whole. A link whose target is a regular
// file in the same folder stays a link, and its target is replaced. The new file keeps the old
// one's permission bits (always readable by its owner) and, where the process may, its owner.
// Where no temporary file can be made or filled (a folder the process may not write, no room),
// an existing file is rewritten in place, but only when the new content is no longer than the
// old: overwritten, cut to the new length and flushed; otherwise it is left alone.
// No temporary file is left behind on any failure. The process ignores SIGXFSZ from the first
// call on, so a file size limit shows as EFBIG instead of ending the process.
bool ReplaceFileSafely(const std::string& path, std::string_view content);

// The file that path stands for within its own folder: path itself when it is no symbolic link
// (or names nothing), else the target of a link that stays in the link's folder and ends at a
// regular file. False with ELOOP for any other link. Readers of such a file use it too, so that
// a link planted under the file's name never makes the program read a file elsewhere.
bool ResolveWithinFolder(const std::string& path, std::string& resolved);

// How long a change waits for another one to finish: far longer than any takes.
inline constexpr int kReplaceLockWaitSeconds = 10;

// The advisory lock (flock) of a file that is replaced whole. Whoever reads such a file to write
// it back changed holds the lock from the read to the rename, and reads under it, so that two
// changes at the same time are made one after the other, the second on what the first wrote.
// Programs that lock the file the same way (flock(1) in a script) take turns with Quillo.
class ReplaceLock {
public:
    ReplaceLock() = default;
    ~ReplaceLock() { Release(); }
    ReplaceLock(const ReplaceLock&) = delete;
    ReplaceLock& operator=(const ReplaceLock&) = delete;

    // Takes the exclusive lock of the file that path stands for in its folder (ResolveWithinFolder),
    // waiting for another holder at most kReplaceLockWaitSeconds. A missing file is made, empty, to hold
    // the lock; the release removes it again while it is still that empty file (nothing was written
    // in its place). False with errno set: ELOOP as ResolveWithinFolder, EINVAL for something other
    // than a regular file, EWOULDBLOCK when another holder kept the lock past the wait, or the
    // open's own error (EACCES, EROFS where a missing file cannot be made...).
    bool Acquire(const std::string& path);
    // Lets go of the lock, keeping errno; nothing when none is held.
    void Release();

private:
    int m_fd = -1;
    std::string m_made;  // the file Acquire made, when it did
};
