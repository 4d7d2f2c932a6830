// The loader's templates: a sheet that only stretches a picture over its
// widget is put aside in the form, so the form never renders that SVG at
// its own size, and the widget comes out as one whose sheet was set and
// then given up to the shared pictures. The templates use Qt's own
// widgets only: loading them brings in no designer plugin (QtQuick's
// would cost the start its libraries).

#include "qt/template_loader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUiLoader>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "qt/pictures.h"
#include "qt/template_test_support.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

class KeptLogs : public platform::Logs {
 public:
  void Info(std::string_view) override {}
  void Error(std::string_view line) override { errors.emplace_back(line); }
  void Console(std::string_view, std::string_view) override {}
  std::vector<std::string> errors;
};

class NoBindings : public TemplateBindings {
 public:
  void Clicked(QWidget*, const QString&) override {}
  void Toggled(QWidget*, bool, const QString&) override {}
  void ValueChanged(QWidget*, int) override {}
  void ReturnPressed(QWidget*) override {}
};

TEST(TemplateLoaderTest, StretchedSheetsAreDrawnAsBeforeWithoutTheFormSettingThem) {
  KeptLogs logs;
  NoBindings bindings;
  int compared = 0;
  for (const QString& name : QDir(QStringLiteral(":/content/templates")).entryList({QStringLiteral("*.ui")})) {
    SCOPED_TRACE(name.toStdString());
    // Each side with renderings of its own, drawn in the same order, so
    // that neither borrows a rendering of another size meanwhile.
    TemplateLoader loader(logs, bindings);
    QWidget holder;
    QWidget* built = loader.Load(name, &holder);
    ASSERT_NE(built, nullptr);
    // The same form as written, its sheets set and then given up.
    QFile file(QStringLiteral(":/content/templates/") + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QUiLoader plain;
    std::unique_ptr<QWidget> written(plain.load(&file));
    ASSERT_NE(written, nullptr);
    Pictures pictures;
    for (QWidget* before : written->findChildren<QWidget*>()) {
      if (!AdoptStretchedPicture(before, pictures)) continue;
      QList<QWidget*> same = built->findChildren<QWidget*>(before->objectName());
      ASSERT_EQ(same.size(), 1) << before->objectName().toStdString();
      QWidget* after = same.front();
      SCOPED_TRACE(after->objectName().toStdString());
      EXPECT_FALSE(after->property(kStretchSheetProperty).toString().isEmpty()) << "set by the form";
      EXPECT_TRUE(after->styleSheet().isEmpty());
      EXPECT_EQ(PictureOf(after), PictureOf(before));
      EXPECT_EQ(Drawn(*after), Drawn(*before));
      ++compared;
    }
  }
  EXPECT_GE(compared, 40) << "the panels of the shipped templates";
  EXPECT_EQ(logs.errors, std::vector<std::string>{});
}

bool Mapped(const QByteArray& library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

class TemplateLoaderCaseTest : public UiFixture {};

TEST_F(TemplateLoaderCaseTest, TheCaseOpensWithoutAnyDesignerPlugin) {
  EnterCase(1);
  Click("ShowPuzzles");
  ASSERT_EQ(OpenKind("Puzzles").size(), 1u);
  EXPECT_FALSE(Mapped("/designer/")) << "a designer plugin was loaded";
  EXPECT_FALSE(Mapped("libQt6Quick.so")) << "QtQuick came with it";
}

}  // namespace
}  // namespace kerrow::qt
