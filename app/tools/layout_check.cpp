/*
 * Checks window templates, read as Qt Designer XML, for label texts that outgrow their box or lie
 * under a decoration of a stretched SVG picture. CheckLayout registers the content's fonts before
 * anything is measured, then parses all templates into flat widget lists in root coordinates.
 * After that it goes label by label: CheckFit compares the text with the box, and the area of the
 * text is intersected with the decorations of the template and of those it opens over. One picture
 * cache serves the whole run, and problems are appended to the caller's findings.
 */
#include "tools/layout_check.h"

#include <cmath>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QSvgRenderer>
#include <QTransform>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/manifest.h"

namespace kerrow::tools {

namespace fs = std::filesystem;

namespace {

// The position in this list is also the position of the language in the texts of a key, so the
// order must match the columns the texts were read from.
constexpr std::array<const char*, 9> kLanguageNames = {"EN", "PL", "DE", "RU", "ES", "FR", "IT", "UA", "BR"};
// The text sizes a player may choose, in percent of the template's size.
constexpr std::array<int, 3> kTextSizes = {100, 125, 150};

// One widget of a template, with its rectangle in the template's root.
struct Widget {
  QString cls, name, style, opensOver;
  // Relative to the parent while the XML is read; the last loop of ReadWidgets moves it into the
  // root's coordinates.
  QRectF rect;
  bool hasRect = false;
  // Starts as a copy of the parent's font, and the widget's own font property then overrides
  // single fields of it.
  QFont font;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  bool wordWrap = false;
  bool textFromCode = false;  // the code puts another text there
  bool textShrinks = false;   // drawn smaller than asked where its box holds no more
  bool readingText = false;   // wraps and scrolls in its box
  std::size_t line = 0;
  // An index into the widget list, -1 for a root. An index stays right when the vector grows,
  // where a pointer would not.
  int parent = -1;
};

// A decoration as it lies in a template: scaled with its picture, in root coordinates and widened
// by a margin for the stroke.
struct Decoration {
  QString id, sprite;
  QRectF rect;
};

// The decorations of a picture in its own view box, and that box.
struct Picture {
  // Stays empty when the picture could not be read, which DecorationsOf takes as the sign to skip
  // it.
  QRectF viewBox;
  std::vector<std::pair<QString, QRectF>> decorations;
};

// Reads a set such as "Qt::AlignRight|Qt::AlignTop". Each axis the set does not name falls back to
// left or to vertically centred, so "Qt::AlignTop" alone gives left and top, and an unknown flag
// changes nothing.
Qt::Alignment ParseAlignment(const QString& set) {
  Qt::Alignment alignment;
  bool horizontal = false, vertical = false;
  for (const QString& part : set.split(u'|')) {
    const QString flag = part.trimmed();
    if (flag == u"Qt::AlignCenter") alignment |= Qt::AlignCenter, horizontal = vertical = true;
    else if (flag == u"Qt::AlignHCenter") alignment |= Qt::AlignHCenter, horizontal = true;
    else if (flag == u"Qt::AlignVCenter") alignment |= Qt::AlignVCenter, vertical = true;
    else if (flag == u"Qt::AlignRight" || flag == u"Qt::AlignTrailing") alignment |= Qt::AlignRight, horizontal = true;
    else if (flag == u"Qt::AlignLeft" || flag == u"Qt::AlignLeading") alignment |= Qt::AlignLeft, horizontal = true;
    else if (flag == u"Qt::AlignTop") alignment |= Qt::AlignTop, vertical = true;
    else if (flag == u"Qt::AlignBottom") alignment |= Qt::AlignBottom, vertical = true;
  }
  if (!horizontal) alignment |= Qt::AlignLeft;
  if (!vertical) alignment |= Qt::AlignVCenter;
  return alignment;
}

// Walks the XML with two stacks: the open widgets, whose top receives the properties, and the
// names of the open elements, which tell a widget's own property from that of a layout or an item.
// Widgets are stored in document order, so a parent stands before its children. At an XML error
// the reader reports its end, and the widgets read up to there are returned.
std::vector<Widget> ReadWidgets(const QString& text) {
  std::vector<Widget> widgets;
  std::vector<int> open;            // widgets being read
  std::vector<QString> elements;    // element names from the root
  QXmlStreamReader xml(text);
  QString property;
  while (!xml.atEnd()) {
    auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QString name = xml.name().toString();
      const QString parentElement = elements.empty() ? QString() : elements.back();
      elements.push_back(name);
      if (name == u"widget") {
        Widget w;
        w.cls = xml.attributes().value(QLatin1String("class")).toString();
        w.name = xml.attributes().value(QLatin1String("name")).toString();
        w.line = static_cast<std::size_t>(xml.lineNumber());
        w.parent = open.empty() ? -1 : open.back();
        // The font is copied at the child's start tag, so it holds what the parent's font property
        // has set by then.
        if (w.parent >= 0) w.font = widgets[static_cast<std::size_t>(w.parent)].font;
        widgets.push_back(w);
        open.push_back(static_cast<int>(widgets.size()) - 1);
        continue;
      }
      if (open.empty()) continue;
      Widget& w = widgets[static_cast<std::size_t>(open.back())];
      // Only a property directly under a widget is remembered. Inside a layout's or an item's
      // property the name stays empty, and its values are passed over below.
      if (name == u"property" && parentElement == u"widget") {
        property = xml.attributes().value(QLatin1String("name")).toString();
        continue;
      }
      if (property.isEmpty()) continue;
      if (property == u"geometry" && name == u"rect") {
        double x = 0, y = 0, width = 0, height = 0;
        // This loop consumes everything up to the closing rect tag. The outer loop never sees that
        // tag, so the element's name has to be popped by hand afterwards; otherwise the stack
        // would keep a stale entry and later properties would seem to have another parent. The
        // font and the plain values below do the same.
        while (!(xml.isEndElement() && xml.name() == u"rect") && !xml.atEnd()) {
          xml.readNext();
          if (!xml.isStartElement()) continue;
          const QString field = xml.name().toString();
          const double value = xml.readElementText().toDouble();
          if (field == u"x") x = value;
          if (field == u"y") y = value;
          if (field == u"width") width = value;
          if (field == u"height") height = value;
        }
        elements.pop_back();
        w.rect = QRectF(x, y, width, height);
        w.hasRect = true;
      } else if (property == u"font" && name == u"font") {
        while (!(xml.isEndElement() && xml.name() == u"font") && !xml.atEnd()) {
          xml.readNext();
          if (!xml.isStartElement()) continue;
          const QString field = xml.name().toString();
          const QString value = xml.readElementText();
          // Fields the font element leaves out keep the inherited value: a child that sets only
          // bold keeps its parent's family and size.
          if (field == u"family") w.font.setFamily(value);
          if (field == u"pointsize") w.font.setPointSizeF(value.toDouble());
          if (field == u"bold") w.font.setBold(value == u"true");
        }
        elements.pop_back();
      } else if (name == u"string" || name == u"set" || name == u"bool") {
        const QString value = xml.readElementText();
        elements.pop_back();
        if (property == u"styleSheet") w.style = value;
        if (property == u"opensOver") w.opensOver = value;
        if (property == u"alignment") w.alignment = ParseAlignment(value);
        if (property == u"wordWrap") w.wordWrap = value == u"true";
        if (property == u"textFromCode") w.textFromCode = value == u"true";
        if (property == u"textShrinks") w.textShrinks = value == u"true";
        if (property == u"readingText") w.readingText = value == u"true";
      }
    } else if (token == QXmlStreamReader::EndElement) {
      const QString name = xml.name().toString();
      if (!elements.empty()) elements.pop_back();
      if (name == u"widget" && !open.empty()) open.pop_back();
      // Without this the values of the next layout property would be taken for this one.
      if (name == u"property") property.clear();
    }
  }
  // Into the root's coordinates; a widget of a layout fills its parent.
  for (Widget& w : widgets) {
    // The root's own position is dropped, so all templates share the origin (0, 0) and can be laid
    // over each other.
    if (w.parent < 0) {
      w.rect.moveTo(0, 0);
      continue;
    }
    // The parent comes earlier in the list, so its rectangle is already in root coordinates: a
    // child at (10, 5) in a parent at (100, 50) ends up at (110, 55).
    const Widget& parent = widgets[static_cast<std::size_t>(w.parent)];
    if (!w.hasRect) w.rect = parent.rect;
    else w.rect.translate(parent.rect.topLeft());
  }
  return widgets;
}

// Loads each SVG once and keeps its decorations. A file that is missing or not valid is cached as
// an empty picture, so it is not tried again. The returned references stay valid while the object
// lives, because a std::map does not move its entries on insertion.
class Pictures {
 public:
  explicit Pictures(fs::path contentDir) : contentDir_(std::move(contentDir)) {}

