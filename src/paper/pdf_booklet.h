// A test's booklet as a PDF: the title, the version letter and "page N of M"
// on every page, the instructions, then the questions numbered as printed
// with their options lettered A, B, ... A question starts on a new page
// rather than split, unless it is taller than a page. Text is the bank's
// sanitised HTML subset; images come with the question. Needs a
// QGuiApplication.
#pragma once

#include <QImage>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "paper/sheet_layout.h"

namespace veltrane::paper {

struct BookletQuestion {
  std::string stemHtml;
  std::vector<std::string> optionsHtml;           // as printed: A first
  std::map<std::string, std::string> images;      // <img src> name -> bytes
};

struct BookletSection {
  std::string heading;  // "" = none printed
  std::vector<BookletQuestion> questions;
};

struct Booklet {
  std::string title;
  char version = 'A';
  std::string instructions;  // plain text, one paragraph per line
  std::vector<BookletSection> sections;
  Paper paper = Paper::A4;
};

struct BookletResult {
  std::string problem;  // "" = written
  int pages = 0;
};

// Writes `booklet` to `target` through a working name beside it, then
// renames; nothing is left behind on failure.
BookletResult writeBookletPdf(const Booklet& booklet, const std::filesystem::path& target);

// The booklet laid out as writeBookletPdf lays it out (the same page
// breaks), its pages painted as pictures for a preview.
class BookletPages {
public:
  explicit BookletPages(const Booklet& booklet);
  ~BookletPages();
  BookletPages(const BookletPages&) = delete;
  BookletPages& operator=(const BookletPages&) = delete;

  int pages() const;
  // Page `page` (1-based) at `dpi` dots per inch on white; blank outside 1..pages().
  QImage render(int page, double dpi) const;

private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace veltrane::paper
