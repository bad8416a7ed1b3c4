/*
 * Builds provider presets from the tokenised lines of the resource file providers.txt, keeping
 * only well-formed lines, and finds the preset that matches a server name.
 */
#include "app/provider_presets.h"

#include "platform/text/ascii_text.h"
#include "platform/ui/resources.h"

#include <utility>

std::vector<ProviderPreset> ParseProviderPresets(std::string_view text)
{
    std::vector<ProviderPreset> presets;
    for (const auto& line : TokenizeResourceText(text)) {
        ProviderPreset p;
        // A line must have exactly five tokens, such as provider, Example, smtp.example.org, 587,
        // starttls; a port of 0 or 70000, or an empty name or server, skips it.
        if (line.size() != 5 || line[0] != "provider" || line[1].empty() || line[2].empty()
            || !ParseResourceInt(line[3], p.port) || p.port < 1 || p.port > 65535)
            continue;
        // Only starttls and tls are accepted, so a preset never carries TransportSecurity::None.
        if (line[4] == "starttls")
            p.security = TransportSecurity::StartTls;
        else if (line[4] == "tls")
            p.security = TransportSecurity::Tls;
        else
            continue;
        p.name = line[1];
        p.server = line[2];
        presets.push_back(std::move(p));
    }
    return presets;
}

std::vector<ProviderPreset> LoadProviderPresets()
{
    return ParseProviderPresets(FindResourceFile("providers.txt"));
}

int FindPresetForServer(const std::vector<ProviderPreset>& presets, const std::string& server)
{
    // When servers repeat, the first preset in file order wins.
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (EqualsIgnoringAsciiCase(presets[i].server, server))
            return static_cast<int>(i);
    return -1;
}
