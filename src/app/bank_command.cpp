/*
 * Runs the `veltrane bank` subcommands. bankCommand takes --folder and --bank anywhere, treats the
 * first other word as the subcommand and passes the rest to its handler; backup is done in place.
 * The bank is opened first and created only for record and import. Handlers throw Usage for
 * command-line mistakes (status 2); bank errors and stats input errors give status 1. history and
 * export write their files through replaceFile with a working name.
 */
#include "app/bank_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/bank_record.h"
#include "app/stats_command.h"
#include "bank/bank.h"
#include "bank/question_files.h"
#include "core/app_folder.h"
#include "core/context.h"
#include "core/csv_text.h"
#include "core/program_end.h"
#include "core/replace_file.h"
#include "core/text.h"
#include "run/stats_input.h"

namespace veltrane {

namespace {

namespace fs = std::filesystem;
using bank::Bank;

// A command-line mistake; bankCommand turns it into exit status 2.
struct Usage {
  std::string what;
};

// snprintf cuts output longer than 31 characters instead of overflowing the buffer.
std::string number(double v, const char* format = "%.3f") {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, v);
  return buffer;
}

// Checks the YYYY-MM-DD shape, a month of 1-12 and a day of 1-31. The day is not checked against
// the month, so 2023-02-31 passes.
bool validDate(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  // stoi cannot fail here, since these characters were checked to be digits.
  const int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

int record(Bank& b, const AppFolder& folder, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err) {
  std::string date, section, reference;
  bool rasch = false;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--date" || a == "--section" || a == "--reference") {
      if (i + 1 >= args.size()) throw Usage{a + " needs a value"};
      (a == "--date" ? date : a == "--section" ? section : reference) = args[++i];
    } else if (a == "--rasch") {
      rasch = true;
    } else if (startsWith(a, "--")) {
      throw Usage{"unknown option '" + a + "' of bank record"};
    } else {
      names.push_back(a);
    }
  }
  if (names.empty()) throw Usage{"bank record needs an answer file"};
  // An empty date is allowed and passed on as "".
  if (!date.empty() && !validDate(date)) throw Usage{"--date needs a date as YYYY-MM-DD, got '" + date + "'"};
  RecordRequest request;
  request.date = date;
  request.section = section;
  request.rasch = rasch;
  request.reference = reference;
  // findAnswerFiles fills request.files and returns a non-empty message naming what it could not
  // find.
  if (const std::string missing = findAnswerFiles(folder, names, request.files); !missing.empty()) throw Usage{missing};
  out << recordAnswerFiles(b, folder, request, err).text << "\n";
  return 0;
}

int list(Bank& b, const std::vector<std::string>& args, std::ostream& out) {
  bank::ListQuery query;
  bool csv = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    // An option with no value after it falls through to the last branch's "needs a value" message.
    if (a == "--search" && hasValue) {
      query.search = args[++i];
    } else if (a == "--topic" && hasValue) {
      query.topic = args[++i];
    } else if (a == "--limit" && hasValue) {
      const std::string& v = args[++i];
      // Digits only and at most 9 of them, so std::stoi cannot overflow (999999999 is below 2^31).
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 9)
        throw Usage{"--limit needs a number, got '" + v + "'"};
      query.limit = std::stoi(v);
    } else if (a == "--format" && hasValue) {
      const std::string& v = args[++i];
      if (v != "csv" && v != "text") throw Usage{"--format is text or csv, not '" + v + "'"};
      csv = v == "csv";
    } else {
      // "--limit" as the last argument reports that it needs a value. "--foo x" or a plain word
      // reports an unknown argument.
      throw Usage{hasValue || !startsWith(a, "--") ? "unknown argument '" + a + "' of bank list"
                                                   : a + " needs a value"};
    }
  }
  const auto listed = b.list(query);
  if (csv) {
    out << "id,revision,topic,question,times_given,last_p\n";
    for (const auto& q : listed)
      out << q.id << "," << q.revision << "," << csvText(q.topic) << "," << csvText(q.firstWords) << ","
          << q.timesGiven << "," << (q.lastP ? number(*q.lastP, "%.4f") : "") << "\n";
    return 0;
  }
  out << padRight("ID", 8) << padRight("topic", 20) << padLeft("given", 6) << padLeft("last p", 8) << "  question\n";
  for (const auto& q : listed)
    out << padRight(std::to_string(q.id), 8) << padRight(left(q.topic, 19), 20)
        << padLeft(std::to_string(q.timesGiven), 6) << padLeft(q.lastP ? number(*q.lastP, "%.2f") : "-", 8) << "  "
        << q.firstWords << "\n";
  out << listed.size() << (listed.size() == 1 ? " question\n" : " questions\n");
  return 0;
}

