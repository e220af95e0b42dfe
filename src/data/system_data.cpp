/*
 * Builds the system data's defaults, declares its stored layout for each file version, and
 * upgrades files written by older versions. The constructor fills each list from the UTF-8 text
 * tables below, converted to Shift-JIS. DefineFields registers the members in stored order, and a
 * member a file's version predates is not read. AfterRead then runs only for older versions: it
 * sets members those versions lacked and pads short lists from a freshly constructed default
 * instance. SystemData() holds the single instance, and FontFaceName turns member 5 into a face
 * name.
 */
#include "data/system_data.h"

#include "base/text_codec.h"

namespace {
// Every default text passes through here, so the lists hold Shift-JIS like the texts a file
// stores.
std::string Sj(const char* utf8) { return Utf8ToSjis(utf8); }
}  // namespace

// Position is the index that Message() takes, and the 29 entries match kSystemMessageCount.
const std::array<const char*, kSystemMessageCount> kDefaultSystemMessages = {
    "ワールド", "ステージ", "スコア", "ハイスコア", "トータルスコア", "スコア", "残り時間", "クリア時間", "残りHP",
    "残りSP", "ステージに挑む", "やっぱりやめる", "セーブする", "やっぱりやめる", "オートセーブＯＮ",
    "オートセーブＯＦＦ", "保存先が不明です！一度は「セーブ」して下さい！", "タイトルへ戻る", "やっぱりやめる",
    "しゅうりょう", "つづける", "リトライ", "", "リトライ", "マップへ戻る", "Vキーでジャンルの切り替え",
    "スペースキーでタイトルへ戻る", "スペースキーで終了", "F3キーでランキングへ登録"};

namespace {
const char* const kTitleItems[] = {"はじめから", "つづきから", "チャレンジ", "フリー", "リプレイ", "オプション", "しゅうりょう"};
const char* const kMapMenuItems[] = {"セーブ", "オートセーブ", "もどる", "タイトルへ"};
const char* const kOptionItems[] = {"BGM", "SE", "ランキング登録", "ランキング登録名", "もどる", ""};
const char* const kStatusLabels[] = {"スコア", "スコア", "HP", "SP", "人"};
const char* const kRankingModeNames[] = {"手動登録（登録名入力）", "手動登録（登録名固定）", "自動登録（登録名入力）",
                                         "自動登録（登録名固定）"};

// This order is also the order of the key table that AfterRead rebuilds for files before 286.
std::vector<cEnvKeyRecord> DefaultEnvKeys() {
  return {{"Direct3D", 2}, {"WindowMode", 0}, {"Bpp", 0}, {"VSync", 2}, {"D3D_FontCache", 0},
          {"DD_FontCache", 1}, {"DD_VideoStretch", 0}, {"ShowFps", 1}, {"FreeStage", 0, ""}, {"English", 0}};
}

std::vector<cStatusItemRecord> DefaultStatusItems() {
  // Labels and kinds correspond by position: entry i gets kind i, so the five labels cover kinds 0
  // to 4.
  std::vector<cStatusItemRecord> v(std::size(kStatusLabels));
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].m_nKind = static_cast<int32_t>(i);
    v[i].m_Label = Sj(kStatusLabels[i]);
  }
  return v;
}

std::vector<cModeRankingRecord> DefaultRankings() {
  // All modes start with ranking on and five kinds set to 1; only replay is switched off, with
  // every kind cleared.
  std::vector<cModeRankingRecord> v(MODE_COUNT);
  v[MODE_REPLAY].m_nOn = 0;
  v[MODE_REPLAY].m_Kinds.assign(5, 0);
  return v;
}

// N is deduced from the array, so every label becomes an item, including the empty last entry of
// kOptionItems; each item starts visible.
template <size_t N>
std::vector<cMenuItemRecord> Items(const char* const (&labels)[N]) {
  std::vector<cMenuItemRecord> v;
  for (const char* l : labels) v.emplace_back(Sj(l));
  return v;
}

