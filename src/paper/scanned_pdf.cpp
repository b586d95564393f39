/*
 * Reads PDF files that are plain page scans, one image drawn over each page, and returns a page as
 * a greyscale cv::Mat at a given dpi. Anything else is declined with PdfDeclined and a reason.
 * Bytes come through PdfBytes, from memory or from a file, and are read in windows. Parser
 * tokenises objects. Impl reads the cross-reference chain from startxref, through tables, streams
 * and hybrid files, and walks the page tree, keeping each page with its inherited keys. For a
 * page, plan checks that the drawing paints exactly one axis-aligned image covering the media box,
 * and decode unpacks that JPEG or Flate image, flips it and sizes it to the page. The constructor
 * must succeed before pageImage and declined are used; each of them resets the per-page budgets
 * and turns a decline into an empty image or a reason.
 */
#include "paper/scanned_pdf.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace veltrane::paper {

namespace {

// Bounds on what a hostile file can make us hold or walk.
constexpr int kMaxNesting = 32;                              // arrays and dictionaries in one object
// Counted by the Depth guard across nested object() calls, for example a stream's indirect Length
// or an object inside an object stream.
constexpr int kMaxResolveDepth = 12;                         // objects needed to read one object
// parseAt's window grows fourfold from 4 KiB: 16 KiB, 64 KiB, 256 KiB, 1 MiB, 4 MiB. At this size
// the window counts as complete, so a larger object is declined instead of read further.
constexpr std::size_t kMaxObjectBytes = 4 << 20;             // one object's text
// Bounds object streams and cross-reference streams, and also sets part of the structure's inflate
// budget in the constructor.
constexpr std::size_t kMaxDecodedBytes = 64 << 20;           // one decompressed structure stream
// Bounds the page's whole drawing, all its content streams together.
constexpr std::size_t kMaxContentBytes = 1 << 20;            // a scanned page's drawing is a few bytes
constexpr std::size_t kMaxXrefEntries = 4'000'000;
constexpr int kMaxXrefSections = 64;
constexpr int kMaxTreeDepth = 64;
constexpr int kMaxPages = 1'000'000;
// Bounds a stream's raw length before it is read, for streamData and for JPEG data.
constexpr std::uint64_t kMaxImageBytes = 512ull << 20;

// Every refusal goes through PdfDeclined, which pageImage and declined catch.
[[noreturn]] void decline(const std::string& why) { throw PdfDeclined(why); }

// Content operators that paint nothing by themselves.
const std::set<std::string, std::less<>> kHarmless = {"cs", "CS", "sc", "SC", "scn", "SCN", "g", "G", "rg", "RG", "k",
                                                      "K", "w", "J", "j", "M", "d", "ri", "i"};

// An offset past the end gives an empty string, and substr clips the count at the end.
class MemoryBytes final : public PdfBytes {
 public:
  explicit MemoryBytes(std::string b) : bytes_(std::move(b)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::string read(std::uint64_t offset, std::size_t count) const override {
    if (offset >= bytes_.size()) return {};
    return bytes_.substr(static_cast<std::size_t>(offset), count);
  }

 private:
  std::string bytes_;
};

// The size is measured once, at open.
class FileBytes final : public PdfBytes {
 public:
  explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in_.tellg()));
    }
  }
  bool open() const { return static_cast<bool>(in_); }
  std::uint64_t size() const override { return size_; }
  // clear() is needed because an earlier short read leaves eof or fail set, which would block the
  // next seek. The result is cut to gcount when fewer bytes arrive.
  std::string read(std::uint64_t offset, std::size_t count) const override {
    if (offset >= size_) return {};
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    std::string out(count, '\0');
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out.data(), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in_.gcount())));
    return out;
  }

 private:
  // Mutable because read is const yet moves the stream position.
  mutable std::ifstream in_;
  std::uint64_t size_ = 0;
};

// ---- objects ----

struct Obj;
using Array = std::vector<Obj>;
using Dict = std::map<std::string, Obj, std::less<>>;

// One tagged value for every PDF type; only the fields of its kind mean anything. Arrays and
// dictionaries sit behind shared_ptr, so copies of an Obj, such as those resolve returns, share
// their containers.
struct Obj {
  enum class Kind { Null, Bool, Number, Name, String, Array, Dict, Ref, Stream } kind = Kind::Null;
  double number = 0;
  // Set when the number had no dot. Only integers are tried as the start of "n g R".
  bool integer = false;
  std::string text;  // name (without '/') or string bytes
  std::shared_ptr<Array> array;
  std::shared_ptr<Dict> dict;  // also a stream's dictionary
  int ref = 0, gen = 0;
  // streamAt is the byte after "stream" and its line end.
  std::uint64_t streamAt = 0, streamLength = 0;  // a stream's data, in the file (or the decoded object stream)

  bool is(Kind k) const { return kind == k; }
  bool isName(std::string_view n) const { return kind == Kind::Name && text == n; }
  // Gives null for a missing key and for any Obj without a dictionary.
  const Obj* get(std::string_view key) const {
    if (!dict) return nullptr;
    const auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
  }
};

// PDF white space includes NUL and form feed as well as the usual characters.
bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
// Runs of regular characters form words: numbers, keywords and operators.
bool isRegular(char c) { return !isSpace(c) && !isDelimiter(c); }

// Thrown when an object runs past the bytes read: read more and try again.
struct NeedMore {};

// A parser over a window of bytes. `complete` says the window ends where the
// data ends, so running out is damage rather than a reason to read more.
class Parser {
 public:
  Parser(std::string_view s, bool complete) : s_(s), complete_(complete) {}

  // Public so callers can step over tokens themselves, as readTable does with the one-letter entry
  // kind.
  std::size_t pos = 0;

  // A comment runs from % to the end of the line and counts as space.
  void skipSpace() {
    while (pos < s_.size()) {
      if (isSpace(s_[pos])) {
        ++pos;
      } else if (s_[pos] == '%') {
        while (pos < s_.size() && s_[pos] != '\n' && s_[pos] != '\r') ++pos;
      } else {
        return;
      }
    }
  }
  bool atEnd() {
    skipSpace();
    return pos >= s_.size();
  }
  std::string_view rest() const { return s_.substr(std::min(pos, s_.size())); }

  // A bare word (keyword or number) without consuming it.
  std::string_view peekWord() {
    skipSpace();
    std::size_t end = pos;
    while (end < s_.size() && isRegular(s_[end])) ++end;
    // A word touching the end of an incomplete window may go on past it, so more bytes are asked
    // for.
    if (end == s_.size() && !complete_) throw NeedMore{};
    return s_.substr(pos, end - pos);
  }
  // Matches whole words only, since peekWord takes the whole run of regular characters.
  bool keyword(std::string_view word) {
    if (peekWord() != word) return false;
    pos += word.size();
    return true;
  }
  // At most 18 characters, so v * 10 never overflows long long. "+7" gives 7, while "-" and "1.5"
  // give nullopt and consume nothing.
  std::optional<long long> integer() {
    const std::string_view w = peekWord();
    if (w.empty() || w.size() > 18) return std::nullopt;
    long long v = 0;
    std::size_t i = 0;
    const bool negative = w[0] == '-';
    if (w[0] == '+' || w[0] == '-') ++i;
    if (i == w.size()) return std::nullopt;
    for (; i < w.size(); ++i) {
      if (w[i] < '0' || w[i] > '9') return std::nullopt;
      v = v * 10 + (w[i] - '0');
    }
    pos += w.size();
    return negative ? -v : v;
  }

