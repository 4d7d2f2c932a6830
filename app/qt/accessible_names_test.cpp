// What the Qt layer tells screen readers, read through Qt's own
// accessibility interfaces on the offscreen platform: names that follow
// the digits, the lead and the language.

#include <QAccessible>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/qt_video.h"
#include "qt/ui_fixture.h"

namespace kerrow::qt {
namespace {

// Asks Qt's accessibility interface of a live widget for its name, as a screen reader would, and
// compares the answer with the text the app's language table holds for the current language, so
// the tests carry no translated wording of their own. The tests change digits, lead letters or the
// language and read the names again. The film player is read another way: its controls are found
// in its own window and asked for accessibleName.
class AccessibleNamesTest : public UiFixture {
 protected:
  std::string Name(const std::string& widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Widget(widget));
    return face ? face->text(QAccessible::Name).toStdString() : "<no interface>";
  }
  std::string T(const std::string& key) { return app().languageResolver().FindUIText(key); }
};

TEST_F(AccessibleNamesTest, DigitsAndTheLeadReadTheirValues) {
  EnterCase(1);
  ui().ShowPuzzles();
  Frames();
  EXPECT_EQ(Name("greenUpButton"), T("greenDigitUp"));
  EXPECT_EQ(Name("yellowPuzzleTXT"), T("yellowDigit") + ": " + T("accessibleBlank"));
  Click("PuzzleArrowDown yellow");
  // Stepping down from a blank lands on 9, so a single press tells a value read out from the
  // blank.
  EXPECT_EQ(Name("yellowPuzzleTXT"), T("yellowDigit") + ": 9");

  auto* first = qobject_cast<QLineEdit*>(Widget("leadBox0"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Name("leadBox0"), T("leadCaption") + ": " + T("accessibleBlank"));
  first->setFocus();
  QTest::keyClicks(first, "K");
  // One letter arrives by key and one by setText, so the name has to follow both ways of changing
  // a box.
  qobject_cast<QLineEdit*>(Widget("leadBox1"))->setText("O");
  Frames();
  EXPECT_EQ(Name("leadArea"), T("leadCaption") + ": KO");
  EXPECT_EQ(Name("leadBox1"), T("leadCaption") + ": KO") << "every box reads the whole word";
  EXPECT_EQ(Name("savePuzzleButton"), T("savePuzzleButton")) << "a button says its caption";
}

TEST_F(AccessibleNamesTest, NamesFollowTheLanguage) {
  SeedText("ln", "EN");
  StartApp();
  Frames();
  std::string english = Name("SettingsButton");
  EXPECT_EQ(english, T("settingsHeader"));
  Click("ChangeLanguage");  // EN to the next one
  Frames();
  EXPECT_NE(app().languageResolver().GetLanguage(), "EN");
  EXPECT_EQ(Name("SettingsButton"), T("settingsHeader"));
  // The line above would also hold if both languages shared one text; this one shows that the name
  // really moved on from English.
  EXPECT_NE(Name("SettingsButton"), english);
  EXPECT_EQ(Name("languageNextButton"), T("nextLanguage"));
}

TEST_F(AccessibleNamesTest, TheFullScreenPlayersGlyphsHaveNames) {
  SeedText("ln", "RU");
  StartApp();
  QtMoviePlayer& movies = runtime_->Movies();
  movies.PlayFullScreen(dataFolder_.filePath("none.mp4").toStdString());
  Frames();
  ASSERT_NE(movies.Window(), nullptr);
  for (const auto& [control, key] : std::vector<std::pair<const char*, const char*>>{
           {"playPause", "playPause"}, {"position", "filmPosition"}, {"volume", "volume"}, {"closePlayer", "closeButton"}}) {
    QWidget* widget = movies.Window()->findChild<QWidget*>(control);
    ASSERT_NE(widget, nullptr) << control;
    EXPECT_EQ(widget->accessibleName().toStdString(), T(key)) << control;
    // Without this an empty table text would match a control that has no name.
    EXPECT_NE(T(key), "") << key;
  }
  movies.Close();
  Frames();
}

}  // namespace
}  // namespace kerrow::qt
