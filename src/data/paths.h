#pragma once
// Project paths. Game data names files the Windows way ("bmp\Chara.BMP", Shift-JIS
// names, any case); the resolver turns such a path into a real file below the project
// folder. A path is game data, so it is outside input: an absolute path or one that
// climbs out of the project folder is refused (report line, treated as missing).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Splits a Shift-JIS path into components. "\" and "/" separate, except a 0x5C that is
// the trail byte of a double-byte character.
std::vector<std::string> SplitSjisPath(std::string_view sjisPath);

// Resolves a project path (Shift-JIS) against `root`. Each component is converted to
// UTF-8 and matched without regard to case (ASCII letters); a file whose name on disk
// is raw Shift-JIS also matches. Returns the real path of an existing file or folder,
// or nullopt (missing, or refused).
std::optional<std::filesystem::path> ResolveProjectPath(const std::filesystem::path& root, std::string_view sjisPath);

// As ResolveProjectPath, but for a file that may not exist yet (a save): the folders
// must exist (matched as above) and the last component is used as given (converted to
// UTF-8). Refused paths give nullopt.
std::optional<std::filesystem::path> ResolveProjectPathForWrite(const std::filesystem::path& root,
                                                                std::string_view sjisPath);

// True when the path is absolute or climbs out of its folder ("..\..\x", "C:\x", "\x").
bool PathEscapesProject(std::string_view sjisPath);

// --- The string helpers of the path model (all Shift-JIS aware) ---
// The folder part ends at the last separator that is not a trail byte.
std::string StripFolder(std::string_view path);
std::string FolderOf(std::string_view path);  // including the final separator
// Extension after the last "." of the file part, without the dot ("" when none).
std::string GetExtension(std::string_view path);
std::string StripExtension(std::string_view path);
std::string ReplaceExtension(std::string_view path, std::string_view ext);  // ext without the dot
// "name.ext" -> "name_NN.ext" (two digits; n is taken mod 100).
std::string InsertNumberSuffix(std::string_view path, int n);
// Makes `path` relative to `base` when it lies below it ("\" separators kept); any
// other path is returned as it is.
std::string MakeRelativePath(std::string_view path, std::string_view base);
// Joins `base` and a relative path with "\"; an absolute path is returned as it is.
std::string MakeAbsolutePath(std::string_view path, std::string_view base);

// Stage revisions: replaces the extension with `ext`, then looks for "<path>_999" down to
// "<path>_000" below `root` and writes the first that exists to `out` (as a project
// path). False, with `out` unchanged, when none exists.
bool FindNewestRevision(const std::filesystem::path& root, std::string& out, std::string_view path,
                        std::string_view ext);

// --- The player's files ---
// The folder of the player's own files (options, saves, window memory). Empty until set:
// then "user_data" below the project folder (matched without regard to case).
void SetUserDataDir(std::filesystem::path dir);
std::filesystem::path UserDataDir(const std::filesystem::path& projectDir);
