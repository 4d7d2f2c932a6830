/*
 * Checks that words in the content which begin like a name of the term base are forms listed for
 * their language. CheckNames loads terms.csv into a TermBase, then passes each cell of the UI
 * table and each text file to NameCheck. That splits the text into words with their lines, strips
 * French and Italian elisions and compares the rest with stems and forms. Stems are compared with
 * regard to case and forms in lower case, so both sides of a form comparison must be lowered.
 */
#include "tools/term_check.h"

#include <QString>
#include <QStringList>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "text/csv_reader.h"

namespace kerrow::tools {

namespace fs = std::filesystem;

namespace {

// These codes serve as column names in both tables and as folder names under texts.
constexpr std::array<const char*, 9> kLanguages = {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"};

struct Term {
  QString name;
  QStringList stems;                      // as written: a name starts with a capital
  std::map<std::string, std::set<QString>> forms;  // language -> lower-case forms
};

struct TermBase {
  // Kept in the order of the file: when a word fits several names and is listed by none, the first
  // is the one reported.
  std::vector<Term> names;
  std::map<std::string, std::set<QString>> words;  // words that only look like a name
};

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty file still counts as read: the failed insertion marks the output stream, while ok was
// taken from the input right after opening. Binary mode keeps the bytes as they are.
std::string ReadAll(const fs::path& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  if (ok) text << in.rdbuf();
  return std::move(text).str();
}

// Cuts a cell at the bars and drops blank parts, so "Jory | Jorys |" gives two entries.
QStringList Split(const QString& cell) {
  QStringList out;
  for (const QString& part : cell.split(u'|', Qt::SkipEmptyParts)) {
    if (!part.trimmed().isEmpty()) out.push_back(part.trimmed());
  }
  return out;
}

// Sorts the rows into names and look-alike words. If a required column is missing, that is the one
// finding and the base comes back empty, so no text is then reported against it.
TermBase ReadTermBase(const std::string& text, const std::string& file, std::vector<Finding>& findings) {
  TermBase base;
  const CsvTable table = CSVReader::ReadTable(text);
  for (const char* column : {"Term", "Kind", "Stems"}) {
    if (std::find(table.header.begin(), table.header.end(), column) == table.header.end()) {
      findings.push_back({file, 1, std::string("the term base has no \"") + column + "\" column"});
      return base;
    }
  }
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const CsvRow& row = table.rows[i];
    // A column the row does not have reads as empty, so a missing language column shows up as a
    // name without forms instead of stopping the run.
    auto cell = [&](const std::string& name) {
      auto found = row.find(name);
      return found == row.end() ? QString() : FromUtf8(CellText(found->second));
    };
    const QString kind = cell("Kind");
    if (kind == u"word") {
      for (const char* language : kLanguages) {
        for (const QString& form : Split(cell(language))) base.words[language].insert(form.toLower());
      }
      continue;
    }
    QStringList stems = Split(cell("Stems"));
    if (stems.isEmpty()) continue;  // a term for the editors, not checked
    Term term{cell("Term"), stems, {}};
    for (const char* language : kLanguages) {
      QStringList forms = Split(cell(language));
      // The name is kept even so. With no form listed for the language, a word there that begins
      // with its stem is reported as well, unless it is a listed look-alike or another name's
      // form.
      if (forms.isEmpty()) {
        findings.push_back({file, table.lines[i] + 1,
                            "the name " + term.name.toStdString() + " has no form for " + language});
      }
      for (const QString& form : forms) term.forms[language].insert(form.toLower());
    }
    base.names.push_back(std::move(term));
  }
  return base;
}

bool IsApostrophe(QChar c) { return c == u'\u2019' || c == u'\''; }

// The words of a text with the line each starts on. An apostrophe between
// letters belongs to the word (Jory’ego, п’ятниця); a hyphen does not.
std::vector<std::pair<QString, std::size_t>> Words(const QString& text, std::size_t firstLine) {
  std::vector<std::pair<QString, std::size_t>> out;
  QString word;
  std::size_t line = firstLine, wordLine = firstLine;
  // Runs one step past the end with a space, so that a word at the very end is closed like the
  // others.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const QChar c = i < text.size() ? text[i] : QChar(u' ');
    const bool letter = c.isLetter() || c.isMark();
    // An apostrophe counts only after a letter already taken and before another, so the quotes
    // around 'Jory' are dropped and Jory’s stays whole. A word therefore never ends in an
    // apostrophe.
    const bool inner = IsApostrophe(c) && !word.isEmpty() && i + 1 < text.size() && text[i + 1].isLetter();
    if (letter || inner) {
      if (word.isEmpty()) wordLine = line;
      word += c;
      continue;
    }
    if (!word.isEmpty()) out.push_back({word, wordLine});
    word.clear();
    if (c == u'\n') ++line;
  }
  return out;
}

// French and Italian elide articles and prepositions onto the name
// (d’Odysseus, Sant’Aldric): the name is what follows.
QString NamePart(const QString& word, const std::string& language) {
  // In other languages the apostrophe is part of the form, and cutting there would leave only the
  // ending.
  if (language != "FR" && language != "IT") return word;
  qsizetype cut = -1;
  for (qsizetype i = 0; i < word.size(); ++i) {
    if (IsApostrophe(word[i])) cut = i;
  }
  // Cuts at the last apostrophe. What follows is not empty, because Words takes an apostrophe only
  // before a letter.
  return cut < 0 ? word : word.mid(cut + 1);
}

// Holds a reference to the term base, which must outlive it.
class NameCheck {
 public:
  explicit NameCheck(const TermBase& base) : base_(base) {}

