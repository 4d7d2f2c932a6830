/*
 * Presents widgets built from Designer forms to the app's logic, which refers to them by number
 * instead of by pointer. A scene template becomes the canvas shown by the view, and other
 * templates open as windows beneath it. A widget gets its number when it is first looked up, and
 * each call turns the number back into a pointer, so a stale number leads to a default or to no
 * action. User input travels the other way, through signals connected at load and passed to
 * events_. LoadSceneTemplate has to come first, since windows and searches hang on canvas_.
 */
#include "platform/qt/qt_window_layer.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUiLoader>

#include "platform/qt/canvas_view.h"

namespace kerrow::qt {

using platform::Element;
using platform::kNoElement;

namespace {

// Label texts live in this property; what the label draws may differ.
constexpr const char* kTextProperty = "kerrowText";
// The style sheet a label was loaded with. SetColor starts from it each time, so that successive
// colours don't pile up.
constexpr const char* kBaseStyleProperty = "kerrowBaseStyle";
constexpr const char* kColorProperty = "kerrowColor";

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Qt also flags a widget as hidden when it has simply not been shown yet, so the hidden flag alone
// would drop freshly loaded widgets. Both flags together mean that this very widget was hidden on
// purpose; a hidden parent doesn't count here.
bool ExplicitlyHidden(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

}  // namespace

// Copies the text between sprite tags in escaped form and turns each tag into a square image,
// whose index is matched but not used. "A & B" followed by a tag naming coin, with iconPixels 20,
// gives the text with its ampersand escaped and then coin.svg at 20 by 20.
QString LabelRichText(const QString& text, int iconPixels, bool* hasIcons) {
  static const QRegularExpression sprite(QStringLiteral("<sprite=\"([A-Za-z0-9_]+)\" index=\\d+>"));
  QString html;
  qsizetype at = 0;
  *hasIcons = false;
  // Escaping has to come before the newline replacement, or the inserted line breaks would show up
  // as text.
  auto plain = [&](QStringView part) { html += part.toString().toHtmlEscaped().replace('\n', QStringLiteral("<br>")); };
  for (auto match = sprite.globalMatch(text); match.hasNext();) {
    auto m = match.next();
    plain(QStringView(text).mid(at, m.capturedStart() - at));
    html += QStringLiteral("<img src=\":/content/sprites/%1.svg\" width=\"%2\" height=\"%2\" style=\"vertical-align: middle\">")
                .arg(m.captured(1))
                .arg(iconPixels);
    at = m.capturedEnd();
    *hasIcons = true;
  }
  // What follows the last tag, or the whole text when there was none.
  plain(QStringView(text).mid(at));
  return html;
}

QtWindowLayer::QtWindowLayer(CanvasView& view, platform::Logs& logs)
    : view_(view), logs_(logs), loader_(new QUiLoader()) {}

QtWindowLayer::~QtWindowLayer() { delete loader_; }

// Null for an unknown number and also for a widget deleted since, because the map's pointers clear
// themselves.
QWidget* QtWindowLayer::WidgetOf(Element element) const {
  auto it = widgets_.find(element);
  return it == widgets_.end() ? nullptr : it->second.data();
}

// The widget carries its number in a property, which counts only while the map leads back to the
// same widget; after Forget the widget would get a new one. Numbers only go up, so an old number
// cannot come to mean a newer widget.
Element QtWindowLayer::ElementOf(QWidget* widget) {
  if (!widget) return kNoElement;
  bool ok = false;
  Element known = widget->property("kerrowElement").toULongLong(&ok);
  if (ok && known != kNoElement && WidgetOf(known) == widget) return known;
  Element element = nextElement_++;
  widgets_[element] = widget;
  widget->setProperty("kerrowElement", QVariant::fromValue<qulonglong>(element));
  return element;
}

// Reads each form once and keeps its bytes by name. A failed read is not kept, so the next call
// tries again.
QWidget* QtWindowLayer::Load(const QString& name, QWidget* parent) {
  auto form = forms_.find(name);
  if (form == forms_.end()) {
    QFile file(QStringLiteral(":/content/templates/%1").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
      logs_.Error("template \"" + ToUtf8(name) + "\" cannot be read: " + ToUtf8(file.errorString()));
      return nullptr;
    }
    form = forms_.insert(name, file.readAll());
  }
  QBuffer buffer(&form.value());
  buffer.open(QIODevice::ReadOnly);
  QWidget* root = loader_->load(&buffer, parent);
  if (!root) {
    logs_.Error("template \"" + ToUtf8(name) + "\" cannot be loaded: " + ToUtf8(loader_->errorString()));
    return nullptr;
  }
  // Designer keeps label texts in the text property; make them ours.
  for (QLabel* label : root->findChildren<QLabel*>()) {
    label->setProperty(kTextProperty, label->text());
    label->setProperty(kBaseStyleProperty, label->styleSheet());
  }
  if (auto* label = qobject_cast<QLabel*>(root)) label->setProperty(kTextProperty, label->text());
  // Done after the loader has set check marks and filled lists, so those initial values raise no
  // events.
  ConnectBindings(root);
  return root;
}

void QtWindowLayer::ConnectBindings(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    // A check box is also a QAbstractButton, so it must be tested first, or it would report clicks
    // instead of toggles.
    if (auto* toggle = qobject_cast<QCheckBox*>(widget)) {
      QObject::connect(toggle, &QCheckBox::toggled, toggle, [this, toggle](bool on) {
        if (events_) events_->OnToggle(ElementOf(toggle), on, ToUtf8(toggle->property("onToggle").toString()));
      });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        // The binding is read at the click, not when connecting. A button without one stays
        // silent, whereas toggles and dropdowns report even an empty binding.
        QString binding = button->property("onClick").toString();
        if (events_ && !binding.isEmpty()) events_->OnClick(ElementOf(button), ToUtf8(binding));
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // Return in a field presses the window's default button, as in any form.
      QObject::connect(edit, &QLineEdit::returnPressed, edit, [root = QPointer<QWidget>(root)] {
        if (!root) return;
        // Searched at the key press, so a button hidden or disabled since loading is passed over.
        // Only the first match is clicked.
        for (auto* button : root->findChildren<QPushButton*>()) {
          if (button->isDefault() && button->isVisibleTo(root) && button->isEnabled()) {
            button->click();
            return;
          }
        }
      });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this, combo](int index) {
        if (events_) events_->OnValueChanged(ElementOf(combo), index, ToUtf8(combo->property("onValueChanged").toString()));
      });
    }
  }
}

