#pragma once
// Variable fields of message texts: "#C3_4Z." and the like are replaced by the value of
// a common (C) or stage (S) variable, as authors write them into message commands.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Replaces every variable field of a Shift-JIS text. `common` and `stage` are indexed by
// variable number (element 0 unused); a number outside 1..1000 or beyond the variables
// the stage really has leaves the field as it is written.
std::string FormatVariableFields(std::string_view text, const std::vector<int32_t>& common,
                                 const std::vector<int32_t>& stage);

// One value as a field shows it: at least `width` digits, the leading zeros turned into
// spaces unless `zeros` (the last digit always stays), "-" before negative values and,
// with `plus`, "+" before the others.
std::string FormatFieldValue(int64_t value, int width, bool plus, bool zeros);