  void Check(const QString& text, const std::string& language, const std::string& file, std::size_t firstLine,
             const std::string& where, std::vector<Finding>& findings) const {
    for (const auto& [raw, line] : Words(text, firstLine)) {
      const QString word = NamePart(raw, language);
      const QString lower = word.toLower();
      auto words = base_.words.find(language);
      // Look-alike words go first: once listed for the language, they pass even if they begin with
      // a stem.
      if (words != base_.words.end() && words->second.contains(lower)) continue;
      const Term* first = nullptr;
      bool listed = false;
      // Stems can overlap, as "Jor" and "Jory" would, so one name without the form proves nothing.
      // The search goes on until some matching name lists the word.
      for (const Term& term : base_.names) {
        if (!Begins(word, term)) continue;
        if (!first) first = &term;
        auto forms = term.forms.find(language);
        if (forms != term.forms.end() && forms->second.contains(lower)) {
          listed = true;
          break;
        }
      }
      if (!first || listed) continue;
      QStringList known;
      auto forms = first->forms.find(language);
      if (forms != first->forms.end()) {
        for (const QString& form : forms->second) known.push_back(form);
      }
      findings.push_back({file, line,
                          where + "\"" + word.toStdString() + "\" is no form of the name " + first->name.toStdString() +
                              " in " + language + " (terms.csv lists " + known.join(u", ").toStdString() + ")"});
    }
  }

 private:
  // Case-sensitive, so that a common word with a name's letters is left
  // alone; the capitals of a telegram count too.
  static bool Begins(const QString& word, const Term& term) {
    for (const QString& stem : term.stems) {
      // For the stem "Jory" this accepts "Joryego" and "JORYEGO" but not "joryego".
      if (word.startsWith(stem) || word.startsWith(stem.toUpper())) return true;
    }
    return false;
  }

  const TermBase& base_;
};

}  // namespace

void CheckNames(const fs::path& contentDir, const std::string& tableFile, const std::string& tableText,
                std::vector<Finding>& findings) {
  bool ok = false;
  const fs::path termsPath = contentDir / "terms.csv";
  const std::string termsText = ReadAll(termsPath, ok);
  // Without a term base there is no rule to apply, so this is no finding.
  if (!ok) return;
  const TermBase base = ReadTermBase(termsText, termsPath.string(), findings);
  const NameCheck check(base);

  const CsvTable table = CSVReader::ReadTable(tableText);
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const CsvRow& row = table.rows[i];
    auto key = row.find("Key");
    const std::string keyText = key == row.end() ? std::string() : CellText(key->second);
    for (const char* language : kLanguages) {
      auto cell = row.find(language);
      if (cell == row.end()) continue;
      QString text = FromUtf8(CellText(cell->second));
      // A cell is one line of the table, whatever breaks it holds.
      text.replace(QStringLiteral("\\n"), QStringLiteral(" "));
      // A real break would raise the line number within the cell. The written \n has to go too,
      // because its n would join the next word: "\nJory" would be read as "nJory" and match no
      // stem.
      text.replace(u'\n', u' ');
      check.Check(text, language, tableFile, table.lines[i] + 1,
                  "key \"" + keyText + "\" in " + language + ": ", findings);
    }
  }
  std::error_code ec;
  for (const char* language : kLanguages) {
    const fs::path folder = contentDir / "texts" / language;
    // A language without a folder of texts is simply skipped.
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file() && it->path().extension() == ".txt") files.push_back(it->path());
    }
    // Directory order is not defined; sorting keeps the findings in the same order on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      const std::string text = ReadAll(path, ok);
      // Here the breaks are kept and counting starts at 1, so a finding carries the line within
      // the file. A file that cannot be opened is passed over.
      if (ok) check.Check(FromUtf8(text), language, path.string(), 1, "", findings);
    }
  }
}

}  // namespace kerrow::tools
