// Sheets moved onto a widget that holds them draw every widget as its own
// sheet did, at rest, focused and pressed; what could change a look stays
// put; text colours and tints still take over the moved ones.

#include "qt/shared_sheets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUiLoader>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>

#include "qt/colours.h"
#include "qt/template_test_support.h"

namespace kerrow::qt {
namespace {

std::unique_ptr<QWidget> LoadTemplate(const QString& name) {
  std::unique_ptr<QWidget> root = LoadShippedTemplate(name);
  if (root) root->setAttribute(Qt::WA_DontShowOnScreen);
  return root;
}

// Where two pictures differ, empty when they are the same.
std::string Difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  QRect where;
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++count;
      where |= QRect(x, y, 1, 1);
    }
  }
  if (count == 0) return {};
  return std::to_string(count) + " pixels in " + std::to_string(where.width()) + "x" + std::to_string(where.height()) +
         "+" + std::to_string(where.x()) + "+" + std::to_string(where.y());
}

// Both trees shown and active, so that focus and hover states are real.
void Show(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
}

// A window as it draws when it is the active one (its first field or
// button has the focus then).
QImage DrawnActive(QWidget& window) {
  QApplication::setActiveWindow(&window);
  QApplication::processEvents();
  return Drawn(window);
}

// `widget` as it draws with the focus, its window the active one.
QImage DrawnFocused(QWidget* widget) {
  QApplication::setActiveWindow(widget->window());
  widget->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(widget->hasFocus());
  return Drawn(*widget);
}

// `button` as it draws held down, its window the active one.
QImage DrawnPressed(QWidget* button) {
  auto* down = qobject_cast<QAbstractButton*>(button);
  QApplication::setActiveWindow(button->window());
  down->setDown(true);
  QApplication::processEvents();
  QImage drawn = Drawn(*button);
  down->setDown(false);
  return drawn;
}

// Widgets of `root` in template order (the same order in both copies).
QList<QWidget*> Widgets(QWidget& root) { return root.findChildren<QWidget*>(); }

QStringList Templates() {
  return QDir(QStringLiteral(":/content/templates")).entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
}

TEST(SharedSheetsTest, EveryTemplateLooksTheSameAtRestFocusedAndPressed) {
  int moved = 0;
  for (const QString& name : Templates()) {
    SCOPED_TRACE(name.toStdString());
    auto own = LoadTemplate(name);
    auto shared = LoadTemplate(name);
    ASSERT_TRUE(own && shared);
    int count = ShareStyleSheets(shared.get());
    moved += count;
    if (count == 0) continue;
    Show(*own);
    Show(*shared);
    ASSERT_EQ(Difference(DrawnActive(*own), DrawnActive(*shared)), "");
    QList<QWidget*> ownWidgets = Widgets(*own), sharedWidgets = Widgets(*shared);
    ASSERT_EQ(ownWidgets.size(), sharedWidgets.size());
    for (qsizetype i = 0; i < ownWidgets.size(); ++i) {
      QWidget* a = ownWidgets[i];
      QWidget* b = sharedWidgets[i];
      if (!b->property("kerrowSheet").isValid() || !b->isVisibleTo(shared.get())) continue;
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_TRUE(b->styleSheet().isEmpty());
      if (b->focusPolicy() != Qt::NoFocus && b->isEnabled()) {
        EXPECT_EQ(Difference(DrawnFocused(a), DrawnFocused(b)), "") << "focused";
      }
      if (qobject_cast<QAbstractButton*>(b)) {
        EXPECT_EQ(Difference(DrawnPressed(a), DrawnPressed(b)), "") << "pressed";
      }
    }
  }
  EXPECT_GT(moved, 0) << "no template shares a sheet any more";
}

