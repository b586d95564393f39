// veltrane-paper: `veltrane sheet`, `veltrane scan` and the PDF of
// `veltrane slips`, started by
// `veltrane` with the same arguments (argv[1] is the subcommand). It links
// OpenCV, ZXing and Qt Gui/PDF so that `veltrane` itself needs none of them.
#include <unistd.h>

#include <QGuiApplication>
#include <QPdfDocument>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/assemble_command.h"
#include "app/slips_command.h"
#include "core/app_folder.h"
#include "core/text.h"
#include "input/import_answer_file.h"
#include "input/import_csv.h"
#include "input/import_readers.h"
#include "paper/assemble_pdf.h"
#include "paper/mark_judge.h"
#include "paper/in_order.h"
#include "paper/mark_reader.h"
#include "paper/page_images.h"
#include "paper/pdf_booklet.h"
#include "paper/pdf_pages.h"
#include "paper/scanned_pdf.h"
#include "paper/pdf_sheet.h"
#include "paper/row_image.h"
#include "paper/scan_sheets.h"
#include "paper/sheet_layout.h"
#include "paper/slips_pdf.h"
#include "paper/template_sheet.h"

namespace {

namespace fs = std::filesystem;
using namespace veltrane;
using namespace veltrane::paper;

constexpr int kExitDone = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

int usageError(const std::string& what) {
  std::cerr << "veltrane: " << what << "\nTry 'veltrane --help'.\n";
  return kExitUsage;
}

// Writes `content` to `target` through a temporary file beside it.
void writeAtomically(const fs::path& target, const std::string& content) {
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path temp = target.parent_path() / ("~" + target.filename().string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      throw PaperError(target.string() + ": cannot be written");
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw PaperError(target.string() + ": cannot be written: " + ec.message());
  }
}

std::optional<int> number(const std::string& s) {
  try {
    std::size_t used = 0;
    const int v = std::stoi(s, &used);
    if (used == s.size()) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

int runSheet(const std::vector<std::string>& args) {
  fs::path folder = fs::current_path();
  SheetDesign design;
  std::string title;
  std::optional<fs::path> out, layoutFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!startsWith(a, "--")) return usageError("sheet takes no file argument, got '" + a + "'");
    if (i + 1 >= args.size()) return usageError(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--folder") folder = v;
    else if (a == "--title") title = v;
    else if (a == "--out") out = v;
    else if (a == "--layout") layoutFile = v;
    else if (a == "--versions") design.versions = toUpper(v);
    else if (a == "--paper") {
      const std::string p = toUpper(v);
      if (p == "A4") design.paper = Paper::A4;
      else if (p == "LETTER") design.paper = Paper::Letter;
      else return usageError("--paper: expected a4 or letter, got '" + v + "'");
    } else if (a == "--questions" || a == "--choices" || a == "--id-digits") {
      const auto n = number(v);
      if (!n) return usageError(a + ": expected a number, got '" + v + "'");
      (a == "--questions" ? design.questions : a == "--choices" ? design.choices : design.idDigits) = *n;
    } else {
      return usageError("unknown option '" + a + "'");
    }
  }
  // New sheets spread their questions and carry their title in the code.
  design.form = 2;
  design.title = title;
  if (const std::string problem = designProblem(design); !problem.empty()) return usageError("sheet: " + problem);
  const AppFolder app(fs::absolute(folder));
  const fs::path pdf = out ? fs::absolute(*out) : app.results() / "sheet.pdf";
  const SheetLayout layout = buildLayout(design);
  std::error_code ec;
  fs::create_directories(pdf.parent_path(), ec);
  const fs::path temp = pdf.parent_path() / ("~" + pdf.filename().string() + ".tmp");
  if (const std::string error = writeSheetPdf(layout, title, temp.string()); !error.empty()) {
    fs::remove(temp, ec);
    std::cerr << "veltrane: " << pdf.string() << ": " << error << "\n";
    return kExitBadInput;
  }
  if (layoutFile) writeAtomically(fs::absolute(*layoutFile), layoutJson(layout));
  fs::rename(temp, pdf, ec);
  if (ec) {
    fs::remove(temp, ec);
    std::cerr << "veltrane: " << pdf.string() << ": cannot be written\n";
    return kExitBadInput;
  }
  std::cout << pdf.string() << "\n";
  if (layoutFile) std::cout << fs::absolute(*layoutFile).string() << "\n";
  return kExitDone;
}

std::string readWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PaperError(p.string() + ": cannot be read");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pages of one scan, whatever its kind, handed on one at a time.
void readScan(const fs::path& file, const std::string& shown, const std::function<void(int, const cv::Mat&)>& page) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) throw PaperError(shown + ": expected a file, found a folder");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PaperError(shown + ": cannot be read");
  std::string head(16, '\0');
  in.read(head.data(), 16);
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.empty()) throw PaperError(shown + ": the file is empty");
  const FileKind kind = sniffKind(head);
  if (kind == FileKind::Unknown) throw PaperError(shown + ": expected a PDF, PNG, JPEG, TIFF, WebP or HEIC scan");
  if (kind == FileKind::Pdf) readPdfPages(file, shown, kScanDpi, page);
  else readImagePages(file, shown, page);
}

