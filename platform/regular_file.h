#pragma once
// Opening the files the program reads from folders that others may write to (the working folder
// above all). A file is read only when its path names a regular file directly: a symbolic link
// in the last step of the path is refused, so a link planted under a known name cannot make the
// program read another file; a FIFO, a device or a folder is refused at once and never waited on
// (opening a FIFO for reading would wait for a writer; opening a device may have effects).
// A file that a setting names (a trust file) is the user's own choice and is read through links
// as well (the system's certificate folder is made of links), but never anything but a regular
// file either.
#include <cstddef>
#include <string>

// Whether a symbolic link in the last step of the path is refused or followed.
enum class LinkRule { Refused, Followed };

// A descriptor for reading (blocking, close-on-exec), or -1 with errno set: the open's own error
// (ENOENT, EACCES...), or EINVAL for a refused link or anything else that is not a regular file.
int OpenRegularFile(const std::string& path, LinkRule links = LinkRule::Refused);

// Everything a descriptor gives until its end, when that is at most limit bytes. False with errno
// set otherwise: EFBIG once more would come, or the read's error; bytes then holds what came.
bool ReadToEnd(int fd, std::size_t limit, std::string& bytes);

// The whole content of such a file, when it holds at most limit bytes. False with errno set
// otherwise: as OpenRegularFile, EFBIG for a larger file, or the read's error.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes,
                     LinkRule links = LinkRule::Refused);
