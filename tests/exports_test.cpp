// The export files read back: CSV parsed, the workbook unzipped, JSON
// parsed, each equal to the model; escaping of outside text; failures that
// name their file; stale files removed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "command_runner.h"
#include "analysis/critical_r.h"
#include "report/exports.h"
#include "report/svg_charts.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

using testing::TempFolder;

// RFC 4180 records; fails the test on a bare LF or a missing final CR LF.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // quoted is true inside a quoted part of a field. wasQuoted marks a field that opened with a
  // quote and is cleared at each comma and record end, so quoting can open only at the very start
  // of a field.
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one literal quote, and i skips the second one, so
      // the cell "q""t" reads back as q"t.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !wasQuoted) {
      // A quote opens quoting only when it is the first character of a field. Elsewhere it falls
      // through to the last branch and is kept as text.
      quoted = wasQuoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      wasQuoted = false;
    } else if (c == '\r') {
      // Every record must end in CR LF. The CR closes both the field and the record, and the ++i
      // below steps over the LF. A failed EXPECT does not stop the parse.
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "CR without LF at " << i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      wasQuoted = false;
      ++i;
    } else {
      // An LF outside quotes with no CR before it fails the test. Inside quotes, CR LF is field
      // text, as the LineBreak case needs.
      EXPECT_NE(c, '\n') << "bare LF at " << i;
      field += c;
    }
  }
  // After a final CR LF both row and field are empty. Text that ends without one leaves a partial
  // record, and that record is not returned.
  EXPECT_TRUE(row.empty() && field.empty()) << "last record not ended by CR LF";
  return rows;
}

// A numeric CSV cell must have a decimal point with at least four digits after it: "0.500000"
// passes with six, "0.5" fails.
double number(const std::string& s) {
  EXPECT_NE(s.find('.'), std::string::npos) << s;
  EXPECT_GE(s.size() - s.find('.') - 1, 4u) << s;  // at least 4 decimals
  return std::stod(s);
}

std::string run(const std::string& command) { return testing::commandOutput(command); }

