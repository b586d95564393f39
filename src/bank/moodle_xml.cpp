// Moodle XML in and out: <quiz> with <question type="..."> elements; a
// type="category" question sets the category of those after it. Images
// are <file name="..." encoding="base64"> children of the text's element,
// referred to as @@PLUGINFILE@@/<name, percent-encoded>.
//
// An answer with a fraction above 0 is accepted: on paper an accepted
// letter earns the whole mark, so a 50% partial answer becomes accepted
// too, and a single-answer question with two such answers gets two letters.
#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "bank/question_file_parts.h"

namespace veltrane::bank::detail {

constexpr const char* kPluginFile = "@@PLUGINFILE@@/";

namespace {

// All text and CDATA directly inside `node`, in order.
std::string textOf(const pugi::xml_node& node) {
  // Only direct text and CDATA children count, so the text of <text>a<b>x</b>c</text> is "ac". A
  // null node has no children and gives "".
  std::string text;
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  return text;
}

}  // namespace

// Parses `text` as XML with pugixml, which never reads a DTD and expands
// only the five predefined and numeric entities; a document declaring
// entities is refused outright.
pugi::xml_document parseXml(const std::string& text, const std::string& shown) {
  // The check is a plain search of the raw text, so "<!ENTITY" anywhere, even inside a comment or
  // CDATA, is refused. The line reported is that of its first occurrence.
  const std::size_t entity = text.find("<!ENTITY");
  if (entity != std::string::npos)
    throw BankError(shown + ":" + std::to_string(lineAt(text, entity)) + ": declares entities (<!ENTITY), which are not read");
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    // A negative parse offset is treated as 0 before it is turned into a line.
    throw BankError(shown + ":" + std::to_string(lineAt(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)))) +
                    ": not well-formed XML (" + result.description() + ")");
  }
  return doc;
}

std::size_t lineOfNode(const pugi::xml_node& node, const std::string& text) {
  const std::ptrdiff_t offset = node.offset_debug();
  return offset < 0 ? 1 : lineAt(text, static_cast<std::size_t>(offset));
}

