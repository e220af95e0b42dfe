/*
 * Declares each database entry's stored layout per file version and patches older versions in
 * AfterRead. It also loads and saves the ten list files and turns animation and effect entries
 * into player sequences. Each DefineFields declares members in stored order, adding a member only
 * from the version that stores it. cDatabase::Load fills the lists in enum order through a generic
 * list-file wrapper, then sets the "none" entries. BuildRuntimeTables must follow Load, because
 * the sequence tables are copies derived from m_Animes and m_Effects.
 */
#include "data/database.h"

#include <algorithm>

#include "data/paths.h"
#include "base/report.h"
#include "base/text_codec.h"

// Must stay in eDatabaseList order, because DatabasePath indexes it by list number: DB_SOUND (8)
// picks "Sound".
const std::array<const char*, DB_LIST_COUNT> kDatabaseNames = {
    "AnimeSet", "Anime", "Bmp_CharaExc", "SwordType", "Effect", "CharaEffect", "ScrEffect", "Picture", "Sound", "Bgm"};

namespace {
// Database texts are Shift-JIS in memory; the literals here are written in UTF-8.
std::string Sj(const char* utf8) { return Utf8ToSjis(utf8); }
}  // namespace

// The three int32 are stored alike in every version, so the version is ignored.
void cAnimeStepRecord::DefineFields(int) {
  AddI32("value", &m_nValue);
  AddI32("time", &m_nTime);
  AddI32("lock", &m_nLock);
}

// The order of the Add calls is the stored order: a version-54 record stores a name and then
// steps, and from 55 three narrow members sit between them.
void cAnimeRecord::DefineFields(int version) {
  AddString("name", &m_Name);
  if (version >= 55) {
    AddI16("extra1", &m_nExtra1);
    AddI8("extra2", &m_nExtra2);
    AddI16("extra3", &m_nExtra3);
  }
  AddRecordArray("steps", &m_Steps);
}

cAnimeSetRecord::cAnimeSetRecord() {
  // A new set holds four animations in this order, each a default record with one step; names pass
  // through Sj because entries hold Shift-JIS.
  for (const char* n : {"立ち", "立ち移動", "飛行", "飛行移動"}) m_Animes.emplace_back(Sj(n));
}

void cAnimeSetRecord::DefineFields(int version) {
  AddString("name", &m_Name);
  AddI32("offset_a", &m_nOffsetA);
  AddI32("offset_b", &m_nOffsetB);
  // The third offset is stored only from 119, after the other two and before the animations.
  if (version >= 119) AddI32("offset_c", &m_nOffsetC);
  AddRecordArray("animes", &m_Animes);
}

bool cAnimeSetRecord::AfterRead(cRecordReader& in, bool ok) {
  // The list is forced to exactly four: extras are dropped, and missing entries are added as
  // default one-step records and then named. A set stored with two animations gets two appended,
  // renamed here. `ok` is passed through unchanged.
  if (in.Version() < 128) {
    // Sets of these versions had no flying animations: exactly four, the last two the
    // flying pair.
    m_Animes.resize(4);
    m_Animes[2].m_Name = Sj("飛行");
    m_Animes[3].m_Name = Sj("飛行移動");
  }
  return ok;
}

void cCharaBmpRecord::DefineFields(int version) {
  AddString("name", &m_Name);
  AddString("file", &m_File);
  // Stored from 152 but zeroed by AfterRead below 153, so a version-152 file's stored value is
  // read and then discarded.
  if (version >= 152) AddI32("extra", &m_nExtra);
  if (version >= 172) {
    AddI32("own_cell_size", &m_nOwnCellSize);
    AddI32("cell_size", &m_nCellSize);
  }
}

bool cCharaBmpRecord::AfterRead(cRecordReader& in, bool ok) {
  if (in.Version() < 153) m_nExtra = 0;
  return ok;
}