// A class with outside text that must not act: IDs that look like formulas
// or markup, a comma and a quote; two versions; grades; six stages.
ItemAnalysis sampleAnalysis() {
  // The eight IDs below take versions 0, 1, 0, 1 and so on, in the order listed, from the v++ % 2
  // in the loop.
  ItemAnalysisInput in;
  in.title = "Quiz <b>\"7\"</b>";
  in.optimize = "Reliability";
  in.itemCount = 5;
  in.scored = "11111";
  in.versionKeys = {"ABCDA", "BACDA"};
  const std::vector<std::pair<std::string, std::string>> students = {
      {"=1+2", "ABCDA"}, {"-12", "ABCDB"}, {"@SUM(A1)", "ABCAB"}, {"+1", "AB DC"},
      {"<script>", "BBCAC"}, {"a,b", "CCAAA"}, {"q\"t", "DDBBB"}, {"plain", "ABCDA"}};
  int v = 0;
  for (const auto& [id, marks] : students) in.addStudent(id, (v++) % 2, marks);
  in.masteryPercent = 85;
  // The critical values depend on the student count, so this line must come after the addStudent
  // loop.
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  GradeKey key;
  // The leading comma leaves the first entry blank, so the grades A to F start at the second row.
  parseGradeKey(",90,80,70,60,0", key);
  in.gradeKey = key;
  // Only the first mask is set, and it selects items 1 to 4 of 5. The JSON test reads it back as
  // stages[1] with items 1, 2, 3, 4, and finds stages[2] empty.
  in.stageMasks = {std::string("11110"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // The item 0 in the first row comes back in the JSON as a null item, and each missing
  // reliability comes back as null.
  in.dropTable = {{0, 0, 0.41, 0}, {1, 5, 0.52, 50}, {2, 2, 0.6, 63}, {3, 1, 0.7, 75}, {4, 3, std::nullopt, 63},
                  {5, 4, std::nullopt, 50}};
  return analyseItems(in);
}

// Each case holds a name for the failure message, the input text and the expected CSV cell.
struct CsvCase {
  const char* name;
  const char* text;
  const char* field;
};

TEST(Exports, CsvTextFields) {
  // Text that starts with =, -, @, + or a tab gets a leading apostrophe. Text with a comma, a
  // quote or CR LF is wrapped in quotes, with inner quotes doubled. A formula with a comma gets
  // both, and the apostrophe goes inside the quotes.
  const CsvCase cases[] = {
      {"Plain", "S001", "S001"},        {"Formula", "=1+2", "'=1+2"},       {"Minus", "-12", "'-12"},
      {"At", "@SUM(A1)", "'@SUM(A1)"}, {"Plus", "+1", "'+1"},            {"Comma", "a,b", "\"a,b\""},
      {"Quote", "q\"t", "\"q\"\"t\""}, {"FormulaWithComma", "=a,b", "\"'=a,b\""}, {"Tab", "\tx", "'\tx"},
      {"LineBreak", "a\r\nb", "\"a\r\nb\""}, {"Empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(csvText(c.text), c.field) << c.name;
  // csvNumber prints six decimals. Negative zero, and anything that rounds to zero such as -1e-9,
  // prints without a sign.
  EXPECT_EQ(csvNumber(-0.0), "0.000000");
  EXPECT_EQ(csvNumber(-1e-9), "0.000000");
  EXPECT_EQ(csvNumber(0.1234567), "0.123457");
  EXPECT_EQ(csvNumber(-0.5), "-0.500000");
  EXPECT_EQ(decimalText(0.8406, 3), "0.841");  // the HTML rounds, never cuts
  EXPECT_EQ(decimalText(-0.0004, 3), "0.000");
  // 12.5 is exact in binary, so rounding half to even gives 12, not 13.
  EXPECT_EQ(decimalText(12.5, 0), "12");      // half to even, as the binary value says
}

TEST(Exports, FormatList) {
  std::string error;
  EXPECT_EQ(parseExportFormats("csv", error), kExportCsv);
  // Case and surrounding spaces are ignored, and duplicates collapse into one bit of the mask. An
  // unknown name fails, and so does an empty entry, including the one left by a trailing comma.
  EXPECT_EQ(parseExportFormats(" CSV , json ", error), kExportCsv | kExportJson);
  EXPECT_EQ(parseExportFormats("all", error), kExportAll);
  EXPECT_EQ(parseExportFormats("xlsx,html,xlsx", error), kExportXlsx | kExportHtml);
  EXPECT_FALSE(parseExportFormats("csv,pdf", error));
  EXPECT_EQ(error, "unknown format 'pdf' (csv, xlsx, json, html, grades or all)");
  EXPECT_FALSE(parseExportFormats("", error));
  EXPECT_FALSE(parseExportFormats("csv,", error));
}

TEST(Exports, CsvReadsBackAsTheModel) {
  const ItemAnalysis a = sampleAnalysis();
  TempFolder dir;
  const ExportOutcome outcome = writeExports(a, kExportCsv, dir.path(), "OptRel");
  ASSERT_TRUE(outcome.ok()) << outcome.errors.front();
  // A CSV export is three files under the base name: items, options and students.
  ASSERT_EQ(outcome.written.size(), 3u);

  const auto items = parseCsv(dir.readText("OptRel-items.csv"));
  // One header row plus one row per item.
  ASSERT_EQ(items.size(), a.items.size() + 1);
  EXPECT_EQ(items[0], (std::vector<std::string>{"item", "key", "n", "p", "r_it", "r_ir", "alpha_if_deleted", "sig",
                                                "omit", "flags", "decision"}));
  for (std::size_t j = 0; j < a.items.size(); ++j) {
    const ItemResult& it = a.items[j];
    const auto& row = items[j + 1];
    ASSERT_EQ(row.size(), 11u);
    EXPECT_EQ(std::stoi(row[0]), it.item);
    EXPECT_EQ(row[1], it.key);
    EXPECT_EQ(std::stoi(row[2]), it.n);
    // The tolerance 5e-7 is half the last printed digit of a six-decimal cell.
    EXPECT_NEAR(number(row[3]), it.p, 5e-7);
    EXPECT_NEAR(number(row[4]), it.rIt, 5e-7);
    EXPECT_NEAR(number(row[5]), it.rIr, 5e-7);
    EXPECT_NEAR(number(row[6]), it.alphaIfDeleted, 5e-7);
    EXPECT_EQ(row[7], it.sig);
    EXPECT_NEAR(number(row[8]), it.omit, 5e-7);
    EXPECT_EQ(row[9], flagText(it.flags));
    EXPECT_EQ(row[10], it.decision);
  }
  // Item 1 has key A in version A and key B in version B, so its key cell joins the two as "A/B".
  EXPECT_EQ(items[1][1], "A/B");  // versions with different keys

  const auto options = parseCsv(dir.readText("OptRel-options.csv"));
  EXPECT_EQ(options[0].size(), 13u);
  // at walks the option rows in item-then-option order. The final check confirms there are no
  // extra rows.
  std::size_t at = 1;
  for (const auto& it : a.items)
    for (const auto& o : it.options) {
      ASSERT_LT(at, options.size());
      const auto& row = options[at++];
      EXPECT_EQ(std::stoi(row[0]), it.item);
      EXPECT_EQ(row[1], o.option);
      EXPECT_EQ(row[2], o.isKey ? "1" : "0");
      EXPECT_EQ(std::stoi(row[3]), o.count);
      EXPECT_NEAR(number(row[7]), o.rPb, 5e-7);
      // Columns 8 to 12 hold the five group values of an option.
      for (int g = 0; g < 5; ++g) EXPECT_NEAR(number(row[8 + static_cast<std::size_t>(g)]), o.groups[g], 5e-7);
    }
  EXPECT_EQ(at, options.size());

  const auto students = parseCsv(dir.readText("OptRel-students.csv"));
  ASSERT_EQ(students.size(), a.students.size() + 1);
  EXPECT_EQ(students[0].back(), "percent_s5");
  // Rows keep the input order. Formula-like IDs keep their apostrophe. The comma and quote IDs
  // come back plain, because parsing removes the quoting.
  EXPECT_EQ(students[1][0], "'=1+2");
  EXPECT_EQ(students[2][0], "'-12");
  EXPECT_EQ(students[3][0], "'@SUM(A1)");
  EXPECT_EQ(students[4][0], "'+1");
  EXPECT_EQ(students[6][0], "a,b");
  EXPECT_EQ(students[7][0], "q\"t");
  for (std::size_t i = 0; i < a.students.size(); ++i) {
    const auto& row = students[i + 1];
    const StudentResult& s = a.students[i];
    ASSERT_EQ(row.size(), 12u);
    // Version 0 is written as A, version 1 as B.
    EXPECT_EQ(row[1], std::string(1, static_cast<char>('A' + s.version)));
    EXPECT_EQ(std::stoi(row[2]), s.answered);
    EXPECT_NEAR(number(row[3]), s.raw, 5e-7);
    EXPECT_EQ(row[4], "5");
    // The max is the item count, 5. A raw score of 4 gives 4 / 5 * 100 = 80.
    EXPECT_NEAR(number(row[5]), s.raw / 5.0 * 100, 5e-7);
    EXPECT_EQ(row[6], a.gradeNames[s.grade]);
    EXPECT_NEAR(number(row[7]), s.stagePercent[0], 5e-5);
    // The second stage has no mask, so its percent cell stays empty.
    EXPECT_EQ(row[8], "");  // empty stage
  }
}

TEST(Exports, JsonReadsBackAsTheModel) {
  const ItemAnalysis a = sampleAnalysis();
  TempFolder dir;
  ASSERT_TRUE(writeExports(a, kExportJson, dir.path(), "R").ok());
  // The JSON keeps full double precision, so the numbers are compared with EXPECT_DOUBLE_EQ rather
  // than a decimal tolerance.
  const auto j = nlohmann::json::parse(dir.readText("R.json"));
  EXPECT_EQ(j["title"], a.title);
  EXPECT_EQ(j["test"]["n"], a.test.n);
  EXPECT_DOUBLE_EQ(j["test"]["reliability"].get<double>(), a.test.reliability);
  EXPECT_DOUBLE_EQ(j["test"]["ci95_lower"].get<double>(), *a.test.ciLower);
  ASSERT_EQ(j["items"].size(), a.items.size());
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    const auto& item = j["items"][i];
    EXPECT_EQ(item["item"], a.items[i].item);
    EXPECT_DOUBLE_EQ(item["r_ir"].get<double>(), a.items[i].rIr);
    EXPECT_DOUBLE_EQ(item["alpha_if_deleted"].get<double>(), a.items[i].alphaIfDeleted);
    std::string flags;
    // The flag strings are joined with ';' so they can be compared with flagText.
    for (const auto& f : item["flags"]) flags += (flags.empty() ? "" : ";") + f.get<std::string>();
    EXPECT_EQ(flags, flagText(a.items[i].flags));
    ASSERT_EQ(item["options"].size(), a.items[i].options.size());
    EXPECT_DOUBLE_EQ(item["options"][0]["r_pb"].get<double>(), a.items[i].options[0].rPb);
  }
  ASSERT_EQ(j["students"].size(), a.students.size());
  EXPECT_EQ(j["students"][4]["id"], "<script>");  // JSON keeps the text as it is
  EXPECT_EQ(j["students"][6]["id"], "q\"t");
  // Stage 2 is empty, so each student's percent for it is null.
  EXPECT_TRUE(j["students"][0]["stage_percent"][1].is_null());
  ASSERT_EQ(j["stages"].size(), 6u);
  EXPECT_EQ(j["stages"][1]["items"], nlohmann::json({1, 2, 3, 4}));
  EXPECT_TRUE(j["stages"][2]["empty"].get<bool>());
  ASSERT_EQ(j["drop_table"].size(), 6u);
  EXPECT_TRUE(j["drop_table"][0]["item"].is_null());
  EXPECT_TRUE(j["drop_table"][5]["reliability"].is_null());
  EXPECT_EQ(j["drop_table"][2]["item"], 2);
}

// Cells of one sheet: reference -> {type attribute, style, value or inline text}.
struct Cell {
  // type is the t attribute, style the s attribute, and value the text of <v> or of the inline
  // <t>.
  std::string type, style, value;
};
// The value of attribute `name` in a tag's attribute text, "" when absent.
std::string attribute(const std::string& attrs, const std::string& name) {
  // The leading space keeps a short name such as "t" from matching the tail of a longer attribute
  // name.
  const auto at = attrs.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  // The 3 skips the space, the '=' and the opening quote. For name "t", the value starts 4
  // characters after at.
  const auto from = at + name.size() + 3;
  return attrs.substr(from, attrs.find('"', from) - from);
}

// Text between the first <tag ...> and </tag> in `body`, "" when absent.
std::string element(const std::string& body, const std::string& tag) {
  const auto open = body.find("<" + tag);
  if (open == std::string::npos) return "";
  // The text starts after the '>' of the opening tag, so that tag's attributes are skipped. The
  // closing tag is searched from there.
  const auto from = body.find('>', open) + 1;
  return body.substr(from, body.find("</" + tag + ">", from) - from);
}

std::map<std::string, Cell> sheetCells(const std::string& xml) {
  std::map<std::string, Cell> cells;
  for (std::size_t at = xml.find("<c "); at != std::string::npos; at = xml.find("<c ", at + 1)) {
    const auto tagEnd = xml.find('>', at);
    // attrs starts at the space after "<c", so attribute() can also find the first attribute,
    // which it looks for with a leading space.
    const std::string attrs = xml.substr(at + 2, tagEnd - at - 2);
    Cell c;
    c.type = attribute(attrs, "t");
    c.style = attribute(attrs, "s");
    // A self-closing cell tag ends in '/' and has no body, so its value stays "".
    if (attrs.back() != '/') {
      const std::string body = xml.substr(tagEnd + 1, xml.find("</c>", tagEnd) - tagEnd - 1);
      // Number cells keep their value in <v>, and inline strings keep theirs in <t>.
      c.value = body.find("<v>") != std::string::npos ? element(body, "v") : element(body, "t");
    }
    // Cells are keyed by their reference, such as "A1". A missing reference reads back as an empty
    // Cell through operator[].
    cells[attribute(attrs, "r")] = c;
  }
  return cells;
}

TEST(Exports, XlsxOpensWithSheetsFormatsAndStrings) {
  const ItemAnalysis a = sampleAnalysis();
  TempFolder dir;
  ASSERT_TRUE(writeExports(a, kExportXlsx, dir.path(), "OptRel").ok());
  // Quoting the path keeps spaces in the temporary folder's path from splitting the shell command.
  const std::string file = "'" + (dir.path() / "OptRel.xlsx").string() + "'";
  // unzip -p prints one member of the archive to standard output.
  const std::string workbook = run("unzip -p " + file + " xl/workbook.xml");
  for (const char* sheet : {"Items", "Options", "Students", "Test"})
    EXPECT_NE(workbook.find(std::string("name=\"") + sheet + "\""), std::string::npos) << sheet;

  const std::string itemsXml = run("unzip -p " + file + " xl/worksheets/sheet1.xml");
  // The pane is frozen below the header row.
  EXPECT_NE(itemsXml.find("ySplit=\"1\""), std::string::npos);
  EXPECT_NE(itemsXml.find("state=\"frozen\""), std::string::npos);
  auto items = sheetCells(itemsXml);
  EXPECT_EQ(items["A1"].value, "item");
  for (std::size_t j = 0; j < a.items.size(); ++j) {
    // Row 1 is the header, so item j sits in row j + 2.
    const std::string row = std::to_string(j + 2);
    EXPECT_EQ(std::stoi(items["A" + row].value), a.items[j].item);
    // The sheet stores the full double, hence the 1e-12 tolerance.
    EXPECT_NEAR(std::stod(items["E" + row].value), a.items[j].rIt, 1e-12);
    EXPECT_EQ(items["J" + row].value, flagText(a.items[j].flags));
  }
  // Flagged and unflagged rows differ in their style.
  std::set<std::string> flaggedStyles, plainStyles;
  for (std::size_t j = 0; j < a.items.size(); ++j)
    (a.items[j].flags ? flaggedStyles : plainStyles).insert(items["D" + std::to_string(j + 2)].style);
  // The sample must contain both flagged and plain rows, or the check that the two style sets
  // share no style would pass without testing anything.
  ASSERT_FALSE(flaggedStyles.empty());
  ASSERT_FALSE(plainStyles.empty());
  for (const auto& s : flaggedStyles) EXPECT_EQ(plainStyles.count(s), 0u);
  const std::string styles = run("unzip -p " + file + " xl/styles.xml");
  EXPECT_NE(styles.find("formatCode=\"0.0000\""), std::string::npos);

  const std::string studentsXml = run("unzip -p " + file + " xl/worksheets/sheet3.xml");
  auto students = sheetCells(studentsXml);
  // IDs are string cells, never formulas; numbers are number cells.
  EXPECT_EQ(students["A2"].type, "inlineStr");
  // Unlike the CSV, the workbook keeps the ID as written, without the apostrophe, and it contains
  // no <f> formula element anywhere.
  EXPECT_EQ(students["A2"].value, "=1+2");
  // The raw sheet XML holds "<script>" escaped as entities.
  EXPECT_EQ(students["A6"].value, "&lt;script&gt;");
  EXPECT_EQ(studentsXml.find("<f>"), std::string::npos);
  // No t attribute marks a number cell.
  EXPECT_EQ(students["D2"].type, "");
  EXPECT_NEAR(std::stod(students["D2"].value), a.students[0].raw, 1e-6);

  auto test = sheetCells(run("unzip -p " + file + " xl/worksheets/sheet4.xml"));
  // On the Test sheet, row 6 holds the KR20 label with the reliability in B6 and the lower
  // confidence bound in B7.
  EXPECT_EQ(test["A6"].value, "KR20");
  EXPECT_NEAR(std::stod(test["B6"].value), a.test.reliability, 1e-12);
  EXPECT_NEAR(std::stod(test["B7"].value), *a.test.ciLower, 1e-12);
}

TEST(Exports, HtmlEscapesOutsideTextAndNeedsNothingElse) {
  const ItemAnalysis a = sampleAnalysis();
  std::ostringstream out;
  writeHtml(a, out);
  const std::string html = out.str();
  EXPECT_NE(html.find("Quiz &lt;b&gt;&quot;7&quot;&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  // The page must hold no script and no reference to an outside file.
  for (const char* forbidden : {"<script", "<link", "src=", "href=", "@import", "url("})
    EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;
  EXPECT_EQ(htmlEscape("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
  // Charts: histogram, map, a trace per flagged item (but one everyone got right), the TABLE R1 curve.
  int flagged = 0;
  // The bool adds 0 or 1, counting the items that are both flagged and have an option trace.
  for (const auto& it : a.items) flagged += it.flags != 0 && hasOptionTrace(it);
  std::size_t svgs = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++svgs;
  // Three charts are always there, plus one trace for each counted item.
  EXPECT_EQ(svgs, 3u + static_cast<std::size_t>(flagged));
  EXPECT_NE(html.find("TABLE R1"), std::string::npos);
}

// A teacher reads the flags in words and sees no flat trace for an item
// everyone got right; the files for other programs keep the codes.
TEST(Exports, HtmlSaysFlagsInWordsAndCsvAndJsonKeepTheCodes) {
  ItemAnalysisInput in;
  in.title = "Quiz";
  in.itemCount = 3;
  in.scored = "111";
  in.versionKeys = {"ABC"};
  // All four students chose A for item 1, so that item has no variance.
  for (const char* marks : {"ABC", "ABD", "ACD", "ADA"}) in.addStudent("S", 0, marks);
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  const ItemAnalysis a = analyseItems(in);
  ASSERT_EQ(flagText(a.items[0].flags), "no_variance;too_easy;weak");

  std::ostringstream html, csv, json;
  writeHtml(a, html);
  writeItemsCsv(a, csv);
  writeJson(a, json);
  // The HTML item table shows the flags as words, not as the codes.
  EXPECT_NE(html.str().find("<td class=\"t\">everyone right</td><td class=\"t\"></td></tr>"), std::string::npos);
  EXPECT_EQ(html.str().find("no_variance;"), std::string::npos) << "no codes in the item table";
  EXPECT_NE(html.str().find("<p>Everyone chose the key of item 1, so it has no option trace.</p>"), std::string::npos);
  // This title would label an SVG trace for item 1.
  EXPECT_EQ(html.str().find("<title>Item 1 (key A)</title>"), std::string::npos) << "no trace of item 1";
  EXPECT_NE(csv.str().find("no_variance;too_easy;weak"), std::string::npos);
  EXPECT_NE(json.str().find("\"no_variance\""), std::string::npos);
}

TEST(Exports, FailedFileIsNamedAndTheOthersAreWritten) {
  const ItemAnalysis a = sampleAnalysis();
  TempFolder dir;
  // A folder where the options table should go: its rename fails.
  std::filesystem::create_directories(dir.path() / "R-options.csv" / "x");
  // The old JSON must still be replaced even though another file fails.
  dir.writeText("R.json", "old");
  const ExportOutcome outcome = writeExports(a, kExportCsv | kExportJson, dir.path(), "R");
  ASSERT_EQ(outcome.errors.size(), 1u);
  // rfind(prefix, 0) == 0 checks that the error begins with the full path followed by ": ".
  EXPECT_EQ(outcome.errors[0].rfind((dir.path() / "R-options.csv").string() + ": ", 0), 0u) << outcome.errors[0];
  // The three files that did succeed are still listed as written.
  EXPECT_EQ(outcome.written.size(), 3u);
  EXPECT_NE(dir.readText("R.json"), "old");
  // No temporary file is left behind: items, students and the JSON only.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.is_regular_file()) files.insert(entry.path().filename().string());
  // Only regular files are counted, so the R-options.csv folder is left out of the set.
  EXPECT_EQ(files, (std::set<std::string>{"R-items.csv", "R-students.csv", "R.json"}));

  // The folder does not exist, so the HTML file cannot be created, and the error names R.html.
  const ExportOutcome missing = writeExports(a, kExportHtml, dir.path() / "nowhere", "R");
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_NE(missing.errors[0].find("R.html: cannot create the file"), std::string::npos) << missing.errors[0];
}

TEST(Exports, RemoveKeepsOnlyTheChosenFormats) {
  TempFolder dir;
  // Every file name of every format is created under OptDis.
  for (const auto& name : exportFileNames("OptDis", kExportAll)) dir.writeText(name, "x");
  dir.writeText("OptRel.json", "other report");
  dir.writeText("OptDis.txt", "report");
  // Only the OptDis files of formats not chosen are removed. Other base names and other extensions
  // stay.
  EXPECT_TRUE(removeExports(dir.path(), "OptDis", kExportCsv).empty());
  for (const auto& name : exportFileNames("OptDis", kExportAll))
    EXPECT_EQ(dir.exists(name), name.find(".csv") != std::string::npos) << name;
  EXPECT_TRUE(dir.exists("OptRel.json"));
  EXPECT_TRUE(dir.exists("OptDis.txt"));
}

}  // namespace
}  // namespace veltrane
