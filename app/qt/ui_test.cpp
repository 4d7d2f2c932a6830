// The start scene, the language buttons and the window manager on the real
// Qt layer with the shipped templates and texts.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <set>
#include <tuple>
#include <QWidget>
#include <gtest/gtest.h>

#include "case/ui_manager.h"
#include "qt/ui_fixture.h"
#include "qt/window_size.h"

namespace kerrow::qt {
namespace {

using platform::Element;

class StartSceneTest : public UiFixture {};

// No id is seeded, which is why the sign-in window, of kind FinalReport, opens by itself at the
// start. The header is compared with the text table and then with the empty string, because two
// missing texts would also be equal.
TEST_F(StartSceneTest, StoredLanguageWinsAndNoStoredIdOpensSignIn) {
  SeedText("ln", "FR");
  StartApp();
  EXPECT_EQ(app().languageResolver().GetLanguage(), "FR");
  EXPECT_EQ(ReopenedPrefs().GetString("ln"), "FR");
  ASSERT_EQ(OpenKind("FinalReport").size(), 1u);
  EXPECT_EQ(LabelText("loginHeader"), app().languageResolver().FindUIText("loginHeader"));
  EXPECT_NE(LabelText("loginHeader"), "");
  EXPECT_NE(DebugLog().find("ERROR THIS IS STARTA"), std::string::npos);
  Screenshot("sign_in_fr");
}

// The number goes in through SeedInt and has to come out as text. Reading uid as an integer
// afterwards gives 0, which shows that the text took the place of the number instead of being
// stored beside it.
TEST_F(StartSceneTest, StoredIntegerIdIsMigratedToText) {
  SeedText("ln", "EN");
  SeedInt("uid", 1234);
  StartApp();
  EXPECT_EQ(app().gameState().GetUserID(), "1234");
  auto prefs = ReopenedPrefs();
  EXPECT_EQ(prefs.GetString("uid"), "1234");
  EXPECT_EQ(prefs.GetInt("uid"), 0);
  EXPECT_TRUE(OpenKind("FinalReport").empty()) << "a stored account must not ask to sign in";
}

TEST_F(StartSceneTest, EmptyOrZeroStoredIdOpensSignIn) {
  // An empty text and an integer 0 both count as no account. Without the zero case, the step that
  // turns integer ids into text could sign the player in as "0".
  for (bool zero : {false, true}) {
    SCOPED_TRACE(zero ? "integer 0" : "empty text");
    if (zero) SeedInt("uid", 0);
    else SeedText("uid", "");
    StartApp();
    EXPECT_EQ(app().gameState().GetUserID(), "");
    EXPECT_EQ(OpenKind("FinalReport").size(), 1u);
    // Ends this pass's app by hand, since the next pass has to seed its value before a new
    // StartApp. gtest calls TearDown once more after the body, so it must bear being run twice.
    TearDown();
  }
}

// An id with letters in it must pass through the start unchanged, both in the game state and in
// the stored preferences.
TEST_F(StartSceneTest, StoredTextIdIsTakenAsItIs) {
  SeedText("uid", "a1b2c3");
  StartApp();
  EXPECT_EQ(app().gameState().GetUserID(), "a1b2c3");
  EXPECT_EQ(ReopenedPrefs().GetString("uid"), "a1b2c3");
}

class LanguageButtonsTest : public UiFixture {
 protected:
  // The language has to be seeded before StartApp, because the app takes it from the preferences
  // as it starts.
  void StartIn(const std::string& code) {
    SeedText("ln", code);
    StartApp();
    ui().CloseAll();  // the sign-in screen goes: the main menu alone is left
  }
  // The distinct font families in use over the scene's labels. Being a set, it tells which fonts
  // appear but not which label has which; the test on leaving Cyrillic needs a map by label name
  // for that.
  std::set<std::string> Families() {
    std::set<std::string> families;
    for (auto label : windows().SceneLabels()) families.insert(windows().FontOf(label));
    return families;
  }
};

// Nine clicks make one full turn, and the backward list is the forward order reversed, starting
// from EN. Other tests here rely on this order, for example BR before RU and UA before DE.
TEST_F(LanguageButtonsTest, BothCyclesVisitAllNineAndReturn) {
  StartIn("EN");
  std::vector<std::string> forward;
  for (int i = 0; i < 9; ++i) {
    Click("ChangeLanguage");
    forward.push_back(app().languageResolver().GetLanguage());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"ES", "FR", "IT", "PL", "BR", "RU", "UA", "DE", "EN"}));
  std::vector<std::string> backward;
  for (int i = 0; i < 9; ++i) {
    Click("ChangeLanguageBack");
    backward.push_back(app().languageResolver().GetLanguage());
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"DE", "UA", "RU", "BR", "PL", "IT", "FR", "ES", "EN"}));
  EXPECT_EQ(ReopenedPrefs().GetString("ln"), "EN");
  // The language is EN again after both turns, yet the flag is set: it records that a button was
  // pressed, not that the language differs from the one at the start.
  EXPECT_TRUE(app().gameState().GetHasLanguageChanged());
}

