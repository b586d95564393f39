/*
 * Tests the question-bank layer: format detection, the Moodle XML, GIFT, Aiken and QTI readers
 * (QTI as a folder, a manifest or a zip), the HTML sanitiser and plain-text folding, and the GIFT
 * and Moodle XML writers. Readers run against fixture files under the test data bank folder, while
 * zips and malformed inputs are built in temporary folders or inline strings. Failures surface as
 * BankError, and errorOf turns one into its message so the exact wording can be compared. The
 * export test reads every fixture, writes it out, parses it back and compares field by field, so
 * readers and writers must agree.
 */
#include "bank/question_files.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <utility>

#include "temp_folder.h"

namespace veltrane::bank {
namespace {

namespace fs = std::filesystem;

// Root of the fixture bank; VELTRANE_TEST_DATA must be defined at build time as the test data
// directory.
const fs::path kBank = fs::path(VELTRANE_TEST_DATA) / "bank";

// Returns the whole file as a std::string of bytes, used for fixture text, image bytes and zip
// archives alike.
std::string readFile(const fs::path& p) { return testing::TempFolder::readFile(p); }

// A zip of `entries` (name, bytes), deflated.
void writeZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries) {
  // ASSERT_* in this void helper only returns from the helper, so after a failed assertion the
  // caller keeps running and fails later on its own read.
  zipFile z = zipOpen64(zip.string().c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    // Each entry gets a zeroed zip_fileinfo, no extra fields and no comment, deflate at the
    // default level; the final 0 turns zip64 off, so sizes stay in the 32-bit header fields that
    // the liar case patches.
    ASSERT_EQ(zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0),
              ZIP_OK);
    zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(z);
  }
  // zipClose writes the central directory; without it a reader finds no index of the entries.
  zipClose(z, nullptr);
}

// The QTI fixture folder's files, as zip entries.
std::vector<std::pair<std::string, std::string>> qtiEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  // Names are made relative to the qti folder with forward slashes, so "web_resources/Uploaded
  // Media/dot.png" keeps its subfolders inside the zip; directory iteration order is unspecified,
  // so entry order can differ between filesystems.
  for (const auto& e : fs::recursive_directory_iterator(kBank / "qti")) {
    if (e.is_regular_file()) entries.emplace_back(fs::relative(e.path(), kBank / "qti").generic_string(), readFile(e.path()));
  }
  return entries;
}

// Keeps option order, so comparing these lists checks both the texts and the positions the answer
// letters refer to.
std::vector<std::string> optionTexts(const Question& q) {
  std::vector<std::string> texts;
  for (const QuestionOption& o : q.options) texts.push_back(o.html);
  return texts;
}

using Strings = std::vector<std::string>;

// ---------------------------------------------------------------- sanitising

struct HtmlCase {
  const char* name;
  std::string html;
  std::string expected;
};

// Each HtmlCase pairs one input with its exact output; the lambda at the end of the instantiation
// turns the case's name into the test name.
class Sanitize : public ::testing::TestWithParam<HtmlCase> {};

// Hostile and sloppy HTML comes out as the safe subset; the result is stable
// when sanitised again (the store may do so).
TEST_P(Sanitize, KeepsOnlyTheSafeSubset) {
  const HtmlCase& c = GetParam();
  EXPECT_EQ(sanitizeHtml(c.html), c.expected);
  // Sanitising the expected output again must leave it unchanged, so every expected string is
  // itself a fixed point.
  EXPECT_EQ(sanitizeHtml(c.expected), c.expected);
}

