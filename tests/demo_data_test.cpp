// The files of practice test 206 (demo/), read as the program reads them:
// the answer files, the index files of both versions and the way version B
// maps onto version A through them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.h"

namespace veltrane {
namespace {

namespace fs = std::filesystem;

constexpr int kQuestions = 40;

fs::path demoFile(const std::string& name) {
  return fs::path(VELTRANE_TEST_DATA).parent_path().parent_path() / "demo" / name;
}

std::string readAll(const std::string& name) {
  std::ifstream in(demoFile(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Lines without their CR LF ends.
std::vector<std::string> readLines(const std::string& name) {
  std::string text = readAll(name);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

int value3(const std::string& line, int col) { return static_cast<int>(leadingNumber(mid(line, col, 3))); }

struct IndexFile {
  std::vector<std::string> items;  // item block, trailing blanks removed
  std::string key;                 // character 5 of each key-block line
};

IndexFile readIndex(const std::string& name) {
  std::vector<std::string> lines = readLines(name);
  IndexFile f;
  std::size_t i = 9;
  for (; i < lines.size() && !lines[i].empty(); ++i) f.items.push_back(trimRight(lines[i]));
  for (i += 3; i < lines.size() && !lines[i].empty(); ++i) f.key += charAt(lines[i], 5);
  return f;
}

// The option codes of an item line: from column 10, up to the first blank,
// at most five.
std::string codesOf(const std::string& item) {
  std::string codes = mid(item, 10, 5);
  return codes.substr(0, codes.find(' '));
}

struct Version {
  std::vector<std::string> answers;  // the answer file's lines
  IndexFile index;
};

Version version(char v) {
  std::string stem = std::string("206") + v;
  return {readLines(stem + ".ANS"), readIndex(stem + ".IAI")};
}

// Every file ends each of its lines, the last one included, with CR LF.
TEST(DemoData, EveryLineEndsWithCrLf) {
  for (const char* name : {"206A.ANS", "206B.ANS", "206A.IAI", "206B.IAI", "206A.TXT", "206B.TXT"}) {
    std::string text = readAll(name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_TRUE(endsWith(text, "\r\n")) << name;
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
      ASSERT_TRUE(p > 0 && text[p - 1] == '\r') << name << " at byte " << p;
  }
}

// Key line, weight line, then 25-30 students per version with distinct IDs
// and full-length lines whose marks stay within each question's options.
TEST(DemoData, AnswerFilesHoldKeyWeightAndStudents) {
  std::set<std::string> ids;
  for (char v : {'A', 'B'}) {
    SCOPED_TRACE(std::string("version ") + v);
    Version ver = version(v);
    const auto& lines = ver.answers;
    ASSERT_GE(lines.size(), 27u);
    EXPECT_LE(lines.size(), 32u);
    EXPECT_EQ(mid(lines[0], 1, 10), "999000111 ");
    EXPECT_EQ(trimRight(lines[0]).size(), 10u + kQuestions);
    EXPECT_EQ(midToEnd(lines[0], 11), ver.index.key);
    EXPECT_EQ(lines[1], "999000222 " + repeat('A', kQuestions));
    int omitted = 0;
    for (std::size_t n = 2; n < lines.size(); ++n) {
      const std::string& s = lines[n];
      ASSERT_EQ(s.size(), 10u + kQuestions) << s;
      std::string id = left(s, 9);
      EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << s;
      EXPECT_NE(left(id, 3), "999") << s;
      EXPECT_TRUE(ids.insert(id).second) << "duplicate ID " << id;
      EXPECT_EQ(charAt(s, 10), ' ');
      for (int q = 1; q <= kQuestions; ++q) {
        char mark = charAt(s, q + 10);
        if (mark == ' ') {
          ++omitted;
          continue;
        }
        int options = static_cast<int>(codesOf(ver.index.items[q - 1]).size());
        EXPECT_TRUE(mark >= 'A' && mark < 'A' + options) << s << " question " << q;
      }
    }
    EXPECT_GT(omitted, 0);
  }
}

// Both index files list the same 40 source questions, each with the same
// options, and their keys name the same source option: B's key letter and
// A's key letter point at one source option through the codes.
TEST(DemoData, IndexFilesDescribeTheSameQuestions) {
  Version a = version('A'), b = version('B');
  std::map<int, std::pair<std::string, char>> sourceInA;  // source -> codes, right code
  for (const Version* ver : {&a, &b}) {
    ASSERT_EQ(ver->index.items.size(), static_cast<std::size_t>(kQuestions));
    ASSERT_EQ(ver->index.key.size(), static_cast<std::size_t>(kQuestions));
    std::set<int> sources;
    for (int pos = 1; pos <= kQuestions; ++pos) {
      const std::string& item = ver->index.items[pos - 1];
      SCOPED_TRACE(item);
      EXPECT_EQ(value3(item, 1), pos);
      EXPECT_EQ(mid(item, 4, 1) + mid(item, 8, 2), "   ");
      int source = value3(item, 5);
      EXPECT_TRUE(source >= 1 && source <= kQuestions);
      sources.insert(source);
      std::string codes = codesOf(item);
      std::string sorted = codes;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_TRUE(sorted == "1234" || sorted == "12345") << codes;
      char right = ver->index.key[pos - 1];
      ASSERT_TRUE(right >= 'A' && right < 'A' + static_cast<int>(codes.size()));
      char rightCode = codes[right - 'A'];
      if (ver == &a) {
        sourceInA[source] = {sorted, rightCode};
      } else {
        ASSERT_TRUE(sourceInA.count(source));
        EXPECT_EQ(sourceInA[source].first, sorted);
        EXPECT_EQ(sourceInA[source].second, rightCode);
      }
    }
    EXPECT_EQ(sources.size(), static_cast<std::size_t>(kQuestions));
  }
  // The versions really are shuffled against each other.
  EXPECT_NE(a.index.items, b.index.items);
  EXPECT_NE(a.index.key, b.index.key);
}

// The merge of a version onto the reference through index files, as the
// intake does it: items reordered into the reference's question order by
// pairing source numbers, then each mark mapped by ranking option codes,
// with the lowest-code rule for codes other than "0", "1" and "3".
std::vector<std::string> mergeOnto(const IndexFile& reference, const IndexFile& file,
                                   const std::vector<std::string>& lines) {
  std::vector<std::string> ref, own = file.items;
  for (const auto& item : reference.items) ref.push_back(padRight(item, 17));
  auto bySource = [](const std::string& x, const std::string& y) { return value3(x, 5) < value3(y, 5); };
  std::sort(ref.begin(), ref.end(), bySource);
  std::sort(own.begin(), own.end(), bySource);
  std::vector<std::string> pairs;
  for (std::size_t r = 0; r < ref.size(); ++r) pairs.push_back(ref[r] + own[r]);
  std::sort(pairs.begin(), pairs.end(),
            [](const std::string& x, const std::string& y) { return value3(x, 1) < value3(y, 1); });

  std::vector<std::string> merged;
  for (const auto& line : lines) merged.push_back(left(line, 10));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::string& pair = pairs[i];
    auto ranked = [](const std::string& codes) {  // (code, letter), ascending by code
      std::vector<std::pair<char, char>> entries;
      for (std::size_t p = 0; p < codes.size() && p < 5 && codes[p] != ' '; ++p)
        entries.emplace_back(codes[p], static_cast<char>('A' + p));
      std::stable_sort(entries.begin(), entries.end());
      return entries;
    };
    auto refRanked = ranked(mid(pair, 10, 5));
    auto fileRanked = ranked(mid(pair, 27, 5));
    std::vector<std::pair<char, char>> letterPairs;  // (file letter, reference letter)
    for (std::size_t r = 0; r < fileRanked.size(); ++r) {
      char refLetter = r < refRanked.size() ? refRanked[r].second : ' ';
      char fileLetter = fileRanked[r].second;
      char code = fileRanked[r].first;
      if (r == 0 && code != '0' && code != '1' && code != '3') {
        if (code == '2') refLetter = static_cast<char>(refLetter + 5);
        else fileLetter = 'X';
      }
      letterPairs.emplace_back(fileLetter, refLetter);
    }
    std::stable_sort(letterPairs.begin(), letterPairs.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    int filePosition = value3(pair, 18);
    int j = static_cast<int>(fileRanked.size());
    for (std::size_t n = 0; n < lines.size(); ++n) {
      char c = charAt(lines[n], filePosition + 10);
      int rank = c - 'A' + 1;
      if (c != ' ' && rank >= 1 && rank <= j) c = letterPairs[rank - 1].second;
      merged[n] += c;
    }
  }
  return merged;
}

// The reference's letter for a version's mark, found by meaning: the source
// option the mark names, looked up among the reference's options of the
// same source question. Blank stays blank.
std::string byMeaning(const IndexFile& reference, const IndexFile& file, const std::string& line) {
  std::map<int, std::string> refCodes;  // source -> codes
  std::map<int, int> refPosition;
  for (const auto& item : reference.items) {
    refCodes[value3(item, 5)] = codesOf(item);
    refPosition[value3(item, 5)] = value3(item, 1);
  }
  std::string marks(reference.items.size(), '?');
  for (const auto& item : file.items) {
    int source = value3(item, 5);
    char mark = charAt(line, value3(item, 1) + 10);
    char out = ' ';
    std::string codes = codesOf(item);
    if (mark != ' ' && mark - 'A' >= static_cast<int>(codes.size())) {
      out = '?';
    } else if (mark != ' ') {
      char code = codes[mark - 'A'];
      out = static_cast<char>('A' + refCodes[source].find(code));
    }
    marks[refPosition[source] - 1] = out;
  }
  return left(line, 10) + marks;
}

// With A as the reference, B's key becomes A's key and every B sheet becomes
// the A sheet of the same answers; A merged through its own index file is
// unchanged. Every line of both files goes through the merge, so a mark
// outside a question's options or a code the lowest-code rule bends would
// show here.
TEST(DemoData, VersionBMergesOntoVersionA) {
  Version a = version('A'), b = version('B');
  std::vector<std::string> bLines(b.answers.begin() + 2, b.answers.end());
  bLines.push_back(b.answers[0]);  // the key line behind the students

  std::vector<std::string> merged = mergeOnto(a.index, b.index, bLines);

  EXPECT_EQ(merged.back(), a.answers[0]);
  EXPECT_EQ(left(a.index.key, 30), mid(a.answers[0], 11, 30));  // the first-file key check
  for (std::size_t n = 0; n + 1 < bLines.size(); ++n)
    EXPECT_EQ(merged[n], byMeaning(a.index, b.index, bLines[n])) << bLines[n];

  std::vector<std::string> aLines(a.answers.begin() + 2, a.answers.end());
  EXPECT_EQ(mergeOnto(a.index, a.index, aLines), aLines);
}

}  // namespace
}  // namespace veltrane
