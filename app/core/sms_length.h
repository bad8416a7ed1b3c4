#pragma once
// How many SMS a gateway makes of a text (GSM 03.38). A text written wholly in the GSM 7-bit
// alphabet goes out as septets: 160 in one SMS, 153 in each part of a longer one, the extension
// characters { } [ ] \ ~ ^ | € (and form feed) taking two, an escape and the character. Any other
// character makes the whole text UCS-2: 70 UTF-16 code units in one SMS, 67 in each part, a
// character beyond the Basic Multilingual Plane (an emoji) taking two.
#include <cstddef>
#include <string_view>

enum class SmsAlphabet { Gsm7, Ucs2 };

struct SmsLength {
    SmsAlphabet alphabet = SmsAlphabet::Gsm7;
    std::size_t characters = 0;  // as the user counts them (CountCharacters): a CR LF is one
    std::size_t units = 0;       // septets (Gsm7) or UTF-16 code units (Ucs2)
    std::size_t messages = 1;    // SMS the text becomes; an empty text is one empty SMS
    std::size_t perMessage = 0;  // units one SMS holds: 160 or 70 alone, 153 or 67 as a part
};

inline constexpr std::size_t kGsm7Single = 160;
inline constexpr std::size_t kGsm7Part = 153;
inline constexpr std::size_t kUcs2Single = 70;
inline constexpr std::size_t kUcs2Part = 67;

// Measures UTF-8 text. A byte that is not part of a valid UTF-8 sequence counts as one
// character outside the GSM alphabet. A long text is split as phones split it: an escape and
// its character, or the two halves of a surrogate pair, never land in different parts.
SmsLength MeasureSms(std::string_view utf8);