// The cases pin down the rules: script, style, iframe, svg and object vanish with their content,
// while a dropped link keeps its text; stray closing tags are dropped and open elements are closed
// at the end; attributes are re-quoted with double quotes and inner quotes become &quot;; image
// attributes come out as src, alt, width whatever the input order, and a size that is not all
// digits, like "1e9px", is dropped.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Sanitize,
    ::testing::Values(
        HtmlCase{"ScriptDroppedWithItsText", "<p>a<script>alert('<p>')</script>b</p>", "<p>ab</p>"},
        HtmlCase{"ScriptInAnyCaseAndSpacing", "<SCRIPT type=x>x</script >y<script>z</scriptx></script>!", "y!"},
        HtmlCase{"EventAttributesRemoved", "<b onclick=\"x()\">b</b><img src=a.png onerror=alert(1)>",
                 "<b>b</b><img src=\"a.png\">"},
        HtmlCase{"JavascriptLinkKeepsItsText", "<a href=\"javascript:alert(1)\">click</a>", "click"},
        HtmlCase{"RemoteAndOddImagesDropped",
                 "<img src=\"http://evil.example/x.png\"><img src=\"//evil.example/y.png\"><img src=\"data:image/png;base64,AA\">"
                 "<img src=\"/etc/passwd\"><img>t",
                 "t"},
        HtmlCase{"StylesAndClassesGone", "<style>p{color:red}</style><p style=\"color:red\" class=x>t</p>", "<p>t</p>"},
        HtmlCase{"FramesSvgAndObjectsGoneWithContent",
                 "<iframe src=\"http://x\">i</iframe><svg><script>s</script><text>v</text></svg><object>o</object>ok", "ok"},
        HtmlCase{"CommentHidingAScript", "<!--<script>-->x<!-- a -- b -->y", "xy"},
        HtmlCase{"UnfinishedTagAtTheEnd", "x<img src=\"a.png\" onerror=", "x"},
        HtmlCase{"QuoteCannotBreakOutOfAnAttribute", "<img src='a.png\" onerror=\"x' alt=\"q\">",
                 "<img src=\"a.png&quot; onerror=&quot;x\" alt=\"q\">"},
        HtmlCase{"OpenElementsClosedStrayOnesDropped", "</b><table><tr><td colspan=2 onmouseover=x>1</div><b>2",
                 "<table><tr><td colspan=\"2\">1<b>2</b></td></tr></table>"},
        HtmlCase{"EntitiesOneWay", "a &amp; b &lt;c&gt; &#60;script&#x3E; &nbsp;&bogus; 1 < 2",
                 "a &amp; b &lt;c&gt; &lt;script&gt; \u00a0&amp;bogus; 1 &lt; 2"},
        HtmlCase{"ImageSizeDigitsOnly", "<IMG SRC=\"a b.png\" WIDTH=\"40\" height=\"1e9px\" alt='x &amp; y'>",
                 "<img src=\"a b.png\" alt=\"x &amp; y\" width=\"40\">"},
        HtmlCase{"AllowedElementsKept",
                 "<p><strong>s</strong><em>e</em><u>u</u>H<sub>2</sub>O x<sup>2</sup></p><ul><li>1</li></ul><pre><code>c</code></pre><br/>",
                 "<p><strong>s</strong><em>e</em><u>u</u>H<sub>2</sub>O x<sup>2</sup></p><ul><li>1</li></ul><pre><code>c</code></pre><br>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags go, script content goes with them, entities are decoded (&nbsp; ends as an ordinary space),
// and the newline and the gaps between paragraphs and cells fold to single spaces; empty input
// gives an empty result.
TEST(PlainText, DropsTagsAndScriptsDecodesAndFolds) {
  EXPECT_EQ(plainText("<p>Hello&nbsp;<b>world</b></p><p>2 &lt; 3</p>\n<script>x()</script><td>a</td><td>b</td>"),
            "Hello world 2 < 3 a b");
  EXPECT_EQ(plainText(""), "");
}

// ---------------------------------------------------------------- readers

TEST(QuestionFiles, DetectsEachFormatByContent) {
  // Detection looks at content, and the QTI case passes a folder rather than a file.
  EXPECT_EQ(detectQuestionFormat(kBank / "moodle.xml"), QuestionFormat::MoodleXml);
  EXPECT_EQ(detectQuestionFormat(kBank / "gift.txt"), QuestionFormat::Gift);
  EXPECT_EQ(detectQuestionFormat(kBank / "aiken.txt"), QuestionFormat::Aiken);
  EXPECT_EQ(detectQuestionFormat(kBank / "qti"), QuestionFormat::Qti);
  testing::TempFolder tmp;
  tmp.writeText("notes.txt", "Just some notes.\nNothing to ask.\n");
  // The inner try checks the exact message and then rethrows, so both the BankError type and its
  // text are verified.
  EXPECT_THROW(
      {
        try {
          detectQuestionFormat(tmp.path() / "notes.txt");
        } catch (const BankError& e) {
          EXPECT_EQ(std::string(e.what()), (tmp.path() / "notes.txt").string() + ": is none of Moodle XML, GIFT, Aiken or QTI");
          throw;
        }
      },
      BankError);
}

// Categories and tags become topics, the image comes out of the file, the
// remote one is named, HTML is cleaned, the essay is listed and left out,
// and fractions above 0 are the accepted answers.
TEST(QuestionFiles, ReadsMoodleXml) {
  // The second argument is the name used in messages, as the zip tests show with a bare "up.zip"
  // prefix.
  const QuestionFile f = readQuestionFile(kBank / "moodle.xml", "moodle.xml");
  EXPECT_EQ(f.format, QuestionFormat::MoodleXml);
  ASSERT_EQ(f.questions.size(), 3u);
  EXPECT_EQ(f.skipped, Strings{"essay: Water cycle"});
  // A remote image is not fetched; it is reported as "question N: src" with N counted from 1.
  EXPECT_EQ(f.missingImages, Strings{"question 1: https://example.org/remote.png"});

  const Question& slope = f.questions[0];
  EXPECT_EQ(slope.title, "Slope");
  EXPECT_EQ(slope.sourceId, "ALG-7");
  EXPECT_EQ(slope.stemHtml, "<p>What is the slope of the line in <img src=\"line graph.png\" alt=\"graph\">?</p>more");
  EXPECT_EQ(optionTexts(slope), (Strings{"1", "<b>2</b>", "4/2", "None of these"}));
  EXPECT_EQ(acceptedLetters(slope), "BC");  // 100% and the 50% partial answer
  EXPECT_TRUE(slope.keepOptionOrder);
  EXPECT_EQ(slope.topics, (Strings{"Algebra", "lines", "Grade 8"}));
  ASSERT_EQ(slope.images.size(), 1u);
  // Bytes 1 to 3 of a PNG signature spell "PNG", so this shows the embedded image came out as
  // decoded bytes rather than as encoded text.
  EXPECT_EQ(slope.images.at("line graph.png").substr(1, 3), "PNG");
  EXPECT_EQ(slope.images.at("line graph.png").size(), 73u);
  // An empty string from checkQuestion means the question passed its checks.
  EXPECT_EQ(checkQuestion(slope), "");

  const Question& primes = f.questions[1];
  EXPECT_EQ(primes.stemHtml, "Which are prime? (x &lt; y)");
  EXPECT_EQ(acceptedLetters(primes), "AC");  // the -100% answer is not accepted
  EXPECT_FALSE(primes.keepOptionOrder);
  EXPECT_EQ(primes.topics, Strings{"Algebra"});

  const Question& square = f.questions[2];
  EXPECT_EQ(optionTexts(square), (Strings{"True", "False"}));
  EXPECT_EQ(acceptedLetters(square), "A");
  EXPECT_EQ(square.topics, Strings{"Geometry"});
}

TEST(QuestionFiles, ReadsGift) {
  const QuestionFile f = readQuestionFile(kBank / "gift.txt", "gift.txt");
  EXPECT_EQ(f.format, QuestionFormat::Gift);
  // Unsupported GIFT types yield no Question and are listed here instead, which is why only 4 of
  // the questions remain.
  EXPECT_EQ(f.skipped, (Strings{"essay: Essay", "numerical: Pi", "matching: Match the capitals.", "shortanswer: Short"}));
  ASSERT_EQ(f.questions.size(), 4u);

  const Question& sum = f.questions[0];
  EXPECT_EQ(sum.title, "Sum");
  EXPECT_EQ(sum.sourceId, "AR-1");
  EXPECT_EQ(sum.stemHtml, "What is 2 + 2 = ?<br>(Write the number.)");
  EXPECT_EQ(optionTexts(sum), (Strings{"four", "three", "five"}));  // feedback after # dropped
  EXPECT_EQ(acceptedLetters(sum), "A");
  EXPECT_EQ(sum.topics, (Strings{"Arithmetic", "mental"}));

  const Question& ratio = f.questions[1];
  EXPECT_EQ(ratio.stemHtml, "<p>The ratio 1:2 as a <b>fraction</b>?</p>");
  EXPECT_EQ(optionTexts(ratio), (Strings{"1/2", "2/4", "2/1", "{1}"}));
  EXPECT_EQ(acceptedLetters(ratio), "AB");
  EXPECT_EQ(ratio.topics, Strings{"Arithmetic"});

  EXPECT_EQ(f.questions[2].stemHtml, "The sun rises in the east.");
  EXPECT_EQ(optionTexts(f.questions[2]), (Strings{"True", "False"}));
  EXPECT_EQ(acceptedLetters(f.questions[2]), "A");

  const Question& shape = f.questions[3];
  EXPECT_EQ(shape.stemHtml, "Which shape has &lt;3&gt; sides?");  // [plain]: no markup
  EXPECT_EQ(shape.topics, Strings{"Geometry"});  // Moodle's "Default for ..." folder left out
}

TEST(QuestionFiles, ReadsAiken) {
  const QuestionFile f = readQuestionFile(kBank / "aiken.txt", "aiken.txt");
  ASSERT_EQ(f.questions.size(), 2u);
  EXPECT_EQ(f.questions[0].stemHtml, "What is the capital of France?");
  EXPECT_EQ(optionTexts(f.questions[0]), (Strings{"Paris", "Rome", "Madrid"}));
  EXPECT_EQ(acceptedLetters(f.questions[0]), "A");
  // A stem spread over two lines is joined with <br>.
  EXPECT_EQ(f.questions[1].stemHtml, "Which of these is a prime number,<br>when counted from one?");
  EXPECT_EQ(optionTexts(f.questions[1]), (Strings{"9", "7"}));
  EXPECT_EQ(acceptedLetters(f.questions[1]), "B");
}

// Shared by the three QTI input forms, so folder, manifest and zip must give the same questions,
// including image bytes read from the "Uploaded Media" folder.
void expectQtiFixture(const QuestionFile& f) {
  EXPECT_EQ(f.format, QuestionFormat::Qti);
  EXPECT_EQ(f.skipped, Strings{"essay_question: Essay"});
  // The missing image is reported with its src exactly as written, %20 and placeholder included.
  EXPECT_EQ(f.missingImages, Strings{"question 1: $IMS-CC-FILEBASE$/Uploaded%20Media/gone.png"});
  ASSERT_EQ(f.questions.size(), 3u);
  const Question& colour = f.questions[0];
  EXPECT_EQ(colour.sourceId, "q100");
  EXPECT_EQ(colour.stemHtml, "<div><p>What colour is the dot? <img src=\"dot.png\"> </p></div>");
  EXPECT_EQ(optionTexts(colour), (Strings{"Red", "Blue", "<i>Green</i>"}));
  EXPECT_EQ(acceptedLetters(colour), "B");
  ASSERT_EQ(colour.images.count("dot.png"), 1u);
  EXPECT_EQ(colour.images.at("dot.png"), readFile(kBank / "qti/web_resources/Uploaded Media/dot.png"));
  EXPECT_EQ(checkQuestion(colour), "");
  EXPECT_EQ(acceptedLetters(f.questions[1]), "B");   // true/false: False
  EXPECT_EQ(acceptedLetters(f.questions[2]), "AC");  // multiple answers; <not> names the wrong one
}

// Passing the manifest file reads the same package as passing its folder.
TEST(QuestionFiles, ReadsQtiFolderZipAndManifest) {
  expectQtiFixture(readQuestionFile(kBank / "qti", "qti"));
  expectQtiFixture(readQuestionFile(kBank / "qti" / "imsmanifest.xml", "imsmanifest.xml"));
  testing::TempFolder tmp;
  writeZip(tmp.path() / "quiz.zip", qtiEntries());
  EXPECT_EQ(detectQuestionFormat(tmp.path() / "quiz.zip"), QuestionFormat::Qti);
  expectQtiFixture(readQuestionFile(tmp.path() / "quiz.zip", "quiz.zip"));
}

// Returns the BankError message, or "(no error)" when the call returns normally, so a missing
// throw shows up as a string mismatch; other exception types propagate and fail the test.
std::string errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const BankError& e) {
    return e.what();
  }
  return "(no error)";
}