TEST(SharedSheetsTest, ThePuzzlePageLeadBoxesAndArrowsShareTheirSheets) {
  auto page = LoadTemplate(QStringLiteral("puzzle_page.ui"));
  ASSERT_TRUE(page);
  // The arrows' sheet comes with the template on their holder, so it is
  // there before they are made and moving it would restyle them all.
  auto* columns = page->findChild<QWidget*>(QStringLiteral("digitColumns"));
  ASSERT_TRUE(columns);
  const QString arrowsSheet = columns->styleSheet();
  EXPECT_FALSE(arrowsSheet.isEmpty());
  EXPECT_EQ(ShareStyleSheets(page.get()), 12);
  EXPECT_EQ(columns->styleSheet(), arrowsSheet) << "nothing more moved onto it";
  auto* area = page->findChild<QWidget*>(QStringLiteral("leadArea"));
  ASSERT_TRUE(area);
  EXPECT_FALSE(area->styleSheet().isEmpty());
  EXPECT_TRUE(page->styleSheet().isEmpty()) << "the root keeps no sheet";
  for (QLineEdit* field : page->findChildren<QLineEdit*>()) EXPECT_TRUE(field->styleSheet().isEmpty());

  // Every arrow takes its direction's look from the holder: the five of a
  // direction draw alike, the two directions apart, none as a bare button.
  Show(*page);
  QList<QPushButton*> arrows = columns->findChildren<QPushButton*>();
  ASSERT_EQ(arrows.size(), 10);
  std::map<QString, QImage> looks;
  for (QPushButton* arrow : arrows) {
    SCOPED_TRACE(arrow->objectName().toStdString());
    EXPECT_TRUE(arrow->styleSheet().isEmpty());
    EXPECT_TRUE(arrow->parentWidget()->styleSheet().isEmpty()) << "its column keeps no sheet";
    arrow->clearFocus();
    QString direction = arrow->property("onClick").toString().section(' ', 0, 0);
    QImage drawn = Drawn(*arrow);
    auto [look, first] = looks.emplace(direction, drawn);
    if (!first) {
      EXPECT_EQ(Difference(look->second, drawn), "") << qPrintable(direction);
    }
  }
  ASSERT_EQ(looks.size(), 2u);
  EXPECT_NE(Difference(looks.begin()->second, looks.rbegin()->second), "");
  QPushButton* arrow = arrows.first();
  QImage styled = Drawn(*arrow);
  columns->setStyleSheet(QString());
  EXPECT_NE(Difference(styled, Drawn(*arrow)), "") << "the holder's sheet draws the arrows";
}

// Small trees where moving a sheet could change a look, or would not.
struct TreeCase {
  const char* name;
  std::function<void(QWidget& root)> build;
  int moved;
};

QPushButton* Button(QWidget* parent, const QString& sheet) {
  auto* button = new QPushButton(QStringLiteral("Go"), parent);
  button->setStyleSheet(sheet);
  parent->layout()->addWidget(button);
  return button;
}

QLabel* Label(QWidget* parent, const QString& sheet) {
  auto* label = new QLabel(QStringLiteral("Harbour"), parent);
  label->setStyleSheet(sheet);
  parent->layout()->addWidget(label);
  return label;
}

const QString kRed = QStringLiteral("QPushButton { background: #c03020; color: white; border: none; }\n"
                                    "QPushButton:pressed { background: #203080; }");

class SharedSheetsTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(SharedSheetsTreeTest, MovesOnlyWhatKeepsTheLook) {
  auto build = [](const TreeCase& c) {
    auto root = std::make_unique<QWidget>();
    root->setAttribute(Qt::WA_DontShowOnScreen);
    new QVBoxLayout(root.get());
    c.build(*root);
    root->resize(240, 320);
    return root;
  };
  auto own = build(GetParam());
  auto shared = build(GetParam());
  EXPECT_EQ(ShareStyleSheets(shared.get()), GetParam().moved);
  Show(*own);
  Show(*shared);
  EXPECT_EQ(Difference(DrawnActive(*own), DrawnActive(*shared)), "");
  QList<QWidget*> a = Widgets(*own), b = Widgets(*shared);
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (qobject_cast<QAbstractButton*>(b[i])) {
      EXPECT_EQ(Difference(DrawnPressed(a[i]), DrawnPressed(b[i])), "") << "pressed";
    }
  }
}