TEST_F(LanguageButtonsTest, TextsFollowTheLanguage) {
  StartIn("EN");
  std::string english = LabelText("startGame");
  Click("ChangeLanguage");
  EXPECT_EQ(LabelText("startGame"), app().languageResolver().FindUIText("startGame"));
  // The text check above would also hold if both label and table had stayed English, hence the
  // comparison with the text read before the click.
  EXPECT_NE(LabelText("startGame"), english);
}

// BR is the last Latin language before RU in the forward order, so a single click crosses into
// Cyrillic.
TEST_F(LanguageButtonsTest, EnteringCyrillicSwapsTheFourDesignFonts) {
  StartIn("BR");
  const FontFamilies& fonts = app().languageResolver().Fonts();
  std::set<std::string> before = Families();
  // At least one of the four fonts must be in use beforehand, otherwise finding none of them after
  // the click would prove nothing.
  EXPECT_TRUE(before.count(fonts.roughScript) || before.count(fonts.compressedBold) ||
              before.count(fonts.typewriter) || before.count(fonts.compressedLight));
  Click("ChangeLanguage");
  ASSERT_EQ(app().languageResolver().GetLanguage(), "RU");
  for (const std::string& family : Families()) {
    EXPECT_NE(family, fonts.roughScript);
    EXPECT_NE(family, fonts.compressedBold);
    EXPECT_NE(family, fonts.typewriter);
    EXPECT_NE(family, fonts.compressedLight);
  }
  EXPECT_TRUE(Families().count(fonts.menuFontRu));
  Screenshot("start_scene_ru");
}

