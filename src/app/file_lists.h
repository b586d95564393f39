// What the three lists of the main window show, and the file information
// texts under them. Names match without regard to case; shown names keep
// their own case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// "*.ANS*": a name holding ".ANS" in any case ("206A.ANS", "x.ansi").
bool matchesAnswerPattern(const std::string& name);
// "*.ANS" of the Load Ans dialog: a name ending in ".ANS" in any case.
bool hasAnswerExtension(const std::string& name);

// The regular files of `folder` whose names pass `keep` (every file when it
// is empty), sorted without regard to case (ties in byte order). Names that
// begin with "." are hidden and left out. A folder that cannot be listed
// gives an empty list.
std::vector<std::string> listFiles(const std::filesystem::path& folder,
                                   bool (*keep)(const std::string&) = nullptr);

// The reference-list entry for the answer files: the first whose index name
// (its name up to and including the first ".", then "iai") names a file of
// `indexFolder`, ignoring case. nullopt when none has one.
std::optional<std::string> firstIndexName(const std::vector<std::string>& answerFiles,
                                          const std::filesystem::path& indexFolder);

// " 2048  3/4/26 1:05:07 PM": the length with its leading blank, two blanks,
// and the local modification time. nullopt when the file cannot be read.
std::optional<std::string> fileInfoText(const std::filesystem::path& file);

// Copies `from` to `to` through a hidden working name beside `to`, checks that
// the copy has the source's size and only then renames it over `to`. A file
// already at `to` is replaced whole or not at all. Returns why it failed.
std::optional<std::string> copyFileWhole(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace veltrane