void cSwordFrameRecord::DefineFields(int version) {
  AddI32("offset_x", &m_nOffsetX);
  AddI32("offset_y", &m_nOffsetY);
  // The mirror pair is stored only from 138, between the offsets and the placement.
  if (version >= 138) {
    AddI32("mirror_h", &m_nMirrorH);
    AddI32("mirror_v", &m_nMirrorV);
  }
  AddI32("placement", &m_nPlacement);
  AddI32("src_x", &m_nSrcX);
  AddI32("src_y", &m_nSrcY);
  AddI32("width", &m_nWidth);
  AddI32("height", &m_nHeight);
  AddI32("time", &m_nTime);
}

void cSwordTypeRecord::DefineFields(int version) {
  AddString("name", &m_Name);
  AddString("bmp_left", &m_BmpLeft);
  AddString("bmp_right", &m_BmpRight);
  if (version >= 151) AddI32("extra", &m_nExtra);
  AddRecordArray("frames", &m_Frames);
}

bool cSwordTypeRecord::AfterRead(cRecordReader& in, bool ok) {
  if (in.Version() < 153) m_nExtra = 0;
  return ok;
}

void cEffectFrameRecord::DefineFields(int) {
  AddI32("value", &m_nValue);
  AddI32("time", &m_nTime);
}

void cEffectRecord::DefineFields(int version) {
  AddString("name", &m_Name);
  AddString("bmp", &m_Bmp);
  if (version >= 151) AddI32("extra", &m_nExtra);
  AddI32("width", &m_nWidth);
  AddI32("height", &m_nHeight);
  AddI32("enlarge", &m_nEnlarge);
  AddRecordArray("frames", &m_Frames);
}

bool cEffectRecord::AfterRead(cRecordReader& in, bool ok) {
  if (in.Version() < 153) m_nExtra = 0;
  return ok;
}

void cEffectKindRecordBase::DefineFields(int) {
  AddString("name", &m_Name);
  AddI32("kind", &m_nKind);
  // The count of 5 makes the five parameters one stored member.
  AddI32("params", m_aParam, 5);
}

// Files of 510 and older had no roughness parameter: the wave and circle kinds get the
// editor's defaults for it.
bool cCharaEffectRecord::AfterRead(cRecordReader& in, bool ok) {
  // Applies through 510 inclusive: a kind-4 or kind-5 entry of a 510 file gets P5 = 2, while a 511
  // file keeps its stored value.
  if (in.Version() <= 510) {
    if (m_nKind == 4 || m_nKind == 5) m_aParam[4] = 2;
    if (m_nKind == 10) m_aParam[3] = 2;
  }
  return ok;
}

bool cScrEffectRecord::AfterRead(cRecordReader& in, bool ok) {
  // Screen effects get other defaults: kind 6 gets P5 = 8, kind 7 gets P5 = 10, and kind 10 gets
  // P4 = 8.
  if (in.Version() <= 510) {
    if (m_nKind == 6) m_aParam[4] = 8;
    if (m_nKind == 7) m_aParam[4] = 10;
    if (m_nKind == 10) m_aParam[3] = 8;
  }
  return ok;
}

void cMediaRecordBase::DefineFields(int version) {
  AddString("name", &m_Name);
  AddString("file", &m_File);
  if (version >= 151) AddI32("extra", &m_nExtra);
}

bool cMediaRecordBase::AfterRead(cRecordReader& in, bool ok) {
  if (in.Version() < 153) m_nExtra = 0;
  return ok;
}

// ---------------------------------------------------------------- cDatabase

cDatabase::cDatabase() {
  // The defaults are one animation set (itself holding four animations), two named animations, one
  // sword type and two entries in each other list.
  m_AnimeSets.resize(1);
  m_Animes.emplace_back(Sj("なし"));
  m_Animes.emplace_back(Sj("アクションA"));
  m_CharaBmps.resize(2);
  m_SwordTypes.resize(1);
  m_Effects.resize(2);
  m_CharaEffects.resize(2);
  m_ScrEffects.resize(2);
  m_Pictures.resize(2);
  m_Sounds.resize(2);
  m_Bgms.resize(2);
}