// Every label goes back to its own template font, however the Cyrillic
// pair was left: the old swap gave all of them the menu font, or none.
TEST_F(LanguageButtonsTest, LeavingCyrillicRestoresEachLabelsFont) {
  // The button bindings to click in turn, beginning in EN. A route has to pass through RU and end
  // in EN again, and both are checked below.
  struct Route {
    const char* name;
    std::vector<const char*> clicks;
  };
  // The first route goes EN, DE, UA, RU and back by UA, DE to EN. The second goes ES, FR, IT, PL,
  // BR, RU and returns the same way. The third takes nine forward clicks, entering Cyrillic from
  // BR and leaving it from UA to DE.
  const std::vector<Route> routes{
      {"back to RU through UA, forward again", {"ChangeLanguageBack", "ChangeLanguageBack", "ChangeLanguageBack",
                                                "ChangeLanguage", "ChangeLanguage", "ChangeLanguage"}},
      {"forward to RU, back out through BR", {"ChangeLanguage", "ChangeLanguage", "ChangeLanguage", "ChangeLanguage",
                                              "ChangeLanguage", "ChangeLanguage", "ChangeLanguageBack",
                                              "ChangeLanguageBack", "ChangeLanguageBack", "ChangeLanguageBack",
                                              "ChangeLanguageBack", "ChangeLanguageBack"}},
      {"the whole way round", std::vector<const char*>(9, "ChangeLanguage")},
  };
  // Font by label name, so that a font given back to the wrong label shows up as a difference.
  // Labels that share a name share one entry, and the last one visited fills it.
  auto fontsByLabel = [this] {
    std::map<std::string, std::string> fonts;
    for (auto label : windows().SceneLabels()) fonts[windows().NameOf(label)] = windows().FontOf(label);
    return fonts;
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    StartIn("EN");
    // Taken anew for each route straight after the start, before a click can have changed a font.
    const std::map<std::string, std::string> english = fontsByLabel();
    ASSERT_EQ(english.at("gameSubtitle"), app().languageResolver().Fonts().roughScript);
    bool sawCyrillic = false;
    for (const char* click : route.clicks) {
      Click(click);
      if (app().languageResolver().GetLanguage() == "RU") {
        sawCyrillic = true;
        EXPECT_EQ(fontsByLabel().at("gameSubtitle"), app().languageResolver().Fonts().menuFontRu);
        Screenshot("start_scene_fonts_ru");
      }
    }
    // A route that never reached RU would pass the comparison with the English fonts without
    // testing anything.
    EXPECT_TRUE(sawCyrillic);
    ASSERT_EQ(app().languageResolver().GetLanguage(), "EN");
    EXPECT_EQ(fontsByLabel(), english);
    Screenshot("start_scene_fonts_back_in_en");
    TearDown();
  }
}

// A label's font lists a Latin family first and a Cyrillic one second, and Qt takes letters
// missing from the first out of the second. This matters when a Cyrillic name is shown while the
// language is a Latin one.
TEST_F(LanguageButtonsTest, LatinFontsFallBackToCyrillicOnesForCyrillicLetters) {
  const std::map<QString, QString> fallback{{"Courier Prime", "PT Mono"}, {"Bebas Neue", "PT Sans Narrow"},
                                            {"Kaushan Script", "PT Sans Narrow"},
                                            {"Liberation Sans Narrow", "PT Sans Narrow"}};
  // Looks only at labels whose first family is in the table and passes over the others. The count
  // makes the check fail if no label used a Latin font at all, where the loop alone would pass.
  auto check = [&] {
    int latin = 0;
    for (QWidget* label : Labels()) {
      QStringList families = label->font().families();
      auto it = fallback.find(families.value(0));
      if (it == fallback.end()) continue;
      ++latin;
      EXPECT_EQ(families, (QStringList{it->first, it->second})) << label->objectName().toStdString();
    }
    EXPECT_GT(latin, 0);
  };
  StartIn("EN");
  ui().ShowLoginScreen();  // typewriter captions, where a player's Cyrillic name shows
  check();
  // The language stays EN while the name is Cyrillic, the very mix the second family is there for.
  // How the name is drawn is kept in the screenshot only; the assertions look at the font lists.
  ASSERT_TRUE(app().gameState().SetUser(R"({"id": "a1", "name": "Анна Марлоу"})"));
  ui().ShowLoginConfirm(app().languageResolver().FindUIText("loggedAs"));
  Screenshot("signed_in_cyrillic_name_en");
  TearDown();
  // UA is followed by DE in the cycle, so one click leaves Cyrillic and the fonts set by the swap
  // get the same check as the template's own.
  StartIn("UA");
  Click("ChangeLanguage");  // out of Cyrillic: every label takes the Latin menu font
  ASSERT_EQ(app().languageResolver().GetLanguage(), "DE");
  check();
}

// RU to UA stays within the Cyrillic pair: the language moves on, but the set of fonts must be
// exactly the one before the click.
TEST_F(LanguageButtonsTest, StepWithinCyrillicKeepsCyrillicFonts) {
  StartIn("RU");
  std::set<std::string> before = Families();
  Click("ChangeLanguage");
  EXPECT_EQ(app().languageResolver().GetLanguage(), "UA");
  EXPECT_EQ(Families(), before);
}