  const Picture& Get(const QString& sprite) {
    auto it = cache_.find(sprite);
    if (it != cache_.end()) return it->second;
    Picture picture;
    const QString path = QString::fromStdString((contentDir_ / sprite.toStdString()).string());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      const QString text = QString::fromUtf8(file.readAll());
      QSvgRenderer svg(text.toUtf8());
      if (svg.isValid()) {
        picture.viewBox = svg.viewBoxF();
        // The ids are searched in the raw text, since the renderer can look up a known id but
        // offers no list of them.
        static const QRegularExpression ids(QStringLiteral("id=\"(decoration[^\"]*)\""));
        for (auto match = ids.globalMatch(text); match.hasNext();) {
          const QString id = match.next().captured(1);
          // The bounds leave out the transforms of the enclosing groups; transformForElement
          // supplies them, and mapping through it puts the box where the picture draws it.
          picture.decorations.push_back({id, svg.transformForElement(id).mapRect(svg.boundsOnElement(id))});
        }
      }
    }
    return cache_.emplace(sprite, std::move(picture)).first->second;
  }

 private:
  fs::path contentDir_;
  std::map<QString, Picture> cache_;
};

// Decorations of the pictures a template stretches over its elements.
std::vector<Decoration> DecorationsOf(const std::vector<Widget>& widgets, Pictures& pictures) {
  // Group 1 is the path below the content folder, such as "sprites/a.svg", and is what
  // Pictures::Get expects. Border images with slice widths other than zero do not match, because
  // they would not scale evenly.
  static const QRegularExpression stretched(
      QStringLiteral("border-image:\\s*url\\(:/content/(sprites/[^)]+\\.svg)\\)(\\s+0 0 0 0)?\\s+stretch"));
  std::vector<Decoration> out;
  for (const Widget& w : widgets) {
    auto match = stretched.match(w.style);
    if (!match.hasMatch()) continue;
    const Picture& picture = pictures.Get(match.captured(1));
    if (picture.viewBox.isEmpty()) continue;
    // The two axes scale apart, as a stretched image does. With a view box of 200x100 from (0, 0)
    // and a widget of 400x300 at (10, 20), sx is 2 and sy is 3, so a box at (50, 10) of 20x4
    // becomes (110, 50) of 40x12.
    const double sx = w.rect.width() / picture.viewBox.width();
    const double sy = w.rect.height() / picture.viewBox.height();
    for (const auto& [id, box] : picture.decorations) {
      QRectF r((box.x() - picture.viewBox.x()) * sx + w.rect.x(), (box.y() - picture.viewBox.y()) * sy + w.rect.y(),
               box.width() * sx, box.height() * sy);
      // The margin is added after scaling, so it is 2 pixels on each side at any size. It also
      // gives a line of zero height an area of 4 pixels; an empty rectangle would never count as
      // overlapping.
      out.push_back({id, match.captured(1), r.adjusted(-2, -2, 2, 2)});  // the stroke
    }
  }
  return out;
}

