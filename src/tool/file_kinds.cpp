/*
 * Keeps the table of project file kinds and registers the data kinds. RegisterFileKind appends
 * kinds during static initialization, and lookups by name or by file name walk the table in
 * registration order, returning pointers into it. Because the table is a vector, a kind registered
 * after a lookup may move the entries, so lookups belong after registration ends. The data kinds
 * here give each kind a maker of default records, a file-name test, an optional summary and a fuzz
 * target.
 */
#include "tool/file_kinds.h"

#include <algorithm>

#include "data/database.h"
#include "data/system_data.h"
#include "data/window_memory.h"
#include "data/player_files.h"
#include "data/play_state.h"
#include "data/world_map.h"

namespace {
std::vector<cFileKind>& Kinds() {
  // A function-local static is built on first use, so registrations from other files' static
  // initializers find it ready whatever their order.
  static std::vector<cFileKind> kinds;
  return kinds;
}

std::string Lower(std::string s) {
  // ASCII letters only; bytes above 0x7F, such as Shift-JIS, are left as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
}  // namespace

bool RegisterFileKind(cFileKind kind) {
  Kinds().push_back(std::move(kind));
  return true;
}

const std::vector<cFileKind>& FileKinds() { return Kinds(); }

const cFileKind* FindFileKind(const std::string& name) {
  // Exact, case-sensitive match on the kind's name.
  for (const auto& k : Kinds())
    if (k.name == name) return &k;
  return nullptr;
}

const cFileKind* DetectFileKind(const std::filesystem::path& path) {
  // Kinds without a detect test are skipped; the first match in registration order wins.
  for (const auto& k : Kinds())
    if (k.detect && k.detect(path)) return &k;
  return nullptr;
}

bool FileNameIs(const std::filesystem::path& path, const std::string& name) {
  // Only the last path component is compared: data/SYSTEM.DAT matches System.dat.
  return Lower(path.filename().string()) == Lower(name);
}

// ---------------------------------------------------------------- the data kinds

namespace {
template <class T>
void RegisterDatabaseKind(int list, std::vector<T> cDatabase::*member) {
  std::string name = kDatabaseNames[static_cast<size_t>(list)];
  cFileKind k;
  k.name = name;
  k.make = [member] {
    // The entries a new project's list holds.
    auto file = std::make_unique<cRecordListFile<T>>();
    // Copies the member list from a default-constructed cDatabase.
    file->m_List = cDatabase().*member;
    return file;
  };
  k.detect = [name](const std::filesystem::path& p) { return FileNameIs(p, name + ".dat"); };
  // The cast relies on every record of this kind coming from make above.
  k.summary = [](cDataRecord& r, Json& out) { out["entries"] = static_cast<cRecordListFile<T>&>(r).m_List.size(); };
  k.fuzzTarget = "fuzz_database";
  // All database kinds share fuzz_database; the single prefix byte holds the list number.
  k.fuzzPrefix = std::string(1, static_cast<char>(list));
  RegisterFileKind(std::move(k));
}

bool RegisterDataKinds() {
  {
    cFileKind k;
    k.name = "system";
    k.make = [] { return std::make_unique<cSystemData>(); };
    k.detect = [](const std::filesystem::path& p) { return FileNameIs(p, "System.dat"); };
    k.loadFailFormat = "%s の読み込みに失敗…";
    k.summary = [](cDataRecord& r, Json& out) {
      auto& s = static_cast<cSystemData&>(r);
      out["title"] = SjisJson(s.m_Title);
      out["messages"] = s.m_Messages.size();
      out["title_items"] = s.m_TitleItems.size();
      out["status_items"] = s.m_StatusItems.size();
      out["env_keys"] = s.m_EnvKeys.size();
    };
    k.fuzzTarget = "fuzz_system_data";
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "world-map";
    k.make = [] { return std::make_unique<cWorldMap>(); };
    k.detect = [](const std::filesystem::path& p) { return FileNameIs(p, "WorldMap.dat"); };
    k.summary = [](cDataRecord& r, Json& out) {
      auto& m = static_cast<cWorldMap&>(r);
      out["map_size"] = std::to_string(m.m_nWidth) + " x " + std::to_string(m.m_nHeight);
      out["chips"] = m.m_Chips.size();
      out["events"] = m.m_Events.size();
      out["worlds"] = m.m_Worlds.size();
    };
    k.fuzzTarget = "fuzz_world_map";
    // One extra seed: a resized map with one event holding two stages, the second of them named.
    k.seeds = [] {
      cWorldMap m;
      m.Resize(33, 4, 1);
      m.m_Events.resize(1);
      m.m_Events[0].m_Stages.resize(2);
      m.m_Events[0].m_Stages[1].m_Name = "stage";
      return std::vector<std::string>{m.SaveBytes()};
    };
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "window";
    k.make = [] { return std::make_unique<cWindowMemory>(); };
    k.detect = [](const std::filesystem::path& p) { return FileNameIs(p, "Window.dat"); };
    k.fuzzTarget = "fuzz_window_memory";
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "option";
    k.make = [] { return std::make_unique<cOptionData>(); };
    k.detect = [](const std::filesystem::path& p) { return FileNameIs(p, "Option.dat"); };
    // Option and boot share this target with no prefix byte.
    k.fuzzTarget = "fuzz_player_files";
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "play-state";
    k.make = [] { return std::make_unique<cPlayState>(); };
    k.detect = [](const std::filesystem::path& p) {
      const std::string n = p.filename().string();
      // Story names are case-sensitive: exactly 11 characters, starting with Story and with .dat
      // from index 7, e.g. Story01.dat; Challenge.dat matches in any case.
      return FileNameIs(p, "Challenge.dat") || (n.size() == 11 && n.rfind("Story", 0) == 0 && n.substr(7) == ".dat");
    };
    k.fuzzTarget = "fuzz_play_state";
    RegisterFileKind(std::move(k));
  }
  {
    cFileKind k;
    k.name = "boot";
    k.make = [] { return std::make_unique<cBootData>(); };
    k.detect = [](const std::filesystem::path& p) { return FileNameIs(p, "Boot.dat"); };
    k.fuzzTarget = "fuzz_player_files";
    RegisterFileKind(std::move(k));
  }
  RegisterDatabaseKind<cAnimeSetRecord>(DB_ANIME_SET, &cDatabase::m_AnimeSets);
  RegisterDatabaseKind<cAnimeRecord>(DB_ANIME, &cDatabase::m_Animes);
  RegisterDatabaseKind<cCharaBmpRecord>(DB_CHARA_BMP, &cDatabase::m_CharaBmps);
  RegisterDatabaseKind<cSwordTypeRecord>(DB_SWORD_TYPE, &cDatabase::m_SwordTypes);
  RegisterDatabaseKind<cEffectRecord>(DB_EFFECT, &cDatabase::m_Effects);
  RegisterDatabaseKind<cCharaEffectRecord>(DB_CHARA_EFFECT, &cDatabase::m_CharaEffects);
  RegisterDatabaseKind<cScrEffectRecord>(DB_SCR_EFFECT, &cDatabase::m_ScrEffects);
  RegisterDatabaseKind<cPictureRecord>(DB_PICTURE, &cDatabase::m_Pictures);
  RegisterDatabaseKind<cSoundRecord>(DB_SOUND, &cDatabase::m_Sounds);
  RegisterDatabaseKind<cBgmRecord>(DB_BGM, &cDatabase::m_Bgms);
  return true;
}

// Runs RegisterDataKinds during static initialization of this file.
const bool kDataKinds = RegisterDataKinds();
}  // namespace