// XX has no place in the cycle, so neither button finds a neighbour for it. Language, text and
// fonts stay as they were, while the changed flag is set by the press all the same.
TEST_F(LanguageButtonsTest, UnknownLanguageChangesNothingButSetsTheFlag) {
  for (const char* binding : {"ChangeLanguage", "ChangeLanguageBack"}) {
    SCOPED_TRACE(binding);
    StartIn("XX");
    std::string shown = LabelText("startGame");
    std::set<std::string> fonts = Families();
    Click(binding);
    EXPECT_EQ(app().languageResolver().GetLanguage(), "XX");
    EXPECT_EQ(LabelText("startGame"), shown);
    EXPECT_EQ(Families(), fonts);
    EXPECT_TRUE(app().gameState().GetHasLanguageChanged());
    TearDown();
  }
}

class WindowManagerTest : public UiFixture {
 protected:
  // The base SetUp comes first, then the seed, then the start. Closing the sign-in screen
  // afterwards lets each test count its windows from zero.
  void SetUp() override {
    UiFixture::SetUp();
    SeedText("ln", "EN");
    StartApp();
    ui().CloseAll();
  }
};

// ShowLoginError and ShowIDNotValid both open windows of kind BadEntry, which is why two are
// counted. CloseAll must clear them and the FinalReport screen in one call and leave the loading
// circle to CloseLoadingCircle.
TEST_F(WindowManagerTest, CloseAllClosesReportsAndMessagesOnly) {
  ui().CloseAll();  // nothing open: nothing happens
  ui().ShowLoginScreen();
  ui().ShowLoadingCircle();
  ui().ShowLoginError("first");
  ui().ShowIDNotValid();
  ASSERT_EQ(OpenKind("BadEntry").size(), 2u);
  ui().CloseAll();
  EXPECT_TRUE(OpenKind("BadEntry").empty());
  EXPECT_TRUE(OpenKind("FinalReport").empty());
  EXPECT_EQ(OpenKind("CircleLoader").size(), 1u) << "the loading circle is not closed by CloseAll";
  ui().CloseLoadingCircle();
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  // A second close with no circle open must do nothing; the test only needs to get past this call.
  ui().CloseLoadingCircle();
}

TEST_F(WindowManagerTest, MessageWindowsStackAndTheCloseButtonClosesOne) {
  ui().ShowLoginError("below");
  ui().ShowEnterIDInfo();
  auto open = OpenKind("BadEntry");
  ASSERT_EQ(open.size(), 2u);
  QWidget* newest = windows().WidgetOf(open[0]);
  QWidget* oldest = windows().WidgetOf(open[1]);
  // Qt draws later children of a parent over earlier ones, so positions in the child list tell the
  // stacking order only when both windows have the same parent.
  ASSERT_EQ(newest->parentWidget(), oldest->parentWidget());
  auto siblings = newest->parentWidget()->children();
  EXPECT_GT(siblings.indexOf(newest), siblings.indexOf(oldest)) << "the first of a kind is the one on top";
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("whereIsID"));
  // Both flags are set here so that the close button's clearing of them can be seen. A question
  // that was dismissed must not leave a deletion or a reset pending.
  app().gameState().SetDeleteUserStatus(true);
  app().gameState().SetResetCampaignStatus(true);
  Click("CloseBadEntryWindow");
  ASSERT_EQ(OpenKind("BadEntry").size(), 1u);
  EXPECT_EQ(LabelText("entryError"), "below") << "the button closes its own window, the one on top";
  EXPECT_FALSE(app().gameState().GetDeleteUserStatus());
  EXPECT_FALSE(app().gameState().GetResetCampaignStatus());
  Screenshot("stacked_message_after_got_it");
}

