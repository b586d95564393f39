// Question files of the course platforms and plain-text formats, in and out:
// Moodle XML (multichoice, truefalse), GIFT, Aiken and QTI 1.2 as the
// platforms export it (a .zip or a folder with its manifest). Pure: bytes
// and paths in, questions out; storing them is the store's business.
//
// Contract:
// - A file reads whole or not at all: any malformed part throws BankError
//   "<file>:<line>: <what>" (":<line>" left out where the format has none),
//   and no question of that file is returned.
// - Question types that are not multiple choice (essay, matching, numeric,
//   short answer, ...) are not read; each is listed in `skipped` as
//   "<type>: <the question's name or first words>".
// - HTML is sanitised (sanitizeHtml); images inside the file (base64 in
//   Moodle XML, files in a QTI package) come in `Question::images`; an
//   image the file only points at (a remote address, a missing file) is
//   never fetched and is listed in `missingImages`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/question.h"

namespace veltrane::bank {

enum class QuestionFormat { MoodleXml, Gift, Aiken, Qti };

struct QuestionFile {
  QuestionFormat format = QuestionFormat::Aiken;
  std::vector<Question> questions;
  std::vector<std::string> skipped;        // "essay: Describe the water cycle"
  std::vector<std::string> missingImages;  // "question 3: https://example.org/a.png"
};

// Bounds on a QTI package, so a damaged or hostile zip cannot fill memory:
// an entry over `entryBytes` once unpacked (whatever its header claims), a
// package over `totalBytes` read or more than `entries` entries is refused.
struct PackageLimits {
  std::size_t entryBytes = std::size_t{64} << 20;
  std::size_t totalBytes = std::size_t{256} << 20;
  std::size_t entries = 20000;
};

// The format by content (and a .zip / folder for QTI). Throws BankError
// naming the file when it is none of the four.
QuestionFormat detectQuestionFormat(const std::filesystem::path& file);

// Reads one file (or QTI folder / zip). `shown` is the name used in messages.
// A package entry or folder path that is absolute or climbs out with ".."
// is refused whole.
QuestionFile readQuestionFile(const std::filesystem::path& file, const std::string& shown,
                              const PackageLimits& limits = {});

// The same from bytes already in memory (not for QTI packages).
QuestionFile parseQuestionText(const std::string& bytes, QuestionFormat format, const std::string& shown);

// Written back for a course platform; reading the result gives the same
// questions (stem, options, key, topics, images).
std::string writeGift(const std::vector<Question>& questions);
std::string writeMoodleXml(const std::vector<Question>& questions);

// The safe subset: p, br, b, strong, i, em, u, sub, sup, ul, ol, li, table,
// thead, tbody, tr, th, td, span, div, pre, code, img (src, alt, width,
// height only). Scripts, styles, event attributes, links' javascript: and
// every other element or attribute are removed (an element's text kept,
// a script's or style's dropped); attributes come out double-quoted.
std::string sanitizeHtml(const std::string& html);

// The HTML as plain text (tags dropped, entities decoded, spaces folded),
// for lists and searches.
std::string plainText(const std::string& html);

}  // namespace veltrane::bank