// Turns a stored text into what is measured: the two characters \n become a line break and an icon
// tag becomes one letter. "[key]\nGo" is measured as "M" above "Go".
QString Measurable(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  out.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  // An inline icon is drawn about as wide as a capital letter.
  static const QRegularExpression icon(QStringLiteral("\\[[a-zA-Z]+\\]|<sprite=\"[^\"]*\" index=\\d+>"));
  out.replace(icon, QStringLiteral("M"));
  return out;
}

// Looks up the chain of parents for the nearest scroll area. The viewport is written only when one
// is found.
bool InsideScrollArea(const std::vector<Widget>& widgets, const Widget& w, QRectF* viewport) {
  for (int p = w.parent; p >= 0; p = widgets[static_cast<std::size_t>(p)].parent) {
    const Widget& ancestor = widgets[static_cast<std::size_t>(p)];
    if (ancestor.cls == u"QScrollArea") {
      *viewport = ancestor.rect;
      return true;
    }
  }
  return false;
}

// The families RU and UA switch a label's font to, as the app does: the
// rough and compressed bold faces to the Cyrillic menu font, the typewriter
// and compressed light faces to the Cyrillic text font.
std::map<QString, QString> CyrillicFonts(const fs::path& contentDir) {
  // An empty map means that no font is swapped, which is also the result when the manifest is
  // missing or cannot be parsed. A pair is entered only if both of its family names are set.
  std::map<QString, QString> out;
  QFile file(QString::fromStdString((contentDir / "templates" / "manifest.json").string()));
  if (!file.open(QIODevice::ReadOnly)) return out;
  std::string error;
  // A manifest that does not read is reported by the manifest check.
  const auto manifest = Manifest::Parse(file.readAll().toStdString(), file.fileName().toStdString(), error);
  if (!manifest) return out;
  const FontFamilies& fonts = manifest->fonts.families;
  for (const std::string* latin : {&fonts.roughScript, &fonts.compressedBold}) {
    if (!latin->empty() && !fonts.menuFontRu.empty()) {
      out[QString::fromStdString(*latin)] = QString::fromStdString(fonts.menuFontRu);
    }
  }
  for (const std::string* latin : {&fonts.typewriter, &fonts.compressedLight}) {
    if (!latin->empty() && !fonts.likeKorolevBoldFontRu.empty()) {
      out[QString::fromStdString(*latin)] = QString::fromStdString(fonts.likeKorolevBoldFontRu);
    }
  }
  return out;
}

