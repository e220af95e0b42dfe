#pragma once
// What every data reader must hold on any input: no crash, and a file it accepts comes
// back unchanged through write/read and through the JSON form.
#include <cstdlib>
#include <string>

#include "data/data_record.h"

template <class T>
void CheckRecordFile(const char* data, size_t size) {
  T rec;
  if (!rec.LoadBytes(std::string_view(data, size))) return;
  std::string once = rec.SaveBytes();
  T again;
  if (!again.LoadBytes(once) || again.SaveBytes() != once) std::abort();
  Json j;
  again.ToJson(j);
  T fromJson;
  std::string err;
  if (!fromJson.FromJson(Json::parse(j.dump()), err) || fromJson.SaveBytes() != once) std::abort();
}
