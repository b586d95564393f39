// The class list: reading (encodings, bad rows), lookup, writing back, and
// the merge of what an import knows.
#include <gtest/gtest.h>

#include "input/roster.h"
#include "temp_folder.h"

namespace veltrane {
namespace {

// Header names keep their padding, but IDs are trimmed for lookup. The blank line and the
// all-empty row produce no rows, so two remain.
TEST(Roster, ReadsColumnsRowsAndLooksUpTrimmedIds) {
  const Roster r = parseRoster(
      "ID , Name,email,section,house\r\n"
      "  101 ,Ann Lee,ann@school.test,7B,Red\r\n"
      "\r\n"
      ",,,,\r\n"
      "102,\"Lee, Bo\",,7A\r\n",  // short row: the last cell is filled empty
      "roster.csv");
  // Column names are stored exactly as written, spaces included.
  ASSERT_EQ(r.columns, (std::vector<std::string>{"ID ", " Name", "email", "section", "house"}));
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[1].line, 5);
  const RosterRow* ann = r.find("101");
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->line, 2);
  EXPECT_EQ(r.displayName(*ann), "Ann Lee");
  // Column names are matched regardless of case.
  EXPECT_EQ(r.cell(*ann, "HOUSE"), "Red");
  // The ID is trimmed before the search. The short row's missing last cell reads as empty.
  EXPECT_EQ(r.cell(*r.find(" 102 "), "house"), "");
  EXPECT_EQ(r.displayName(*r.find("102")), "Lee, Bo");
  EXPECT_EQ(r.find("103"), nullptr);
  // An empty ID matches no row.
  EXPECT_EQ(r.find(""), nullptr);
  EXPECT_FALSE(r.byteOrderMark);
}

// With no name column, the display name is the first name, a space, then the last name. An empty
// first name leaves the last name alone. The delimiter here is a semicolon, not a comma.
TEST(Roster, NameFromFirstAndLastWhenNoNameColumn) {
  const Roster r = parseRoster("last_name;first_name;id\nLee;Ann;1\nKim;;2\n", "r.csv");  // semicolons
  EXPECT_EQ(r.displayName(*r.find("1")), "Ann Lee");
  EXPECT_EQ(r.displayName(*r.find("2")), "Kim");
}

// All three byte forms must decode to the same UTF-8 name. byteOrderMark is set for the BOM file
// and also for the Windows-1252 file.
TEST(Roster, EncodingsBecomeUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool bom;
  };
  const Case cases[] = {
      {"utf8", "id,name\n1,J\xC3\xBCrgen \xE2\x82\xAC\n", false},
      {"utf8_bom", "\xEF\xBB\xBFid,name\n1,J\xC3\xBCrgen \xE2\x82\xAC\n", true},
      // Windows-1252: 0xFC is u-umlaut, 0x80 the euro sign.
      {"cp1252", "id,name\n1,J\xFCrgen \x80\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Roster r = parseRoster(c.bytes, "r.csv");
    EXPECT_EQ(r.displayName(*r.find("1")), "J\xC3\xBCrgen \xE2\x82\xAC");
    EXPECT_EQ(r.byteOrderMark, c.bom);
  }
}