// Every text a label shows must fit its box in every language and at every
// text size: wrapped to its width where it wraps, in the font the language
// uses there. One pixel of slack for rounding.
void CheckFit(const std::string& file, const Widget& w, const std::vector<std::string>& keys, const TextsByKey& texts,
              const std::map<QString, QString>& cyrillic, std::vector<Finding>& findings) {
  // A label without an area has no box to judge, so it is passed over.
  if (w.rect.isEmpty()) return;
  for (const std::string& key : keys) {
  auto found = texts.find(key);
  if (found == texts.end()) continue;
  for (std::size_t l = 0; l < found->second.size() && l < kLanguageNames.size(); ++l) {
    const std::string language = kLanguageNames[l];
    const std::string& text = found->second[l];
    // At each text size the player may choose; one that shrinks where its
    // box holds no more needs to fit at the template's size only.
    for (int percent : kTextSizes) {
    // The sizes must stay in ascending order with 100 first: this break then leaves just the
    // template's size, and the one after a finding skips only larger sizes.
    if (w.textShrinks && percent > 100) break;
    QFont font = w.font;
    if (language == "RU" || language == "UA") {
      auto swap = cyrillic.find(font.family());
      if (swap != cyrillic.end()) font.setFamily(swap->second);
    }
    // Scales from the template's size each time, not from the previous step: 12 points give 12, 15
    // and 18.
    font.setPointSizeF(font.pointSizeF() * percent / 100.0);
    QFontMetricsF metrics(font);
    const QString measured = Measurable(text);
    // The height is practically unlimited, so wrapping is bound by the label's width alone. A
    // result wider than the room means a word or an unwrapped line that is too long.
    QRectF room(w.rect.topLeft(), QSizeF(w.rect.width(), 1e6));
    QRectF needed = metrics.boundingRect(room, Qt::AlignLeft | Qt::AlignTop | (w.wordWrap ? Qt::TextWordWrap : 0),
                                         measured);
    // Lines take their spacing, but only the ink of the glyphs needs room:
    // capitals leave the accent space above them free.
    const double lines = std::max(1.0, std::round(needed.height() / metrics.lineSpacing()));
    // The tight measurement does not break lines, so the breaks become spaces and the text is
    // measured as one row, which gives the ink height of its tallest and deepest glyphs.
    QString flat = measured;
    flat.replace(u'\n', u' ');
    // All lines but one count with full spacing, and one with its ink. Three lines at a spacing of
    // 20 with 14 of ink need 54, which passes in a box 53 high because of the slack and fails at
    // 52.
    const double inked = (lines - 1) * metrics.lineSpacing() + metrics.tightBoundingRect(flat).height();
    if (inked <= w.rect.height() + 1 && needed.width() <= w.rect.width() + 1) continue;
    // The message has to name the height that was tested, not the larger one with the accent
    // space.
    needed.setHeight(inked);
    findings.push_back({file, w.line,
                        "QLabel \"" + w.name.toStdString() + "\" is too small for the text of \"" + key + "\" in " +
                            language + (percent > 100 ? " at " + std::to_string(percent) + " %" : "") +
                            ": it needs " + std::to_string(static_cast<int>(std::ceil(needed.width()))) + "x" +
                            std::to_string(static_cast<int>(std::ceil(needed.height()))) + " of " +
                            std::to_string(static_cast<int>(w.rect.width())) + "x" +
                            std::to_string(static_cast<int>(w.rect.height()))});
    break;  // a larger size is too large as well
    }
  }
  }
}

}  // namespace

