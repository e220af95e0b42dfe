#pragma once
// Checked element access for every container of the data model.
//
// An index outside the container writes "err V[i] ( i , size , elemsize )" (vectors)
// or "err L[...]" (lists) to the report, posts a close request, and hands back a
// harmless element so the frame can finish before the close is handled. An empty
// vector has no element 0: it gets the same zeroed spare element as a list.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

void ReportSafeAtError(bool isList, long long index, long long size, long long elemSize);

template <typename T>
T& SafeAtSpare() {
  static thread_local T spare{};
  spare = T{};
  return spare;
}

template <typename T, typename A>
T& SafeAt(std::vector<T, A>& v, long long index) {
  if (index >= 0 && static_cast<unsigned long long>(index) < v.size()) return v[static_cast<size_t>(index)];
  ReportSafeAtError(false, index, static_cast<long long>(v.size()), static_cast<long long>(sizeof(T)));
  if (!v.empty()) return v[0];
  return SafeAtSpare<T>();
}

template <typename T, typename A>
const T& SafeAt(const std::vector<T, A>& v, long long index) {
  return SafeAt(const_cast<std::vector<T, A>&>(v), index);
}

// Lists index by walking, as the original did; used where the data model keeps lists.
template <typename T, typename A>
T& SafeAtList(std::list<T, A>& l, long long index) {
  if (index >= 0 && static_cast<unsigned long long>(index) < l.size()) {
    auto it = l.begin();
    for (long long i = 0; i < index; ++i) ++it;
    return *it;
  }
  ReportSafeAtError(true, index, static_cast<long long>(l.size()), static_cast<long long>(sizeof(T)));
  return SafeAtSpare<T>();
}
