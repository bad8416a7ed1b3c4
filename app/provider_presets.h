#pragma once
// The mail providers the Settings dialog offers (res/providers.txt): a name with the server, port
// and security a desktop program submits mail through.
#include "smtp/session_options.h"

#include <string>
#include <string_view>
#include <vector>

struct ProviderPreset {
    std::string name;
    std::string server;
    int port = 0;
    TransportSecurity security = TransportSecurity::None;
};

// The presets of a providers text, in its order; a line that is not a well-formed preset is skipped.
std::vector<ProviderPreset> ParseProviderPresets(std::string_view text);
// The program's own presets.
std::vector<ProviderPreset> LoadProviderPresets();

// The index of the preset whose server is server (letter case aside), or -1.
int FindPresetForServer(const std::vector<ProviderPreset>& presets, const std::string& server);
