// The phone-scanning app's "CSV - Full Data Format": StuN marks, PriKeyN
// keys, one key per "Key Version".
#include "input/import_table.h"

#include <map>

#include "core/text.h"

namespace veltrane::import {

ImportedClass readZipGrade(const Table& t) {
  const int idCol = t.requireColumn("StudentID");
  const int firstCol = t.requireColumn("FirstName");
  const int lastCol = t.requireColumn("LastName");
  const int versionCol = t.column("Key Version");
  const int classCol = t.column("QuizClass");  // the class the quiz was given to: the roster's section
  // Question n's mark is in "Stu<n>" and its key in "PriKey<n>", wherever they stand.
  const std::vector<int> stu = numberedColumns(t, "Stu");
  std::vector<int> key;
  for (std::size_t n = 1; n <= stu.size(); ++n) key.push_back(t.requireColumn("PriKey" + std::to_string(n)));
  if (stu.empty()) refuse(t.shownName, t.headerLine, "expected a column \"Stu1\" in the header, found none");

  ImportedClass out;
  out.format = ImportFormat::ZipGrade;
  std::map<std::string, ImportedVersion> versions;
  std::map<std::string, int> keyLines;
  for (const auto& row : t.rows) {
    t.checkWidth(row);
    const std::string version = trimSpace(Table::field(row, versionCol));
    auto [it, fresh] = versions.try_emplace(version);
    ImportedVersion& v = it->second;
    std::string rowKey;
    for (int k : key) rowKey += keyMark(t, row, k, false);
    if (fresh) {
      v.name = version;
      v.key = rowKey;
      keyLines[version] = row.line;
    } else {
      for (std::size_t q = 0; q < rowKey.size(); ++q)
        if (rowKey[q] != v.key[q]) {
          // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "\"" + text.
          std::string expected = "\"";
          expected += v.key[q];
          expected += "\" as on line ";
          expected += std::to_string(keyLines[version]);
          if (!version.empty()) {
            expected += " (the key of version ";
            expected += version;
            expected += ')';
          }
          t.fail(row, key[q], expected, std::string(1, rowKey[q]));
        }
    }
    ImportedStudent s;
    s.line = row.line;
    s.id = trimSpace(Table::field(row, idCol));
    if (s.id.empty()) s.id = joinedName(row, {firstCol, lastCol});
    s.person.firstName = trimSpace(Table::field(row, firstCol));
    s.person.lastName = trimSpace(Table::field(row, lastCol));
    s.person.section = trimSpace(Table::field(row, classCol));
    for (int c : stu) s.marks += studentMark(t, row, c, false, '\0', out.severalMarks);
    v.students.push_back(std::move(s));
  }
  for (auto& [name, v] : versions) out.versions.push_back(std::move(v));
  needStudents(t, out);
  return out;
}

}  // namespace veltrane::import