// Whether a file is a PDF, by its first bytes.
bool isPdf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  head.resize(static_cast<std::size_t>(in.gcount()));
  return sniffKind(head) == FileKind::Pdf;
}

// A page read: its number in the file, the reading, and the page itself
// while row pictures need it.
struct PageDone {
  int page = 0;
  PageReading reading;
  cv::Mat grey;
};

// Files read at once: the two cores of a teacher's laptop.
constexpr std::size_t kReadingThreads = 2;

// How many pages a scan holds, for the progress of --progress; 1 when the
// file cannot tell (the reading itself names what is wrong with it).
int pageCount(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(16, '\0');
  in.read(head.data(), 16);
  head.resize(static_cast<std::size_t>(in.gcount()));
  const FileKind kind = sniffKind(head);
  try {
    if (kind == FileKind::Pdf) {
      try {
        return std::max(1, ScannedPdf(pdfBytesInFile(file)).pageCount());
      } catch (const PdfDeclined&) {
      }
      QPdfDocument pdf;
      if (pdf.load(QString::fromStdString(file.string())) == QPdfDocument::Error::None) return std::max(1, pdf.pageCount());
    } else if (kind == FileKind::Tiff) {
      return std::max<int>(1, static_cast<int>(cv::imcount(file.string())));
    }
  } catch (const cv::Exception&) {
  }
  return 1;
}

// --row-images: the picture of every field the teacher may have to review,
// saved while its page is in memory; the review list names each picture, and
// the pictures no row asks for are removed at the end.
class RowPictures {
 public:
  explicit RowPictures(fs::path folder) : folder_(std::move(folder)) {}

  // `scan` is the scan's place in the argument list (from 1); `sheetPage`
  // the sheet's first page in its file, as the review list names it.
  void save(const cv::Mat& grey, const PageReading& reading, const std::string& file, int scan, int sheetPage) {
    std::vector<std::string> names;
    bool hasId = false;
    for (const FieldReading& f : reading.fields) {
      if (f.field.rfind('n', 0) == 0) continue;  // a numeric answer: readings only, never reviewed
      if (inFieldPicture("id", f.field)) hasId = true;
      else if (f.mark == Mark::Uncertain || f.mark == Mark::Several || (f.field == "version" && f.mark != Mark::One))
        names.push_back(f.field);
    }
    // Any ID may turn out a duplicate, which only the whole class shows.
    if (hasId) names.push_back("id");
    if (names.empty()) return;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    for (const std::string& name : names) {
      const fs::path target = folder_ / (std::to_string(scan) + "-p" + std::to_string(sheetPage) + "-" + name + ".png");
      const cv::Mat picture = fieldPicture(grey, reading, name);
      if (picture.empty() || !cv::imwrite(target.string(), picture))
        throw PaperError(target.string() + ": cannot be written");
      saved_[{file, sheetPage, name == "id" ? "" : name}] = target;
    }
    // Whose sheet it is may need the whole page: the review window shows it
    // beside the ID's picture, under the same name ending in "-page.png".
    if (hasId) {
      const fs::path target = folder_ / (std::to_string(scan) + "-p" + std::to_string(sheetPage) + "-page.png");
      const cv::Mat picture = fieldPicture(grey, reading, "page", kPageImageScale);
      if (picture.empty() || !cv::imwrite(target.string(), picture))
        throw PaperError(target.string() + ": cannot be written");
      pages_[{file, sheetPage, ""}] = target;
    }
  }

