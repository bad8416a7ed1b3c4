/*
 * Keeps each secret in an exact-size heap buffer that is wiped before being freed, and counts live
 * buffers so the process stays non-dumpable while any exists. Replace is the only place a buffer
 * is allocated; it calls Hold for it, and Clear calls Release when that buffer goes. Moves hand a
 * buffer over without changing the count.
 */
#include "platform/secret_text.h"

#include <cstring>
#include <mutex>
#include <sys/prctl.h>

namespace {

// How many secrets are held, and whether the process was dumpable before the first: a process
// that was not (one started with other rights) stays so.
std::mutex g_heldMutex;
std::size_t g_held = 0;
int g_dumpableBefore = 1;

void Hold()
{
    std::lock_guard lock(g_heldMutex);
    // The first held secret records the earlier dumpable state before clearing it; later ones only
    // add to the count.
    if (g_held++ == 0) {
        g_dumpableBefore = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}

void Release()
{
    std::lock_guard lock(g_heldMutex);
    // A saved 0, or -1 from a failed query, leaves the process non-dumpable.
    if (--g_held == 0 && g_dumpableBefore > 0)
        ::prctl(PR_SET_DUMPABLE, g_dumpableBefore, 0, 0, 0);
}

void WipeBytes(void* data, std::size_t size)
{
    if (data != nullptr && size != 0)
        ::explicit_bzero(data, size);
}

}  // namespace

void WipeText(std::string& text)
{
    WipeBytes(text.data(), text.size());
    text.clear();
}

SecretText::SecretText(std::string_view text)
{
    Replace(text, {});
}

SecretText::SecretText(SecretText&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

SecretText& SecretText::operator=(const SecretText& other)
{
    if (this != &other)
        Replace(other.View(), {});
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

SecretText::~SecretText()
{
    Clear();
}

SecretText SecretText::Taking(std::string& text)
{
    SecretText secret(text);
    WipeText(text);
    return secret;
}

void SecretText::Append(std::string_view more)
{
    if (!more.empty())
        Replace(View(), more);
}

void SecretText::Clear()
{
    if (m_data == nullptr)
        return;
    WipeBytes(m_data, m_size);
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    Release();
}

void SecretText::Replace(std::string_view first, std::string_view second)
{
    const std::size_t size = first.size() + second.size();
    char* data = nullptr;
    if (size != 0) {
        data = new char[size + 1];
        // Holding before the copy means the bytes never sit here while the process is still
        // dumpable.
        Hold();  // before the bytes are copied
        if (!first.empty())
            std::memcpy(data, first.data(), first.size());
        if (!second.empty())
            std::memcpy(data + first.size(), second.data(), second.size());
        data[size] = '\0';
    }
    // Clear comes after the copy because first may view this object's own buffer, as Append passes
    // View(); clearing earlier would copy freed bytes.
    Clear();
    m_data = data;
    m_size = size;
}
