/*
 * Parses a --dif option and then labels each student reference, focal or neither from one column's
 * cells. parseDifRequest splits the text at the first '=' and one comma. groupStudents takes that
 * request and each student's cell, collects the distinct trimmed values, and checks the named
 * groups, or the two values found, against them. It returns one label per student, in input order.
 * An empty reference name in the request is what tells groupStudents to choose both groups itself.
 */
#include "analysis/dif_groups.h"

#include <algorithm>
#include <set>

#include "core/text.h"

namespace veltrane {

std::optional<DifRequest> parseDifRequest(std::string_view text, std::string& error) {
  DifRequest request;
  const std::size_t equals = text.find('=');
  request.column = trim(text.substr(0, equals));
  if (request.column.empty()) {
    error = "--dif needs a roster column (COLUMN or COLUMN=REF,FOCAL)";
    return std::nullopt;
  }
  // No '=': both names stay empty.
  if (equals == std::string_view::npos) return request;
  const std::string_view pair = text.substr(equals + 1);
  const std::size_t comma = pair.find(',');
  // Exactly one comma is required, so "A" and "A,B,C" are both rejected.
  if (comma == std::string_view::npos || pair.find(',', comma + 1) != std::string_view::npos) {
    error = "--dif " + std::string(text) + ": name two groups, COLUMN=REF,FOCAL";
    return std::nullopt;
  }
  request.reference = trim(pair.substr(0, comma));
  request.focal = trim(pair.substr(comma + 1));
  // Names are compared after trimming, so "M, M" is refused here.
  if (request.reference.empty() || request.focal.empty() || request.reference == request.focal) {
    error = "--dif " + std::string(text) + ": name two different groups, COLUMN=REF,FOCAL";
    return std::nullopt;
  }
  return request;
}

namespace {

// Strips spaces only; a cell of spaces becomes empty and its student gets no label.
std::string_view trimmed(std::string_view s) {
  const auto begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

}  // namespace

std::optional<DifGroups> groupStudents(const DifRequest& request,
                                       const std::vector<std::optional<std::string_view>>& values, std::string& error) {
  // Each student's value as an index into the few distinct values: no copy
  // per student (a district's class is 100,000 of them).
  std::vector<std::string_view> distinct;
  std::vector<int> valueIndex(values.size(), -1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<std::string_view>& cell = values[i];
    if (!cell) continue;
    const std::string_view v = trimmed(*cell);
    if (v.empty()) continue;
    const auto at = std::find(distinct.begin(), distinct.end(), v);
    // The offset is taken before push_back: for a new value `at` is end(), and its offset is
    // exactly the index the pushed value receives.
    valueIndex[i] = static_cast<int>(at - distinct.begin());
    if (at == distinct.end()) distinct.push_back(v);
  }
  // The set is sorted, so the error text lists values in order and the unnamed case takes the
  // smaller value as reference.
  const std::set<std::string_view> found(distinct.begin(), distinct.end());
  auto list = [&] {
    std::string text;
    for (const auto& v : found) text += (text.empty() ? "'" : ", '") + std::string(v) + "'";
    return text.empty() ? std::string("none") : text;
  };
  DifGroups groups;
  groups.column = request.column;
  if (request.reference.empty()) {
    if (found.size() != 2) {
      error = "the roster column '" + request.column + "' has " + std::to_string(found.size()) + " value" +
              (found.size() == 1 ? "" : "s") + " among the students (" + list() +
              "); DIF compares two groups: name them with --dif " + request.column + "=REF,FOCAL";
      return std::nullopt;
    }
    // Example: values "M" and "F" give reference "F" and focal "M", by byte order.
    groups.reference = std::string(*found.begin());
    groups.focal = std::string(*std::next(found.begin()));
  } else {
    // Reference is checked first, so when both names are missing the error names the reference.
    for (const std::string* name : {&request.reference, &request.focal})
      if (!found.count(*name)) {
        error = "no student has '" + *name + "' in the roster column '" + request.column + "' (values: " + list() + ")";
        return std::nullopt;
      }
    groups.reference = request.reference;
    groups.focal = request.focal;
  }
  // The label of each distinct value, then of each student.
  std::vector<int> labelOf(distinct.size(), -1);
  for (std::size_t d = 0; d < distinct.size(); ++d)
    labelOf[d] = distinct[d] == groups.reference ? 0 : distinct[d] == groups.focal ? 1 : -1;
  // valueIndex is reused: each index becomes 0, 1 or -1 through labelOf, and students already at
  // -1 stay there.
  groups.labels = std::move(valueIndex);  // relabelled in place
  for (int& label : groups.labels)
    if (label >= 0) label = labelOf[static_cast<std::size_t>(label)];
  return groups;
}

}  // namespace veltrane
