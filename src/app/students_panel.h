// What the Students window shows and saves, decided without a toolkit: the
// roster as a table (with the answer files' IDs it lacks, so the teacher can
// name them), the topics of an answer file as item/topic rows, the
// feedback slips of the answer files as a PDF, and their grade files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/slips_command.h"
#include "core/app_folder.h"
#include "core/settings.h"
#include "input/roster.h"

namespace veltrane {

struct RosterTable {
  std::filesystem::path file;                  // roster.csv of the folder
  std::vector<std::string> columns;            // the roster's header (a new one: id,name,email,section)
  std::vector<std::vector<std::string>> rows;  // the roster's rows, then one per ID it lacks
  std::size_t known = 0;                       // rows from the roster; the rest are IDs from the answers
  bool byteOrderMark = false;
  std::string problem;  // the roster could not be read: the message; the table is then empty
};

// The roster of `folder` and the IDs of `answerFiles` (names in ANSWERS) it lacks.
RosterTable rosterTableFor(const AppFolder& folder, const std::vector<std::string>& answerFiles,
                           const OptionSettings& options);

// Saves the table to its file (working name, then rename). Rows of IDs from
// the answers with nothing filled in beside the ID are left out; every other
// row is kept. Returns "" or the reason nothing was saved (a row without an
// ID, an ID twice: "row 4: ...", counting the table's rows from 1).
std::string saveRosterTable(const RosterTable& table);

struct TopicRow {
  std::string item, topic;
};

// Every question of ANSWERS/`answerFile` (1..N) with its topics from the
// topics file, one row per question and topic, in question order; a question
// without a topic has one row with an empty topic. `problem` gets the message
// when the topics file cannot be read.
std::vector<TopicRow> topicRowsFor(const AppFolder& folder, const std::string& answerFile,
                                   const OptionSettings& options, std::string& problem);

// Saves `rows` (rows without a topic left out) as the topics file of ANSWERS/`answerFile`
// after checking them against its questions. Returns "" or the reason
// nothing was saved ("row 3: ...").
std::string saveTopicRows(const AppFolder& folder, const std::string& answerFile, const std::vector<TopicRow>& rows,
                          const OptionSettings& options);

struct SlipsOutcome {
  std::filesystem::path pdf;  // empty when nothing was written
  std::string messages;       // what the slips command said (missing IDs, failures)
};

// The slips of `answerFiles` as RESULTS/<first name>-slips.pdf, drawn by
// `writer`, `perPage` (1, 2 or 4) to a sheet of paper.
SlipsOutcome printSlips(const AppFolder& folder, const std::vector<std::string>& answerFiles,
                        const SlipPdfWriter& writer, int perPage = 1);

struct GradesOutcome {
  std::vector<std::filesystem::path> files;  // the grade files written (none when nothing was)
  std::string messages;                      // students the roster lacks, failures
};

// The grade files of `answerFiles` (names in ANSWERS), scored as `stats`
// scores them with their regrade decisions, in RESULTS: named after the
// first file and numbered rather than replacing earlier ones.
GradesOutcome writeGrades(const AppFolder& folder, const std::vector<std::string>& answerFiles);

}  // namespace veltrane