std::string DatabasePath(int list) {
  // `list` must be 0 to DB_LIST_COUNT - 1; DB_BGM gives "data\database\Bgm.dat", a project path
  // that the callers resolve.
  return std::string("data\\database\\") + kDatabaseNames[static_cast<size_t>(list)] + ".dat";
}

namespace {
template <class T>
bool LoadList(const std::filesystem::path& root, int list, std::vector<T>& out) {
  std::string project = DatabasePath(list);
  auto real = ResolveProjectPath(root, project);
  cRecordListFile<T> file;
  cLoadStatus st;
  // A missing path or a failed read both end here. The loader's message, prefixed with the path,
  // is written only if the file was opened, while the failure line is always reported. `out` is
  // left untouched.
  if (!real || !file.LoadFile(*real, &st)) {
    if (st.opened) WriteReportText(Format("%s: ", project.c_str()) + st.message);
    WriteReport("%s のロードに失敗！", project.c_str());
    return false;
  }
  // Replaces the whole list, so defaults from the constructor do not survive a successful read.
  out = std::move(file.m_List);
  return true;
}

template <class T>
bool SaveList(const std::filesystem::path& root, int list, const std::vector<T>& in) {
  // Returns false without writing when no writable path resolves; otherwise the list is copied
  // into a wrapper and saved.
  auto real = ResolveProjectPathForWrite(root, DatabasePath(list));
  if (!real) return false;
  cRecordListFile<T> file;
  file.m_List = in;
  return file.SaveFile(*real);
}
}  // namespace

bool cDatabase::Load(const std::filesystem::path& root) {
  // The && chain stops at the first failing list, so later lists are never read.
  bool ok = LoadList(root, DB_ANIME_SET, m_AnimeSets) && LoadList(root, DB_ANIME, m_Animes) &&
            LoadList(root, DB_CHARA_BMP, m_CharaBmps) && LoadList(root, DB_SWORD_TYPE, m_SwordTypes) &&
            LoadList(root, DB_EFFECT, m_Effects) && LoadList(root, DB_CHARA_EFFECT, m_CharaEffects) &&
            LoadList(root, DB_SCR_EFFECT, m_ScrEffects) && LoadList(root, DB_PICTURE, m_Pictures) &&
            LoadList(root, DB_SOUND, m_Sounds) && LoadList(root, DB_BGM, m_Bgms);
  if (!ok) return false;
  // Entry 0 stands for "none" in both effect lists.
  if (!m_CharaEffects.empty()) m_CharaEffects[0].m_nKind = 0;
  if (!m_ScrEffects.empty()) m_ScrEffects[0].m_nKind = 0;
  return true;
}

bool cDatabase::Save(const std::filesystem::path& root) {
  // The folder is created only when it does not resolve; errors land in `ec` and are not checked
  // here.
  if (!ResolveProjectPath(root, "data\\database")) {
    std::error_code ec;
    std::filesystem::create_directories(root / "data" / "database", ec);
  }
  // The && chain stops at the first failed write, and the files written before it stay on disk.
  return SaveList(root, DB_ANIME_SET, m_AnimeSets) && SaveList(root, DB_ANIME, m_Animes) &&
         SaveList(root, DB_CHARA_BMP, m_CharaBmps) && SaveList(root, DB_SWORD_TYPE, m_SwordTypes) &&
         SaveList(root, DB_EFFECT, m_Effects) && SaveList(root, DB_CHARA_EFFECT, m_CharaEffects) &&
         SaveList(root, DB_SCR_EFFECT, m_ScrEffects) && SaveList(root, DB_PICTURE, m_Pictures) &&
         SaveList(root, DB_SOUND, m_Sounds) && SaveList(root, DB_BGM, m_Bgms);
}

