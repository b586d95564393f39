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
  if (equals == std::string_view::npos) return request;
  const std::string_view pair = text.substr(equals + 1);
  const std::size_t comma = pair.find(',');
  if (comma == std::string_view::npos || pair.find(',', comma + 1) != std::string_view::npos) {
    error = "--dif " + std::string(text) + ": name two groups, COLUMN=REF,FOCAL";
    return std::nullopt;
  }
  request.reference = trim(pair.substr(0, comma));
  request.focal = trim(pair.substr(comma + 1));
  if (request.reference.empty() || request.focal.empty() || request.reference == request.focal) {
    error = "--dif " + std::string(text) + ": name two different groups, COLUMN=REF,FOCAL";
    return std::nullopt;
  }
  return request;
}

std::optional<DifGroups> groupStudents(const DifRequest& request, const std::vector<std::string>& ids,
                                       const std::function<std::optional<std::string>(const std::string&)>& valueOf,
                                       std::string& error) {
  std::vector<std::string> values(ids.size());
  std::set<std::string> found;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto v = valueOf(trim(ids[i]));
    if (v) values[i] = trim(*v);
    if (!values[i].empty()) found.insert(values[i]);
  }
  auto list = [&] {
    std::string text;
    for (const auto& v : found) text += (text.empty() ? "'" : ", '") + v + "'";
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
    groups.reference = *found.begin();
    groups.focal = *std::next(found.begin());
  } else {
    for (const std::string* name : {&request.reference, &request.focal})
      if (!found.count(*name)) {
        error = "no student has '" + *name + "' in the roster column '" + request.column + "' (values: " + list() + ")";
        return std::nullopt;
      }
    groups.reference = request.reference;
    groups.focal = request.focal;
  }
  groups.labels.resize(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    groups.labels[i] = values[i] == groups.reference ? 0 : values[i] == groups.focal ? 1 : -1;
  return groups;
}

}  // namespace veltrane
