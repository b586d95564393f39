// QTI 1.2 as the course platforms export it: a package (a .zip, or the
// unpacked folder) whose imsmanifest.xml names assessment documents
// (resources of type imsqti_xmlv1p2...), each a <questestinterop> of
// <item>s. An item's type is its "question_type" metadata
// (multiple_choice_question, true_false_question,
// multiple_answers_question; others are skipped by that name); without it,
// a response_lid of Single or Multiple cardinality is multiple choice.
// Accepted options are those a respcondition that sets a score above 0
// names in a <varequal> outside <not>.
#include <minizip/unzip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "bank/question_file_parts.h"

namespace veltrane::bank::detail {

namespace fs = std::filesystem;

namespace {

// A path inside a package, '/'-separated; nullopt when absolute or when a
// part is "..".
std::optional<std::string> normalised(const std::string& raw) {
  // Backslashes become '/' first, so "a\b" and "a/b" name the same entry; an empty path, a leading
  // '/' or a colon in second place (a drive letter such as "C:") gives nullopt.
  std::string path = raw;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':')) return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop runs once past the last slash so the final part is read too; empty and "." parts
  // vanish, so "./q//a.xml" becomes "q/a.xml", while any ".." part rejects the whole path instead
  // of being resolved.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  std::string out;
  // Parts are rejoined with single slashes; a path made only of "." and empty parts gives ""
  // rather than nullopt.
  for (const std::string& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

// Shows whole megabytes, rounded down, from 1 MiB up (3,500,000 bytes reads "3 MB"); smaller
// values show their byte count.
std::string megabytes(std::size_t bytes) {
  return bytes >= (std::size_t{1} << 20) ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

// The one read operation the manifest, assessment and image lookups use, so readQtiPackage works
// the same on a zip or an unpacked folder.
class Package {
public:
  virtual ~Package() = default;
  // The entry's bytes, nullopt when the package has none by that path.
  virtual std::optional<std::string> read(const std::string& path) = 0;
};

class ZipPackage : public Package {
public:
  // The whole central directory is read here, so a package that breaks a limit or holds a path
  // leading out of it fails before any entry is unpacked.
  ZipPackage(const fs::path& file, std::string shown, const PackageLimits& limits)
      : shown_(std::move(shown)), limits_(limits), zip_(unzOpen64(file.string().c_str())) {
    if (zip_ == nullptr) throw BankError(shown_ + ": not a readable zip file");
    // A constructor that throws runs no destructor: the zip is closed here.
    try {
      readDirectory();
    } catch (...) {
      unzClose(zip_);
      throw;
    }
  }
  ~ZipPackage() override { unzClose(zip_); }
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

private:
  // Walks the directory entry by entry and records where each file starts, so read can seek
  // straight to it; names ending in '/' are checked against the limits but not stored.
  void readDirectory() {
    int status = unzGoToFirstFile(zip_);
    while (status == UNZ_OK) {
      unz_file_info64 info{};
      char name[1024];
      if (unzGetCurrentFileInfo64(zip_, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw BankError(shown_ + ": a damaged zip directory");
      const std::string raw(name);
      const std::optional<std::string> path = normalised(raw);
      if (!path) throw BankError(shown_ + ": the entry \"" + raw + "\" points outside the package; nothing is read");
      // Only the header's declared size is known here; read counts the real bytes again while
      // unpacking.
      if (info.uncompressed_size > limits_.entryBytes)
        throw BankError(shown_ + ": the entry \"" + raw + "\" is larger than " + megabytes(limits_.entryBytes) + " unpacked");
      // entries_ holds files only, so folder entries do not count toward limits_.entries.
      if (entries_.size() >= limits_.entries) throw BankError(shown_ + ": more than " + std::to_string(limits_.entries) + " entries");
      unz64_file_pos position{};
      unzGetFilePos64(zip_, &position);
      // Two raw names that normalise alike ("a/./b" and "a/b") keep the first position, since
      // emplace does not replace an existing key.
      if (raw.empty() || raw.back() != '/') entries_.emplace(*path, position);
      status = unzGoToNextFile(zip_);
    }
    // Any status other than the end of the list stops the walk as damage, even after some entries
    // were read.
    if (status != UNZ_END_OF_LIST_OF_FILE) throw BankError(shown_ + ": a damaged zip directory");
  }

public:
  // Normalises the asked path, looks it up in entries_, seeks to the recorded position and unpacks
  // in 64 KiB chunks.
  std::optional<std::string> read(const std::string& raw) override {
    const std::optional<std::string> path = normalised(raw);
    if (!path) return std::nullopt;
    const auto it = entries_.find(*path);
    if (it == entries_.end()) return std::nullopt;
    unz64_file_pos position = it->second;
    if (unzGoToFilePos64(zip_, &position) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK)
      throw BankError(shown_ + ": the entry \"" + *path + "\" cannot be unpacked");
    std::string bytes;
    char buffer[65536];
    int got = 0;
    while ((got = unzReadCurrentFile(zip_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      // total_ spans every read on this package (manifest, assessments and images), so
      // limits_.totalBytes bounds the whole import; an entry read twice counts twice.
      total_ += static_cast<std::size_t>(got);
      // The header's size may lie: the bytes themselves are counted.
      if (bytes.size() > limits_.entryBytes || total_ > limits_.totalBytes) {
        unzCloseCurrentFile(zip_);
        throw BankError(shown_ + ": the entry \"" + *path + "\" unpacks to more than " +
                        megabytes(bytes.size() > limits_.entryBytes ? limits_.entryBytes : limits_.totalBytes));
      }
    }
    const int closed = unzCloseCurrentFile(zip_);
    // A negative read result means unpacking failed; a failing close counts as damage too, even
    // when every chunk was read.
    if (got < 0 || closed != UNZ_OK) throw BankError(shown_ + ": the entry \"" + *path + "\" is damaged");
    return bytes;
  }

private:
  // The package's name as shown to the user, the prefix of every error message.
  std::string shown_;
  PackageLimits limits_;
  unzFile zip_ = nullptr;
  std::map<std::string, unz64_file_pos> entries_;
  // Bytes unpacked so far across all reads, checked against limits_.totalBytes.
  std::size_t total_ = 0;
};

class FolderPackage : public Package {
public:
  // The root is made canonical once, so that each file's resolved path can be compared against it.
  FolderPackage(const fs::path& root, std::string shown, const PackageLimits& limits)
      : root_(fs::weakly_canonical(root)), shown_(std::move(shown)), limits_(limits) {}

  std::optional<std::string> read(const std::string& raw) override {
    const std::optional<std::string> path = normalised(raw);
    if (!path) return std::nullopt;
    std::error_code ec;
    // weakly_canonical resolves links and "." parts, so the check below sees where the file really
    // lies rather than the name it was asked by.
    const fs::path file = fs::weakly_canonical(root_ / *path, ec);
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // A link inside the folder may not lead out of it.
    const std::string inside = file.lexically_relative(root_).generic_string();
    // An empty relative path is the root itself; one starting with ".." lies outside root_.
    if (inside.empty() || inside.rfind("..", 0) == 0) return std::nullopt;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    // The size comes from the file system before reading; total_ grows by each file's size, the
    // same running total the zip keeps.
    if (size > limits_.entryBytes || total_ + size > limits_.totalBytes)
      throw BankError(shown_ + ": \"" + *path + "\" is larger than " + megabytes(limits_.entryBytes));
    total_ += size;
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

private:
  fs::path root_;
  std::string shown_;
  PackageLimits limits_;
  std::size_t total_ = 0;
};

// Returns the trimmed fieldentry of the first qtimetadatafield whose trimmed fieldlabel equals
// `label`, or "" when none; absent elements yield empty pugixml nodes, so the chain of child calls
// needs no checks.
std::string metadataField(const pugi::xml_node& item, const char* label) {
  for (const pugi::xml_node& field : item.child("itemmetadata").child("qtimetadata").children("qtimetadatafield")) {
    if (trim(field.child_value("fieldlabel")) == label) return trim(field.child_value("fieldentry"));
  }
  return "";
}

// The <mattext> of a <material>, as HTML.
std::string materialText(const pugi::xml_node& material, bool& isHtml) {
  // Only direct text and CDATA children of <mattext> are joined; text inside nested elements is
  // left out. isHtml is true only for a texttype of exactly "text/html", so a missing attribute
  // means plain text.
  const pugi::xml_node mattext = material.child("mattext");
  std::string text;
  for (const pugi::xml_node& child : mattext.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  }
  const std::string type = mattext.attribute("texttype").value();
  isHtml = type == "text/html";
  return text;
}

// Depth first over a conditionvar: each <varequal>'s trimmed text is an accepted ident, and a
// whole <not> subtree is passed over, so <not><varequal>B</varequal></not> accepts nothing; any
// other element, such as <and> or <or>, is searched inside.
void acceptedIdents(const pugi::xml_node& node, std::set<std::string>& idents) {
  for (const pugi::xml_node& child : node.children()) {
    const std::string name = child.name();
    if (name == "not") continue;
    if (name == "varequal") idents.insert(trim(child.child_value()));
    else acceptedIdents(child, idents);
  }
}

}  // namespace

void readQtiAssessment(const std::string& xml, const std::string& shownDoc, const ImageLookup& lookup, QuestionFile& out) {
  out.format = QuestionFormat::Qti;
  const pugi::xml_document doc = parseXml(xml, shownDoc);
  const pugi::xml_node root = doc.child("questestinterop");
  if (!root) throw BankError(shownDoc + ": not a QTI document (no <questestinterop>)");
  // ".//item" finds items at any depth, inside sections or not, in document order.
  for (const pugi::xpath_node& found : root.select_nodes(".//item")) {
    const pugi::xml_node item = found.node();
    // The item's line is worked out once, before any check, for every error message fail builds.
    const std::size_t line = lineOfNode(item, xml);
    auto fail = [&](const std::string& what) { throw BankError(shownDoc + ":" + std::to_string(line) + ": " + what); };
    Question q;
    q.sourceId = item.attribute("ident").value();
    q.title = trim(item.attribute("title").value());
    const pugi::xml_node presentation = item.child("presentation");
    const pugi::xml_node lid = presentation.child("response_lid");
    std::string type = metadataField(item, "question_type");
    // Without the metadata, rcardinality decides: Single is multiple_choice_question, Multiple is
    // multiple_answers_question, and anything else, a missing <response_lid> included, becomes
    // unknown_question and is skipped below.
    if (type.empty()) {
      const std::string cardinality = lid.attribute("rcardinality").value();
      type = cardinality == "Single" ? "multiple_choice_question"
             : cardinality == "Multiple" ? "multiple_answers_question"
                                         : "unknown_question";
    }
    // Counts only questions already kept in `out`, across every document of the package, so it is
    // the number this question gets if kept.
    const std::string label = "question " + std::to_string(out.questions.size() + 1);
    bool html = false;
    const std::string stem = materialText(presentation.child("material"), html);
    if (type != "multiple_choice_question" && type != "true_false_question" && type != "multiple_answers_question") {
      // A skipped item's stem goes through sanitizeHtml, not cleanHtml, so its images are neither
      // looked up nor listed as missing; it only feeds shortName for the skip note.
      q.stemHtml = html ? sanitizeHtml(stem) : plainToHtml(stem);
      out.skipped.push_back(type + ": " + shortName(q));
      continue;
    }
    // fail throws, so one malformed item of a supported type ends the whole import rather than
    // being skipped.
    if (!lid) fail("the " + type + " has no <response_lid>");
    q.stemHtml = html ? cleanHtml(stem, lookup, q, out.missingImages, label) : plainToHtml(trim(stem));
    std::set<std::string> accepted;
    for (const pugi::xml_node& condition : item.child("resprocessing").children("respcondition")) {
      bool scores = false;
      for (const pugi::xml_node& setvar : condition.children("setvar")) {
        const std::string action = setvar.attribute("action").value();
        // A setvar counts when its action is empty, Set or Add and its value is above 0: <setvar
        // action="Set">100</setvar> scores, <setvar>0</setvar> does not, and strtod reads
        // non-numeric text as 0.
        if ((action.empty() || action == "Set" || action == "Add") && std::strtod(setvar.child_value(), nullptr) > 0)
          scores = true;
      }
      if (scores) acceptedIdents(condition.child("conditionvar"), accepted);
    }
    // Options keep their order from render_choice; an option is correct when its trimmed ident is
    // among the accepted idents, and keepPlace is false for each of them.
    for (const pugi::xml_node& choice : lid.child("render_choice").children("response_label")) {
      bool optionHtml = false;
      const std::string text = materialText(choice.child("material"), optionHtml);
      const std::string ident = trim(choice.attribute("ident").value());
      q.options.push_back(QuestionOption{optionHtml ? cleanHtml(text, lookup, q, out.missingImages, label)
                                                    : plainToHtml(trim(text)),
                                         accepted.count(ident) != 0, false});
    }
    // Too many options skips the item with a note, while too few or none accepted throws; the size
    // check comes first because acceptedLetters looks at the first kMaxOptions options only.
    if (q.options.size() > kMaxOptions) {
      out.skipped.push_back(type + " with " + std::to_string(q.options.size()) + " options (at most 10): " + shortName(q));
      continue;
    }
    if (q.options.size() < kMinOptions)
      fail("the " + type + " \"" + shortName(q) + "\" has " + std::to_string(q.options.size()) + " choice(s); 2 at least");
    if (acceptedLetters(q).empty()) fail("the " + type + " \"" + shortName(q) + "\" gives no choice a score");
    out.questions.push_back(std::move(q));
  }
}

// Opens the package, collects the QTI documents the manifest names, then reads each into one
// QuestionFile, each with an image lookup bound to that document's folder.
QuestionFile readQtiPackage(const fs::path& file, const std::string& shown, const PackageLimits& limits) {
  std::unique_ptr<Package> package;
  // Anything that is not a folder is opened as a zip; ZipPackage throws when it cannot open it.
  if (fs::is_directory(file)) package = std::make_unique<FolderPackage>(file, shown, limits);
  else package = std::make_unique<ZipPackage>(file, shown, limits);
  const std::optional<std::string> manifest = package->read("imsmanifest.xml");
  if (!manifest) throw BankError(shown + ": no imsmanifest.xml; not a QTI package");
  const pugi::xml_document doc = parseXml(*manifest, shown + ":imsmanifest.xml");
  std::vector<std::string> documents;
  // local-name() matches <resource> whatever namespace prefix the manifest uses.
  for (const pugi::xpath_node& found : doc.select_nodes("//*[local-name()='resource']")) {
    const pugi::xml_node resource = found.node();
    // Only a prefix match is needed, so types that continue after "imsqti_xmlv1p2" are read too.
    if (std::string(resource.attribute("type").value()).rfind("imsqti_xmlv1p2", 0) != 0) continue;
    std::string href = resource.attribute("href").value();
    // Without an href on the resource, the first child named "file" or containing ":file" supplies
    // one; with no such child the href stays empty and the resource is dropped.
    if (href.empty()) href = resource.find_child([](const pugi::xml_node& n) {
                                          return std::string(n.name()) == "file" || std::string(n.name()).find(":file") != std::string::npos;
                                        }).attribute("href").value();
    href = percentDecode(href);
    // Duplicate hrefs are dropped, keeping the manifest's order.
    if (!href.empty() && std::find(documents.begin(), documents.end(), href) == documents.end()) documents.push_back(href);
  }
  if (documents.empty()) throw BankError(shown + ": imsmanifest.xml names no QTI 1.2 assessment");
  QuestionFile out;
  out.format = QuestionFormat::Qti;
  for (const std::string& href : documents) {
    const std::optional<std::string> xml = package->read(href);
    if (!xml) throw BankError(shown + ": imsmanifest.xml names \"" + href + "\", which the package does not hold");
    // For "quiz/test.xml" the folder is "quiz/"; for "test.xml" it is "", so relative image
    // sources are tried beside their document first.
    const std::string folder = href.find('/') == std::string::npos ? "" : href.substr(0, href.rfind('/') + 1);
    // Files the platform refers to by its file base live in web_resources/.
    const ImageLookup lookup = [&](const std::string& src) -> std::optional<FoundImage> {
      std::string path = src.substr(0, src.find('?'));
      std::vector<std::string> candidates;
      const std::string base = "$IMS-CC-FILEBASE$";
      // "$IMS-CC-FILEBASE$/img%20a.png?x=1" tries "web_resources/img a.png" and then "img a.png".
      if (path.rfind(base, 0) == 0) {
        path = percentDecode(path.substr(base.size()));
        while (!path.empty() && path[0] == '/') path.erase(0, 1);
        candidates = {"web_resources/" + path, path};
      } else if (path.find(':') == std::string::npos && path.rfind("//", 0) != 0) {
        path = percentDecode(path);
        candidates = {folder + path, path};
      }
      for (const std::string& candidate : candidates) {
        // Candidates reach read as they are; read normalises each and gives nullopt for one that
        // is absolute or holds "..".
        if (std::optional<std::string> bytes = package->read(candidate)) {
          return FoundImage{candidate.substr(candidate.find_last_of('/') == std::string::npos ? 0 : candidate.find_last_of('/') + 1),
                            std::move(*bytes)};
        }
      }
      return std::nullopt;
    };
    // The same three-byte prefix withoutBom strips is removed before parsing.
    const std::string xmlText = xml->rfind("\xEF\xBB\xBF", 0) == 0 ? xml->substr(3) : *xml;
    // All documents append to the same `out`, so question labels and skip notes run on across
    // documents.
    readQtiAssessment(xmlText, shown + ":" + href, lookup, out);
  }
  return out;
}

}  // namespace veltrane::bank::detail