// SetupUITXT fills a label again with the text found under the label's name. PasswordNotMatch
// gives its label the name of its text, so the message survives. ShowIDNotValid shows the
// idNotValid text in a label still named entryError, so the refill puts the entryError text in its
// place.
TEST_F(WindowManagerTest, RenamedLabelKeepsItsTextAfterARefillWhileSpecialKeyDoesNot) {
  ui().PasswordNotMatch();
  EXPECT_EQ(LabelText("passwordNotMatch"), app().languageResolver().FindUIText("passwordNotMatch"));
  app().languageResolver().SetupUITXT();
  EXPECT_EQ(LabelText("passwordNotMatch"), app().languageResolver().FindUIText("passwordNotMatch"));
  ui().CloseAll();

  ui().ShowIDNotValid();
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("idNotValid"));
  app().languageResolver().SetupUITXT();
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("entryError"));
}

// ReplaceTagBySprite turns a tag such as [green] into sprite markup. The window layer reports that
// markup as the label's text, while the QLabel beneath holds an image reference, so the two texts
// are checked separately.
TEST_F(WindowManagerTest, VerbatimTextIsShownAsGivenWithIcons) {
  std::string text = app().languageResolver().ReplaceTagBySprite("[green] 1 [red] 2");
  ASSERT_NE(text.find("<sprite=\"iconGreen\" index=0>"), std::string::npos) << text;
  ui().ShowLoginError(text);
  EXPECT_EQ(LabelText("entryError"), text) << "the label keeps the markup as its text";
  auto* label = qobject_cast<QLabel*>(Widget("entryError"));
  ASSERT_NE(label, nullptr);
  EXPECT_NE(label->text().toStdString().find("iconGreen.svg"), std::string::npos) << "drawn as an image";
  Screenshot("message_with_icons");
}

// The delete question is read from a label named noWayOut and the reset question from one named
// resetCampaignQuestion. CloseAll comes between them so that only one message is open at a time.
TEST_F(WindowManagerTest, DeleteQuestionAsksWithNoWayOutAndResetQuestionSaysWhatIsLost) {
  ui().DeleteUserQuestion();
  EXPECT_EQ(LabelText("noWayOut"), app().languageResolver().FindUIText("noWayOut"));
  ui().CloseAll();
  ui().ResetQuestion();
  EXPECT_EQ(LabelText("resetCampaignQuestion"), app().languageResolver().FindUIText("resetCampaignQuestion"));
  EXPECT_NE(LabelText("resetCampaignQuestion"), "");
}

// No frame is run after Destroy: the window has to vanish from every lookup at once, even for code
// still running in the same handler. Element values taken earlier stay usable as questions to
// IsAlive and LabelsOf, which answer false and empty.
TEST_F(WindowManagerTest, AWindowDestroyedInAHandlerIsGoneForTheRestOfIt) {
  ui().ShowLoginError("gone soon");
  Element window = windows().FindKind("BadEntry");
  ASSERT_NE(window, platform::kNoElement);
  auto labels = windows().LabelsOf(window);
  ASSERT_FALSE(labels.empty());
  windows().Destroy(window);
  EXPECT_EQ(windows().FindKind("BadEntry"), platform::kNoElement);
  EXPECT_TRUE(windows().LabelsOf(window).empty());
  EXPECT_FALSE(windows().IsAlive(labels.front()));
  for (auto label : windows().SceneLabels()) EXPECT_NE(windows().NameOf(label), "entryError");
}

TEST_F(WindowManagerTest, NoInternetWindowWritesItsLogLines) {
  ui().ShowNoInternetError();
  std::string log = DebugLog();
  EXPECT_NE(log.find("INFO NO INTERNET"), std::string::npos);
  EXPECT_NE(log.find("INFO okButton"), std::string::npos) << log;
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("noInternet"));
}

