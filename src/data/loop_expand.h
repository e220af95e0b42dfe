#pragma once
// Load-time expansion of the loop command: the block after a loop command is repeated
// in place, then the loop command goes; inner loops of a repeated block are expanded
// in every copy because the scan restarts from the front.
//
// A file can ask for 10^9 repeats of a block that itself loops, so the list is capped:
// an expansion that would grow it beyond kMaxExpandedCmds commands drops that loop
// (the block then runs once) and writes a report line. The total copying work is capped
// as well, so a list of thousands of nested loops cannot stall the load.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/report.h"

constexpr size_t kMaxExpandedCmds = 65536;
constexpr size_t kMaxExpandWork = size_t{1} << 24;
constexpr int kFlowLoopType = 39;
constexpr int kItemLoopType = 24;

// Cmd needs m_nFamily, m_nType and m_Params (vector of int32).
template <class Cmd>
bool IsLoopCmd(const Cmd& c) {
  return c.m_nFamily == 0 ? c.m_nType == kFlowLoopType : c.m_nType == kItemLoopType;
}

// Returns false when the cap cut an expansion short.
template <class Cmd>
bool ExpandLoops(std::vector<Cmd>& cmds) {
  bool whole = true;
  size_t j = 0;  // nothing before the last loop position can be a loop any more
  size_t work = 0;
  for (;;) {
    while (j < cmds.size() && !IsLoopCmd(cmds[j])) ++j;
    if (j == cmds.size()) return whole;
    const auto& p = cmds[j].m_Params;
    int64_t repeat = p.size() > 0 ? p[0] : 0;
    int64_t len = p.size() > 1 ? p[1] : 0;
    int64_t after = static_cast<int64_t>(cmds.size() - j - 1);
    if (len > after) len = after;
    if (len > 0 && repeat >= 2) {
      int64_t extra = len * (repeat - 1);  // both below 2^31: fits
      if (static_cast<int64_t>(cmds.size()) - 1 + extra > static_cast<int64_t>(kMaxExpandedCmds) ||
          work > kMaxExpandWork) {
        WriteReport("ループの展開が %zu 個のコマンドを超えるため、ループを1回として扱いました", kMaxExpandedCmds);
        whole = false;
      } else {
        std::vector<Cmd> block(cmds.begin() + static_cast<std::ptrdiff_t>(j + 1),
                               cmds.begin() + static_cast<std::ptrdiff_t>(j + 1 + static_cast<size_t>(len)));
        std::vector<Cmd> grown;
        grown.reserve(cmds.size() + static_cast<size_t>(extra));
        for (size_t i = 0; i <= j; ++i) grown.push_back(std::move(cmds[i]));
        for (int64_t r = 1; r < repeat; ++r)
          for (const Cmd& c : block) grown.push_back(c);
        for (size_t i = j + 1; i < cmds.size(); ++i) grown.push_back(std::move(cmds[i]));
        cmds.swap(grown);
        work += cmds.size();
      }
    }
    cmds.erase(cmds.begin() + static_cast<std::ptrdiff_t>(j));
  }
}