// Each refusal is a RosterError naming the file and, where one applies, the line, as "r.csv:3: …".
// An empty file has no line number.
TEST(Roster, RefusalsNameFileAndLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"no_id_column", "student,name\n1,Ann\n", "r.csv:1: expected a column \"id\" in the header, found \"student,name\""},
      {"empty_file", "", "r.csv: expected a header row with a column \"id\", found an empty file"},
      {"too_many_fields", "id,name\n1,Ann\n2,Bo,extra\n", "r.csv:3: expected at most 2 fields as in the header, found 3"},
      {"duplicate_id", "id,name\n1,Ann\n2,Bo\n 1 ,Cy\n", "r.csv:4: duplicate ID \"1\", also on line 2"},
      {"no_id", "id,name\n,Ann\n", "r.csv:2: expected an ID in column \"id\", found an empty field"},
      {"column_twice", "id,Name,name\n", "r.csv:1: column \"name\" appears twice"},
      // Not UTF-8 (0xFC alone), and 0x81 is undefined in Windows-1252.
      {"neither_encoding", "id,name\n1,J\xFCrgen\n2,\x81x\n",
       "r.csv:3: expected UTF-8 or Windows-1252 text, found byte 0x81 (save the file as CSV UTF-8)"},
      {"unclosed_quote", "id,name\n1,\"Ann\n", "r.csv:2: expected a closing quote for the field opened here"},
      // The text is checked whole before its rows: a fault further down wins over a bad row.
      {"text_before_rows", "id,name\n1,Ann\n1,Bo\n2,x\"y\"\n3,\"Cy\"z\n",
       "r.csv:5: expected a delimiter or the line end after a closing quote, found 'z'"},
      {"nul_byte", std::string("id,name\n1,A\0n\n", 14), "r.csv:2: expected text, found binary data (a NUL byte)"},
      {"first_bad_row_wins", "id,name\n,Ann\n1,Bo,x\n", "r.csv:2: expected an ID in column \"id\", found an empty field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parseRoster(c.bytes, "r.csv");
      ADD_FAILURE() << "no error";
    } catch (const RosterError& e) {
      EXPECT_EQ(e.text, c.message);
    }
    // parseRosterLookup must refuse the same input with the same message.
    try {  // the lookup reads with the same checks
      parseRosterLookup(c.bytes, "r.csv", {"name"});
      ADD_FAILURE() << "no error from the lookup";
    } catch (const RosterError& e) {
      EXPECT_EQ(e.text, c.message);
    }
  }
}

// Three sources must agree for each case: the full rows, the lookup parsed straight from the
// bytes, and the lookup built from the rows. Cell indices follow the order of the wanted columns:
// 0 is group, 1 is the absent "missing" column, 2 is id.
TEST(Roster, LookupAgreesWithTheRowsOnEveryQuotingAndLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"crlf_quotes", "\xEF\xBB\xBFID ;Group;name\r\n 7 ;\"a;\"\"b\"\"\";\"two\r\nlines\"\r\n\r\n8;;x\r\n9\r\n"},
      {"lone_cr", "id,group\r1,\"x\ry\"\r2,\"\"\r3,z"},
      {"tabs_cp1252", "name\tid\tgroup\nJ\xFCrgen\t1\tF\n\t2\tM\n"},
      {"trailing_delimiter", "id,group,\n1,\n2,\"M\",\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Roster rows = parseRoster(c.bytes, "r.csv");
    const RosterLookup lookup = parseRosterLookup(c.bytes, "r.csv", {"GROUP", "missing", "id"});
    const RosterLookup fromRows = rosterLookup(rows, {"GROUP", "missing", "id"});
    EXPECT_EQ(lookup.columns, rows.columns);
    EXPECT_EQ(lookup.column("group"), rows.column("group"));
    ASSERT_EQ(lookup.rowCount(), rows.rows.size());
    ASSERT_EQ(fromRows.rowCount(), rows.rows.size());
    const int idColumn = rows.column("id");
    for (const RosterRow& row : rows.rows) {
      // The ID is taken from the row's raw cell through the column index found by name.
      const std::string id = row.cells[static_cast<std::size_t>(idColumn)];
      SCOPED_TRACE(id);
      for (const RosterLookup* l : {&lookup, &fromRows}) {
        ASSERT_TRUE(l->cell(id, 0).has_value());
        EXPECT_EQ(*l->cell(id, 0), rows.cell(row, "group"));
        // A wanted column absent from the header gives an empty string for a known ID, not an
        // empty optional.
        EXPECT_EQ(*l->cell(id, 1), "");
        EXPECT_EQ(*l->cell(id, 2), id);
        EXPECT_EQ(*l->cell(" " + id + " ", 0), rows.cell(row, "group"));  // IDs compared trimmed
      }
    }
    // Unknown and empty IDs give no value.
    EXPECT_FALSE(lookup.cell("404", 0).has_value());
    EXPECT_FALSE(lookup.cell("", 0).has_value());
  }
  // Doubled quotes inside a quoted field become one quote. A CR LF inside quotes comes back as a
  // bare LF, "x\ny".
  const RosterLookup quoted = parseRosterLookup("id,group\n1,\"a,\"\"b\"\"\"\n2,\"x\r\ny\"\n", "r.csv", {"group"});
  EXPECT_EQ(*quoted.cell("1", 0), "a,\"b\"");
  EXPECT_EQ(*quoted.cell("2", 0), "x\ny");
}