  // `depth` counts the enclosing arrays and dictionaries, and kMaxNesting bounds it.
  Obj object(int depth = 0) {
    if (depth > kMaxNesting) decline("objects nested too deeply");
    skipSpace();
    if (pos >= s_.size()) more();
    const char c = s_[pos];
    Obj o;
    if (c == '/') {
      o.kind = Obj::Kind::Name;
      o.text = name();
    } else if (c == '(') {
      o.kind = Obj::Kind::String;
      o.text = literal();
    } else if (c == '<' && pos + 1 < s_.size() && s_[pos + 1] == '<') {
      pos += 2;
      o.kind = Obj::Kind::Dict;
      o.dict = std::make_shared<Dict>();
      for (;;) {
        skipSpace();
        if (pos + 1 >= s_.size()) more();
        if (s_[pos] == '>' && s_[pos + 1] == '>') {
          pos += 2;
          break;
        }
        // Dictionary keys must be names.
        if (s_[pos] != '/') decline("a dictionary key that is not a name");
        std::string key = name();
        Obj value = object(depth + 1);
        (*o.dict)[std::move(key)] = std::move(value);
      }
    } else if (c == '<') {
      o.kind = Obj::Kind::String;
      o.text = hex();
    } else if (c == '[') {
      ++pos;
      o.kind = Obj::Kind::Array;
      o.array = std::make_shared<Array>();
      for (;;) {
        skipSpace();
        if (pos >= s_.size()) more();
        if (s_[pos] == ']') {
          ++pos;
          break;
        }
        o.array->push_back(object(depth + 1));
      }
    } else if (isRegular(c)) {
      const std::string_view w = peekWord();
      if (w == "true" || w == "false") {
        o.kind = Obj::Kind::Bool;
        o.number = w == "true";
        pos += w.size();
      } else if (w == "null") {
        pos += w.size();
      } else {
        // After a non-negative integer, "g R" is tried. When it is not there, pos goes back so the
        // integer stands alone: "12 0 R" is a Ref to 12 generation 0, while "3 4 5" reads as 3
        // first.
        o = number();
        if (o.integer && o.number >= 0) {  // maybe "n g R"
          const std::size_t back = pos;
          const auto g = integer();
          // A generation fits in 16 bits, and the object number must fit an int.
          if (g && *g >= 0 && *g <= 65535 && keyword("R") && o.number <= 2e9) {
            Obj r;
            r.kind = Obj::Kind::Ref;
            r.ref = static_cast<int>(o.number);
            r.gen = static_cast<int>(*g);
            return r;
          }
          pos = back;
        }
      }
    } else {
      decline("an unexpected character in an object");
    }
    return o;
  }

  // An operand or operator of a content stream: operators come back as a
  // Null object with `text` set.
  Obj contentToken() {
    skipSpace();
    const char c = s_[pos];
    // A regular word that does not start like a number and is not true, false or null is an
    // operator. It comes back as a Null with `text` set, which the caller tells apart from a real
    // null by the text. Callers test atEnd first, since s_[pos] is read without a bound check.
    if (isRegular(c) && !(c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) && peekWord() != "true" &&
        peekWord() != "false" && peekWord() != "null") {
      Obj op;
      op.text = std::string(peekWord());
      pos += op.text.size();
      return op;
    }
    return object();
  }

 private:
  // A complete window has no more bytes to give, so the object is damaged.
  [[noreturn]] void more() const {
    if (complete_) decline("the data ends inside an object");
    throw NeedMore{};
  }
  // #xx escapes become single bytes: "/A#20B" reads as "A B". A name that reaches the end of an
  // incomplete window may be cut short, so more bytes are asked for.
  std::string name() {
    ++pos;  // '/'
    std::string n;
    while (pos < s_.size() && isRegular(s_[pos])) {
      if (s_[pos] == '#' && pos + 2 < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos + 1])) &&
          std::isxdigit(static_cast<unsigned char>(s_[pos + 2]))) {
        n += static_cast<char>(std::stoi(std::string(s_.substr(pos + 1, 2)), nullptr, 16));
        pos += 3;
      } else {
        n += s_[pos++];
      }
    }
    if (pos >= s_.size() && !complete_) throw NeedMore{};
    return n;
  }
  // Nested parentheses are counted, and a backslash keeps the next byte as it is: "(a(b)c)" gives
  // "a(b)c". Running out before the closing parenthesis asks for more.
  std::string literal() {
    ++pos;  // '('
    std::string out;
    int open = 1;
    while (pos < s_.size()) {
      const char c = s_[pos++];
      if (c == '\\') {
        if (pos < s_.size()) out += s_[pos++];
        continue;
      }
      if (c == '(') ++open;
      if (c == ')' && --open == 0) return out;
      out += c;
    }
    more();
  }
  // White space between the digits is dropped, and an odd final digit is padded with 0: "<4142 3>"
  // gives the bytes 0x41, 0x42, 0x30.
  std::string hex() {
    ++pos;  // '<'
    const std::size_t end = s_.find('>', pos);
    if (end == std::string_view::npos) more();
    std::string digits;
    for (std::size_t i = pos; i < end; ++i)
      if (!isSpace(s_[i])) digits += s_[i];
    pos = end + 1;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      const std::string pair = digits.substr(i, 2) + (i + 1 < digits.size() ? "" : "0");
      if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
        decline("a damaged hexadecimal string");
      out += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return out;
  }
  // An optional leading sign, at most one dot, at least one digit and at most 40 characters;
  // anything else is declined. "-.5" reads as -0.5, not an integer.
  Obj number() {
    const std::string_view w = peekWord();
    Obj o;
    o.kind = Obj::Kind::Number;
    bool dot = false, digit = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const char c = w[i];
      if ((c == '+' || c == '-') && i == 0) continue;
      if (c == '.' && !dot) {
        dot = true;
        continue;
      }
      if (c < '0' || c > '9') decline("an unknown word in an object: " + std::string(w.substr(0, 20)));
      digit = true;
    }
    if (!digit || w.size() > 40) decline("a damaged number");
    o.number = std::strtod(std::string(w).c_str(), nullptr);
    o.integer = !dot;
    pos += w.size();
    return o;
  }

  std::string_view s_;
  bool complete_;
};

// References are not resolved here: a reference gives the fallback like any non-number.
double num(const Obj* o, double fallback) { return o && o->is(Obj::Kind::Number) ? o->number : fallback; }