// Reads question elements in document order. Category entries only update the running category.
// Types other than multichoice, truefalse and multichoiceset are listed in `skipped`. Any
// malformed supported question throws and ends the whole read.
QuestionFile readMoodleXml(const std::string& text, const std::string& shown) {
  QuestionFile out;
  out.format = QuestionFormat::MoodleXml;
  const pugi::xml_document doc = parseXml(text, shown);
  const pugi::xml_node quiz = doc.child("quiz");
  if (!quiz) throw BankError(shown + ": not a Moodle XML quiz (no <quiz> element)");
  // Stays empty until a category entry appears, and each later question gets it as its first topic
  // through addTopic.
  std::string category;
  for (const pugi::xml_node& node : quiz.children("question")) {
    const std::size_t line = lineOfNode(node, text);
    // Every failure inside the loop reports the line of the <question> element itself.
    auto fail = [&](const std::string& what) { throw BankError(shown + ":" + std::to_string(line) + ": " + what); };
    const std::string type = node.attribute("type").value();
    if (type == "category") {
      category = topicOfCategory(textOf(node.child("category").child("text")));
      continue;
    }
    const pugi::xml_node questionText = node.child("questiontext");
    Question q;
    q.title = trim(textOf(node.child("name").child("text")));
    if (type != "multichoice" && type != "truefalse" && type != "multichoiceset") {
      // For a skipped question the stem is sanitised only when it has no title; shortName(q) then
      // names it in the skipped entry.
      if (q.title.empty()) q.stemHtml = sanitizeHtml(textOf(questionText.child("text")));
      out.skipped.push_back((type.empty() ? "(no type)" : type) + ": " + shortName(q));
      continue;
    }
    q.sourceId = trim(textOf(node.child("idnumber")));
    // The number counts only questions kept so far. For example, after one kept and two skipped
    // questions the next one is "question 2".
    const std::string label = "question " + std::to_string(out.questions.size() + 1);

    // The files of the question's texts, by name.
    std::map<std::string, std::string> files;
    // Files under the question text and under every answer go into one map. A later file with a
    // repeated name replaces the earlier one, and a file that does not decode as base64 makes the
    // question fail.
    auto collect = [&](const pugi::xml_node& owner) {
      for (const pugi::xml_node& file : owner.children("file")) {
        const std::string name = file.attribute("name").value();
        const std::optional<std::string> bytes = decodeBase64(textOf(file));
        if (!bytes) fail("the file \"" + name + "\" is not base64");
        files[name] = *bytes;
      }
    };
    collect(questionText);
    for (const pugi::xml_node& answer : node.children("answer")) collect(answer);
    // Only @@PLUGINFILE@@ sources are resolved. The rest is percent-decoded and cut at '?', so
    // "@@PLUGINFILE@@/a%20b.png?time=1" looks up "a b.png". An unknown name or any other src gives
    // nullopt.
    const ImageLookup lookup = [&](const std::string& src) -> std::optional<FoundImage> {
      if (src.rfind(kPluginFile, 0) != 0) return std::nullopt;
      std::string name = percentDecode(src.substr(std::string(kPluginFile).size()));
      if (const std::size_t query = name.find('?'); query != std::string::npos) name.resize(query);
      const auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return FoundImage{name, it->second};
    };
    // Both plain_text and markdown go through plainToHtml, so markdown syntax is not interpreted.
    // Any other or missing format is treated as HTML and cleaned with the image lookup.
    auto html = [&](const pugi::xml_node& owner) {
      const std::string format = owner.attribute("format").value();
      const std::string raw = textOf(owner.child("text"));
      if (format == "plain_text" || format == "markdown") return plainToHtml(trim(raw));
      return cleanHtml(raw, lookup, q, out.missingImages, label);
    };
    // The stem is built after the answers' files are collected, so a stem image stored under an
    // answer still resolves.
    q.stemHtml = html(questionText);
    for (const pugi::xml_node& answer : node.children("answer")) {
      const std::string fractionText = trim(answer.attribute("fraction").value());
      char* stop = nullptr;
      // strtod must use up the whole trimmed value. So "", "abc" and "50%" throw, while "-100" or
      // "1e2" are read. This error reports the answer's own line.
      const double fraction = std::strtod(fractionText.c_str(), &stop);
      if (fractionText.empty() || stop != fractionText.c_str() + fractionText.size())
        throw BankError(shown + ":" + std::to_string(lineOfNode(answer, text)) + ": the answer's fraction \"" +
                        fractionText + "\" is not a number");
      std::string optionHtml = html(answer);
      if (type == "truefalse") {
        // A truefalse option whose plain text is true or false in any ASCII case becomes exactly
        // "True" or "False"; any other text is kept as it is.
        const std::string word = lowerAscii(plainText(optionHtml));
        if (word == "true") optionHtml = "True";
        if (word == "false") optionHtml = "False";
      }
      q.options.push_back(QuestionOption{optionHtml, fraction > 0, false});
    }
    const std::string shuffle = lowerAscii(trim(textOf(node.child("shuffleanswers"))));
    // Only "0" or "false" in any case keeps the order; a missing element or any other value lets
    // the options shuffle.
    q.keepOptionOrder = shuffle == "0" || shuffle == "false";
    addTopic(q, category);
    for (const pugi::xml_node& tag : node.child("tags").children("tag")) addTopic(q, trim(textOf(tag.child("text"))));
    // A question with too many options is skipped rather than failed, and only after its topics
    // are set.
    if (q.options.size() > kMaxOptions) {
      out.skipped.push_back(type + " with " + std::to_string(q.options.size()) + " options (at most 10): " + shortName(q));
      continue;
    }
    // Too few options, or no accepted one, throws and stops the whole file rather than skipping
    // the question.
    if (q.options.size() < kMinOptions)
      fail(type + " \"" + shortName(q) + "\" has " + std::to_string(q.options.size()) + " answer(s); 2 at least");
    if (acceptedLetters(q).empty()) fail(type + " \"" + shortName(q) + "\" has no answer with a fraction above 0");
    out.questions.push_back(std::move(q));
  }
  return out;
}

}  // namespace veltrane::bank::detail

