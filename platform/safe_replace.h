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