// Unknown list numbers, DB_LIST_COUNT included, report size 0.
size_t cDatabase::ListSize(int list) const {
  switch (list) {
    case DB_ANIME_SET: return m_AnimeSets.size();
    case DB_ANIME: return m_Animes.size();
    case DB_CHARA_BMP: return m_CharaBmps.size();
    case DB_SWORD_TYPE: return m_SwordTypes.size();
    case DB_EFFECT: return m_Effects.size();
    case DB_CHARA_EFFECT: return m_CharaEffects.size();
    case DB_SCR_EFFECT: return m_ScrEffects.size();
    case DB_PICTURE: return m_Pictures.size();
    case DB_SOUND: return m_Sounds.size();
    case DB_BGM: return m_Bgms.size();
    default: return 0;
  }
}

namespace {
// Tenths of a second to frames; a stored time is outside input, so no overflow.
int32_t TenthsToFrames(int32_t time) {
  // The time is widened before multiplying by 6 and then clamped: 5 tenths gives 30 frames, and
  // 400000000 gives 2400000000, clamped to 2147483647.
  int64_t f = static_cast<int64_t>(time) * 6;
  return static_cast<int32_t>(std::clamp<int64_t>(f, INT32_MIN, INT32_MAX));
}
}  // namespace

// Entry 0 gets 0 frames and lock 1 on every step and ends with {-2,0,1}. Other entries convert
// times and end with {-4,0,0}.
cAnimSequence AnimeSequence(const cAnimeRecord& anime, bool isEntryZero) {
  cAnimSequence seq;
  // The extra slot is for the end marker.
  seq.reserve(anime.m_Steps.size() + 1);
  bool locked = false;
  for (const auto& s : anime.m_Steps) {
    if (isEntryZero) {
      seq.push_back({s.m_nValue, 0, 1});
    } else {
      // The lock is sticky: step locks 0,1,0 give 0,1,1.
      locked = locked || s.m_nLock != 0;
      seq.push_back({s.m_nValue, TenthsToFrames(s.m_nTime), locked ? 1 : 0});
    }
  }
  seq.push_back(isEntryZero ? cAnimSeqStep{-2, 0, 1} : cAnimSeqStep{-4, 0, 0});
  return seq;
}

cAnimSequence EffectSequence(const cEffectRecord& effect, bool isEntryZero) {
  cAnimSequence seq;
  seq.reserve(effect.m_Frames.size() + 1);
  for (const auto& f : effect.m_Frames)
    seq.push_back(isEntryZero ? cAnimSeqStep{f.m_nValue, 0, 1} : cAnimSeqStep{f.m_nValue, TenthsToFrames(f.m_nTime), 0});
  seq.push_back(isEntryZero ? cAnimSeqStep{-2, 0, 1} : cAnimSeqStep{-4, 0, 0});
  return seq;
}

// Unlike AnimeSequence, there is no entry-zero case: every step has lock 1, every sequence ends
// with {-2,0,1}, and output index i is the set's animation i.
std::vector<cAnimSequence> AnimeSetSequences(const cAnimeSetRecord& set) {
  std::vector<cAnimSequence> out;
  out.reserve(set.m_Animes.size());
  for (const auto& a : set.m_Animes) {
    cAnimSequence seq;
    for (const auto& s : a.m_Steps) seq.push_back({s.m_nValue, TenthsToFrames(s.m_nTime), 1});
    seq.push_back({-2, 0, 1});
    out.push_back(std::move(seq));
  }
  return out;
}

// Both tables are rebuilt from scratch with indexes matching m_Animes and m_Effects, so this must
// run again after those lists change.
void cDatabase::BuildRuntimeTables() {
  m_AnimeSequences.clear();
  for (size_t i = 0; i < m_Animes.size(); ++i) m_AnimeSequences.push_back(AnimeSequence(m_Animes[i], i == 0));
  m_EffectSequences.clear();
  for (size_t i = 0; i < m_Effects.size(); ++i) m_EffectSequences.push_back(EffectSequence(m_Effects[i], i == 0));
}

cDatabase& Database() {
  // Built on first call with the constructor's default lists; Load must then be called on it to
  // hold a project's data.
  static cDatabase db;
  return db;
}