class SignInScreensTest : public UiFixture {
 protected:
  // The sign-in screen is left open here, unlike in WindowManagerTest, since it is what these
  // tests work on.
  void SetUp() override {
    UiFixture::SetUp();
    SeedText("ln", "EN");
    StartApp();
  }
};

// Registration, sign-in and id change share the kind FinalReport, so a count of one after a switch
// shows that the new screen took the old one's place and did not open on top of it.
TEST_F(SignInScreensTest, ScreensReplaceEachOther) {
  Screenshot("sign_in");
  Click("ShowRegister");
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u);
  EXPECT_NE(Widget("ConfirmPassword InputField (TMP)"), nullptr);
  Screenshot("registration");
  Click("ShowLogin");
  Click("ShowChangeID");
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u);
  Screenshot("change_id");
  Click("CloseLogin");
  EXPECT_TRUE(OpenKind("FinalReport").empty());
  Screenshot("start_scene_en");
}

// The two passwords differ only in the case of one letter, which must count as a mismatch. No
// loading circle may appear in either half, as the form is refused before a sign-up gets under
// way.
TEST_F(SignInScreensTest, RegistrationRefusesMismatchedPasswordsAndMissingFields) {
  Click("ShowRegister");
  Type("Nick InputField (TMP)", "Ann");
  Type("Email InputField (TMP)", "ann@example.org");
  Type("Password InputField (TMP)", "Secret");
  Type("ConfirmPassword InputField (TMP)", "secret");
  // Return in a field presses the screen's main button.
  QTest::keyClick(Widget("ConfirmPassword InputField (TMP)"), Qt::Key_Return);
  Frames();
  EXPECT_EQ(LabelText("passwordNotMatch"), app().languageResolver().FindUIText("passwordNotMatch"));
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
  Click("CloseBadEntryWindow");

  // The passwords match now and the nick is still filled in, leaving the emptied email as the one
  // thing to refuse.
  Type("ConfirmPassword InputField (TMP)", "Secret");
  Type("Email InputField (TMP)", "");
  Click("Register");
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("enterYourEmail"));
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
}

// The prompt and the refusal are both read from a label named entryError, so the second check
// passes only once the refusal is what the player sees. Nothing is typed before the button is
// pressed.
TEST_F(SignInScreensTest, EmptyEnteredIdIsRefused) {
  Click("ShowChangeID");
  Click("ShowEnterIDPopup");
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("enterPlayerInfo"));
  Screenshot("enter_id");
  Click("CatchEnteredID");
  EXPECT_EQ(LabelText("entryError"), app().languageResolver().FindUIText("idNotValid"));
}

// Exclusive windows: while a message or the loading circle is open, only it
// takes the player's input.
class InputScopeTest : public SignInScreensTest {
 protected:
  // The focus inside the canvas (the view holds the application's focus).
  QWidget* Focused() { return windows().CanvasWidget()->focusWidget(); }
  // True when the widget is an open window of this kind or lies anywhere inside one. Qt does not
  // count a widget as its own ancestor, hence the separate comparison; a null widget, as when
  // nothing has the focus, gives false.
  bool Inside(const std::string& kind, QWidget* widget) {
    for (auto element : OpenKind(kind)) {
      QWidget* window = windows().WidgetOf(element);
      if (widget && (window == widget || window->isAncestorOf(widget))) return true;
    }
    return false;
  }
};

// The sign-in screen is open from SetUp, and no field is clicked first: the focus must be there
// already, and one Tab must lead to the password.
TEST_F(InputScopeTest, AScreenPutsTheFocusInItsFirstFieldAndTabFollowsTheLayout) {
  ASSERT_NE(Widget("Nick InputField (TMP)"), nullptr);
  EXPECT_EQ(Focused(), Widget("Nick InputField (TMP)"));
  QTest::keyClick(Focused(), Qt::Key_Tab);
  EXPECT_EQ(Focused(), Widget("PasswordInputField"));
}