// A box under the root for the widgets of a case.
QWidget* Box(QWidget* parent, const QString& sheet = QString()) {
  auto* box = new QWidget(parent);
  box->setStyleSheet(sheet);
  new QVBoxLayout(box);
  parent->layout()->addWidget(box);
  return box;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SharedSheetsTreeTest,
    ::testing::Values(
        // Buttons of another sheet and of none keep theirs.
        TreeCase{"sameSheet",
                 [](QWidget& r) {
                   QWidget* box = Box(&r);
                   Button(box, kRed);
                   Button(box, kRed);
                   Button(box, QStringLiteral("QPushButton { background: #208030; }"));
                   Button(box, QString());
                 },
                 2},
        TreeCase{"bareDeclarations",
                 [](QWidget& r) {
                   QWidget* box = Box(&r);
                   Label(box, QStringLiteral("color: #a3201a; background: #fbf3de;"));
                   Label(box, QStringLiteral("color: #a3201a; background: #fbf3de;"));
                   Label(box, QString());
                 },
                 2},
        // A window root with a sheet is polished again at every new parent.
        TreeCase{"onlyTheRootHoldsThem",
                 [](QWidget& r) {
                   Button(&r, kRed);
                   Button(&r, kRed);
                 },
                 0},
        TreeCase{"descendantRule",
                 [](QWidget& r) {
                   QWidget* box = Box(&r);
                   Label(box, QStringLiteral("QWidget QLabel { color: red; }"));
                   Label(box, QStringLiteral("QWidget QLabel { color: red; }"));
                 },
                 0},
        // The inner box's sheet would win over the outer one's.
        TreeCase{"sheetBetween",
                 [](QWidget& r) {
                   QWidget* outer = Box(&r);
                   for (int i = 0; i < 2; ++i) Button(Box(outer, QStringLiteral("QPushButton { background: #208030; }")), kRed);
                 },
                 0},
        TreeCase{"holderHasASheet",
                 [](QWidget& r) {
                   QWidget* box = Box(&r, QStringLiteral("QPushButton#first { background: #208030; }"));
                   Button(box, kRed)->setObjectName(QStringLiteral("first"));
                   Button(box, kRed);
                 },
                 0},
        // Its rules reach the button inside it.
        TreeCase{"withChildren",
                 [](QWidget& r) {
                   QWidget* holder = Box(&r);
                   for (int i = 0; i < 2; ++i) Button(Box(holder, kRed), QString());
                 },
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

int Reddish(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      // Pure red, apart from the focus frame's.
      count += c.red() > 245 && c.green() < 16 && c.blue() < 16;
    }
  }
  return count;
}

TEST(SharedSheetsTest, TextColoursAndTintsWinOverAMovedSheet) {
  auto page = LoadTemplate(QStringLiteral("puzzle_page.ui"));
  ASSERT_TRUE(page);
  ASSERT_GT(ShareStyleSheets(page.get()), 0);
  for (QWidget* widget : Widgets(*page)) AdoptDesignStyle(widget);
  Show(*page);
  auto* field = page->findChild<QLineEdit*>(QStringLiteral("leadBox3"));
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->styleSheet().isEmpty()) << "a moved sheet";
  field->setText(QStringLiteral("WWW"));
  QColor design = TextColourOf(field);
  EXPECT_EQ(Reddish(Drawn(*field)), 0);
  SetTextColourOf(field, Qt::red);
  EXPECT_EQ(TextColourOf(field), QColor(Qt::red));
  EXPECT_GT(Reddish(Drawn(*field)), 20);
  EXPECT_GT(Reddish(DrawnFocused(field)), 20) << "focused";
  SetTextColourOf(field, design);
  EXPECT_EQ(Reddish(Drawn(*field)), 0);

  QImage plain = Drawn(*page);
  SetImageColourOf(field, QColor(255, 0, 0));
  EXPECT_NE(Drawn(*page), plain) << "the tint shows";
  SetImageColourOf(field, Qt::white);
  EXPECT_EQ(Drawn(*page), plain);
}

}  // namespace
}  // namespace kerrow::qt