namespace veltrane::bank {

namespace {

// Every <img src> of sanitised HTML.
std::set<std::string> imagesOf(const std::string& html) {
  // The mapping returns each src unchanged and only records it; the sanitised HTML itself is
  // thrown away.
  std::set<std::string> names;
  detail::sanitizeHtmlMapped(html, [&](const std::string& src) {
    names.insert(src);
    return src;
  });
  return names;
}

void addText(pugi::xml_node parent, const char* name, const std::string& value) {
  // The value goes in as a text node, so pugixml escapes it when the document is saved.
  parent.append_child(name).append_child(pugi::node_pcdata).set_value(value.c_str());
}

// <owner format="html"><text>html with @@PLUGINFILE@@ sources</text><file .../></owner>
void addHtml(pugi::xml_node owner, const Question& q, const std::string& html, const std::set<std::string>& files) {
  owner.append_attribute("format") = "html";
  const std::string text = detail::sanitizeHtmlMapped(html, [&](const std::string& src) -> std::string {
    return q.images.count(src) ? std::string(detail::kPluginFile) + detail::percentEncode(src) : src;
  });
  addText(owner, "text", text);
  for (const std::string& name : files) {
    const auto it = q.images.find(name);
    if (it == q.images.end()) continue;
    pugi::xml_node file = owner.append_child("file");
    file.append_attribute("name") = name.c_str();
    file.append_attribute("path") = "/";
    file.append_attribute("encoding") = "base64";
    file.append_child(pugi::node_pcdata).set_value(detail::encodeBase64(it->second).c_str());
  }
}

// Computes 100 divided by the number of accepted options, to 7 significant digits: 1 gives "100",
// 2 gives "50" and 3 gives "33.33333".
std::string fractionText(std::size_t accepted) {
  std::ostringstream text;
  text.precision(7);
  text << 100.0 / static_cast<double>(accepted);
  return text.str();
}

}  // namespace

// Writes one multichoice question for each Question, in the given order. A category entry is
// written whenever the topic differs from the previous question's, so only consecutive questions
// with the same topic share one.
std::string writeMoodleXml(const std::vector<Question>& questions) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node quiz = doc.append_child("quiz");
  std::optional<std::string> category;
  for (const Question& q : questions) {
    const std::string topic = detail::categoryTopic(q);
    // An empty optional forces a category entry before the first question, even when its topic is
    // empty ("$course$/top").
    if (!category || *category != topic) {
      pugi::xml_node c = quiz.append_child("question");
      c.append_attribute("type") = "category";
      addText(c.append_child("category"), "text", "$course$/top" + (topic.empty() ? "" : "/" + topic));
      category = topic;
    }
    pugi::xml_node node = quiz.append_child("question");
    node.append_attribute("type") = "multichoice";
    // The name is the title, or failing that the first words of the stem, or failing both
    // "Question".
    const std::string name = q.title.empty() ? detail::firstWords(q.stemHtml) : q.title;
    addText(node.append_child("name"), "text", name.empty() ? "Question" : name);
    // The stem's element carries its own images and any no text refers to.
    std::set<std::string> optionImages;
    for (const QuestionOption& o : q.options) {
      const std::set<std::string> names = imagesOf(o.html);
      optionImages.insert(names.begin(), names.end());
    }
    // An image used by both the stem and an option is attached here to the stem.
    std::set<std::string> stemFiles = imagesOf(q.stemHtml);
    for (const auto& [imageName, bytes] : q.images) {
      if (!optionImages.count(imageName)) stemFiles.insert(imageName);
    }
    addHtml(node.append_child("questiontext"), q, q.stemHtml, stemFiles);
    addHtml(node.append_child("generalfeedback"), q, "", {});
    addText(node, "defaultgrade", "1");
    addText(node, "penalty", "0.3333333");
    addText(node, "hidden", "0");
    addText(node, "idnumber", q.sourceId);
    // With 0 or 1 accepted options the question is single-answer. Each accepted option gets an
    // equal share, e.g. with 3 accepted each gets 33.33333 and the rest get 0.
    const std::size_t accepted = acceptedLetters(q).size();
    addText(node, "single", accepted <= 1 ? "true" : "false");
    addText(node, "shuffleanswers", q.keepOptionOrder ? "0" : "1");
    addText(node, "answernumbering", "ABCD");
    std::set<std::string> written;  // an image shared by options goes with the first
    for (const QuestionOption& o : q.options) {
      pugi::xml_node answer = node.append_child("answer");
      answer.append_attribute("fraction") = o.correct ? fractionText(accepted).c_str() : "0";
      std::set<std::string> files;
      for (const std::string& imageName : imagesOf(o.html)) {
        if (written.insert(imageName).second) files.insert(imageName);
      }
      addHtml(answer, q, o.html, files);
      addHtml(answer.append_child("feedback"), q, "", {});
    }
    // When the category topic is not empty, the first entry of q.topics is left out of the tags;
    // the remaining entries become tags in order.
    const std::size_t firstTag = topic.empty() ? 0 : 1;
    if (q.topics.size() > firstTag) {
      pugi::xml_node tags = node.append_child("tags");
      for (std::size_t i = firstTag; i < q.topics.size(); ++i) addText(tags.append_child("tag"), "text", q.topics[i]);
    }
  }
  std::ostringstream text;
  // Saved with a two-space indent as UTF-8, after the declaration added at the top.
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

}  // namespace veltrane::bank
