/*
 * Keeps a web address for a shortcut, opens it in the browser, and writes it to disk as an
 * [InternetShortcut] file with a single URL line. SetURL trims the address, refuses control
 * characters and, if asked, adds a protocol through GuessUrlProtocol. InvokeCommand and Save both
 * fail while no address is stored, so SetURL must succeed first. Save checks the name, turns
 * backslashes into slashes, and replaces the target through a temporary file.
 */
#include "platform/ui/internet_shortcut.h"

#include "platform/text/ascii_text.h"
#include "platform/ui/shell_launch.h"
#include "platform/ui/special_folder.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Any byte below 0x20, and DEL, counts; bytes from 0x80 up pass, so UTF-8 text is kept.
bool HasControlCharacter(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// "scheme:" at the start, where the scheme is one a browser knows, or any scheme followed by "//".
// A host with a port ("example.test:8080") is no scheme.
bool HasScheme(const std::string& url)
{
    std::size_t colon = url.find(':');
    // The scheme must be non-empty and start with a letter, so ":x" and "1a:x" give false.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // For "example.test:8080" the colon is at 12, "80" is not "//", and "example.test" is not in
    // the list below, so the result is false.
    if (url.compare(colon + 1, 2, "//") == 0)
        return true;
    // Scheme names are compared without regard to case, so "MAILTO:x" is recognised.
    const std::string scheme = LowerAscii(url.substr(0, colon));
    static constexpr std::array<const char*, 8> kOpaque = {"mailto", "news", "tel", "sms",
                                                           "about", "data", "javascript", "urn"};
    for (const char* known : kOpaque)
        if (scheme == known)
            return true;
    return false;
}

bool NameCharactersAllowed(const std::string& path)
{
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f || std::strchr(":*?\"<>|", c) != nullptr)
            return false;
    }
    return true;
}

bool WriteWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string GuessUrlProtocol(const std::string& url)
{
    if (url.empty() || HasScheme(url))
        return url;
    return (LowerAscii(url.substr(0, 4)) == "ftp." ? "ftp://" : "http://") + url;
}

bool CInternetShortcut::SetURL(const char* url, unsigned flags)
{
    if (url == nullptr)
        return false;
    std::string text = url;
    // Surrounding blanks are no part of an address.
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    // An all-blank text gives npos here, so the result is empty and is refused below.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.empty() || HasControlCharacter(text))
        return false;
    m_url = (flags & IURL_SETURL_FL_GUESS_PROTOCOL) != 0 ? GuessUrlProtocol(text) : text;
    return true;
}

bool CInternetShortcut::InvokeCommand(const URLINVOKECOMMANDINFO& info) const
{
    if (m_url.empty())
        return false;
    // A null verb is taken as the default, open; every other verb is refused.
    if (info.pcszVerb != nullptr && std::strcmp(info.pcszVerb, "open") != 0)
        return false;
    return LaunchInBrowser(m_url);
}

bool CInternetShortcut::Save(const char* path, bool remember)
{
    if (path == nullptr || m_url.empty())
        return false;
    std::string target = path;
    // The length and character checks run before backslashes are converted, and a refused ':'
    // rules out drive-letter paths.
    if (target.empty() || target.size() >= MAX_PATH || !NameCharactersAllowed(target))
        return false;
    // A backslash separates folders here as it does for the shell.
    for (char& c : target)
        if (c == '\\')
            c = '/';
    if (target.back() == '/')
        return false;

    // Written beside the target and renamed over it, so an old shortcut stays whole on failure.
    std::string temp = target + ".XXXXXX";
    // mkstemp replaces the six X characters to make a new, unique file and opens it exclusively;
    // fchmod then sets the mode the shortcut gets.
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    fchmod(fd, 0644);
    std::string content = "[InternetShortcut]\r\nURL=" + m_url + "\r\n";
    bool ok = WriteWhole(fd, content);
    // close runs even after a failed write so the descriptor is not kept open, and a failed close
    // also fails the save.
    ok = (close(fd) == 0) && ok;
    // On any failure the temporary file is removed, and an existing target keeps its old content.
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    // Without remember, any path remembered earlier stays as it was.
    if (remember)
        m_savedPath = target;
    return true;
}