// Takes a pointer and a count so that it serves both std::array data and plain arrays.
std::vector<std::string> Texts(const char* const* labels, size_t n) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) v.push_back(Sj(labels[i]));
  return v;
}

// Lists that an older file stores shorter are completed from the defaults.
template <class T>
void PadFrom(std::vector<T>& v, const std::vector<T>& defaults) {
  // Only appends the missing tail: entries already read are kept, and a list longer than the
  // defaults is left alone. For example, three stored lives {5,5,5} against the four defaults gain
  // the fourth value, 99.
  for (size_t i = v.size(); i < defaults.size(); ++i) v.push_back(defaults[i]);
}
}  // namespace

// The version is ignored, so this record's layout is the same in every file; the order of the Add
// calls is the stored order.
void cMenuItemRecord::DefineFields(int) {
  AddI32("visible", &m_nVisible);
  AddString("label", &m_Label);
}

void cStatusItemRecord::DefineFields(int) {
  AddI32("visible", &m_nVisible);
  AddI32("kind", &m_nKind);
  AddI32("threshold", &m_nThreshold);
  AddI32("percent", &m_nPercent);
  AddString("label", &m_Label);
}

void cModeRankingRecord::DefineFields(int) {
  AddI32("on", &m_nOn);
  AddByteArray("kinds", &m_Kinds);
}

void cEnvKeyRecord::DefineFields(int) {
  AddString("name", &m_Name);
  AddI32("default", &m_nDefault);
  AddString("text_default", &m_TextDefault);
}

cSystemData::cSystemData() {
  // Twenty-five switches, with the first two on; files before 113 get switch 0 cleared again in
  // AfterRead.
  m_Switches.assign(25, 0);
  m_Switches[0] = m_Switches[1] = 1;
  m_StatusItems = DefaultStatusItems();
  // One value per play mode, in ePlayModeIndex order.
  m_Lives = {5, 5, 5, 99};
  m_UnlimitedLives = {1, 1, 1, 1};
  m_Rankings = DefaultRankings();
  m_Messages = Texts(kDefaultSystemMessages.data(), kDefaultSystemMessages.size());
  m_SoundFiles.assign(kSystemSoundCount, "");
  m_Ints9.assign(4, 0);
  m_Bytes10 = {1};
  m_TitleItems = Items(kTitleItems);
  m_MapMenuItems = Items(kMapMenuItems);
  m_OptionItems = Items(kOptionItems);
  m_RankingModeNames = Texts(kRankingModeNames, std::size(kRankingModeNames));
  m_EnvKeys = DefaultEnvKeys();
}