// A whole number in [0, max], or `fallback` when the key is absent; anything
// else (negative, fractional, huge) is declined with `what`.
std::uint64_t whole(const Obj* o, std::uint64_t fallback, std::uint64_t max, const char* what) {
  if (!o || o->is(Obj::Kind::Null)) return fallback;
  // !(number >= 0) also rejects NaN.
  if (!o->is(Obj::Kind::Number) || !(o->number >= 0) || o->number > static_cast<double>(max) ||
      o->number != std::floor(o->number))
    decline(std::string("a damaged ") + what);
  return static_cast<std::uint64_t>(o->number);
}

// ---- decompression ----

// zlib data, at most `limit` bytes of output. A stream cut short is damage.
std::string inflate(std::string_view in, std::size_t limit) {
  // Output starts at four times the input, at least 64 KiB and at most `limit`, and doubles as it
  // fills. For 10 KB of input and a 1 MiB limit it runs 64, 128, 256 KiB and on up. Any end but
  // Z_STREAM_END is declined, so output that reaches the limit before the stream ends counts as
  // oversized.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) decline("zlib failed to start");
  std::string out;
  out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(in.size() * 4, 1 << 16)));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= limit) break;
      out.resize(std::min(limit, out.size() * 2));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(out.size() - produced);
    status = ::inflate(&z, Z_NO_FLUSH);
    produced = out.size() - z.avail_out;
    if (status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR)) break;
    // Z_BUF_ERROR with output space left means zlib needs input that is not there.
    if (status == Z_BUF_ERROR && z.avail_out != 0) break;  // input used up
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) decline("damaged or oversized compressed data");
  out.resize(produced);
  return out;
}

// Undoes the PNG predictors (one filter byte a row) of `columns` samples of
// `colors` bytes.
std::string unpredict(const std::string& in, std::size_t colors, std::size_t columns) {
  // Each row is a filter byte followed by colors * columns bytes, and the output drops the filter
  // bytes. With colors 1 and columns 3, the row 1,10,5,5 uses the Sub filter and gives 10,15,20.
  if (colors == 0 || colors > 4 || columns == 0 || columns > (1u << 24)) decline("unusual predictor parameters");
  const std::size_t row = colors * columns;
  if (in.size() % (row + 1) != 0) decline("predicted data of the wrong length");
  std::string out;
  out.reserve(in.size() / (row + 1) * row);
  // The row above the first row counts as zeros.
  std::string prior(row, '\0');
  for (std::size_t at = 0; at < in.size(); at += row + 1) {
    const auto filter = static_cast<unsigned char>(in[at]);
    std::string cur = in.substr(at + 1, row);
    for (std::size_t i = 0; i < row; ++i) {
      // a is the byte one pixel to the left, b the byte above and c the byte above-left. Case 4 is
      // the Paeth choice among them.
      const int a = i >= colors ? static_cast<unsigned char>(cur[i - colors]) : 0;
      const int b = static_cast<unsigned char>(prior[i]);
      const int c = i >= colors ? static_cast<unsigned char>(prior[i - colors]) : 0;
      int add = 0;
      switch (filter) {
        case 0: break;
        case 1: add = a; break;
        case 2: add = b; break;
        case 3: add = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: decline("an unknown PNG predictor");
      }
      // The sum wraps modulo 256 through the unsigned char cast.
      cur[i] = static_cast<char>(static_cast<unsigned char>(cur[i]) + add);
    }
    out += cur;
    prior = std::move(cur);
  }
  return out;
}

// Type 0 is a free or unknown object and reads as null.
struct XrefEntry {
  int type = 0;              // 1 at an offset, 2 in an object stream
  std::uint64_t offset = 0;  // or the object stream's number
  std::uint32_t index = 0;   // in the object stream
};

}  // namespace

// All the parsing state behind ScannedPdf.
struct ScannedPdf::Impl {
  std::unique_ptr<PdfBytes> bytes;
  // Object number to location. The first entry added for a number stays.
  std::unordered_map<int, XrefEntry> xref;
  // The trailer of the newest section, the one startxref names.
  Dict trailer;
  // Each page's object and the keys it inherits from the tree (shared by
  // siblings, so a long file costs a few bytes a page).
  struct PageRef {
    int ref = 0;
    std::shared_ptr<const Dict> inherited;
  };
  std::vector<PageRef> pages;
  // Nesting of object() calls, held by Depth. pageImage and declined set it back to 0.
  mutable int resolving = 0;
  // Bytes still to be decompressed for the file's structure, or for one
  // page: object streams evicted and read again cannot add up without end.
  mutable std::size_t inflateBudget = 0;
  // Each pageImage or declined call gets this budget. Construction gets a budget sized from the
  // file.
  static constexpr std::size_t kPageBudget = 512 << 20;
  // Up to 8 decoded object streams. The one with the lowest number is evicted, and reading it
  // again spends budget again.
  mutable std::map<int, std::shared_ptr<const std::string>> objectStreams;  // a few, decoded

