// Text colours set by the logic win over the template's style sheet in
// whichever form it is written, and read back as set; tints leave the
// widget's own colour alone.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "qt/colours.h"

namespace kerrow::qt {
namespace {

// How many pixels the widget draws in a strong red.
int RedPixels(QWidget& widget) {
  QImage image = widget.grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      // Loose limits let blended glyph edges count as red, while the template's colour (42, 36,
      // 32) stays far outside them.
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++count;
    }
  }
  return count;
}

// `field` picks a QLineEdit instead of a QLabel, so that both palette roles and both forms of
// style sheet get tested.
struct SheetCase {
  const char* name;
  const char* sheet;
  bool field;
};

class TextColourTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(TextColourTest, TheSetColourIsDrawnAndReadBack) {
  QWidget top;
  top.setStyleSheet(QStringLiteral("background: white;"));
  top.resize(320, 80);
  std::unique_ptr<QWidget> widget;
  if (GetParam().field) widget = std::make_unique<QLineEdit>(QStringLiteral("MMMM"), &top);
  else widget = std::make_unique<QLabel>(QStringLiteral("MMMM"), &top);
  // The "byName" case selects the widget by this name.
  widget->setObjectName(QStringLiteral("code"));
  widget->setStyleSheet(QString::fromUtf8(GetParam().sheet));
  widget->resize(300, 60);
  QFont font = widget->font();
  font.setPixelSize(40);
  widget->setFont(font);
  // From here on the template's sheet is the base that each colour change starts from.
  AdoptDesignStyle(widget.get());
  top.show();
  EXPECT_EQ(RedPixels(*widget), 0);

  // No colour has been set yet, so this answer comes from the palette and not from the property.
  EXPECT_EQ(TextColourOf(widget.get()), QColor(0x2a, 0x24, 0x20)) << "the template's colour";
  SetTextColourOf(widget.get(), Qt::red);
  SetTextColourOf(widget.get(), QColor(255, 0, 0));  // again: nothing piles up
  EXPECT_EQ(TextColourOf(widget.get()), QColor(Qt::red));
  EXPECT_GT(RedPixels(*widget), 100);
  // Setting the template's own colour again must also draw it: a red rule left over from the calls
  // before would show here.
  SetTextColourOf(widget.get(), QColor(0x2a, 0x24, 0x20));
  EXPECT_EQ(RedPixels(*widget), 0);
  // WithColour appends behind the base, so the template's sheet must still be an exact prefix.
  EXPECT_TRUE(widget->styleSheet().startsWith(QString::fromUtf8(GetParam().sheet))) << "the template's rules stay";
}

INSTANTIATE_TEST_SUITE_P(Sheets, TextColourTest,
                         ::testing::Values(SheetCase{"plain", "color: #2a2420; background: transparent;", false},
                                           SheetCase{"noSemicolon", "background: transparent; color: #2a2420", false},
                                           SheetCase{"rule", "QLineEdit { color: #2a2420; background: #fbf3de; }", true},
                                           SheetCase{"byName", "#code { color: #2a2420; background: #fbf3de; }", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// White takes the effect off, though the property is still written: ImageColourOf would answer a
// valid white afterwards, not the invalid colour of a widget never tinted.
TEST(ImageColourTest, ATintIsKeptAndWhiteRemovesIt) {
  QLabel picture;
  EXPECT_FALSE(ImageColourOf(&picture).isValid());
  SetImageColourOf(&picture, QColor(128, 128, 128));
  EXPECT_EQ(ImageColourOf(&picture), QColor(128, 128, 128));
  // The property alone would pass the check above; this one shows that a tint is really attached.
  EXPECT_NE(picture.graphicsEffect(), nullptr);
  SetImageColourOf(&picture, Qt::white);
  EXPECT_EQ(picture.graphicsEffect(), nullptr);
}

}  // namespace
}  // namespace kerrow::qt
