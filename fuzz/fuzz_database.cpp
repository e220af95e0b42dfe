// The ten database lists; the first byte chooses the list.
#include <cstddef>
#include <cstdint>

#include "data/database.h"
#include "data_roundtrip.h"

// The first byte chooses the list and the rest of the input is that list's file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, so it is skipped instead of reading data[0].
  if (size < 1) return 0;
  const char* p = reinterpret_cast<const char*>(data) + 1;
  size_t n = size - 1;
  // Taking the remainder puts every byte on one of the cases. Any value that matches none of the
  // nine named cases lands on the default, which checks the BGM list.
  switch (data[0] % DB_LIST_COUNT) {
    case DB_ANIME_SET: CheckRecordFile<cRecordListFile<cAnimeSetRecord>>(p, n); break;
    case DB_ANIME: CheckRecordFile<cRecordListFile<cAnimeRecord>>(p, n); break;
    case DB_CHARA_BMP: CheckRecordFile<cRecordListFile<cCharaBmpRecord>>(p, n); break;
    case DB_SWORD_TYPE: CheckRecordFile<cRecordListFile<cSwordTypeRecord>>(p, n); break;
    case DB_EFFECT: CheckRecordFile<cRecordListFile<cEffectRecord>>(p, n); break;
    case DB_CHARA_EFFECT: CheckRecordFile<cRecordListFile<cCharaEffectRecord>>(p, n); break;
    case DB_SCR_EFFECT: CheckRecordFile<cRecordListFile<cScrEffectRecord>>(p, n); break;
    case DB_PICTURE: CheckRecordFile<cRecordListFile<cPictureRecord>>(p, n); break;
    case DB_SOUND: CheckRecordFile<cRecordListFile<cSoundRecord>>(p, n); break;
    default: CheckRecordFile<cRecordListFile<cBgmRecord>>(p, n); break;
  }
  return 0;
}