bool QtWindowLayer::LoadSceneTemplate(std::string_view name) {
  // Drops the entries whose widgets Qt has deleted in the meantime.
  for (auto it = widgets_.begin(); it != widgets_.end();) it = it->second ? std::next(it) : widgets_.erase(it);
  QWidget* canvas = Load(FromUtf8(name), nullptr);
  bool loaded = canvas != nullptr;
  if (!canvas) canvas = new QWidget();  // an empty scene keeps the app alive
  // Must come before SetCanvas, which deletes the old canvas: Forget reads the numbers off the
  // widgets themselves.
  if (canvas_) Forget(canvas_);
  view_.SetCanvas(canvas);
  canvas_ = canvas;
  return loaded;
}

Element QtWindowLayer::Canvas() { return ElementOf(canvas_); }

Element QtWindowLayer::SceneElement(std::string_view name) {
  if (!canvas_) return kNoElement;
  // findChild doesn't consider the object it starts from, so the canvas is checked separately.
  // Hidden widgets are found too, unlike in FindAllKind.
  if (canvas_->objectName() == FromUtf8(name)) return Canvas();
  return ElementOf(canvas_->findChild<QWidget*>(FromUtf8(name)));
}

// The top left corner in canvas pixels, whatever scale the window is shown at.
platform::Position QtWindowLayer::PositionOf(Element element) {
  QWidget* widget = WidgetOf(element);
  if (!widget || !canvas_) return {};
  QPoint at = widget == canvas_ ? QPoint(0, 0) : widget->mapTo(canvas_, QPoint(0, 0));
  return {static_cast<float>(at.x()), static_cast<float>(at.y()), 0};
}