// The stored order is the member numbering, whatever the version that added a member.
void cSystemData::DefineFields(int v) {
  AddString("title", &m_Title);
  // Under each version test, a file older than that version does not store the member, and the
  // member keeps its current value unless AfterRead sets it.
  if (v >= 185) AddI32("engine1", &m_nEngine1);
  AddI32("engine2", &m_nEngine2);
  AddI32("engine3", &m_nEngine3);
  AddI32("center_16", &m_nCenter16);
  if (v >= 205) AddI32("font_face", &m_nFontFace);
  if (v >= 170) AddI32("font16_setting", &m_nFont16Setting);
  if (v >= 113) AddI32("flow7", &m_nFlow7);
  if (v >= 184) AddI32("replay_on", &m_nReplayOn);
  if (v >= 157) AddI32("title_image", &m_nTitleImage);
  AddI32("carry_lives", &m_nCarryLives);
  if (v >= 191) {
    AddI32("engine11", &m_nEngine11);
    AddI32("show_lives", &m_nShowLives);
  }
  AddI32("challenge_count", &m_nChallengeCount);
  AddI32("fixed_challenges", &m_nFixedChallenges);
  if (v >= 167) {
    AddI32("map_best_score", &m_nMapBestScore);
    AddI32("menu_total", &m_nMenuTotal);
  }
  if (v >= 188) AddI32("story_leave", &m_nStoryLeave);
  if (v >= 224) AddI32("pause_menu18", &m_nPauseMenu18);
  if (v >= 167) {
    AddI32("list_best", &m_nListBest);
    AddI32("list_total", &m_nListTotal);
  }
  if (v >= 188) AddI32("challenge_leave", &m_nChallengeLeave);
  if (v >= 224) AddI32("pause_menu22", &m_nPauseMenu22);
  if (v >= 188) AddI32("free_leave", &m_nFreeLeave);
  if (v >= 192) AddI32("direct_leave", &m_nDirectLeave);
  if (v >= 187) {
    AddI32("colour_mode", &m_nColourMode);
    AddU8("trans_r", &m_nTransR);
    AddU8("trans_g", &m_nTransG);
    AddU8("trans_b", &m_nTransB);
  }
  if (v >= 214) AddI32("input29", &m_nInput29);
  // The only member with an upper bound: version 260 stores neither this nor effect_offsets, which
  // begins at 261.
  if (v >= 221 && v <= 259) AddI32("scratch", &m_nScratch221);
  if (v >= 261) AddI32("effect_offsets", &m_nEffectOffsets);
  if (v >= 272) AddI32("engine31", &m_nEngine31);
  if (v >= 287) AddI32("flow32", &m_nFlow32);
  if (v >= 515) AddI32("trigger_repeat", &m_nTriggerRepeat);
  if (v >= 289) AddI32("shot_placement", &m_nShotPlacement);
  if (v >= 757) AddI32("pause_menu35", &m_nPauseMenu35);
  if (v >= 525) AddI32("engine36", &m_nEngine36);
  if (v >= 555) AddI32("key_tolerance", &m_nKeyTolerance);
  if (v >= 637) AddI32("engine38", &m_nEngine38);
  if (v >= 669) AddI32("move39", &m_nMove39);
  if (v >= 677) AddI32("engine40", &m_nEngine40);
  if (v >= 695) AddI32("warp_diagonal", &m_nWarpDiagonal);
  if (v >= 696) AddI32("unused42", &m_nUnused42);
  if (v >= 697) AddI32("charge_move", &m_nChargeMove);
  if (v >= 721) AddI32("plain_vertical_distance", &m_nPlainVerticalDistance);
  if (v >= 728) AddI32("trigger_mark_first", &m_nTriggerMarkFirst);
  if (v >= 733) AddI32("player_action", &m_nPlayerAction);
  if (v >= 744) AddI32("expr_compat", &m_nExprCompat);
  if (v >= 749) AddI32("engine48", &m_nEngine48);
  if (v >= 752) AddI32("engine49", &m_nEngine49);
  if (v >= 763) {
    AddI32("engine50", &m_nEngine50);
    AddI32("engine51", &m_nEngine51);
  }
  if (v >= 768) AddI32("engine52", &m_nEngine52);
  // The two depth members come last although they began at 670, since the stored order follows
  // member numbers 53 and 54.
  if (v >= 670) {
    AddI32("depth_d3d", &m_nDepthD3D);
    AddI32("depth_dd", &m_nDepthDD);
  }

  // The fifteen lists follow all the single members, in the numbering of the extras.
  AddByteArray("switches", &m_Switches);
  if (v >= 501) AddByteArray("bytes2", &m_Bytes2);
  AddRecordArray("status_items", &m_StatusItems);
  AddI32Array("lives", &m_Lives);
  if (v >= 191) AddI32Array("unlimited_lives", &m_UnlimitedLives);
  if (v >= 186) AddRecordArray("rankings", &m_Rankings);
  AddStringArray("messages", &m_Messages);
  AddStringArray("sound_files", &m_SoundFiles);
  AddI32Array("ints9", &m_Ints9);
  if (v >= 202) AddByteArray("bytes10", &m_Bytes10);
  AddRecordArray("title_items", &m_TitleItems);
  AddRecordArray("map_menu_items", &m_MapMenuItems);
  AddRecordArray("option_items", &m_OptionItems);
  if (v >= 674) AddStringArray("ranking_mode_names", &m_RankingModeNames);
  AddRecordArray("env_keys", &m_EnvKeys);
}