  // Undoes its increment on every way out, including a decline thrown further down.
  struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) {
      if (++d > kMaxResolveDepth) {
        --d;
        decline("objects refer to each other too deeply");
      }
    }
    ~Depth() { --d; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  };

  // Parses with `parse(Parser&)` over the bytes from `offset`, reading more
  // when the object runs past the window.
  template <class F>
  auto parseAt(std::uint64_t offset, F&& parse) const {
    // `parse` may run several times on growing windows, so whatever it changes outside the Parser
    // must bear repeating. A window counts as complete at the end of the file or at
    // kMaxObjectBytes.
    std::size_t window = 4 << 10;
    for (;;) {
      const std::string text = bytes->read(offset, window);
      const bool complete = offset + text.size() >= bytes->size() || window >= kMaxObjectBytes;
      Parser p(text, complete);
      try {
        return parse(p, text);
      } catch (const NeedMore&) {
        window *= 4;
      }
    }
  }

  // Reads "n g obj <object> [stream]" at `offset`; a stream's data is
  // located but not read.
  Obj objectAt(std::uint64_t offset, int number) const {
    // `number` -1 skips the number check; it is used for cross-reference streams found by offset.
    if (offset >= bytes->size()) decline("an object beyond the end of the file");
    Obj o = parseAt(offset, [&](Parser& p, const std::string&) {
      const auto n = p.integer(), g = p.integer();
      if (!n || !g || !p.keyword("obj") || (number >= 0 && *n != number)) decline("the cross-reference points at no object");
      Obj obj = p.object();
      if (obj.is(Obj::Kind::Dict) && p.keyword("stream")) {
        const std::string_view rest = p.rest();
        std::size_t skip = 0;
        // The data starts after a CRLF, a lone CR or a lone LF: "stream\r\n" skips 2 bytes.
        if (rest.substr(0, 2) == "\r\n") skip = 2;
        else if (!rest.empty() && (rest[0] == '\n' || rest[0] == '\r')) skip = 1;
        obj.kind = Obj::Kind::Stream;
        obj.streamAt = offset + p.pos + skip;
      }
      return obj;
    });
    // Length may be indirect, which calls object() again under the same depth bound. "endstream"
    // must follow the data after white space within 64 bytes, so a wrong length is declined
    // instead of read.
    if (o.is(Obj::Kind::Stream)) {
      const Obj length = resolve(o.get("Length") ? *o.get("Length") : Obj{});
      if (!length.is(Obj::Kind::Number)) decline("a stream without a length");
      o.streamLength = whole(&length, 0, bytes->size(), "stream length");
      if (o.streamAt + o.streamLength > bytes->size()) decline("a stream whose length runs past the file");
      // The data must end where the stream says.
      const std::string tail = bytes->read(o.streamAt + o.streamLength, 64);
      Parser p(tail, true);
      p.skipSpace();
      if (p.rest().substr(0, 9) != "endstream") decline("a stream whose length is wrong");
    }
    return o;
  }

  // For type 2 the entry's offset holds the object stream's number and index holds the object's
  // place in it.
  Obj object(int number) const {
    const auto it = xref.find(number);
    if (it == xref.end() || it->second.type == 0) return {};  // a free or missing object is null
    Depth depth(resolving);
    if (it->second.type == 1) return objectAt(it->second.offset, number);
    const int stream = static_cast<int>(it->second.offset);
    const auto found = xref.find(stream);
    if (found == xref.end() || found->second.type != 1) decline("an object stream that is not in the file");
    std::shared_ptr<const std::string> data;
    if (const auto cached = objectStreams.find(stream); cached != objectStreams.end()) {
      data = cached->second;
    } else {
      const Obj s = objectAt(found->second.offset, stream);
      if (!s.is(Obj::Kind::Stream) || !s.get("Type") || !s.get("Type")->isName("ObjStm"))
        decline("an object stream that is no object stream");
      data = std::make_shared<const std::string>(streamData(s, kMaxDecodedBytes));
      if (objectStreams.size() >= 8) objectStreams.erase(objectStreams.begin());
      objectStreams[stream] = data;
      // The header and First are read below from the stream's dictionary.
      headerFirst[stream] = whole(s.get("First"), 0, kMaxDecodedBytes, "/First");
      headerCount[stream] = whole(s.get("N"), 0, kMaxXrefEntries, "/N");
    }
    const std::size_t first = headerFirst[stream], count = headerCount[stream];
    if (first > data->size()) decline("an object stream with a damaged header");
    // The header holds `count` pairs of object number and offset, the offsets counted from First.
    // An object is taken only where both its number and its index match.
    Parser header(std::string_view(*data).substr(0, first), true);
    for (std::size_t i = 0; i < count; ++i) {
      const auto n = header.integer(), off = header.integer();
      if (!n || !off || *off < 0) decline("an object stream with a damaged header");
      if (*n == number && i == it->second.index) {
        if (first + static_cast<std::size_t>(*off) >= data->size()) decline("an object beyond its object stream");
        Parser p(std::string_view(*data).substr(first + static_cast<std::size_t>(*off)), true);
        Obj o = p.object();
        // An object inside an object stream may not be a bare reference.
        if (o.is(Obj::Kind::Ref)) decline("an object that is only a reference");
        return o;
      }
    }
    decline("an object missing from its object stream");
  }
  mutable std::map<int, std::size_t> headerFirst, headerCount;

  // Resolves one level only. A reference to a reference is declined, so chains cannot grow.
  Obj resolve(const Obj& o) const {
    if (!o.is(Obj::Kind::Ref)) return o;
    Obj r = object(o.ref);
    if (r.is(Obj::Kind::Ref)) decline("a reference to a reference");
    return r;
  }
  // A missing key gives null.
  Obj resolved(const Obj& dict, std::string_view key) const {
    const Obj* v = dict.get(key);
    return v ? resolve(*v) : Obj{};
  }

  // A stream's data with its filters undone (Flate only, or none).
  std::string streamData(const Obj& s, std::size_t limit) const {
    // At most one filter, Flate or none. Flate output spends inflateBudget. Predictors of 10 and
    // up are PNG and are undone, 2 (TIFF) is declined, and 1 means none.
    if (s.streamLength > kMaxImageBytes) decline("a stream too long to read");
    std::string raw = bytes->read(s.streamAt, static_cast<std::size_t>(s.streamLength));
    if (raw.size() != s.streamLength) decline("a stream cut short");
    const Obj filter = resolved(s, "Filter");
    Obj name = filter;
    if (filter.is(Obj::Kind::Array)) {
      if (filter.array->size() > 1) decline("a chain of filters");
      name = filter.array->empty() ? Obj{} : resolve(filter.array->front());
    }
    if (name.is(Obj::Kind::Null)) {
      if (raw.size() > limit) decline("a stream too long to read");
      return raw;
    }
    if (!name.isName("FlateDecode")) decline("a stream with the filter " + name.text);
    if (inflateBudget == 0) decline("too much compressed data for one page");
    std::string out = inflate(raw, std::min(limit, inflateBudget));
    // Subtracts without going below zero. Once the budget is spent, the next Flate stream is
    // declined.
    inflateBudget -= std::min(inflateBudget, out.size());
    Obj parms = resolved(s, "DecodeParms");
    if (parms.is(Obj::Kind::Array)) parms = parms.array->size() == 1 ? resolve(parms.array->front()) : Obj{};
    const double predictor = num(parms.get("Predictor"), 1);
    if (predictor >= 10) {
      if (num(parms.get("BitsPerComponent"), 8) != 8) decline("a predictor on samples that are not bytes");
      out = unpredict(out, whole(parms.get("Colors"), 1, 4, "/Colors"), whole(parms.get("Columns"), 1, 1u << 24, "/Columns"));
    } else if (predictor != 1) {
      decline("a TIFF predictor");
    }
    return out;
  }

  // ---- cross-reference ----

  void readXref() {
    // The last "startxref" in the final 2048 bytes gives the newest section. Prev links lead to
    // older ones, and `seen` stops loops and caps their number at 64. Because the newest is read
    // first, its entries stay in xref and its dictionary becomes the trailer.
    const std::uint64_t size = bytes->size();
    const std::uint64_t tailAt = size > 2048 ? size - 2048 : 0;
    const std::string tail = bytes->read(tailAt, 2048);
    const std::size_t at = tail.rfind("startxref");
    if (at == std::string::npos) decline("no startxref");
    Parser p(std::string_view(tail).substr(at + 9), true);
    const auto offset = p.integer();
    if (!offset || *offset <= 0) decline("a damaged startxref");
    std::set<std::uint64_t> seen;
    std::optional<std::uint64_t> next = static_cast<std::uint64_t>(*offset);
    bool first = true;
    while (next) {
      if (!seen.insert(*next).second || seen.size() > kMaxXrefSections) decline("cross-reference sections in a loop");
      Dict section = readSection(*next);
      if (first) trailer = section;
      first = false;
      next.reset();
      if (const auto it = section.find("Prev"); it != section.end()) {
        next = whole(&it->second, 0, bytes->size(), "/Prev");
      }
    }
    if (trailer.count("Encrypt")) decline("the PDF is encrypted");
  }

  // emplace leaves an existing entry alone.
  void add(int number, XrefEntry e) {
    if (number < 0) decline("a negative object number");
    if (xref.size() >= kMaxXrefEntries) decline("too many objects");
    xref.emplace(number, e);  // the newest revision was read first and stays
  }

  // One section (table or stream) at `offset`; returns its trailer.
  Dict readSection(std::uint64_t offset) {
    // The keyword "xref" means a table. Anything else must be a stream with /Type /XRef.
    if (offset >= bytes->size()) decline("a cross-reference beyond the end of the file");
    const std::string head = bytes->read(offset, 64);
    Parser probe(head, true);
    probe.skipSpace();
    if (probe.rest().substr(0, 4) == "xref") return readTable(offset);
    Obj s = objectAt(offset, -1);
    if (!s.is(Obj::Kind::Stream) || !s.get("Type") || !s.get("Type")->isName("XRef")) decline("no cross-reference where startxref points");
    readStreamEntries(s);
    return *s.dict;
  }

  // A table holds "start count" lines, each followed by count entries of offset, generation and n
  // or f, up to "trailer" and its dictionary. "0 3" covers objects 0, 1 and 2. The entries are
  // added only after the whole table has parsed, so a retry on a larger window adds none of them
  // twice.
  Dict readTable(std::uint64_t offset) {
    Dict trailerDict = parseAt(offset, [&](Parser& p, const std::string&) {
      std::vector<std::pair<int, XrefEntry>> found;
      p.keyword("xref");
      for (;;) {
        if (p.keyword("trailer")) break;
        const auto start = p.integer(), count = p.integer();
        if (!start || !count || *start < 0 || *start > (1 << 30) || *count < 0 ||
            *count > static_cast<long long>(kMaxXrefEntries))
          decline("a damaged cross-reference table");
        for (long long i = 0; i < *count; ++i) {
          const auto off = p.integer(), gen = p.integer();
          const std::string_view kind = p.peekWord();
          if (!off || !gen || (kind != "n" && kind != "f")) decline("a damaged cross-reference entry");
          p.pos += 1;
          found.push_back({static_cast<int>(*start + i), {kind == "n" ? 1 : 0, static_cast<std::uint64_t>(*off), 0}});
        }
        if (found.size() > kMaxXrefEntries) decline("too many objects");
      }
      Obj t = p.object();
      if (!t.is(Obj::Kind::Dict)) decline("a trailer that is no dictionary");
      for (const auto& [n, e] : found) add(n, e);
      return *t.dict;
    });
    // A hybrid file: its stream section comes before the table's /Prev.
    if (const auto it = trailerDict.find("XRefStm"); it != trailerDict.end()) {
      const Obj s = objectAt(whole(&it->second, 0, bytes->size(), "/XRefStm"), -1);
      if (s.is(Obj::Kind::Stream)) readStreamEntries(s);
    }
    return trailerDict;
  }

  // /W gives three field widths of 0-8 bytes, read big-endian. A width of 0 gives the default:
  // type 1, and 0 for the others. With W [1 2 1], the row 01 00 1A 00 is type 1 at offset 26. For
  // type 2, a is the object stream's number and b the index. /Index holds (start, count) pairs and
  // defaults to (0, Size).
  void readStreamEntries(const Obj& s) {
    const Obj w = resolved(s, "W");
    if (!w.is(Obj::Kind::Array) || w.array->size() != 3) decline("a cross-reference stream without /W");
    std::size_t widths[3];
    for (int i = 0; i < 3; ++i) {
      const double v = num(&(*w.array)[static_cast<std::size_t>(i)], -1);
      if (v < 0 || v > 8) decline("a cross-reference stream with odd widths");
      widths[i] = static_cast<std::size_t>(v);
    }
    const std::size_t row = widths[0] + widths[1] + widths[2];
    if (row == 0) decline("a cross-reference stream with odd widths");
    const std::string data = streamData(s, kMaxDecodedBytes);
    std::vector<std::pair<long long, long long>> ranges;
    const Obj index = resolved(s, "Index");
    if (index.is(Obj::Kind::Array)) {
      for (std::size_t i = 0; i + 1 < index.array->size(); i += 2)
        ranges.push_back({static_cast<long long>(whole(&(*index.array)[i], 0, 1u << 30, "/Index")),
                          static_cast<long long>(whole(&(*index.array)[i + 1], 0, kMaxXrefEntries, "/Index"))});
    } else {
      ranges.push_back({0, static_cast<long long>(whole(s.get("Size"), 0, kMaxXrefEntries, "/Size"))});
    }
    std::size_t at = 0;
    auto field = [&](std::size_t width, std::uint64_t fallback) {
      if (width == 0) return fallback;
      std::uint64_t v = 0;
      for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(data[at++]);
      return v;
    };
    for (const auto& [start, count] : ranges) {
      if (start < 0 || count < 0 || count > static_cast<long long>(kMaxXrefEntries)) decline("a damaged /Index");
      for (long long i = 0; i < count; ++i) {
        if (at + row > data.size()) decline("a cross-reference stream cut short");
        const std::uint64_t type = field(widths[0], 1), a = field(widths[1], 0), b = field(widths[2], 0);
        // Types above 2 are skipped, so those numbers stay unknown unless another section names
        // them.
        if (type > 2) continue;  // reserved types are null objects
        if (a > (1ull << 40) || b > 0xFFFFFFFFull) decline("a damaged cross-reference stream entry");
        add(static_cast<int>(start + i), {static_cast<int>(type), a, type == 2 ? static_cast<std::uint32_t>(b) : 0});
      }
    }
  }

  // ---- pages ----

  void readPages() {
    // Root leads to the catalog. Its /Pages must be a reference, since walk follows references
    // only.
    const auto root = trailer.find("Root");
    if (root == trailer.end()) decline("no document catalog");
    const Obj catalog = resolve(root->second);
    if (!catalog.is(Obj::Kind::Dict)) decline("no document catalog");
    const Obj* top = catalog.get("Pages");
    if (!top || !top->is(Obj::Kind::Ref)) decline("no page tree");
    std::set<int> seen;
    walk(*top, std::make_shared<const Dict>(), 0, seen);
    if (pages.empty()) decline("no pages");
  }

  // A node whose /Type is Page is a leaf; any other node must have Kids. Resources, MediaBox,
  // CropBox and Rotate are copied into a new dictionary shared by the node's children, a nearer
  // node overriding a farther one. `seen` declines loops and nodes listed twice.
  void walk(const Obj& ref, const std::shared_ptr<const Dict>& inherited, int depth, std::set<int>& seen) {
    if (depth > kMaxTreeDepth) decline("a page tree too deep");
    if (!ref.is(Obj::Kind::Ref) || !seen.insert(ref.ref).second) decline("a page tree that loops or holds no reference");
    const Obj node = object(ref.ref);
    if (!node.is(Obj::Kind::Dict)) decline("a page tree node that is no dictionary");
    const Obj* type = node.get("Type");
    if (type && type->isName("Page")) {
      if (pages.size() >= static_cast<std::size_t>(kMaxPages)) decline("too many pages");
      pages.push_back({ref.ref, inherited});
      return;
    }
    const Obj kids = resolved(node, "Kids");
    if (!kids.is(Obj::Kind::Array)) decline("a page tree node without kids");
    auto carried = std::make_shared<Dict>(*inherited);
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
      if (const Obj* v = node.get(key)) (*carried)[key] = *v;
    const std::shared_ptr<const Dict> shared = std::move(carried);
    for (const Obj& kid : *kids.array) walk(kid, shared, depth + 1, seen);
  }

  // A page's dictionary with what it inherits filled in.
  Obj pageObject(int index) const {
    // emplace does not override, so the page's own keys win over inherited ones.
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) decline("no such page");
    const PageRef& ref = pages[static_cast<std::size_t>(index)];
    Obj page = object(ref.ref);
    if (!page.is(Obj::Kind::Dict)) decline("a page that is no dictionary");
    for (const auto& [key, value] : *ref.inherited) page.dict->emplace(key, value);
    return page;
  }

  // ---- one page ----

  struct Plan {
    Obj image;
    bool flipX = false, flipY = false;
    double widthPt = 0, heightPt = 0;
  };

  // Corners in either order are normalised: [612 792 0 0] gives x 0, y 0, width 612, height 792.
  static std::optional<cv::Rect2d> box(const Obj& b) {
    if (!b.is(Obj::Kind::Array) || b.array->size() != 4) return std::nullopt;
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
      const Obj& n = (*b.array)[i];
      if (!n.is(Obj::Kind::Number) || !std::isfinite(n.number)) return std::nullopt;
      v[i] = n.number;
    }
    return cv::Rect2d(std::min(v[0], v[2]), std::min(v[1], v[3]), std::abs(v[2] - v[0]), std::abs(v[3] - v[1]));
  }

  // What to decode for page `index`, or PdfDeclined with why not.
  Plan plan(int index) const {
    // Any rotation other than a multiple of 360 is declined. fmod keeps the sign, so -90 is
    // declined as well.
    const Obj page = pageObject(index);
    const Obj rotate = resolved(page, "Rotate");
    if (rotate.is(Obj::Kind::Number) && std::fmod(rotate.number, 360) != 0) decline("a rotated page");
    if (page.get("UserUnit")) decline("a page with its own unit");
    const Obj annots = resolved(page, "Annots");
    if (annots.is(Obj::Kind::Array) && !annots.array->empty()) decline("a page with annotations");
    const auto media = box(resolved(page, "MediaBox"));
    if (!media || media->width < 1 || media->height < 1) decline("a page without a sound media box");
    // A crop box must match the media box within 0.01 point.
    if (page.get("CropBox")) {
      const auto crop = box(resolved(page, "CropBox"));
      if (!crop || std::abs(crop->x - media->x) > 0.01 || std::abs(crop->y - media->y) > 0.01 ||
          std::abs(crop->width - media->width) > 0.01 || std::abs(crop->height - media->height) > 0.01)
        decline("a page cropped within its media box");
    }
    // The drawing: only graphics states, transformations and one image.
    std::string content;
    // Either one stream or an array of up to 64 streams. A newline joins the parts, so tokens at
    // the joins stay apart.
    const Obj contents = page.get("Contents") ? *page.get("Contents") : Obj{};
    std::vector<Obj> parts;
    if (contents.is(Obj::Kind::Array)) parts = *contents.array;
    else parts.push_back(contents);
    if (parts.size() > 64) decline("a drawing in too many parts");
    for (const Obj& part : parts) {
      const Obj s = resolve(part);
      if (!s.is(Obj::Kind::Stream)) decline("a drawing that is no stream");
      content += streamData(s, kMaxContentBytes) + "\n";
      if (content.size() > kMaxContentBytes) decline("a drawing too long for a scanned page");
    }
    using M = std::array<double, 6>;
    M ctm{1, 0, 0, 1, 0, 0};
    std::vector<M> saved;
    std::vector<Obj> operands;
    std::optional<M> drawn;
    std::string drawnName;
    std::vector<std::string> gstates;
    Parser p(content, true);
    // Operands pile up until an operator uses them; more than 17 is declined.
    while (!p.atEnd()) {
      Obj t = p.contentToken();
      if (!t.is(Obj::Kind::Null) || t.text.empty()) {
        if (operands.size() > 16) decline("a drawing with too many operands");
        operands.push_back(std::move(t));
        continue;
      }
      const std::string& op = t.text;
      // Only the transformation is saved and restored, since nothing else here changes what is
      // drawn.
      if (op == "q") {
        if (saved.size() > 28) decline("graphics states nested too deeply");
        saved.push_back(ctm);
      } else if (op == "Q") {
        if (saved.empty()) decline("an unbalanced Q");
        ctm = saved.back();
        saved.pop_back();
      } else if (op == "cm") {
        if (operands.size() != 6) decline("a cm without six numbers");
        M m;
        for (std::size_t i = 0; i < 6; ++i) {
          if (!operands[i].is(Obj::Kind::Number)) decline("a cm without six numbers");
          m[i] = operands[i].number;
        }
        // The new matrix is the operand matrix times the current one, in PDF's [a b c d e f]
        // order. From the identity, "612 0 0 792 0 0 cm" makes ctm exactly that.
        ctm = {m[0] * ctm[0] + m[1] * ctm[2], m[0] * ctm[1] + m[1] * ctm[3], m[2] * ctm[0] + m[3] * ctm[2],
               m[2] * ctm[1] + m[3] * ctm[3], m[4] * ctm[0] + m[5] * ctm[2] + ctm[4], m[4] * ctm[1] + m[5] * ctm[3] + ctm[5]};
      } else if (op == "gs") {
        if (operands.size() != 1 || !operands[0].is(Obj::Kind::Name)) decline("a gs without a name");
        // Only the names are kept; each is checked against the resources after the drawing is
        // read.
        gstates.push_back(operands[0].text);
      } else if (kHarmless.count(op)) {
        // Colours and line styles: they change how paths would be painted,
        // and a scanned page paints none.
      } else if (op == "Do") {
        // A second Do, or a Do without one name, is declined.
        if (drawn || operands.size() != 1 || !operands[0].is(Obj::Kind::Name)) decline("more than one image drawn");
        drawn = ctm;
        drawnName = operands[0].text;
      } else {
        decline("a page that draws with " + op.substr(0, 12));
      }
      operands.clear();
    }
    if (!drawn) decline("a page without an image");
    const Obj resources = resolved(page, "Resources");
    const Obj states = resolved(resources, "ExtGState");
    // Every graphics state the drawing set must leave the image unchanged.
    for (const std::string& name : gstates) {
      const Obj* ref = states.get(name);
      if (!ref) decline("a graphics state missing from the resources");
      checkGraphicsState(resolve(*ref));
    }
    const Obj xobjects = resolved(resources, "XObject");
    const Obj* ref = xobjects.get(drawnName);
    if (!ref) decline("an image missing from the resources");
    Plan plan;
    plan.image = resolve(*ref);
    if (!plan.image.is(Obj::Kind::Stream) || !plan.image.get("Subtype") || !plan.image.get("Subtype")->isName("Image"))
      decline("a drawn object that is no image");
    // The unit square must land on the page, axis-aligned (mirrored is fine).
    const M& m = *drawn;
    // The off-diagonal terms must be about zero next to the scale, so the image is neither turned
    // nor sheared. The unit square spans from (e, f) to (e + a, f + d): "-612 0 0 792 612 0 cm"
    // spans x 0-612 and is mirrored.
    const double scale = std::max(std::abs(m[0]) + std::abs(m[1]), std::abs(m[2]) + std::abs(m[3]));
    if (!(scale > 0) || std::abs(m[1]) > 1e-6 * scale || std::abs(m[2]) > 1e-6 * scale)
      decline("an image turned on the page");
    const double x0 = std::min(m[4], m[4] + m[0]), x1 = std::max(m[4], m[4] + m[0]);
    const double y0 = std::min(m[5], m[5] + m[3]), y1 = std::max(m[5], m[5] + m[3]);
    // Each edge of the image may miss the media box by at most one point.
    constexpr double tol = 1.0;  // points
    if (std::abs(x0 - media->x) > tol || std::abs(y0 - media->y) > tol || std::abs(x1 - media->br().x) > tol ||
        std::abs(y1 - media->br().y) > tol)
      decline("an image that does not cover the page");
    // A negative a or d means the image is mirrored on that axis. decode flips it back.
    plan.flipX = m[0] < 0;
    plan.flipY = m[3] < 0;
    plan.widthPt = media->width;
    plan.heightPt = media->height;
    return plan;
  }

  // A graphics state that leaves an opaque image as it is: full opacity,
  // normal blending, no soft mask or transfer function.
  static void checkGraphicsState(const Obj& gs) {
    // Keys in kStyle are allowed whatever their values. ca must be 1, SMask must be None, and BM
    // must be Normal or Compatible; any other key is declined.
    if (!gs.is(Obj::Kind::Dict)) decline("a graphics state that is no dictionary");
    static const std::set<std::string, std::less<>> kStyle = {"Type", "LW", "LC", "LJ", "ML", "D", "RI", "OP", "op",
                                                               "OPM", "FL", "SA", "SM", "AIS", "CA"};
    for (const auto& [key, value] : *gs.dict) {
      if (kStyle.count(key)) continue;
      const bool fine = (key == "ca" && value.is(Obj::Kind::Number) && value.number == 1) ||
                        (key == "SMask" && value.isName("None")) ||
                        (key == "BM" && (value.isName("Normal") || value.isName("Compatible")));
      if (!fine) decline("a graphics state with /" + key.substr(0, 12));
    }
  }

  // How many colours the image's colour space has: 1 or 3, else declined.
  int colours(const Obj& image) const {
    // G and RGB are the short names of the device spaces. An ICCBased space counts by its
    // profile's /N.
    Obj cs = resolved(image, "ColorSpace");
    if (cs.isName("DeviceGray") || cs.isName("G")) return 1;
    if (cs.isName("DeviceRGB") || cs.isName("RGB")) return 3;
    if (cs.is(Obj::Kind::Array) && cs.array->size() == 2 && (*cs.array)[0].isName("ICCBased")) {
      const Obj profile = resolve((*cs.array)[1]);
      const double n = num(profile.get("N"), 0);
      if (n == 1 || n == 3) return static_cast<int>(n);
    }
    decline("an image in an unusual colour space");
  }

  cv::Mat decode(const Plan& plan, double dpi, std::uint64_t maxPixels) const {
    const Obj& image = plan.image;
    // Only the identity mapping is allowed: [0 1 0 1 0 1] passes, while [1 0], which inverts, is
    // declined.
    if (const Obj decodeArray = resolved(image, "Decode"); !decodeArray.is(Obj::Kind::Null)) {
      bool identity = decodeArray.is(Obj::Kind::Array) && !decodeArray.array->empty() && decodeArray.array->size() % 2 == 0;
      for (std::size_t i = 0; identity && i < decodeArray.array->size(); ++i)
        identity = num(&(*decodeArray.array)[i], -1) == static_cast<double>(i % 2);
      if (!identity) decline("an image with a /Decode array");
    }
    // Each of these must be absent, false or 0.
    for (const char* key : {"ImageMask", "Mask", "SMask", "OC", "SMaskInData"}) {
      const Obj v = resolved(image, key);
      if (!v.is(Obj::Kind::Null) && !(v.is(Obj::Kind::Bool) && v.number == 0) && !(v.is(Obj::Kind::Number) && v.number == 0))
        decline(std::string("an image with /") + key);
    }
    const double w = num(image.get("Width"), 0), h = num(image.get("Height"), 0);
    // Both the image and the output page must stay within maxPixels.
    if (!(w >= 1 && h >= 1) || w * h > static_cast<double>(maxPixels)) decline("an image without a sound size");
    if (num(image.get("BitsPerComponent"), 8) != 8) decline("an image of other than 8 bits a sample");
    // 72 points make an inch: an A4 page of 595 by 842 points at 150 dpi gives 1240 by 1754
    // pixels.
    const double pageW = std::round(plan.widthPt / 72.0 * dpi), pageH = std::round(plan.heightPt / 72.0 * dpi);
    if (!(pageW >= 1 && pageH >= 1) || pageW * pageH > static_cast<double>(maxPixels)) decline("a page too large to read");
    const int n = colours(image);
    const Obj filter = resolved(image, "Filter");
    Obj name = filter;
    if (filter.is(Obj::Kind::Array) && filter.array->size() == 1) name = resolve(filter.array->front());
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    cv::Mat grey;
    if (name.isName("DCTDecode")) {
      // A JPEG is read whole, and its own frame is checked against the dictionary before decoding.
      if (image.get("DecodeParms")) decline("an image with decoding parameters");
      if (plan.image.streamLength > kMaxImageBytes) decline("an image too long to read");
      const std::string jpeg = bytes->read(image.streamAt, static_cast<std::size_t>(image.streamLength));
      if (jpeg.size() != image.streamLength) decline("an image cut short");
      checkJpeg(jpeg, width, height, n);
      // libjpeg scales by 1/2, 1/4 or 1/8 while decoding: far cheaper than
      // decoding a 600-dpi scan whole.
      int flags = cv::IMREAD_GRAYSCALE;
      // The ratio of image pixels to page pixels picks the reduced decode. A 600-dpi scan read for
      // a 150-dpi page has a ratio of 4 and decodes at a quarter size.
      const double ratio = std::min(w / pageW, h / pageH);
      if (ratio >= 8) flags = cv::IMREAD_REDUCED_GRAYSCALE_8;
      else if (ratio >= 4) flags = cv::IMREAD_REDUCED_GRAYSCALE_4;
      else if (ratio >= 2) flags = cv::IMREAD_REDUCED_GRAYSCALE_2;
      // A renderer ignores EXIF orientation, so we do too.
      try {
        // The Mat wraps the bytes without copying them. A decoder exception leaves an empty image,
        // which is declined.
        const cv::Mat raw(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<char*>(jpeg.data()));
        grey = cv::imdecode(raw, flags | cv::IMREAD_IGNORE_ORIENTATION);
      } catch (const cv::Exception&) {
        grey.release();
      }
      if (grey.empty()) decline("a JPEG that does not decode");
    } else if (name.isName("FlateDecode")) {
      // The limit leaves room for one filter byte a row, which unpredict removes, and a little
      // slack. Predictor columns and colours must match the image.
      const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(n);
      Obj parms = resolved(image, "DecodeParms");
      if (parms.is(Obj::Kind::Array)) parms = parms.array->size() == 1 ? resolve(parms.array->front()) : Obj{};
      if (num(parms.get("Predictor"), 1) >= 10 &&
          (num(parms.get("Columns"), 1) != w || num(parms.get("Colors"), 1) != n))
        decline("an image whose predictor does not match its size");
      std::string pixels = streamData(image, expected + static_cast<std::size_t>(height) + 16);
      // Trailing bytes after the last row are harmless; too few are damage.
      if (pixels.size() < expected) decline("an image with too few pixels");
      // The Mat wraps the local buffer, so the grey image is made as a copy, by clone or by
      // cvtColor.
      cv::Mat m(height, width, n == 1 ? CV_8UC1 : CV_8UC3, pixels.data());
      if (n == 1) grey = m.clone();
      else cv::cvtColor(m, grey, cv::COLOR_RGB2GRAY);
    } else {
      decline("an image with the filter " + (name.is(Obj::Kind::Name) ? name.text : std::string("(several)")));
    }
    // OpenCV's flip codes: -1 flips both axes, 1 flips around the vertical axis (mirror
    // left-right), 0 around the horizontal axis.
    if (plan.flipX || plan.flipY) cv::flip(grey, grey, plan.flipX && plan.flipY ? -1 : (plan.flipX ? 1 : 0));
    const cv::Size size(static_cast<int>(pageW), static_cast<int>(pageH));
    // The image is sized exactly to the page, using area averaging when it shrinks.
    if (grey.size() != size) cv::resize(grey, grey, size, 0, 0, grey.cols > size.width ? cv::INTER_AREA : cv::INTER_LINEAR);
    return grey;
  }

  // The JPEG's own frame must agree with the image dictionary (a CMYK or
  // mislabelled JPEG is left to the rasteriser).
  static void checkJpeg(const std::string& b, int width, int height, int colours) {
    // Walks the markers after SOI. Fill bytes of 0xFF are skipped, and a segment's length counts
    // its own two bytes. Frame markers are C0-CF apart from C4, C8 and CC. In the frame, height is
    // at +5, width at +7 and the component count at +9, and all three must match the dictionary.
    auto u = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(b[at])); };
    if (b.size() < 4 || u(0) != 0xFF || u(1) != 0xD8) decline("an image that is no JPEG");
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
      if (u(at) != 0xFF) decline("a damaged JPEG");
      const unsigned m = u(at + 1);
      if (m == 0xFF) {
        ++at;
        continue;
      }
      const std::size_t length = (u(at + 2) << 8) | u(at + 3);
      const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
      if (frame) {
        if (at + 10 > b.size()) break;
        const int h = static_cast<int>((u(at + 5) << 8) | u(at + 6)), w = static_cast<int>((u(at + 7) << 8) | u(at + 8));
        const int n = static_cast<int>(u(at + 9));
        if (w != width || h != height || n != colours) decline("a JPEG that does not match its image dictionary");
        return;
      }
      if (length < 2) break;
      at += 2 + length;
    }
    decline("a JPEG without a frame");
  }
};

