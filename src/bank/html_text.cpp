// The safe HTML subset of questions and the text helpers of the question
// files. The tokenizer follows what a browser does with the same bytes
// closely enough that nothing it would run survives: a tag's attributes end
// at its '>' outside quotes, raw-text elements (script, style, ...) end only
// at their own end tag, and an unfinished tag at the end is dropped.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "bank/question_file_parts.h"

namespace veltrane::bank {

namespace {

using detail::decodeEntities;
using detail::escapeHtml;

struct Tag {
  bool closing = false;
  std::string name;  // lower case
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  }
  return true;
}

// Elements whose content is not markup: it runs to their end tag.
bool isRawText(const std::string& name) {
  static const std::set<std::string> kRaw{"script", "style", "textarea", "title", "xmp",
                                          "iframe", "noembed", "noframes", "noscript", "plaintext"};
  return kRaw.count(name) != 0;
}

// Elements dropped with everything inside them.
bool dropsContent(const std::string& name) {
  static const std::set<std::string> kDropped{"svg", "math", "object", "template", "head", "applet",
                                              "frameset", "audio", "video", "canvas", "select", "map"};
  return isRawText(name) || kDropped.count(name) != 0;
}

bool isAllowed(const std::string& name) {
  static const std::set<std::string> kAllowed{"p",     "br",    "b",     "strong", "i",  "em",  "u",
                                              "sub",   "sup",   "ul",    "ol",     "li", "table", "thead",
                                              "tbody", "tr",    "th",    "td",     "span", "div", "pre",
                                              "code",  "img"};
  return kAllowed.count(name) != 0;
}

bool isVoid(const std::string& name) { return name == "br" || name == "img"; }

// Walks `html`, handing text runs (still entity-encoded) and tags to the
// callbacks. Comments, doctypes and processing instructions vanish.
void tokenize(const std::string& html, const std::function<void(const std::string&)>& onText,
              const std::function<void(const Tag&)>& onTag) {
  const std::size_t n = html.size();
  std::size_t i = 0;
  std::string text;
  auto flush = [&] {
    if (!text.empty()) onText(text);
    text.clear();
  };
  while (i < n) {
    const char c = html[i];
    if (c != '<') {
      text += c;
      ++i;
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string::npos ? n : end + 3;
      continue;
    }
    if (html.compare(i, 9, "<![CDATA[") == 0) {
      const std::size_t end = html.find("]]>", i + 9);
      const std::size_t stop = end == std::string::npos ? n : end;
      text += escapeHtml(html.substr(i + 9, stop - i - 9));
      i = end == std::string::npos ? n : end + 3;
      continue;
    }
    if (i + 1 < n && (html[i + 1] == '!' || html[i + 1] == '?')) {
      const std::size_t end = html.find('>', i);
      i = end == std::string::npos ? n : end + 1;
      continue;
    }
    const bool closing = i + 1 < n && html[i + 1] == '/';
    std::size_t j = i + 1 + (closing ? 1 : 0);
    if (j >= n || !std::isalpha(static_cast<unsigned char>(html[j]))) {
      text += "&lt;";
      ++i;
      continue;
    }
    Tag tag;
    tag.closing = closing;
    while (j < n && !isSpace(html[j]) && html[j] != '/' && html[j] != '>') tag.name += html[j++];
    tag.name = lowerAscii(tag.name);
    bool ended = false;
    while (j < n) {
      while (j < n && (isSpace(html[j]) || html[j] == '/')) ++j;
      if (j >= n) break;
      if (html[j] == '>') {
        ended = true;
        ++j;
        break;
      }
      std::string name;
      while (j < n && !isSpace(html[j]) && html[j] != '/' && html[j] != '>' && (html[j] != '=' || name.empty()))
        name += html[j++];
      std::size_t k = j;
      while (k < n && isSpace(html[k])) ++k;
      std::string value;
      if (k < n && html[k] == '=') {
        ++k;
        while (k < n && isSpace(html[k])) ++k;
        if (k < n && (html[k] == '"' || html[k] == '\'')) {
          const char quote = html[k];
          const std::size_t end = html.find(quote, k + 1);
          if (end == std::string::npos) {
            k = n;  // an unclosed quote swallows the rest, as in a browser
          } else {
            value = html.substr(k + 1, end - k - 1);
            k = end + 1;
          }
        } else {
          while (k < n && !isSpace(html[k]) && html[k] != '>') value += html[k++];
        }
        j = k;
      }
      tag.attributes.emplace_back(lowerAscii(name), decodeEntities(value));
    }
    if (!ended) break;  // an unfinished tag at the end is dropped
    flush();
    i = j;
    onTag(tag);
    if (!closing && isRawText(tag.name)) {
      // Skip to the element's own end tag.
      std::size_t end = i;
      auto isEndTag = [&](std::size_t at) {
        const std::size_t after = at + 2 + tag.name.size();
        return startsWithNoCase(html, at + 2, tag.name) &&
               (after >= n || isSpace(html[after]) || html[after] == '/' || html[after] == '>');
      };
      while ((end = html.find("</", end)) != std::string::npos && !isEndTag(end)) end += 2;
      if (end == std::string::npos) {
        i = n;
      } else {
        const std::size_t close = html.find('>', end);
        i = close == std::string::npos ? n : close + 1;
      }
      onTag(Tag{true, tag.name, {}});
    }
  }
  flush();
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Text as the subset writes it: entities decoded, then & < > escaped, and
// control characters other than tab and line ends dropped.
std::string canonicalText(const std::string& raw) {
  std::string out;
  for (char c : decodeEntities(raw)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (c == '\r') continue;
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

bool isDimension(const std::string& v) {
  if (v.empty() || v.size() > 6) return false;
  std::size_t digits = 0;
  while (digits < v.size() && std::isdigit(static_cast<unsigned char>(v[digits]))) ++digits;
  return digits > 0 && (digits == v.size() || (digits + 1 == v.size() && v.back() == '%'));
}

// A src that names a file of the question, not an address: no scheme, not
// rooted, no backslash.
bool isImageName(const std::string& src) {
  return !src.empty() && src.find(':') == std::string::npos && src[0] != '/' &&
         src.find('\\') == std::string::npos;
}

}  // namespace

namespace detail {

std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string decodeEntities(const std::string& text) {
  static const std::map<std::string, std::uint32_t> kNamed{
      {"amp", '&'},       {"lt", '<'},         {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
      {"nbsp", 0xA0},     {"copy", 0xA9},      {"reg", 0xAE},      {"deg", 0xB0},      {"plusmn", 0xB1},
      {"sup2", 0xB2},     {"sup3", 0xB3},      {"micro", 0xB5},    {"middot", 0xB7},   {"frac12", 0xBD},
      {"frac14", 0xBC},   {"frac34", 0xBE},    {"times", 0xD7},    {"divide", 0xF7},   {"ndash", 0x2013},
      {"mdash", 0x2014},  {"lsquo", 0x2018},   {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
      {"hellip", 0x2026}, {"euro", 0x20AC},    {"pound", 0xA3},    {"minus", 0x2212},  {"le", 0x2264},
      {"ge", 0x2265},     {"ne", 0x2260},      {"asymp", 0x2248},  {"infin", 0x221E},  {"radic", 0x221A},
      {"pi", 0x3C0},      {"alpha", 0x3B1},    {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},
      {"theta", 0x3B8},   {"lambda", 0x3BB},   {"mu", 0x3BC},      {"sigma", 0x3C3},   {"omega", 0x3C9},
      {"Delta", 0x394},   {"Sigma", 0x3A3},    {"Omega", 0x3A9},   {"rarr", 0x2192},   {"larr", 0x2190}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    // Entities are short: look for the ';' a few bytes ahead only.
    const std::size_t semi = text.substr(i + 1, 12).find(';') == std::string::npos ? std::string::npos : text.find(';', i + 1);
    if (semi == std::string::npos || semi == i + 1) {
      out += text[i++];
      continue;
    }
    const std::string body = text.substr(i + 1, semi - i - 1);
    if (body[0] == '#') {
      const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
      const std::string digits = body.substr(hex ? 2 : 1);
      const bool ok = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char d) {
        return hex ? std::isxdigit(static_cast<unsigned char>(d)) != 0 : std::isdigit(static_cast<unsigned char>(d)) != 0;
      });
      if (ok) {
        appendUtf8(out, static_cast<std::uint32_t>(std::min<unsigned long>(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000UL)));
        i = semi + 1;
        continue;
      }
    } else if (const auto it = kNamed.find(body); it != kNamed.end()) {
      appendUtf8(out, it->second);
      i = semi + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string sanitizeHtmlMapped(const std::string& html, const std::function<std::string(const std::string&)>& mapSrc) {
  std::string out;
  std::vector<std::string> open;  // allowed elements written and not yet closed
  std::string dropping;           // the element whose content is being dropped
  int dropDepth = 0;
  tokenize(
      html,
      [&](const std::string& raw) {
        if (dropDepth == 0) out += canonicalText(raw);
      },
      [&](const Tag& tag) {
        if (dropDepth > 0) {
          if (tag.name == dropping) dropDepth += tag.closing ? -1 : 1;
          return;
        }
        if (!tag.closing && dropsContent(tag.name)) {
          if (tag.name == "embed") return;
          dropping = tag.name;
          dropDepth = 1;
          return;
        }
        if (!isAllowed(tag.name)) return;
        if (tag.closing) {
          const auto it = std::find(open.rbegin(), open.rend(), tag.name);
          if (it == open.rend()) return;
          const std::size_t keep = static_cast<std::size_t>(open.rend() - it) - 1;
          while (open.size() > keep) {
            out += "</" + open.back() + ">";
            open.pop_back();
          }
          return;
        }
        std::string attributes;
        if (tag.name == "img") {
          std::map<std::string, std::string> found;
          for (const auto& [name, value] : tag.attributes) found.emplace(name, value);
          const std::string src = found.count("src") ? mapSrc(found["src"]) : "";
          if (src.empty()) return;
          attributes += " src=\"" + escapeHtml(src) + "\"";
          if (found.count("alt")) attributes += " alt=\"" + escapeHtml(found["alt"]) + "\"";
          for (const char* dim : {"width", "height"}) {
            if (found.count(dim) && isDimension(found[dim])) attributes += std::string(" ") + dim + "=\"" + found[dim] + "\"";
          }
        } else if (tag.name == "td" || tag.name == "th") {
          for (const auto& [name, value] : tag.attributes) {
            if ((name == "colspan" || name == "rowspan") && isDimension(value) && value.back() != '%')
              attributes += " " + name + "=\"" + value + "\"";
          }
        }
        out += "<" + tag.name + attributes + ">";
        if (!isVoid(tag.name)) open.push_back(tag.name);
      });
  while (!open.empty()) {
    out += "</" + open.back() + ">";
    open.pop_back();
  }
  return out;
}

std::string plainToHtml(const std::string& text) {
  std::string html;
  for (char c : escapeHtml(text)) {
    if (c == '\n') html += "<br>";
    else if (c != '\r') html += c;
  }
  return trim(sanitizeHtml(html));
}

std::string firstWords(const std::string& html) {
  std::string text = plainText(html);
  if (text.size() <= 60) return text;
  std::size_t cut = text.rfind(' ', 60);
  if (cut == std::string::npos || cut < 20) cut = 60;
  // Never cut inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace detail

std::string sanitizeHtml(const std::string& html) {
  return detail::sanitizeHtmlMapped(html, [](const std::string& src) { return isImageName(src) ? src : std::string(); });
}

std::string plainText(const std::string& html) {
  static const std::set<std::string> kBreaks{"p", "br", "div", "li", "tr", "td", "th", "table", "ul", "ol",
                                             "pre", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "hr", "img"};
  std::string text;
  std::string dropping;
  int dropDepth = 0;
  tokenize(
      html,
      [&](const std::string& raw) {
        if (dropDepth == 0) text += detail::decodeEntities(raw);
      },
      [&](const Tag& tag) {
        if (dropDepth > 0) {
          if (tag.name == dropping) dropDepth += tag.closing ? -1 : 1;
          return;
        }
        if (!tag.closing && dropsContent(tag.name) && tag.name != "embed") {
          dropping = tag.name;
          dropDepth = 1;
          return;
        }
        if (kBreaks.count(tag.name)) text += ' ';
      });
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool nbsp = static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
                      static_cast<unsigned char>(text[i + 1]) == 0xA0;
    if (isSpace(c) || nbsp || static_cast<unsigned char>(c) < 0x20) {
      if (nbsp) ++i;
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace veltrane::bank