bool cSystemData::AfterRead(cRecordReader& in, bool ok) {
  const int v = in.Version();
  // Current and newer files skip every upgrade, and ok passes through unchanged; older files are
  // upgraded even when the read failed.
  if (v >= kProgramVersion) return ok;
  // Guarded because a file may store an empty switch list; padding later in this method does not
  // touch entries that were read.
  if (v < 113 && !m_Switches.empty()) m_Switches[0] = 0;
  if (v < 157) m_nTitleImage = 0;
  // All four members that version 167 added are set on.
  if (v < 167) m_nMapBestScore = m_nMenuTotal = m_nListBest = m_nListTotal = 1;
  if (v < 261) m_nEffectOffsets = 1;
  if (v < 272) m_nEngine31 = 0;
  if (v < 286) {
    // The key table is rebuilt with all ten keys; a key the file knew keeps its values.
    std::vector<cEnvKeyRecord> keys = DefaultEnvKeys();
    for (auto& k : keys)
      for (const auto& stored : m_EnvKeys)
        if (stored.m_Name == k.m_Name) {
          k.m_nDefault = stored.m_nDefault;
          k.m_TextDefault = stored.m_TextDefault;
          break;
        }
    for (auto& k : keys)
      if (k.m_Name == "VSync" && k.m_nDefault > 2) k.m_nDefault = 2;
    m_EnvKeys = std::move(keys);
  }
  if (v < 287) m_nFlow32 = 0;
  // Derived from the colour mode: palette mode 0 gives 1 and full colour gives 0. Files before 187
  // do not store the colour mode, so its current value decides.
  if (v < 289) m_nShotPlacement = m_nColourMode == 0 ? 1 : 0;
  // Lists that grew in later versions get their default entries.
  cSystemData defaults;
  PadFrom(m_Switches, defaults.m_Switches);
  PadFrom(m_StatusItems, defaults.m_StatusItems);
  PadFrom(m_Lives, defaults.m_Lives);
  PadFrom(m_UnlimitedLives, defaults.m_UnlimitedLives);
  PadFrom(m_Rankings, defaults.m_Rankings);
  PadFrom(m_Messages, defaults.m_Messages);
  PadFrom(m_SoundFiles, defaults.m_SoundFiles);
  PadFrom(m_Ints9, defaults.m_Ints9);
  PadFrom(m_TitleItems, defaults.m_TitleItems);
  PadFrom(m_MapMenuItems, defaults.m_MapMenuItems);
  PadFrom(m_OptionItems, defaults.m_OptionItems);
  PadFrom(m_RankingModeNames, defaults.m_RankingModeNames);
  return ok;
}

const std::string& cSystemData::Message(int index) const {
  static const std::string empty;
  // An index out of range returns a static empty string rather than a temporary, so the returned
  // reference stays valid for the caller.
  if (index < 0 || static_cast<size_t>(index) >= m_Messages.size()) return empty;
  return m_Messages[static_cast<size_t>(index)];
}

cSystemData& SystemData() {
  // A function-local static is constructed on the first call, with the constructor defaults;
  // reading System.dat later overwrites it.
  static cSystemData data;
  return data;
}

// ---------------------------------------------------------------- fonts

const std::array<cBuiltinFontDesc, FONT_COUNT> kBuiltinFonts = {{
    {"ＭＳ ゴシック", 0, 9, 10, 10, 241, 45, 1, 240, 50, 2},
    {"ＭＳ ゴシック", 0, 16, 16, 16, 241, 45, 1, 240, 50, 2},
    {"ＭＳ ゴシック", 0, 30, 32, 32, 241, 45, 1, 240, 50, 0},
}};

