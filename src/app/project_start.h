#pragma once
// Bringing a project's own data in at start-up, in the order the game relies on: the
// data folder (made from "default\" on the first run, with the player's consent), the
// project folders, the ten databases and their runtime tables, the system data, the
// world map and the common palette.
#include <filesystem>
#include <string>

class IPlatform;
class cCommonPalette;

// False when the game cannot start; the reason is reported (and shown) already.
// A file the project does not have keeps its defaults (one report line each), so a
// folder holding only stages still plays; a file that is there but damaged refuses
// the start.
// Without `makeFolders` (checks that must leave the project as it is) the project's
// missing folders are not made.
bool LoadProjectData(const std::filesystem::path& root, IPlatform* platform, bool makeFolders = true);

// The common palette the project was started with.
cCommonPalette& ProjectCommonPalette();

// The stage a command line names, after the newest-revision search: the path with its
// extension made "stg4" and "_999" down to "_000" appended, the first that exists; the
// path as given when no revision exists. Empty when neither exists.
std::string ResolveDirectPlayPath(const std::filesystem::path& root, const std::string& path);
