// `veltrane bank`: the item bank from the command line.
//
//   veltrane bank [--folder DIR] [--bank FILE|postgresql://...] COMMAND ...
//     record [--date YYYY-MM-DD] [--section TEXT] [--rasch] [--reference NAME.IAI] NAME.ANS ...
//     list [--search TEXT] [--topic T] [--limit N] [--format text|csv]
//     history TEST|QUESTION [--export csv|json] [--out DIR]
//     import FILE ...        Moodle XML, GIFT, Aiken, QTI 1.2 (.zip or folder)
//     export --format gift|moodle-xml [--out FILE] [--search TEXT] [--topic T]
//     backup FILE
//
// The bank is DIR/bank.sqlite unless --bank names another file or a
// PostgreSQL server. `record` analyses the answer files as `veltrane stats`
// does (the regrade decisions beside them applied) and stores the
// administration: the test is known by the first file's name, the date is
// the file's (or --date). Recording the same files again adds nothing.
// Versions with index files (IAINDEX/<name>.IAI for every file) are merged
// through them as Process merges them, onto the reference's order (the first
// file's, or --reference): the test is then the reference's name without its
// version letter when every file is that name and one letter (SQ3A..SQ3D:
// SQ3). An index file missing for one of them records nothing.
// Exit status: 0 done (also "recorded before"), 1 bad input or a bank
// problem (nothing changed), 2 usage error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veltrane {

int bankCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace veltrane