// Member 5 indexes this table by position, so entries must not be reordered or removed. The
// trailing numbers mark every tenth index, and the 122 entries match kFontFaceCount.
const std::array<const char*, kFontFaceCount> kFontFaces = {
    "System",  // 0
    "Terminal",
    "FixedSys",
    "Roman",
    "Script",
    "Modern",
    "Small Fonts",
    "MS Serif",
    "WST_Czec",
    "WST_Engl",
    "WST_Fren",  // 10
    "WST_Germ",
    "WST_Ital",
    "WST_Span",
    "WST_Swed",
    "Courier",
    "MS Sans Serif",
    "Marlett",
    "Arial",
    "Arial CE",
    "Arial CYR",  // 20
    "Arial Greek",
    "Arial TUR",
    "Arial Baltic",
    "Courier New",
    "Courier New CE",
    "Courier New CYR",
    "Courier New Greek",
    "Courier New TUR",
    "Courier New Baltic",
    "Lucida Console",  // 30
    "Lucida Sans Unicode",
    "Times New Roman",
    "Times New Roman CE",
    "Times New Roman CYR",
    "Times New Roman Greek",
    "Times New Roman TUR",
    "Times New Roman Baltic",
    "Wingdings",
    "Symbol",
    "Verdana",  // 40
    "Arial Black",
    "Comic Sans MS",
    "Impact",
    "Georgia",
    "Franklin Gothic Medium",
    "Palatino Linotype",
    "Tahoma",
    "Trebuchet MS",
    "Webdings",
    "Estrangelo Edessa",  // 50
    "Gautami",
    "Latha",
    "Mangal",
    "MV Boli",
    "Raavi",
    "Shruti",
    "Tunga",
    "Sylfaen",
    "ＭＳ ゴシック",
    "ＭＳ Ｐゴシック",  // 60
    "MS UI Gothic",
    "ＭＳ 明朝",
    "ＭＳ Ｐ明朝",
    "Microsoft Sans Serif",
    "Gulim",
    "GulimChe",
    "Dotum",
    "DotumChe",
    "Batang",
    "BatangChe",  // 70
    "Gungsuh",
    "GungsuhChe",
    "SimSun",
    "NSimSun",
    "SimSun-PUA",
    "SimHei",
    "MingLiU",
    "PMingLiU",
    "Arial Narrow",
    "Book Antiqua",  // 80
    "Bookman Old Style",
    "Century",
    "Century Gothic",
    "Garamond",
    "MS Outlook",
    "HGｺﾞｼｯｸE",
    "HGPｺﾞｼｯｸE",
    "HGSｺﾞｼｯｸE",
    "HG丸ｺﾞｼｯｸM-PRO",
    "HG創英角ｺﾞｼｯｸUB",  // 90
    "HGP創英角ｺﾞｼｯｸUB",
    "HGS創英角ｺﾞｼｯｸUB",
    "HG創英角ﾎﾟｯﾌﾟ体",
    "HGP創英角ﾎﾟｯﾌﾟ体",
    "HGS創英角ﾎﾟｯﾌﾟ体",
    "HG正楷書体-PRO",
    "InMusicSym",
    "Kartika",
    "Vrinda",
    "メイリオ",  // 100
    "MT Extra",
    "HGｺﾞｼｯｸM",
    "HGPｺﾞｼｯｸM",
    "HGSｺﾞｼｯｸM",
    "HG行書体",
    "HGP行書体",
    "HGS行書体",
    "HG教科書体",
    "HGP教科書体",
    "HGS教科書体",  // 110
    "HG明朝B",
    "HGP明朝B",
    "HGS明朝B",
    "HG明朝E",
    "HGP明朝E",
    "HGS明朝E",
    "HG創英ﾌﾟﾚｾﾞﾝｽEB",
    "HGP創英ﾌﾟﾚｾﾞﾝｽEB",
    "HGS創英ﾌﾟﾚｾﾞﾝｽEB",
    "OCRB",  // 120
    "Sydnie",
};

const char* FontFaceName(int index) {
  // Falls back to 60, which is also the default of m_nFontFace. For example, a stored 122 or -1
  // both give entry 60.
  if (index < 0 || index >= kFontFaceCount) index = 60;
  return kFontFaces[static_cast<size_t>(index)];
}