// A caller hands the bytes over whole.
std::unique_ptr<PdfBytes> pdfBytesInMemory(std::string bytes) { return std::make_unique<MemoryBytes>(std::move(bytes)); }

// Gives null when the file cannot be opened; the constructor declines a null.
std::unique_ptr<PdfBytes> pdfBytesInFile(const std::filesystem::path& file) {
  auto b = std::make_unique<FileBytes>(file);
  if (!b->open()) return nullptr;
  return b;
}

// The structure's budget is twice kMaxDecodedBytes plus 32 bytes per file byte, with the file size
// counted up to 4 GiB. A 10 MB file gets 128 MiB plus 320 MB. The header must start at byte 0.
ScannedPdf::ScannedPdf(std::unique_ptr<PdfBytes> bytes) : impl_(std::make_unique<Impl>()) {
  if (!bytes) decline("no file");
  impl_->bytes = std::move(bytes);
  impl_->inflateBudget = kMaxDecodedBytes * 2 + static_cast<std::size_t>(std::min<std::uint64_t>(impl_->bytes->size(), 1ull << 32)) * 32;
  if (impl_->bytes->read(0, 5) != "%PDF-") decline("no PDF header");
  impl_->readXref();
  impl_->readPages();
}

ScannedPdf::~ScannedPdf() = default;

// Counts the page-tree leaves read at construction.
int ScannedPdf::pageCount() const { return static_cast<int>(impl_->pages.size()); }

// Each call starts with a fresh depth and kPageBudget, so one page's damage does not carry over to
// the next. Declines and OpenCV errors give an empty image.
cv::Mat ScannedPdf::pageImage(int index, double dpi, std::uint64_t maxPixels) const {
  try {
    impl_->resolving = 0;
    impl_->inflateBudget = Impl::kPageBudget;
    return impl_->decode(impl_->plan(index), dpi, maxPixels);
  } catch (const PdfDeclined&) {
    return {};
  } catch (const cv::Exception&) {
    return {};
  }
}

// Does the same work as pageImage but gives the reason instead of the image, or "" when the page
// reads.
std::string ScannedPdf::declined(int index, double dpi, std::uint64_t maxPixels) const {
  try {
    impl_->resolving = 0;
    impl_->inflateBudget = Impl::kPageBudget;
    impl_->decode(impl_->plan(index), dpi, maxPixels);
    return "";
  } catch (const PdfDeclined& e) {
    return e.what();
  } catch (const cv::Exception& e) {
    return e.what();
  }
}

}  // namespace veltrane::paper
