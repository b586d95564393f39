// Which students a DIF comparison puts in its reference and focal groups:
// the values of one column (a roster's, looked up by student ID).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/psychometrics.h"

namespace veltrane {

// "COLUMN" or "COLUMN=REF,FOCAL" (blanks around the names ignored).
struct DifRequest {
  std::string column, reference, focal;  // reference and focal empty: the two values found, in sort order
};
std::optional<DifRequest> parseDifRequest(std::string_view text, std::string& error);

// Labels every student (0 reference, 1 focal, -1 neither: no value, or a
// third value when REF,FOCAL were named). `values` holds each student's
// cell in the column (nullopt: not in the roster); cells are compared
// trimmed. Without REF,FOCAL the column must hold exactly two values among
// the students; with them, both must occur. Nullopt with `error` saying
// which values there are otherwise.
std::optional<DifGroups> groupStudents(const DifRequest& request,
                                       const std::vector<std::optional<std::string_view>>& values, std::string& error);

}  // namespace veltrane