std::string safeFileName(const std::string& name) {
  std::string s;
  // Any other character becomes '_'. A result that is empty or starts with '.' gets a leading '_',
  // so ".." becomes "_..".
  for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
  return s.empty() || s[0] == '.' ? "_" + s : s;
}

int history(Bank& b, const AppFolder& folder, const std::vector<std::string>& args, std::ostream& out,
            std::ostream& err) {
  std::string what, format;
  fs::path outDir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--export" && hasValue) {
      format = args[++i];
      if (format != "csv" && format != "json") throw Usage{"--export is csv or json, not '" + format + "'"};
    } else if (a == "--out" && hasValue) {
      outDir = args[++i];
    } else if (startsWith(a, "--")) {
      throw Usage{hasValue ? "unknown option '" + a + "' of bank history" : a + " needs a value"};
    } else if (what.empty()) {
      what = a;
    } else {
      throw Usage{"bank history takes one test or question, not also '" + a + "'"};
    }
  }
  if (what.empty()) throw Usage{"bank history needs a test name or a question ID"};
  if (!outDir.empty() && format.empty()) throw Usage{"--out goes with --export"};
  // A test by its name first; else a question by its ID.
  std::vector<bank::HistoryRow> rows;
  // A test name is looked up first, so a test named "12" shadows question 12.
  bool isTest = !b.testQuestions(what).empty();
  if (isTest) {
    rows = b.testHistory(what);
  } else if (!what.empty() && what.find_first_not_of("0123456789") == std::string::npos && what.size() < 18) {
    const bank::QuestionId id = std::stoll(what);
    if (!b.question(id)) {
      err << "veltrane: the bank " << b.name() << " has no test or question '" << what << "'\n";
      return 1;
    }
    rows = b.questionHistory(id);
  } else {
    err << "veltrane: the bank " << b.name() << " has no test or question '" << what << "'\n";
    return 1;
  }
  const auto failing = bank::keepsFailing(rows);
  // A set, so each row's keeps-failing mark is a lookup.
  const std::set<bank::QuestionId> failingSet(failing.begin(), failing.end());
  if (!format.empty()) {
    // Without --out, exports go to the program folder's results folder.
    const fs::path dir = outDir.empty() ? folder.results() : outDir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      err << "veltrane: cannot create " << dir.string() << ": " << ec.message() << "\n";
      return 1;
    }
    // For example, history of question 12 as CSV goes to history-12.csv.
    const fs::path target = dir / ("history-" + safeFileName(what) + "." + format);
    std::string text;
    if (format == "csv") {
      text = "question,revision,administration,test,date,section,n,p,r_it,r_ir,keeps_failing\n";
      for (const auto& r : rows)
        text += std::to_string(r.question) + "," + std::to_string(r.revision) + "," +
                std::to_string(r.administration) + "," + csvText(r.test) + "," + r.date + "," + csvText(r.section) +
                "," + std::to_string(r.n) + "," + number(r.p, "%.4f") + "," + number(r.rIt, "%.4f") + "," +
                number(r.rIr, "%.4f") + "," + (failingSet.count(r.question) ? "yes" : "no") + "\n";
    } else {
      nlohmann::json rowsJson = nlohmann::json::array();
      for (const auto& r : rows)
        rowsJson.push_back({{"question", r.question}, {"revision", r.revision}, {"administration", r.administration},
                            {"test", r.test}, {"date", r.date}, {"section", r.section}, {"n", r.n}, {"p", r.p},
                            {"r_it", r.rIt}, {"r_ir", r.rIr}, {"keeps_failing", failingSet.count(r.question) > 0}});
      text = nlohmann::json{{"history", rowsJson}}.dump(2) + "\n";
    }
    // Written through a working name, so a failed write leaves no half file at target.
    if (!replaceFile(target, text, workingNameFor(target))) {
      err << "veltrane: cannot write " << target.string() << "\n";
      return 1;
    }
    out << target.string() << "\n";
    return 0;
  }
  if (rows.empty()) {
    out << (isTest ? "test " : "question ") << what << " has not been given yet\n";
    return 0;
  }
  out << padRight("question", 10) << padRight("rev", 5) << padRight("date", 12) << padRight("section", 12)
      << padLeft("n", 6) << padLeft("p", 7) << padLeft("r_it", 8) << "\n";
  for (const auto& r : rows)
    out << padRight(std::to_string(r.question), 10) << padRight(std::to_string(r.revision), 5) << padRight(r.date, 12)
        << padRight(left(r.section, 11), 12) << padLeft(std::to_string(r.n), 6) << padLeft(number(r.p, "%.2f"), 7)
        << padLeft(number(r.rIt, "%.2f"), 8) << (failingSet.count(r.question) ? "  keeps failing" : "") << "\n";
  if (!failing.empty()) {
    // The flag rule comes from the bank constants kFailingRit and kFailuresToFlag.
    out << "keeps failing (r_it under " << number(bank::kFailingRit, "%.2f") << " in " << bank::kFailuresToFlag
        << " or more administrations):";
    for (auto id : failing) out << " " << id;
    out << "\n";
  }
  return 0;
}