TEST_F(InputScopeTest, KeysOnAMessageReachNothingBehindIt) {
  Type("Nick InputField (TMP)", "ann");
  Type("PasswordInputField", "secret");
  QWidget* password = Widget("PasswordInputField");
  // Puts the focus on the second field on purpose. When the message closes, the focus has to
  // return to this one and not to the screen's first field.
  password->setFocus();
  ui().ShowLoginError(app().languageResolver().FindUIText("badLogin"));
  Frames();
  EXPECT_TRUE(Inside("BadEntry", Focused())) << "the message takes the focus";

  // As if the keys still went to the field behind: nothing happens there.
  QTest::keyClick(password, Qt::Key_Return);
  // QTest delivers keys to the widget it is given, whether or not that has the focus. The keys
  // therefore do reach the field, and the checks below show that they are dropped: no request, no
  // circle and the text still "secret".
  QTest::keyClick(password, Qt::Key_Space);
  QTest::keyClicks(password, "x");
  Frames();
  EXPECT_TRUE(OpenKind("CircleLoader").empty()) << "no second sign-in starts";
  EXPECT_EQ(app().PendingRequests(), 0u);
  EXPECT_EQ(qobject_cast<QLineEdit*>(password)->text().toStdString(), "secret");

  // Tab goes round the message's own controls.
  for (int i = 0; i < 4; ++i) {
    // The focus is read again before each press, so every Tab starts from where the one before it
    // landed. Four presses give the focus several chances to slip out of the message.
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_TRUE(Inside("BadEntry", Focused())) << "after " << i + 1 << " Tab";
  }
  // Return on its button closes the message, and the field gets its focus back.
  QTest::keyClick(Focused(), Qt::Key_Return);
  Frames();
  EXPECT_TRUE(OpenKind("BadEntry").empty());
  EXPECT_EQ(Focused(), password);
  EXPECT_TRUE(OpenKind("CircleLoader").empty());
}

// With the sign-in screen closed there is no field behind the message to return to, so the focus
// has to land on a control of the scene itself.
TEST_F(InputScopeTest, AfterANoticeOnTheStartSceneTheKeysWorkAgain) {
  ui().CloseAll();
  Frames();
  ui().ShowNoInternetError();
  Frames();
  ASSERT_TRUE(Inside("BadEntry", Focused()));
  QTest::keyClick(Focused(), Qt::Key_Escape);
  Frames();
  EXPECT_TRUE(OpenKind("BadEntry").empty()) << "Escape closes it as its button does";
  QWidget* first = Focused();
  ASSERT_NE(first, nullptr) << "a scene control has the focus";
  // Asks whether the control is visible within the canvas, which does not depend on the canvas
  // itself being shown on a screen.
  EXPECT_TRUE(first->isVisibleTo(windows().CanvasWidget()));
  QTest::keyClick(first, Qt::Key_Tab);
  EXPECT_NE(Focused(), first) << "Tab moves on";
  EXPECT_NE(Focused(), nullptr);
}

// The focus must start on the button bound to CloseBadEntryWindow, so that a hasty Return means
// no. The delete flag is set first, as its clearing and the absence of a request are what prove
// the answer.
TEST_F(InputScopeTest, AQuestionOffersTheSafeAnswerFirst) {
  app().gameState().SetDeleteUserStatus(true);
  ui().DeleteUserQuestion();
  Frames();
  ASSERT_NE(Focused(), nullptr);
  EXPECT_EQ(Focused()->property("onClick").toString().toStdString(), "CloseBadEntryWindow");
  QTest::keyClick(Focused(), Qt::Key_Return);
  Frames();
  EXPECT_TRUE(OpenKind("BadEntry").empty());
  EXPECT_FALSE(app().gameState().GetDeleteUserStatus()) << "Return answered no";
  EXPECT_EQ(app().PendingRequests(), 0u);
}

