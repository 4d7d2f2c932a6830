// kerrow-content: checks the app content and shows the text table as the
// app reads it.

#include <QGuiApplication>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/content_check.h"

namespace {

// The three values are the exit statuses that kHelp promises to scripts, so the text there and the
// numbers here go together.
constexpr int kClean = 0;
constexpr int kFindings = 1;
constexpr int kUsageOrRead = 2;

// The raw string is closed and opened again around KERROW_CONTENT_DIR, which has to be a string
// literal for the compiler to join the pieces. The text repeats the languages, exempt label names
// and file endings that content_check.cpp works with, and nothing ties the two together, so a
// change there needs one here.
constexpr std::string_view kHelp = R"(Usage:
  kerrow-content check [CONTENT_DIR]
  kerrow-content table FILE
  kerrow-content --help

check   Checks the content folder (default: )" KERROW_CONTENT_DIR R"() and
        prints each fault as FILE:LINE: message. It reads:
          CONTENT_DIR/l18n.csv             the UI text table
          CONTENT_DIR/templates/*.ui       the window templates
          CONTENT_DIR/templates/manifest.json
        and reports
        - in the table: a header without a "Key" column, or without one of
          the columns EN PL DE RU ES FR IT UA BR, or with a repeated or empty
          column name; every line of a key that occurs more than once; a key
          whose row has no cell, or an empty cell, for a language column of
          the header (the language is named); in the FR column, every plain
          space (U+0020) before ? ! : ; or » and after «, where French
          wants a no-break space (U+00A0 or U+202F);
        - in the templates: every QLabel whose name is no key of the table,
          at the line of its <widget> element; labels named "Label",
          "progress", "offlineBar" or "textSizeValue" and names containing "PuzzleTXT" are filled by the
          code and exempt;
        - in the manifest: every string value, at any depth of objects and
          arrays, that ends in .ui, .svg, .wav, .ttf, .otf or .png (in any
          letter case) and names no regular file. A .ui name is looked up
          relative to CONTENT_DIR/templates, every other name relative to
          CONTENT_DIR; names are matched case-sensitively, and an absolute
          name or one that climbs out with ".." is a fault. Member names
          are not file names. A member the app reads that is of the wrong
          kind (a number for a template, a text for a list) is a fault at
          its line, named by its path;
        - in the layout: every QLabel whose text, in a language, measured
          with the fonts of CONTENT_DIR/fonts, lies under a decoration of a
          picture the template (or a template its root names in
          "opensOver") stretches over an element; a picture marks its
          decorations with ids that start with "decoration". A label inside
          a QScrollArea counts as the whole scroll area, one marked
          "textFromCode" or without a key as its whole rectangle;
        - in the text sizes: every QLabel whose text, in a language, does
          not fit its box at 100, 125 or 150 % of its font size, measured
          the same way (the ink of its lines as the label lays them out).
          Labels in a QScrollArea, marked "readingText" (they scroll) or
          "textFromCode" are exempt; one marked "textShrinks" (drawn
          smaller where its box holds no more) is measured at 100 % only;
        - in the templates: an "accessibleKey" that is no key of the table;
        Lines are counted from 1; in the table a line ends where the app
        ends one (LF, CR, CR LF or LF CR). Templates that are not
        well-formed XML and a manifest that is not JSON are faults too.

table   Prints the rows of the semicolon table FILE as the app reads them,
        one JSON object per line; each member, in header column order, is
        {"kind": "integer"|"float"|"text", "value": ...}. Bytes that are no
        UTF-8 are shown as U+FFFD.

Exit status: 0 when nothing was found, 1 when check found faults, 2 on a
usage error or a file or folder that cannot be read.
)";

// Returns the exit status so that main can report and leave in one statement. The message goes to
// the error stream, which keeps it out of redirected results.
int Usage(std::string_view problem) {
  std::cerr << "kerrow-content: " << problem << "\n"
            << "Try 'kerrow-content --help'.\n";
  return kUsageOrRead;
}

int Check(const std::string& contentDir) {
  const kerrow::tools::CheckResult result = kerrow::tools::CheckContent(contentDir);
  // Must come before the findings are looked at: after a read error the list is empty, and the run
  // would otherwise end with kClean.
  if (!result.error.empty()) {
    std::cerr << "kerrow-content: " << result.error << "\n";
    return kUsageOrRead;
  }
  for (const auto& finding : result.findings) {
    std::cout << kerrow::tools::FormatFinding(finding) << "\n";
  }
  return result.findings.empty() ? kClean : kFindings;
}

// Only shows the rows and does not judge them, so a table with faults still ends with kClean. The
// file is read in binary so that its line ends reach the table reader as they are.
int Table(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "kerrow-content: cannot read " << file << ": " << std::strerror(errno) << "\n";
    return kUsageOrRead;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::cout << kerrow::tools::TableAsJsonLines(text.str());
  return kClean;
}

}  // namespace

int main(int argc, char** argv) {
  // Copied before Qt sees the arguments, because QGuiApplication takes the options it knows out of
  // argv. The counts below therefore include such options: "check -platform offscreen" has three
  // entries and is refused.
  const std::vector<std::string> args(argv + 1, argv + argc);

  if (args.empty()) return Usage("missing command");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kHelp;
    return kClean;
  }
  if (args[0] == "check") {
    // The command itself is the first entry, so two entries mean one folder and a single entry
    // selects the built-in default.
    if (args.size() > 2) return Usage("check takes at most one folder");
    // The layout check measures texts with the content's fonts, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to be created after the platform variable is set, since its constructor picks the
    // platform plugin, and has to live until Check returns, since Qt's font classes need it.
    QGuiApplication application(argc, argv);
    return Check(args.size() == 2 ? args[1] : std::string(KERROW_CONTENT_DIR));
  }
  if (args[0] == "table") {
    // Unlike check there is no default here, so the file must be named. No Qt application is
    // created for this command, as it only reads and prints text.
    if (args.size() != 2) return Usage("table takes one file");
    return Table(args[1]);
  }
  // Whatever matched none of the commands lands here, options included, and ends with the same
  // status as a read error.
  return Usage("unknown command '" + args[0] + "'");
}