// Every file is read before anything is stored, so a file that cannot be
// read stops the import with nothing of it in the bank; each file is then
// added in one transaction of its own.
int importFiles(Bank& b, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) throw Usage{"bank import needs one or more question files"};
  std::vector<std::pair<std::string, bank::QuestionFile>> files;
  for (const std::string& name : args) {
    if (startsWith(name, "--")) throw Usage{"unknown option '" + name + "' of bank import"};
    std::error_code ec;
    if (!fs::exists(name, ec)) throw Usage{"no question file '" + name + "'"};
    files.emplace_back(name, bank::readQuestionFile(name, name));
  }
  std::vector<std::string> done;
  for (const auto& [name, file] : files) {
    for (const std::string& s : file.skipped) err << name << ": left out, not multiple choice: " << s << "\n";
    for (const std::string& m : file.missingImages) err << name << ": image not imported (not in the file): " << m << "\n";
    std::vector<bank::QuestionId> ids;
    try {
      // When one file fails, the error names the files already imported, since those stay in the
      // bank.
      ids = b.addQuestions(file.questions);
    } catch (const bank::BankError& e) {
      std::string already;
      for (const std::string& d : done) already += (already.empty() ? "" : ", ") + d;
      throw bank::BankError(name + ": " + e.what() + "; nothing of it was imported" +
                            (already.empty() ? std::string() : " (imported before it: " + already + ")"));
    }
    done.push_back(name);
    out << name << ": " << ids.size() << (ids.size() == 1 ? " question" : " questions") << " imported";
    // The first and last of the IDs returned for this file.
    if (!ids.empty()) out << " (IDs " << ids.front() << "-" << ids.back() << ")";
    out << "\n";
  }
  return 0;
}