TEST_F(InputScopeTest, TheLoadingCircleCoversTheCanvasAndBlocksEveryControl) {
  ui().ShowLoadingCircle();
  Frames();
  Screenshot("loading_circle_over_sign_in");
  auto circles = OpenKind("CircleLoader");
  ASSERT_EQ(circles.size(), 1u);
  QWidget* circle = windows().WidgetOf(circles.front());
  EXPECT_EQ(circle->geometry(), windows().CanvasWidget()->rect()) << "the whole canvas, centred";

  // Each visible button outside the circle gets a click and a key press directly, even though the
  // circle lies over it. That tests the blocking itself and not merely that the buttons are
  // covered. Hidden buttons are passed over.
  for (auto* button : windows().CanvasWidget()->findChildren<QAbstractButton*>()) {
    if (Inside("CircleLoader", button) || !button->isVisibleTo(windows().CanvasWidget())) continue;
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
  }
  Frames();
  // The language, the sign-in screen, the circle and the active scene are all still as before, so
  // no press on the buttons behind had an effect on them.
  EXPECT_EQ(app().languageResolver().GetLanguage(), "EN");
  EXPECT_EQ(OpenKind("FinalReport").size(), 1u) << "the sign-in screen is still there";
  EXPECT_NE(Widget("PasswordInputField"), nullptr);
  EXPECT_EQ(OpenKind("CircleLoader").size(), 1u);
  EXPECT_EQ(app().ActiveSceneIndex(), App::kStartScene);
}

// For 400x300 the 85 % rule gives a width of 340, which is raised to 480, and the height follows
// as 270. The last case is a default QSize, which Qt counts as empty, and gets the fixed 960x540.
TEST(WindowSizeTest, FirstSizeIsMostOfTheScreenAtSixteenByNine) {
  const struct {
    QSize available, expected;
  } cases[] = {
      {{1920, 1040}, {1571, 883}},  // a desktop with its task bar: the height limits
      {{2560, 1400}, {2115, 1189}},
      {{1280, 1024}, {1088, 612}},  // 5:4: the width limits
      {{800, 400}, {604, 339}},
      {{400, 300}, {480, 270}},     // never smaller than the canvas can be read at
      {{}, {960, 540}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWindowSize(c.available), c.expected) << c.available.width() << "x" << c.available.height();
  }
}

TEST(WindowSizeTest, ADesktopWindowOpensAtTheSizeItClosedAt) {
  QTemporaryDir folder;
  const QString file = folder.filePath("window.json");
  const QSize screen(1920, 1040);
  {
    CanvasView first;
    ShowAtRememberedSize(first, file, screen, false);
    EXPECT_EQ(first.size(), FirstWindowSize(screen)) << "nothing kept yet";
    // 1300x700 is not 16:9, so getting exactly this size back shows that it was read from the file
    // and not worked out again.
    first.resize(1300, 700);
    ASSERT_TRUE(RememberWindowSize(first, file));
  }
  CanvasView second;
  ShowAtRememberedSize(second, file, screen, false);
  EXPECT_EQ(second.size(), QSize(1300, 700));
  CanvasView smallerScreen;
  // The kept width of 1300 is more than 1024, so the file is ignored for this screen and the
  // computed size is used.
  ShowAtRememberedSize(smallerScreen, file, QSize(1024, 600), false);
  EXPECT_EQ(smallerScreen.size(), FirstWindowSize(QSize(1024, 600))) << "a kept size larger than the screen";
  QFile odd(file);
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  // Valid JSON with useless values: a width of 5 is below the smallest allowed, and a text in
  // place of the height reads as 0.
  odd.write("{\"width\": 5, \"height\": \"tall\"}");
  odd.close();
  CanvasView third;
  ShowAtRememberedSize(third, file, screen, false);
  EXPECT_EQ(third.size(), FirstWindowSize(screen));
  CanvasView phone;
  // The odd file is still there, but a phone goes to full screen before the file is looked at.
  ShowAtRememberedSize(phone, file, screen, true);
  EXPECT_TRUE(phone.isFullScreen());
}

}  // namespace
}  // namespace kerrow::qt