// A zip that climbs out, starts at the root, or unpacks beyond the limits is
// refused whole, whatever its header claims.
TEST(QuestionFiles, RefusesHostileZips) {
  testing::TempFolder tmp;
  // Each archive is the valid QTI fixture plus the extra entries, so a refusal can only come from
  // what was added.
  auto zipWith = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> extra) {
    auto entries = qtiEntries();
    entries.insert(entries.end(), extra.begin(), extra.end());
    writeZip(tmp.path() / name, entries);
    return tmp.path() / name;
  };
  // Parent climbs, absolute paths and backslash-separated climbs are all refused, so backslashes
  // count as separators too.
  EXPECT_EQ(errorOf([&] { readQuestionFile(zipWith("up.zip", {{"../../evil.png", "x"}}), "up.zip"); }),
            "up.zip: the entry \"../../evil.png\" points outside the package; nothing is read");
  EXPECT_EQ(errorOf([&] { readQuestionFile(zipWith("abs.zip", {{"/etc/evil", "x"}}), "abs.zip"); }),
            "abs.zip: the entry \"/etc/evil\" points outside the package; nothing is read");
  EXPECT_EQ(errorOf([&] { readQuestionFile(zipWith("back.zip", {{"a\\..\\..\\evil", "x"}}), "back.zip"); }),
            "back.zip: the entry \"a\\..\\..\\evil\" points outside the package; nothing is read");

  // Only entryBytes is lowered; 20000 zero bytes deflate to far less, so the limit must be applied
  // to the unpacked size.
  PackageLimits small;
  small.entryBytes = 8192;
  const fs::path big = zipWith("big.zip", {{"quiz1/zeros.bin", std::string(20000, '\0')}});
  EXPECT_EQ(errorOf([&] { readQuestionFile(big, "big.zip", small); }),
            "big.zip: the entry \"quiz1/zeros.bin\" is larger than 8192 bytes unpacked");

  // The same entry claiming 16 bytes: unpacking stops at the claim and the
  // checksum fails.
  const fs::path liar = tmp.path() / "liar.zip";
  // The 5000 spaces of padding keep the real unpacked size far above the forged 16 bytes.
  writeZip(liar, {{"imsmanifest.xml", std::string(5000, ' ') + readFile(kBank / "qti/imsmanifest.xml")}});
  std::string bytes = readFile(liar);
  // Patches the uncompressed-size field in the central directory header (offset 24) and the local
  // header (offset 22) with little-endian 16; find takes the first match, which suffices for this
  // single-entry archive.
  for (const char* signature : {"PK\x01\x02", "PK\x03\x04"}) {
    const std::size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const std::size_t field = at + (signature[2] == 1 ? 24 : 22);  // uncompressed size
    bytes.replace(field, 4, std::string("\x10\x00\x00\x00", 4));
  }
  tmp.writeText("liar.zip", bytes);
  // With a claim of 16 bytes the entry is under 8192, so the refusal comes from the checksum
  // failing, reported as "damaged" rather than as too large.
  EXPECT_EQ(errorOf([&] { readQuestionFile(liar, "liar.zip", small); }), "liar.zip: the entry \"imsmanifest.xml\" is damaged");
}

