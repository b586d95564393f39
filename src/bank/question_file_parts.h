// The parts the question-file readers and writers share: HTML with its
// images resolved, text helpers and the per-format readers. Internal to the
// bank layer; the interface is question_files.h.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/question_files.h"

namespace veltrane::bank::detail {

// An image a file holds: the name it gets in Question::images and its bytes.
struct FoundImage {
  std::string name;
  std::string bytes;
};

// Looks up an <img src> in the file or package being read; nullopt when the
// file does not hold it.
using ImageLookup = std::function<std::optional<FoundImage>(const std::string& src)>;

// sanitizeHtml with every <img src> passed through `mapSrc`: it returns the
// src to write, or "" to drop the image.
std::string sanitizeHtmlMapped(const std::string& html, const std::function<std::string(const std::string&)>& mapSrc);

// Sanitises `html` for question `q`: images the file holds (through
// `lookup`, or a data: address) are added to q.images under their name and
// the src rewritten to it; any other image is dropped and listed in
// `missing` as "<label>: <src>".
std::string cleanHtml(const std::string& html, const ImageLookup& lookup, Question& q,
                      std::vector<std::string>& missing, const std::string& label);

// True for PNG, JPEG, GIF and SVG without scripts, event attributes or
// foreign objects.
bool isSafeImage(const std::string& bytes);

std::string escapeHtml(const std::string& text);       // & < > "
std::string decodeEntities(const std::string& text);   // named, decimal, hex
std::optional<std::string> decodeBase64(const std::string& text);
std::string encodeBase64(const std::string& bytes);
std::string percentDecode(const std::string& text);
std::string percentEncode(const std::string& text);    // all but A-Z a-z 0-9 - . _ ~

// Plain text (escaped, line breaks as <br>) as HTML.
std::string plainToHtml(const std::string& text);
// A question's name for lists: its title, else the stem's first words.
std::string shortName(const Question& q);
std::string firstWords(const std::string& html);

// "$course$/top/Algebra/Linear" -> "Algebra/Linear"; "" for the top.
std::string topicOfCategory(const std::string& category);
std::string trim(const std::string& s);
std::size_t lineAt(const std::string& text, std::size_t offset);
void addTopic(Question& q, const std::string& topic);
// The topic an export writes as the question's category ("" when none or when
// the first topic would not read back as itself); the others go out as tags.
std::string categoryTopic(const Question& q);

// The MIME type of image bytes ("image/png"), "" when none of the four.
std::string imageMimeType(const std::string& bytes);

// XML parsed without DTD or entity expansion; "<shown>:<line>: ..." when
// malformed or declaring entities.
pugi::xml_document parseXml(const std::string& text, const std::string& shown);
std::size_t lineOfNode(const pugi::xml_node& node, const std::string& text);

QuestionFile readAiken(const std::string& text, const std::string& shown);
QuestionFile readGift(const std::string& text, const std::string& shown);
QuestionFile readMoodleXml(const std::string& text, const std::string& shown);
// One QTI assessment document; `lookup` finds the package's files.
void readQtiAssessment(const std::string& xml, const std::string& shownDoc, const ImageLookup& lookup,
                       QuestionFile& out);
QuestionFile readQtiPackage(const std::filesystem::path& file, const std::string& shown,
                            const PackageLimits& limits);

}  // namespace veltrane::bank::detail