Element QtWindowLayer::Open(std::string_view templateName, platform::Position position, Element parent) {
  QWidget* parentWidget = WidgetOf(parent);
  if (!parentWidget) {
    logs_.Error("template \"" + std::string(templateName) + "\" has no parent to open under");
    return kNoElement;
  }
  QWidget* root = Load(FromUtf8(templateName), parentWidget);
  if (!root) return kNoElement;
  // The position is given in canvas coordinates, but move expects the parent's. With the parent at
  // (100, 50), a position of (400, 300) becomes (300, 250).
  platform::Position origin = PositionOf(parent);
  root->move(static_cast<int>(position.x - origin.x), static_cast<int>(position.y - origin.y));
  // A child added to a parent already on screen stays invisible until it is shown.
  root->show();
  root->raise();
  // The mark by which WindowOf recognises the window around an inner widget.
  root->setProperty("kerrowWindow", true);
  return ElementOf(root);
}

// Takes a widget and everything beneath it out of the map, so their numbers stop resolving at
// once, even if the widgets live on for a while.
void QtWindowLayer::Forget(QWidget* widget) {
  QList<QWidget*> gone = widget->findChildren<QWidget*>();
  gone.prepend(widget);
  for (QWidget* w : gone) {
    bool ok = false;
    Element element = w->property("kerrowElement").toULongLong(&ok);
    if (ok) widgets_.erase(element);
  }
}

void QtWindowLayer::Destroy(Element element) {
  QWidget* widget = WidgetOf(element);
  // The canvas is not removed this way; LoadSceneTemplate replaces it.
  if (!widget || widget == canvas_) return;
  Forget(widget);
  // Out of the tree now, so later lookups in this handler miss it; the
  // widget itself goes once the event that led here has finished.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// A number that still resolves is not enough: the widget must also hang beneath the present
// canvas.
bool QtWindowLayer::IsAlive(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget && canvas_ && (widget == canvas_ || canvas_->isAncestorOf(widget));
}

// Lists parents before their children and siblings in child order, leaving out a hidden widget
// with its whole branch. If root holds A and B, and A holds C, the result is root, A, C, B.
// Ancestors of root are not checked.
std::vector<QWidget*> QtWindowLayer::ActiveTree(QWidget* root) const {
  std::vector<QWidget*> out;
  if (!root || ExplicitlyHidden(root)) return out;
  std::vector<QWidget*> stack{root};
  while (!stack.empty()) {
    QWidget* widget = stack.back();
    stack.pop_back();
    out.push_back(widget);
    const QObjectList& children = widget->children();
    // Pushed in reverse, because the stack gives back the last one first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto* child = qobject_cast<QWidget*>(*it);
      // Children that are top-level windows of their own, such as popups, are not drawn as part of
      // the canvas.
      if (child && !child->isWindow() && !ExplicitlyHidden(child)) stack.push_back(child);
    }
  }
  return out;
}

// Gathers the active widgets of type T or a subclass in tree order, root included. A null root
// gives an empty list.
template <typename T>
std::vector<Element> QtWindowLayer::Collect(QWidget* root) {
  std::vector<Element> out;
  for (QWidget* widget : ActiveTree(root)) {
    if (qobject_cast<T*>(widget)) out.push_back(ElementOf(widget));
  }
  return out;
}

std::vector<Element> QtWindowLayer::Descendants(Element root) {
  std::vector<Element> out;
  for (QWidget* widget : ActiveTree(WidgetOf(root))) out.push_back(ElementOf(widget));
  return out;
}

std::vector<Element> QtWindowLayer::LabelsOf(Element window) { return Collect<QLabel>(WidgetOf(window)); }
std::vector<Element> QtWindowLayer::SceneLabels() { return Collect<QLabel>(canvas_); }

Element QtWindowLayer::LabelOf(Element element) {
  return qobject_cast<QLabel*>(WidgetOf(element)) ? element : kNoElement;
}

Element QtWindowLayer::Child(Element element, std::string_view name) {
  QWidget* widget = WidgetOf(element);
  if (!widget) return kNoElement;
  // Looks at direct children only, while SceneElement searches at every depth.
  return ElementOf(widget->findChild<QWidget*>(FromUtf8(name), Qt::FindDirectChildrenOnly));
}