TEST(Roster, LookupOfManyRowsFindsEachOnce) {
  // Enough rows to grow the ID table several times; IDs that differ only late.
  std::string csv = "id,group\n";
  // 7919 shares no factor with 100000, so i*7919 % 100000 gives 5000 distinct IDs. Rows where i %
  // 3 is nonzero get "F"; every third row, starting at 0, gets "M".
  for (int i = 0; i < 5000; ++i) csv += "S" + std::to_string(i * 7919 % 100000) + "," + (i % 3 ? "F" : "M") + "\n";
  const RosterLookup lookup = parseRosterLookup(csv, "r.csv", {"group"});
  ASSERT_EQ(lookup.rowCount(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const auto cell = lookup.cell("S" + std::to_string(i * 7919 % 100000), 0);
    ASSERT_TRUE(cell.has_value()) << i;
    EXPECT_EQ(*cell, i % 3 ? "F" : "M");
  }
  // The modulus keeps every ID below 100000, so S100000 was never added.
  EXPECT_FALSE(lookup.cell("S100000", 0).has_value());
  // The batch of a class's IDs gives what one lookup at a time gives, in
  // order, unknown and padded IDs included.
  std::vector<std::string> ids;
  // Indices 3, 10, 17, and so on are unknown "X" IDs. The rest carry a leading space that the
  // lookup trims.
  for (int i = 0; i < 300; ++i) ids.push_back(i % 7 == 3 ? "X" + std::to_string(i) : " S" + std::to_string(i * 7919 % 100000));
  const auto cells = lookup.cells(ids, 0);
  ASSERT_EQ(cells.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(cells[i], lookup.cell(ids[i], 0)) << i;
  // Index 3 is the unknown "X3". Index 1 is S7919, and 1 % 3 gives "F".
  EXPECT_FALSE(cells[3].has_value());
  EXPECT_EQ(cells[1], std::optional<std::string_view>("F"));
  // Column 1 lies past the single wanted column. The result still has one entry per ID, each of
  // them empty.
  EXPECT_TRUE(lookup.cells(ids, 1).size() == ids.size() && !lookup.cells(ids, 1)[1]);  // no such wanted column
  // A roster changed since it was read: the first row of an ID counts.
  Roster changed = parseRoster("id,group\n1,F\n", "r.csv");
  // A second "1" and an empty ID are added after parsing. The lookup built from the rows keeps the
  // first "1" and skips the empty one, so its count stays 1.
  changed.add("1");
  changed.add("");
  const RosterLookup fromRows = rosterLookup(changed, {"group"});
  EXPECT_EQ(fromRows.rowCount(), 1u);
  EXPECT_EQ(*fromRows.cell("1", 0), "F");
}

TEST(Roster, UndefinedCp1252BytesInsideValidUtf8AreFine) {
  // 0x81 and 0x9D as continuation bytes of UTF-8 (U+0141, U+045D) are valid.
  const Roster r = parseRoster("id,name\n1,\xC5\x81\xD1\x9D\n", "r.csv");
  EXPECT_EQ(r.displayName(*r.find("1")), "\xC5\x81\xD1\x9D");
}

TEST(Roster, WriteKeepsUnknownColumnsAndNeutralisesFormulas) {
  testing::TempFolder dir;
  const auto path = dir.path() / "roster.csv";
  // Row 2's name starts with "=" and contains quotes.
  dir.writeText("roster.csv", "id,name,house,notes\n1,Ann,Red,\"likes, commas\"\n2,=HYPERLINK(\"x\"),Blue,\n");
  Roster r = readRoster(path);
  r.set(*r.find("2"), "email", "bo@school.test");
  // Writing appends the new email column last and fills it empty in other rows. Lines end in CR
  // LF. A value starting with "=" gains a leading apostrophe and is quoted, with its quotes
  // doubled.
  writeRoster(r, path);
  EXPECT_EQ(dir.readText("roster.csv"),
            "id,name,house,notes,email\r\n"
            "1,Ann,Red,\"likes, commas\",\r\n"
            "2,\"'=HYPERLINK(\"\"x\"\")\",Blue,,bo@school.test\r\n");
  // Read back: same rows; the name keeps its apostrophe and is not rewritten again.
  const Roster back = readRoster(path);
  EXPECT_EQ(back.cell(*back.find("1"), "notes"), "likes, commas");
  // Rewriting the read-back roster reproduces the file byte for byte. The apostrophe already
  // present is not added again.
  EXPECT_EQ(rosterText(back), dir.readText("roster.csv"));
  // Only the roster is left in the folder: the working file was renamed.
  int files = 0;
  // Any working file left beside the roster would push the count past 1.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Roster, Cp1252FileIsWrittenBackAsUtf8WithBom) {
  const Roster r = parseRoster("id,name\n1,J\xFCrgen\n", "r.csv");
  // Windows-1252 input is written as UTF-8 behind a BOM, with CR LF line ends.
  EXPECT_EQ(rosterText(r), "\xEF\xBB\xBFid,name\r\n1,J\xC3\xBCrgen\r\n");
}

TEST(Roster, MergeAddsAndUpdatesNeverDeletesOrBlanks) {
  Roster r = parseRoster("id,name,email,house\n1,Ann,ann@old.test,Red\n2,Bo,,Blue\n", "r.csv");
  // The merge returns one message per changed ID. Empty fields in an entry leave existing cells
  // alone. The padded " 3 " is trimmed into a new row "3", and columns the roster lacked are
  // appended in the order their values first appear.
  const auto changes = mergeIntoRoster(
      r, {RosterEntry{"1", "Ann", "", "", "ann@new.test", "7B", "", ""},   // email changed, section new
          RosterEntry{"2", "", "", "", "", "", "", ""},                   // nothing known: nothing blanked
          RosterEntry{" 3 ", "", "Cy", "Day", "cy@x.test", "", "S-3", ""}});
  // Entry 2 changed nothing, so it has no message.
  EXPECT_EQ(changes, (std::vector<std::string>{"updated 1: email, section", "added 3 (Cy Day)"}));
  EXPECT_EQ(r.columns, (std::vector<std::string>{"id", "name", "email", "house", "section", "first_name",
                                                 "last_name", "sis_id"}));
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.cell(*r.find("1"), "email"), "ann@new.test");
  EXPECT_EQ(r.cell(*r.find("1"), "house"), "Red");
  EXPECT_EQ(r.displayName(*r.find("2")), "Bo");
  EXPECT_EQ(r.cell(*r.find("2"), "house"), "Blue");
  EXPECT_EQ(r.cell(*r.find("3"), "sis_id"), "S-3");
  EXPECT_EQ(r.cell(*r.find("3"), "house"), "");
  // A second merge of the same entries changes nothing.
  EXPECT_TRUE(mergeIntoRoster(r, {RosterEntry{"1", "Ann", "", "", "ann@new.test", "7B", "", ""}}).empty());
}

TEST(Roster, PathIsInTheProgramFolderUnlessOverridden) {
  // Without an override, the roster is roster.csv in the given folder. An override path is used as
  // it stands.
  EXPECT_EQ(rosterPath("/p"), std::filesystem::path("/p/roster.csv"));
  EXPECT_EQ(rosterPath("/p", std::filesystem::path("/q/class.csv")), std::filesystem::path("/q/class.csv"));
  testing::TempFolder dir;
  // A missing file gives an empty optional rather than an error.
  EXPECT_FALSE(readRosterIfPresent(dir.path() / "roster.csv").has_value());
}

}  // namespace
}  // namespace veltrane
