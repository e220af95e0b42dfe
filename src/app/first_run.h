#pragma once
// The first-run question: the data layer copies "default\" to "data\" only with the
// player's consent, and asking is the front end's business.
#include <filesystem>

class IPlatform;

// EnsureDataFolder, asking through `platform` ("データが存在しません！..." with Yes/No).
// With no platform nobody can agree, so nothing is copied.
bool EnsureDataFolderAsking(const std::filesystem::path& root, IPlatform* platform);