Element QtWindowLayer::ParentOf(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget && widget != canvas_ ? ElementOf(widget->parentWidget()) : kNoElement;
}

// The search starts at the element itself, so a window is its own window. A widget outside any
// opened window, or a stale number, yields the canvas.
Element QtWindowLayer::WindowOf(Element element) {
  for (QWidget* widget = WidgetOf(element); widget && widget != canvas_; widget = widget->parentWidget()) {
    if (widget->property("kerrowWindow").toBool()) return ElementOf(widget);
  }
  return Canvas();
}

std::vector<Element> QtWindowLayer::FindAllKind(std::string_view kind) {
  std::vector<Element> out;
  QString wanted = FromUtf8(kind);
  for (QWidget* widget : ActiveTree(canvas_)) {
    if (widget->property("kind").toString() == wanted) out.push_back(ElementOf(widget));
  }
  return out;
}

// The first match in tree order, so parents win over their children.
Element QtWindowLayer::FindKind(std::string_view kind) {
  auto all = FindAllKind(kind);
  return all.empty() ? kNoElement : all.front();
}

std::string QtWindowLayer::Property(Element element, std::string_view name) {
  QWidget* widget = WidgetOf(element);
  // Copied into a string because Qt needs a terminating zero, which a string_view doesn't promise.
  return widget ? ToUtf8(widget->property(std::string(name).c_str()).toString()) : std::string();
}

std::string QtWindowLayer::NameOf(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget ? ToUtf8(widget->objectName()) : std::string();
}

void QtWindowLayer::Rename(Element element, std::string_view name) {
  if (QWidget* widget = WidgetOf(element)) widget->setObjectName(FromUtf8(name));
}

// Asks whether anything from the element up to the canvas was hidden on purpose. Unlike isVisible,
// it can be true before the view is on screen.
bool QtWindowLayer::IsActive(Element element) {
  if (!IsAlive(element)) return false;
  for (QWidget* widget = WidgetOf(element); widget; widget = widget->parentWidget()) {
    if (ExplicitlyHidden(widget)) return false;
    if (widget == canvas_) break;
  }
  return true;
}

void QtWindowLayer::SetActive(Element element, bool active) {
  if (QWidget* widget = WidgetOf(element)) widget->setVisible(active);
}

// Gives the text as it was set, sprite tags included, not the HTML that the label draws.
std::string QtWindowLayer::Text(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(widget->property(kTextProperty).toString()) : std::string();
}

void QtWindowLayer::Render(QWidget* widget) {
  auto* label = qobject_cast<QLabel*>(widget);
  if (!label) return;
  QString text = label->property(kTextProperty).toString();
  bool hasIcons = false;
  // Icons are as tall as a line of the label's font, so a font change calls for rendering again.
  QString html = LabelRichText(text, QFontMetrics(label->font()).height(), &hasIcons);
  if (hasIcons) {
    label->setTextFormat(Qt::RichText);
    label->setText(html);
  } else {
    // Plain format makes angle brackets in ordinary text appear as typed; left to itself, QLabel
    // might take them for HTML.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
  }
}

void QtWindowLayer::SetText(Element label, std::string_view text) {
  QWidget* widget = WidgetOf(label);
  if (!qobject_cast<QLabel*>(widget)) return;
  widget->setProperty(kTextProperty, FromUtf8(text));
  Render(widget);
}

platform::Color QtWindowLayer::ColorOf(Element label) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return {};
  // A colour given through SetColor is read back from the property; otherwise the palette answers.
  QColor color = widget->property(kColorProperty).isValid() ? widget->property(kColorProperty).value<QColor>()
                                                            : widget->palette().color(widget->foregroundRole());
  return {static_cast<float>(color.redF()), static_cast<float>(color.greenF()), static_cast<float>(color.blueF()),
          static_cast<float>(color.alphaF())};
}

void QtWindowLayer::SetColor(Element label, platform::Color c) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return;
  QColor color = QColor::fromRgbF(c.r, c.g, c.b, c.a);
  widget->setProperty(kColorProperty, color);
  // A template's style sheet would win over the palette, so the colour goes there too.
  widget->setStyleSheet(widget->property(kBaseStyleProperty).toString() +
                        QStringLiteral("; color: rgba(%1, %2, %3, %4);")
                            .arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha()));
}