// The bank's typed questions (their current revisions) for a course
// platform; questions known only from a recorded test have no text to give.
int exportQuestions(Bank& b, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string format, target;
  bank::ListQuery query;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every argument here takes a value, so a lone trailing argument is an error.
    if (i + 1 >= args.size())
      throw Usage{startsWith(a, "--") ? a + " needs a value" : "unknown argument '" + a + "' of bank export"};
    if (a == "--format") format = args[++i];
    else if (a == "--out") target = args[++i];
    else if (a == "--search") query.search = args[++i];
    else if (a == "--topic") query.topic = args[++i];
    else throw Usage{"unknown argument '" + a + "' of bank export"};
  }
  if (format != "gift" && format != "moodle-xml") throw Usage{"bank export needs --format gift or moodle-xml"};
  std::vector<bank::Question> questions;
  int untyped = 0;
  for (const bank::ListedQuestion& l : b.list(query)) {
    const auto stored = b.question(l.id);
    // Questions without text are counted and named in the summary on err.
    if (!stored || !stored->typed) {
      ++untyped;
      continue;
    }
    questions.push_back(stored->question);
  }
  const std::string text = format == "gift" ? bank::writeGift(questions) : bank::writeMoodleXml(questions);
  // Without --out the exported text goes to out, and the count goes to err so it never mixes with
  // that text.
  if (target.empty()) {
    out << text;
  } else {
    std::error_code ec;
    // An existing file is refused, not replaced.
    if (fs::exists(target, ec)) throw bank::BankError(target + " exists already; name a new file");
    if (!replaceFile(target, text, workingNameFor(target))) throw bank::BankError(target + ": cannot be written");
    out << target << "\n";
  }
  err << questions.size() << (questions.size() == 1 ? " question" : " questions") << " exported";
  if (untyped > 0) err << "; " << untyped << " known only from recorded tests (no text) left out";
  err << "\n";
  return 0;
}

}  // namespace

int bankCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto usage = [&](const std::string& what) {
    err << "veltrane: " << what << "\n" << "Try 'veltrane --help'.\n";
    return 2;
  };
  fs::path folderPath = fs::current_path();
  std::string where;
  std::string command;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--folder" || a == "--bank") {
      if (i + 1 >= args.size()) return usage(a + " needs a value");
      // --folder and --bank are taken before or after the subcommand and are not passed to its
      // handler.
      if (a == "--folder") folderPath = args[i + 1];
      else where = args[i + 1];
      ++i;
    } else if (command.empty() && !startsWith(a, "--")) {
      command = a;
    } else if (command.empty()) {
      // Before the subcommand, only --folder and --bank are accepted.
      return usage("unknown option '" + a + "' of bank");
    } else {
      rest.push_back(a);
    }
  }
  static const std::set<std::string> kCommands = {"record", "list", "history", "backup", "import", "export"};
  if (command.empty()) return usage("bank needs a command: record, list, history, import, export or backup");
  if (!kCommands.count(command)) return usage("unknown bank command '" + command + "'");
  std::error_code ec;
  if (!fs::is_directory(folderPath, ec)) return usage("no folder '" + folderPath.string() + "'");
  const AppFolder folder(fs::absolute(folderPath, ec));
  if (where.empty()) where = defaultBankFile(folder).string();
  // backup is handled here, so its argument count is checked before the bank is opened.
  if (command == "backup" && rest.size() != 1) return usage("bank backup needs one file to write");
  if (command == "export") {
    // A wrong format is a usage error whether or not there is a bank yet.
    const auto f = std::find(rest.begin(), rest.end(), "--format");
    if (f == rest.end() || f + 1 == rest.end() || (f[1] != "gift" && f[1] != "moodle-xml"))
      return usage("bank export needs --format gift or moodle-xml");
  }
  try {
    bank::BankOptions options;
    // Reading a bank that is not there makes none.
    options.create = command == "record" || command == "import";
    Bank b = Bank::open(where, options);
    if (command == "record") return record(b, folder, rest, out, err);
    if (command == "list") return list(b, rest, out);
    if (command == "history") return history(b, folder, rest, out, err);
    if (command == "import") return importFiles(b, rest, out, err);
    if (command == "export") return exportQuestions(b, rest, out, err);
    // Only backup reaches this point, since every other subcommand returned above.
    b.backup(rest.front());
    out << rest.front() << "\n";
    return 0;
  } catch (const Usage& u) {
    // Usage thrown by a handler, after the bank was opened, still gives exit status 2.
    return usage(u.what);
  } catch (const bank::BankError& e) {
    err << "veltrane: " << e.what() << "\n";
    return 1;
  } catch (const StatsInputError& e) {
    err << "veltrane: " << e.what() << "; nothing was recorded\n";
    return 1;
  }
}

}  // namespace veltrane