  // A page that could not be aligned, whole (about 100 dpi), for the
  // teacher to type its answers from.
  void savePage(const cv::Mat& grey, const PageReading& reading, const std::string& file, int scan, int sheetPage) {
    const std::string name = "page" + std::to_string(reading.info.page);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const fs::path target = folder_ / (std::to_string(scan) + "-p" + std::to_string(sheetPage) + "-" + name + ".png");
    const double factor = std::min(1.0, 1200.0 / std::max(grey.cols, grey.rows));
    cv::Mat picture;
    cv::resize(grey, picture, cv::Size(), factor, factor, cv::INTER_AREA);
    if (picture.empty() || !cv::imwrite(target.string(), picture)) throw PaperError(target.string() + ": cannot be written");
    saved_[{file, sheetPage, name}] = target;
  }

  // Names each row's picture relative to the list's folder; removes the rest.
  void attach(std::vector<ReviewRow>& rows, const fs::path& listFolder) {
    std::map<fs::path, bool> used;
    for (ReviewRow& r : rows) {
      const auto it = saved_.find({r.file, r.page, r.question});
      if (it == saved_.end()) continue;
      r.image = fs::absolute(it->second).lexically_relative(fs::absolute(listFolder)).generic_string();
      used[it->second] = true;
    }
    std::error_code ec;
    for (const auto& [key, path] : saved_)
      if (used.count(path) == 0) fs::remove(path, ec);
    for (const auto& [key, path] : pages_)
      if (const auto id = saved_.find(key); id == saved_.end() || used.count(id->second) == 0) fs::remove(path, ec);
  }

 private:
  fs::path folder_;
  std::map<std::tuple<std::string, int, std::string>, fs::path> saved_;
  std::map<std::tuple<std::string, int, std::string>, fs::path> pages_;  // the whole pages of ID rows
};

// `sheet-title SCAN`: the title the code of the scan's first sheet carries
// (form 2), one line, empty when it carries none; only the first two pages
// are looked at. Lets the window offer the sheet's title as the answer
// file's name before the scan is read.
int runSheetTitle(const std::vector<std::string>& args) {
  if (args.size() != 1 || startsWith(args[0], "--")) return usageError("sheet-title takes one scanned file");
  struct Enough {};
  std::string title;
  int pages = 0;
  try {
    readScan(args[0], args[0], [&](int, const cv::Mat& grey) {
      const PageReading reading = readPage(grey);
      if (reading.info.page > 0) {
        title = reading.info.design.title;
        throw Enough{};
      }
      if (++pages == 2) throw Enough{};
    });
  } catch (const Enough&) {
  } catch (const PaperError& e) {
    std::cerr << "veltrane: " << e.what() << "\n";
    return kExitBadInput;
  } catch (const cv::Exception& e) {
    std::cerr << "veltrane: the image library failed: " << e.what() << "\n";
    return kExitBadInput;
  }
  std::cout << title << "\n";
  return kExitDone;
}

// A key file of a test in versions: a line "A: KEY" per version, as
// `assemble` writes it; blank lines are skipped.
std::map<std::string, std::string> versionKeys(const std::string& text, const std::string& shown) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    line = trim(line);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    const std::string version = toUpper(trim(line.substr(0, colon == std::string::npos ? 0 : colon)));
    const std::string key = colon == std::string::npos ? "" : toUpper(trim(line.substr(colon + 1)));
    const bool letters = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return (c >= 'A' && c <= 'J') || c == ' '; });
    if (version.size() != 1 || version[0] < 'A' || version[0] > 'Y' || !letters)
      throw PaperError(shown + ":" + std::to_string(lineNo) + ": expected a version and its key, as \"A: BDCA...\"");
    if (!keys.emplace(version, key).second)
      throw PaperError(shown + ":" + std::to_string(lineNo) + ": a second key for version " + version);
  }
  if (keys.empty()) throw PaperError(shown + ": expected a line \"A: BDCA...\" per version");
  return keys;
}

