// Ranking files: any bytes are read or refused, and a read set is always five tables of
// twenty places with names of at most six bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "data/ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRankingSet s;
  s.LoadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (s.m_aTables.size() != static_cast<size_t>(kRankingKinds)) std::abort();
  for (const cRankingTable& t : s.m_aTables) {
    if (t.m_aEntries.size() != static_cast<size_t>(kRankingPlaces)) std::abort();
    for (const cRankingEntry& e : t.m_aEntries)
      if (e.m_strName.size() > kRankingNameBytes) std::abort();
    cRankingTable copy = t;
    InsertRankEntry(copy, "abc", 5);
    if (copy.m_aEntries.size() != static_cast<size_t>(kRankingPlaces)) std::abort();
  }
  return 0;
}
