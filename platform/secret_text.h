#pragma once
// A secret in memory: a password, a login's payload. Its bytes live in a buffer of their own,
// sized once for each value, that is wiped before it is freed, so no copy is left behind when
// the secret changes or goes. While any secret is held, the process is not dumpable: no core
// image is written and no other process of the user may trace it or read its memory; once the
// last one goes, the process is as it was before.
#include <cstddef>
#include <string>
#include <string_view>

class SecretText {
public:
    SecretText() = default;
    // Copies text (the caller's copy stays the caller's to wipe).
    SecretText(std::string_view text);  // NOLINT: implicit, so that a secret is given as text
    SecretText(const char* text) : SecretText(std::string_view(text != nullptr ? text : "")) {}
    SecretText(const std::string& text) : SecretText(std::string_view(text)) {}
    SecretText(const SecretText& other) : SecretText(other.View()) {}
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    // Takes text's bytes and wipes text.
    static SecretText Taking(std::string& text);

    void Append(std::string_view more);
    // Wipes and frees the secret: empty afterwards.
    void Clear();

    std::string_view View() const { return {m_data != nullptr ? m_data : "", m_size}; }
    // Zero-terminated; "" when empty.
    const char* c_str() const { return m_data != nullptr ? m_data : ""; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    friend bool operator==(const SecretText& a, const SecretText& b) { return a.View() == b.View(); }
    friend bool operator==(const SecretText& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const SecretText& a, const char* b) { return a.View() == std::string_view(b); }

private:
    // Makes room for exactly size bytes and a terminating zero; the old value is wiped and freed.
    void Replace(std::string_view first, std::string_view second);

    char* m_data = nullptr;  // null when empty
    std::size_t m_size = 0;
};

// Wipes a text's bytes (a compiler may not leave the writes out) and empties it.
void WipeText(std::string& text);