struct BadFile {
  const char* name;
  QuestionFormat format;
  std::string text;
  std::string expected;
};

class Malformed : public ::testing::TestWithParam<BadFile> {};

// A malformed file names the file and line and gives no question.
TEST_P(Malformed, NamesFileAndLine) {
  const BadFile& c = GetParam();
  // Messages take the form "f:LINE: reason" with lines counted from 1; a whole-file fault such as
  // a missing <quiz> has no line.
  EXPECT_EQ(errorOf([&] { parseQuestionText(c.text, c.format, "f"); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Malformed,
    ::testing::Values(
        BadFile{"AikenAnswerBeyondOptions", QuestionFormat::Aiken, "Q?\nA. x\nB. y\nANSWER: E\n",
                "f:4: ANSWER: \"E\" names none of the options A-B"},
        BadFile{"AikenMissingAnswer", QuestionFormat::Aiken, "Ok?\nA. x\nB. y\nANSWER: A\n\nQ?\nA. x\nB. y\n",
                "f:6: the question has no ANSWER: line"},
        BadFile{"AikenLineAfterOptions", QuestionFormat::Aiken, "Q?\nA. x\nB. y\nNext?\n",
                "f:4: expected option C. or ANSWER:, found \"Next?\""},
        BadFile{"AikenOneOption", QuestionFormat::Aiken, "Q?\nA. x\nANSWER: A\n",
                "f:3: the question has 1 option(s); A. and B. at least"},
        BadFile{"GiftUnclosedAnswers", QuestionFormat::Gift, "Good {=a ~b}\n\nQ {=a\n~b\n", "f:3: the answers' { has no closing }"},
        BadFile{"GiftNoRightAnswer", QuestionFormat::Gift, "// c\n\nQ {\n~a\n~b\n}", "f:3: no answer is marked right (= or ~%50%)"},
        BadFile{"GiftUnclosedTitle", QuestionFormat::Gift, "::T Q {=a ~b}", "f:1: the title has no closing ::"},
        BadFile{"GiftTextBeforeAnswers", QuestionFormat::Gift, "Q {\nso =a ~b}", "f:2: answers must start with = or ~"},
        BadFile{"GiftBadWeight", QuestionFormat::Gift, "Q {=a\n~%half%b}", "f:2: the weight \"%half%b\" is not %number%"},
        BadFile{"MoodleBrokenXml", QuestionFormat::MoodleXml, "<quiz>\n<question type=\"multichoice\">\n</quiz>",
                "f:3: not well-formed XML (Start-end tags mismatch)"},
        BadFile{"MoodleEntities", QuestionFormat::MoodleXml,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE quiz [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n<quiz>&b;</quiz>",
                "f:2: declares entities (<!ENTITY), which are not read"},
        BadFile{"MoodleNotAQuiz", QuestionFormat::MoodleXml, "<html/>", "f: not a Moodle XML quiz (no <quiz> element)"},
        BadFile{"MoodleNoRightAnswer", QuestionFormat::MoodleXml,
                "<quiz>\n<question type=\"multichoice\"><name><text>N</text></name>\n<answer fraction=\"0\"><text>a</text></answer>"
                "<answer fraction=\"0\"><text>b</text></answer></question></quiz>",
                "f:2: multichoice \"N\" has no answer with a fraction above 0"},
        BadFile{"MoodleBadFraction", QuestionFormat::MoodleXml,
                "<quiz><question type=\"multichoice\">\n<answer fraction=\"all\"><text>a</text></answer></question></quiz>",
                "f:2: the answer's fraction \"all\" is not a number"},
        BadFile{"QtiNoScore", QuestionFormat::Qti,
                "<questestinterop><item ident=\"i\" title=\"T\">\n<presentation><response_lid rcardinality=\"Single\"><render_choice>"
                "<response_label ident=\"a\"/><response_label ident=\"b\"/></render_choice></response_lid></presentation></item>"
                "</questestinterop>",
                "f:1: the multiple_choice_question \"T\" gives no choice a score"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- writers

// What must survive an export and an import.
void expectSameQuestions(const std::vector<Question>& a, const std::vector<Question>& b, bool keepsOrderFlag) {
  // SCOPED_TRACE labels every failure with the question's 1-based position.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("question " + std::to_string(i + 1));
    EXPECT_EQ(a[i].stemHtml, b[i].stemHtml);
    EXPECT_EQ(optionTexts(a[i]), optionTexts(b[i]));
    EXPECT_EQ(acceptedLetters(a[i]), acceptedLetters(b[i]));
    EXPECT_EQ(a[i].topics, b[i].topics);
    EXPECT_EQ(a[i].images, b[i].images);
    EXPECT_EQ(a[i].sourceId, b[i].sourceId);
    // An empty source title is not compared, so the read-back question may carry any title.
    if (!a[i].title.empty()) {
      EXPECT_EQ(a[i].title, b[i].title);
    }
    // keepOptionOrder is compared only when the format carries it; the GIFT round trip passes
    // false.
    if (keepsOrderFlag) {
      EXPECT_EQ(a[i].keepOptionOrder, b[i].keepOptionOrder);
    }
  }
}

TEST(QuestionFiles, ExportsReadBackAsTheSameQuestions) {
  std::vector<Question> all;
  for (const char* name : {"moodle.xml", "gift.txt", "aiken.txt", "qti"}) {
    const QuestionFile f = readQuestionFile(kBank / name, name);
    all.insert(all.end(), f.questions.begin(), f.questions.end());
  }
  // 12 is 3 Moodle, 4 GIFT, 2 Aiken and 3 QTI questions.
  ASSERT_EQ(all.size(), 12u);
  // Every question read was supported and had its images embedded, so the export must read back
  // with nothing skipped or missing, images included.
  const QuestionFile gift = parseQuestionText(writeGift(all), QuestionFormat::Gift, "export.gift");
  EXPECT_TRUE(gift.skipped.empty());
  EXPECT_TRUE(gift.missingImages.empty());
  expectSameQuestions(all, gift.questions, false);
  const QuestionFile moodle = parseQuestionText(writeMoodleXml(all), QuestionFormat::MoodleXml, "export.xml");
  EXPECT_TRUE(moodle.skipped.empty());
  EXPECT_TRUE(moodle.missingImages.empty());
  expectSameQuestions(all, moodle.questions, true);
}

// The characters GIFT and XML give meaning to survive as text.
TEST(QuestionFiles, WritersEscapeTheirSyntax) {
  Question q;
  q.title = "a::b";
  q.stemHtml = "x = {1} ~ #2 : \\ ]]&gt; &lt;/text&gt;<br>\n//not a comment";
  // The first two fields are the option html and whether it is correct, so "=" and "#" are
  // accepted and the letters read back must be "AC".
  q.options = {{"=", true, false}, {"~}", false, false}, {"#", true, false}};
  q.topics = {"Top/Sub", "t]"};
  // A first topic a category path would change goes out as a tag; ] and a
  // backslash inside a GIFT comment field are escaped, so no field is cut or made up.
  Question r = q;
  // "Default for Class" is a first topic that reading as a category path would change, and the
  // other values carry ], [ and backslashes that would cut or invent comment fields if left
  // unescaped.
  r.topics = {"Default for Class", "a] [id:z] b\\", "top/x"};
  r.sourceId = "7] [tag:y\\";
  // Both questions go through each writer and back through the matching reader; option order is
  // not compared here.
  for (const auto& [format, text] : {std::pair{QuestionFormat::Gift, writeGift({q, r})},
                                     std::pair{QuestionFormat::MoodleXml, writeMoodleXml({q, r})}}) {
    const QuestionFile back = parseQuestionText(text, format, "x");
    expectSameQuestions({q, r}, back.questions, false);
  }
}

// Every reader spells a topic one way: control characters blank, a path's
// parts trimmed and empty ones dropped.
TEST(QuestionFiles, TopicsHaveOneSpelling) {
  // Traced: after the "$course$/top/" prefix, " a \x10" has its control character blanked and is
  // trimmed to "a", the blank part is dropped and "b " becomes "b", giving "a/b"; the tags give "
  // c / d " as "c/d" and "e\x0e" as "e".
  const QuestionFile f = parseQuestionText("$CATEGORY: $course$/top/ a \x10/ /b \n\n// [tag: c / d ] [tag:e\x0e]\nQ{=x ~y}\n",
                                           QuestionFormat::Gift, "x");
  ASSERT_EQ(f.questions.size(), 1u);
  EXPECT_EQ(f.questions[0].topics, (Strings{"a/b", "c/d", "e"}));
}

}  // namespace
}  // namespace veltrane::bank