// The two template lists run in parallel: templateTexts[i] is the content of templates[i], so it
// needs at least as many entries.
void CheckLayout(const fs::path& contentDir, const std::vector<fs::path>& templates,
                 const std::vector<std::string>& templateTexts, const TextsByKey& texts,
                 std::vector<Finding>& findings) {
  const std::map<QString, QString> cyrillic = CyrillicFonts(contentDir);
  std::error_code ec;
  // A missing fonts folder sets ec and the loop does not run; the texts are then measured with
  // whatever fonts Qt finds.
  for (fs::directory_iterator it(contentDir / "fonts", ec), end; !ec && it != end; it.increment(ec)) {
    const auto extension = it->path().extension();
    if (extension == ".ttf" || extension == ".otf") {
      QFontDatabase::addApplicationFont(QString::fromStdString(it->path().string()));
    }
  }
  Pictures pictures(contentDir);
  // All templates are parsed before the first check, because one may open over another that comes
  // later in the list. The key is the bare file name, as "opensOver" uses it, so a second template
  // of the same name replaces the first.
  std::map<std::string, std::vector<Widget>> byName;
  for (std::size_t i = 0; i < templates.size(); ++i) {
    byName[templates[i].filename().string()] =
        ReadWidgets(QString::fromUtf8(templateTexts[i].data(), static_cast<qsizetype>(templateTexts[i].size())));
  }
  for (std::size_t i = 0; i < templates.size(); ++i) {
    const std::vector<Widget>& widgets = byName[templates[i].filename().string()];
    if (widgets.empty()) continue;
    std::vector<Decoration> decorations = DecorationsOf(widgets, pictures);
    // The first widget is the root. Only the templates it names are added, not those which they in
    // turn open over, and unknown names are skipped.
    for (const QString& below : widgets.front().opensOver.split(u',', Qt::SkipEmptyParts)) {
      auto other = byName.find(below.trimmed().toStdString());
      if (other == byName.end()) continue;
      auto more = DecorationsOf(other->second, pictures);
      decorations.insert(decorations.end(), more.begin(), more.end());
    }
    for (const Widget& w : widgets) {
      if (w.cls != u"QLabel") continue;
      // The label's texts: its key's, and those of the missions' keys it
      // is renamed to ("introTitle1" serves "introTitle2" and on).
      std::vector<std::pair<std::string, std::string>> shown;  // language, text
      const std::string name = w.name.toStdString();
      std::vector<std::string> keys{name};
      if (!name.empty() && name.back() == '1') {
        // Only the last character is exchanged, so "introTitle1" gives the keys up to
        // "introTitle4". Keys the table does not have are skipped later.
        for (char m : {'2', '3', '4'}) keys.push_back(name.substr(0, name.size() - 1) + m);
      }
      for (const std::string& key : keys) {
        auto found = texts.find(key);
        if (found == texts.end()) continue;
        for (std::size_t l = 0; l < found->second.size() && l < kLanguageNames.size(); ++l) {
          shown.push_back({kLanguageNames[l], found->second[l]});
        }
      }
      QRectF viewport;
      const bool scrolled = InsideScrollArea(widgets, w, &viewport);
      // Fit is judged only where the box and the text are both fixed: scrolled and reading texts
      // may be longer than their box, and a text set by the code is not known here.
      if (!scrolled && !w.textFromCode && !w.readingText) CheckFit(templates[i].string(), w, keys, texts, cyrillic, findings);
      if (decorations.empty()) continue;
      // The areas where text may appear. An empty language stands for any text in the whole area
      // and is then the only entry.
      std::vector<std::pair<std::string, QRectF>> rects;
      if (scrolled) {
        rects.push_back({"", viewport});  // scrolled text passes all of it
      } else if (shown.empty() || w.textFromCode) {
        rects.push_back({"", w.rect});  // filled by the code: any of it
      } else {
        QFontMetricsF metrics(w.font);
        int flags = static_cast<int>(w.alignment) | (w.wordWrap ? Qt::TextWordWrap : 0);
        for (const auto& [language, text] : shown) {
          // The alignment decides where in the label the text lies: 60 pixels of right-aligned
          // text in a label 200 wide cover 140 to 200, so a pin over the left end is no problem.
          // The part outside the label is cut off.
          QRectF drawn = metrics.boundingRect(w.rect, flags, Measurable(text)) & w.rect;
          if (!drawn.isEmpty()) rects.push_back({language, drawn});
        }
      }
      for (const Decoration& d : decorations) {
        std::string languages;
        for (const auto& [language, rect] : rects) {
          // Two keys of one label can touch the same decoration in the same language, which is
          // named once. An empty language never passes this test, since an empty string is found
          // in any string; the line below marks it with "*" instead.
          if (!(rect & d.rect).isEmpty() && languages.find(language) == std::string::npos) {
            languages += (languages.empty() ? "" : ", ") + language;
          }
          if (language.empty() && !(rect & d.rect).isEmpty()) languages = "*";
        }
        if (languages.empty()) continue;
        std::string where = languages == "*" ? (scrolled ? " (scrolled)" : "") : " in " + languages;
        // One finding for each pair of label and decoration, with all the languages concerned in
        // it.
        findings.push_back({templates[i].string(), w.line,
                            "the text of QLabel \"" + name + "\"" + where + " lies under the decoration \"" +
                                d.id.toStdString() + "\" of " + d.sprite.toStdString()});
      }
    }
  }
}

}  // namespace kerrow::tools