std::string QtWindowLayer::FontOf(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(widget->font().family()) : std::string();
}

void QtWindowLayer::SetFont(Element label, std::string_view family) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return;
  QFont font = widget->font();
  font.setFamily(FromUtf8(family));
  widget->setFont(font);
  Render(widget);  // icons follow the text size
}

std::vector<Element> QtWindowLayer::Toggles() { return Collect<QCheckBox>(canvas_); }

bool QtWindowLayer::IsOn(Element toggle) {
  auto* box = qobject_cast<QCheckBox*>(WidgetOf(toggle));
  return box && box->isChecked();
}

void QtWindowLayer::SetOn(Element toggle, bool on) {
  // A real change emits toggled and so reaches OnToggle, just as a user's click does. Setting the
  // present state again emits nothing.
  if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(toggle))) box->setChecked(on);
}

bool QtWindowLayer::IsEnabled(Element element) {
  QWidget* widget = WidgetOf(element);
  // Also false while an ancestor is disabled, since Qt passes that state down.
  return widget && widget->isEnabled();
}

void QtWindowLayer::SetEnabled(Element element, bool enabled) {
  if (QWidget* widget = WidgetOf(element)) widget->setEnabled(enabled);
}

std::vector<Element> QtWindowLayer::InputBoxes(Element under) {
  // kNoElement stands for the whole canvas, whereas a stale number gives an empty list.
  return Collect<QLineEdit>(under == kNoElement ? canvas_.data() : WidgetOf(under));
}

std::string QtWindowLayer::InputText(Element input) {
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(input));
  return edit ? ToUtf8(edit->text()) : std::string();
}

void QtWindowLayer::SetInputText(Element input, std::string_view text) {
  if (auto* edit = qobject_cast<QLineEdit*>(WidgetOf(input))) edit->setText(FromUtf8(text));
}

Element QtWindowLayer::FirstScrollBar(Element window) {
  auto bars = Collect<QScrollBar>(WidgetOf(window));
  return bars.empty() ? kNoElement : bars.front();
}

void QtWindowLayer::SetScrollValueSilently(Element scrollBar, float value) {
  auto* bar = qobject_cast<QScrollBar*>(WidgetOf(scrollBar));
  if (!bar) return;
  QSignalBlocker blocker(bar);
  // The value is a fraction of the bar's range: 0.25 on a bar from 0 to 200 sets 50.
  bar->setValue(bar->minimum() + static_cast<int>(value * static_cast<float>(bar->maximum() - bar->minimum())));
}

std::vector<std::string> QtWindowLayer::DropdownOptions(Element dropdown) {
  std::vector<std::string> out;
  if (auto* combo = qobject_cast<QComboBox*>(WidgetOf(dropdown))) {
    for (int i = 0; i < combo->count(); ++i) out.push_back(ToUtf8(combo->itemText(i)));
  }
  return out;
}

void QtWindowLayer::SetDropdownOptions(Element dropdown, const std::vector<std::string>& options) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  if (!combo) return;
  // Emptying and refilling the list changes the current index, which would otherwise be reported
  // as a user's choice.
  QSignalBlocker blocker(combo);
  combo->clear();
  for (const auto& option : options) combo->addItem(FromUtf8(option));
}

int QtWindowLayer::DropdownValue(Element dropdown) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  // A dropdown with nothing selected gives -1; an element that is not a dropdown gives 0.
  return combo ? combo->currentIndex() : 0;
}

void QtWindowLayer::SetDropdownValue(Element dropdown, int value, bool notify) {
  auto* combo = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  if (!combo) return;
  // A blocker on null blocks nothing, so with notify the change reaches OnValueChanged. Setting
  // the index it already has emits nothing either way.
  QSignalBlocker blocker(notify ? nullptr : combo);
  combo->setCurrentIndex(value);
}

// Drawn from the canvas itself, so the window's scaling and black bars don't appear. The image is
// null before the first scene.
QImage QtWindowLayer::Screenshot() const { return canvas_ ? canvas_->grab().toImage() : QImage(); }

}  // namespace kerrow::qt