int runScan(const std::vector<std::string>& args) {
  fs::path folder = fs::current_path();
  ScanOptions options;
  std::optional<fs::path> keyFile, reviewFile, readingsFile, pictureFolder, templateFile, blankFile;
  std::string idLabel;
  std::vector<std::string> scans;
  bool progress = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--force" || a == "--progress") {
      (a == "--force" ? options.force : progress) = true;
      continue;
    }
    if (!startsWith(a, "--")) {
      scans.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return usageError(a + " needs a value");
    const std::string& v = args[++i];
    if (a == "--folder") folder = v;
    else if (a == "--name") options.name = v;
    else if (a == "--key") keyFile = v;
    else if (a == "--review") reviewFile = v;
    else if (a == "--readings") readingsFile = v;
    else if (a == "--row-images") pictureFolder = v;
    else if (a == "--template") templateFile = v;
    else if (a == "--blank") blankFile = v;
    else if (a == "--id-label") idLabel = v;
    else return usageError("unknown option '" + a + "'");
  }
  if (scans.empty()) return usageError("scan needs at least one scanned file");
  if (!idLabel.empty() && !templateFile) return usageError("--id-label needs --template");
  if (options.name.empty()) options.name = import::answerStem(scans.front());
  else if (import::answerStem(options.name + ".x") != options.name)
    return usageError("--name: expected letters, digits, '-' and '_', got '" + options.name + "'");
  const AppFolder app(fs::absolute(folder));
  try {
    if (keyFile) {
      const std::string text = readWhole(*keyFile);
      if (text.find(':') != std::string::npos) {
        options.versionKeys = versionKeys(text, keyFile->string());
      } else {
        const auto key = import::readSeparateKey(text, keyFile->filename().string());
        if (key.letters.empty()) throw PaperError(keyFile->string() + ": expected a line of key letters");
        options.keyLetters = key.letters;
      }
    }
    Decisions decisions;
    std::error_code ec;
    if (reviewFile && fs::exists(*reviewFile, ec)) decisions = readDecisions(readWhole(*reviewFile), reviewFile->string());

    // A form of the school's own, described by a template, or our sheets.
    std::optional<SheetTemplate> form;
    if (templateFile) {
      form = loadTemplate(*templateFile, idLabel);
      for (const auto& note : form->notes) std::cerr << "veltrane: " << note << "\n";
      for (const std::size_t field : form->questions) options.questionLabels.push_back(form->fields[field].label);
      for (const SheetTemplate::Number& n : form->numbers) options.numberLabels.emplace_back(n.label, n.fields.size());
    }
    // --blank: the form unmarked, whose bubbles show how each looks empty.
    MarkJudge judge;
    if (blankFile) {
      std::optional<PageReading> blank;
      readScan(*blankFile, blankFile->string(), [&](int page, const cv::Mat& grey) {
        if (page == 1) blank = form ? readTemplatePage(grey, *form) : readPage(grey);
      });
      if (!blank || !blank->sheet)
        throw PaperError(blankFile->string() + ": the blank form cannot be read" + (blank ? ": " + blank->problem : ""));
      judge.setBlank(blank->fields);
    }
    SheetCollector collector;
    std::optional<RowPictures> pictures;
    // Row pictures need the page as read; a template's reading is of the
    // page cut and straightened by its pre-processors, so forms get none.
    if (pictureFolder && !form) pictures.emplace(*pictureFolder);
    // --progress: "pages N" first, then "page K" as the K-th page is read.
    int pagesRead = 0;
    if (progress) {
      int total = 0;
      for (const std::string& scan : scans) total += pageCount(scan);
      std::cout << "pages " << total << std::endl;
    }
    // Files are read two at a time (pages are independent) and gathered in
    // the order given, as one after another. A PDF is read alone (its pages
    // are decoded on a thread of their own), and so is a file of several
    // pages when row pictures need each page kept until its turn.
    struct FileRead {
      std::vector<PageDone> pages;
      std::exception_ptr error;  // after the pages read before it
    };
    const std::function<bool(std::size_t)> alone = [&](std::size_t k) {
      return isPdf(scans[k]) || (pictures && pageCount(scans[k]) != 1);
    };
    const std::function<FileRead(std::size_t)> readFile = [&](std::size_t k) {
      FileRead read;
      try {
        readScan(scans[k], scans[k], [&](int page, const cv::Mat& grey) {
          read.pages.push_back({page, form ? readTemplatePage(grey, *form) : readPage(grey), pictures ? grey : cv::Mat()});
        });
      } catch (...) {
        read.error = std::current_exception();
      }
      return read;
    };
    const std::function<void(std::size_t, FileRead&)> gather = [&](std::size_t k, FileRead& read) {
      const std::string& scan = scans[k];
      for (PageDone& done : read.pages) {
        collector.addPage(scan, done.page, done.reading);
        if (pictures && done.reading.sheet)
          pictures->save(done.grey, done.reading, scan, static_cast<int>(k + 1), collector.sheets().back().page);
        else if (pictures && done.reading.info.page != 0)
          pictures->savePage(done.grey, done.reading, scan, static_cast<int>(k + 1), collector.sheets().back().page);
        done.grey.release();
        if (progress) std::cout << "page " << ++pagesRead << std::endl;
      }
      if (read.error) std::rethrow_exception(read.error);
    };
    inOrder(scans.size(), kReadingThreads, alone, readFile, gather);
    collector.finish();
    judge.judgeSheets(collector.sheets(), ReadOptions{});
    for (const auto& note : collector.notes()) std::cerr << "veltrane: " << note << "\n";

    ScanPlan plan = planScan(collector, decisions, options);
    if (pictures) pictures->attach(plan.review, reviewFile ? fs::absolute(*reviewFile).parent_path() : fs::current_path());
    if (readingsFile && !plan.readingsCsv.empty()) writeAtomically(*readingsFile, plan.readingsCsv);
    // Written even when empty: a list with its header only says nothing is left.
    if (reviewFile) writeAtomically(*reviewFile, reviewCsv(plan.review));
    if (!plan.refusal.empty()) {
      if (plan.pending > 0) {
        for (const auto& row : plan.review)
          if (row.answer.empty())
            std::cerr << "veltrane: " << row.file << ", page " << row.page << (row.question.empty() ? "" : ", " + row.question)
                      << ": " << row.reason << "\n";
        if (!reviewFile) std::cerr << "veltrane: give --review FILE.csv to get the list to fill\n";
      }
      std::cerr << "veltrane: " << plan.refusal << "\n";
      return kExitBadInput;
    }
    const auto existing = import::existingFiles(app.answers(), *plan.answers);
    if (!existing.empty()) {
      std::cerr << "veltrane: ANSWERS/" << existing.front()
                << " exists and is kept; give another --name\n";
      return kExitBadInput;
    }
    import::writePlan(app.answers(), *plan.answers);
    for (const auto& m : plan.messages) std::cerr << "veltrane: " << m << "\n";
    for (const auto& f : plan.answers->answerFiles) std::cout << (app.answers() / f).string() << "\n";
    return kExitDone;
  } catch (const PaperError& e) {
    std::cerr << "veltrane: " << e.what() << "\n";
  } catch (const import::ImportError& e) {
    std::cerr << "veltrane: " << e.text << "\n";
  } catch (const cv::Exception& e) {
    std::cerr << "veltrane: the image library failed: " << e.what() << "\n";
  }
  return kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  // PDF writing and rasterising need a QGuiApplication but no screen.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Our arguments are taken before Qt sees (and may take) any of them.
  std::vector<std::string> args(argv + 1, argv + argc);
  int qtArgc = 1;
  // Qt's note that a headless session has no runtime folder is no message
  // for a teacher; everything else Qt says is passed on.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (!text.startsWith("QStandardPaths:")) std::cerr << text.toStdString() << "\n";
  });
  QGuiApplication qapp(qtArgc, argv);
  if (args.empty()) return usageError("veltrane-paper is started by veltrane (sheet, scan or slips)");
  const std::string command = args.front();
  args.erase(args.begin());
  try {
    if (command == "sheet") return runSheet(args);
    if (command == "scan") return runScan(args);
    if (command == "sheet-title") return runSheetTitle(args);
    if (command == "assemble") return assembleCommand(args, std::cout, std::cerr, printVersion);
    if (command == "slips")
      return slipsCommand(args, std::cout, std::cerr, [](const SlipPdfRequest& r) {
        return writeSlipsPdf(r.slips, r.testTitle, r.letter ? SlipPaper::Letter : SlipPaper::A4, r.file, r.perPage);
      });
  } catch (const std::exception& e) {
    std::cerr << "veltrane: " << e.what() << "\n";
    return kExitBadInput;
  }
  return usageError("unknown paper command '" + command + "'");
}
