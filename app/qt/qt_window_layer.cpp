/*
 * Carries out the platform's window operations on a tree of Qt widgets, the canvas, which a
 * CanvasView shows scaled to fit. The logic holds Element handles; the registry turns them into
 * widgets, and a handle that leads to no widget yields an empty answer or no action. The loader
 * builds trees from templates, the gate is told of windows as they open and close, and widget
 * signals travel back to the logic through events_ when that is set. Load a scene before opening
 * windows, since a window needs a living parent. Text size and reading floor are shared state, put
 * on trees when they are built and again when they are used.
 */
#include "qt/qt_window_layer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <optional>

#include "qt/canvas_view.h"
#include "qt/idle_builder.h"
#include "qt/qt_accessibility.h"
#include "qt/colours.h"
#include "qt/qt_touch.h"
#include "qt/text_size.h"

namespace kerrow::qt {

using platform::Element;
using platform::kNoElement;

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// Tells a hide() call from a widget that has merely not been shown yet: Qt marks both as hidden,
// but sets the explicit flag only once someone has shown or hidden it. Widgets in a tree still
// being set up therefore count as active.
bool ExplicitlyHidden(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

// Dynamic property that remembers the fill, so Fill can read it back from widgets that are not
// progress bars too.
constexpr char kFillProperty[] = "kerrowFill";

QColor ToQColor(platform::WindowLayer::Colour c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }
platform::WindowLayer::Colour FromQColor(const QColor& c) {
  return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
          static_cast<float>(c.alphaF())};
}

// What the menu widgets tint and the loading circles fill: bars, push
// buttons, and what a template marks as a picture.
bool IsImage(QWidget* widget) {
  // Check boxes and plain labels are not in this list; they count only when the template sets
  // "picture", as an unset property reads as false.
  if (qobject_cast<QProgressBar*>(widget) || qobject_cast<QPushButton*>(widget) || qobject_cast<QToolButton*>(widget)) {
    return true;
  }
  return widget->property("picture").toBool();
}

}  // namespace

QtWindowLayer::QtWindowLayer(CanvasView& view, platform::Logs& logs)
    : view_(view),
      logs_(logs),
      // Done once per tree built, ahead or not, rather than at each open.
      loader_(std::make_unique<TemplateLoader>(logs, static_cast<TemplateBindings&>(*this),
                                               [this](QWidget* root) {
                                                 // These values are read when the tree is built. A
                                                 // tree built ahead may sit unused while the size or
                                                 // floor changes, so LoadSceneTemplate and Open hand
                                                 // the current ones over again through KeepTextSize.
                                                 PrepareTextSize(root);
                                                 ApplyTextSize(root, textSize_, readingFloor_);
                                                 FollowValues(root);
                                                 marks_.Note(root);
                                               })),
      gate_(std::make_unique<InputGate>(static_cast<GateEvents&>(*this))),
      touch_(std::make_unique<TouchInput>(view, *this)),
      idle_(std::make_unique<IdleBuilder>(*loader_)) {
  // The filter goes on the viewport, not the view, because in a Qt scroll area the viewport is the
  // widget that receives mouse and touch events.
  view_.viewport()->installEventFilter(touch_.get());
  InstallWindowRoles();
  // FollowScale also runs once by hand, so that the loader has a scale before a later fit reports
  // one.
  view_.OnFit([this] { FollowScale(); });
  FollowScale();
}

QtWindowLayer::~QtWindowLayer() {
  // The callback captures this, and the view is only borrowed and may outlive the layer, so the
  // callback is taken out here.
  view_.OnFit(nullptr);
  if (view_.viewport()) view_.viewport()->removeEventFilter(touch_.get());
}

// Device pixels per canvas unit, for each axis. A canvas shown at 0.5 on a display with a pixel
// ratio of 2 gives 1.0, so one unit covers one real pixel.
QPointF QtWindowLayer::ScreenScale() const {
  const double ratio = view_.devicePixelRatioF();
  return {view_.transform().m11() * ratio, view_.transform().m22() * ratio};
}

void QtWindowLayer::FollowScale() {
  // Told before the early return below: the scale can change while the floor stays the same.
  loader_->SetScreenScale(ScreenScale());
  // A small window shows the canvas small: reading texts keep a size the eye can read.
  double floor = ReadingFloorPoints(view_.transform().m11(), view_.logicalDpiY());
  // Going through the text of the whole canvas is skipped when the floor has not moved.
  if (floor == readingFloor_) return;
  readingFloor_ = floor;
  ApplyTextSize(canvas_, textSize_, readingFloor_);
}

QWidget* QtWindowLayer::ExclusiveWindow() const { return gate_->ExclusiveWindow(); }

QWidget* QtWindowLayer::WidgetOf(Element element) const { return registry_.WidgetOf(element); }

Element QtWindowLayer::ElementOf(QWidget* widget) { return registry_.ElementOf(widget); }

Element QtWindowLayer::Focused() {
  QWidget* canvas = CanvasWidget();
  // The window's own focus child: it stays while another window (or another
  // app on the desktop) is active, and the player is still at that field.
  QWidget* focus = canvas ? canvas->window()->focusWidget() : nullptr;
  // isAncestorOf is false for the canvas itself, so focus on the bare canvas, or on a widget
  // outside it, counts as no focus.
  if (!focus || !canvas || !canvas->isAncestorOf(focus)) return platform::kNoElement;
  return ElementOf(focus);
}

void QtWindowLayer::Clicked(QWidget* control, const QString& binding) {
  if (events_) events_->OnClick(ElementOf(control), ToUtf8(binding));
}

// Changes made through SetOn do not arrive here, as it blocks the box's signals.
void QtWindowLayer::Toggled(QWidget* toggle, bool on, const QString& binding) {
  if (events_) events_->OnToggle(ElementOf(toggle), on, ToUtf8(binding));
}

void QtWindowLayer::ValueChanged(QWidget* dropdown, int index) {
  if (events_) events_->OnValueChanged(ElementOf(dropdown), index);
}

// Goes through the button's own click(), so Return takes the same path as a press with the
// pointer, and a disabled button does nothing.
void QtWindowLayer::ReturnPressed(QWidget* field) {
  if (QPushButton* button = gate_->DefaultButtonFor(field)) button->click();
}

void QtWindowLayer::DropdownPressed(QWidget* dropdown, bool primary) {
  if (events_) events_->OnDropdownPress(ElementOf(dropdown), primary);
}

// Reaches the logic as an ordinary click, so it needs no separate handling for keys.
void QtWindowLayer::KeyBinding(QWidget* control, const QString& binding) {
  if (events_) events_->OnClick(ElementOf(control), ToUtf8(binding));
}

// Returns false when the template fails to load, but a blank canvas is still installed, so the
// calls that need canvas_ go on working.
bool QtWindowLayer::LoadSceneTemplate(std::string_view name) {
  registry_.Prune();
  QWidget* canvas = loader_->Load(FromUtf8(name), nullptr);
  bool loaded = canvas != nullptr;
  if (!canvas) canvas = new QWidget();  // an empty scene keeps the app alive
  KeepTextSize(canvas, textSize_, readingFloor_);
  // Done while canvas_ still points at the old tree, so that handles into the old scene stop
  // resolving before the view takes the new one.
  if (canvas_) registry_.Forget(canvas_);
  view_.SetCanvas(canvas);
  // Fitted now (the fit told the loader the scale): its pictures are drawn
  // on other threads while the rest of the scene is made ready for its
  // first paint.
  loader_->RenderPicturesAhead(canvas);
  canvas_ = canvas;
  gate_->SetCanvas(canvas);
  return loaded;
}

Element QtWindowLayer::Canvas() { return ElementOf(canvas_); }

// findChild looks below its starting widget and not at it, so the canvas's own name is compared
// first.
Element QtWindowLayer::SceneElement(std::string_view name) {
  if (!canvas_) return kNoElement;
  if (canvas_->objectName() == FromUtf8(name)) return Canvas();
  return ElementOf(canvas_->findChild<QWidget*>(FromUtf8(name)));
}

// Measured in canvas units from the canvas's top left corner, with y growing downwards. The canvas
// itself is at 0, 0; an unknown element gets the default position.
platform::Position QtWindowLayer::PositionOf(Element element) {
  QWidget* widget = WidgetOf(element);
  if (!widget || !canvas_) return {};
  QPoint at = widget == canvas_ ? QPoint(0, 0) : widget->mapTo(canvas_, QPoint(0, 0));
  return {static_cast<float>(at.x()), static_cast<float>(at.y()), 0};
}

Element QtWindowLayer::Open(std::string_view templateName, platform::Position position, Element parent,
                            Input input) {
  QWidget* parentWidget = WidgetOf(parent);
  // Also reached when the parent was closed in the meantime and its handle no longer resolves.
  if (!parentWidget) {
    logs_.Error("template \"" + std::string(templateName) + "\" has no parent to open under");
    return kNoElement;
  }
  QWidget* root = loader_->Load(FromUtf8(templateName), parentWidget);
  idle_->Poke();
  if (!root) return kNoElement;
  KeepTextSize(root, textSize_, readingFloor_);
  platform::Position origin = PositionOf(parent);
  // The position is given on the canvas, but move() counts from the parent. With the parent at
  // (100, 50), a position of (140, 90) becomes a move to (40, 40). Fractions are cut off, not
  // rounded.
  root->move(static_cast<int>(position.x - origin.x), static_cast<int>(position.y - origin.y));
  // Just windows directly on the canvas are fitted; one opened under another element stays at its
  // offset from that element.
  if (parentWidget == canvas_) view_.FitWindow(root);
  gate_->Opened(root, input == Input::Exclusive);
  root->show();
  root->raise();
  // Comes after show() because Qt gives a hidden widget no focus until it is shown.
  gate_->FocusFirstControl(root);
  AnnounceOpened(root);
  return ElementOf(root);
}

// Passes the name to the loader and pokes the idle builder, which works on that same loader, so
// that a later Open can find the tree ready.
void QtWindowLayer::Prepare(std::string_view templateName) {
  loader_->Want(FromUtf8(templateName));
  idle_->Poke();
}

void QtWindowLayer::Destroy(Element element) {
  QWidget* widget = WidgetOf(element);
  // The canvas is refused here: it is replaced through LoadSceneTemplate, and the view, the gate
  // and canvas_ must keep naming the same widget.
  if (!widget || widget == canvas_) return;
  // The raw pointer stays good until deleteLater takes effect, so the handle can be dropped first.
  // A second Destroy with the same handle then finds nothing and returns.
  registry_.Forget(widget);
  // The gate hears of it twice: here while the widget still has its place in the tree, and through
  // Closed() once it is out.
  gate_->Closing(widget);
  // Out of the tree now, so later lookups in this handler miss it; the
  // widget itself goes once the event that led here has finished.
  widget->hide();
  // Without a parent the widget would be a top-level window of its own; it is already hidden by
  // now.
  widget->setParent(nullptr);
  widget->deleteLater();
  gate_->Closed();
}

// Alive means attached to the current canvas, shown or not. A widget left over from a replaced
// scene is not alive; IsActive adds the test for being hidden.
bool QtWindowLayer::IsAlive(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget && canvas_ && (widget == canvas_ || canvas_->isAncestorOf(widget));
}

// Lists the root and what lies below it, parents before children and siblings in their order. A
// hidden widget drops out with its whole subtree, and so do child widgets that are windows of
// their own. Hidden ancestors above the root are not looked at. A null root gives an empty list,
// which callers rely on for stale handles.
std::vector<QWidget*> QtWindowLayer::ActiveTree(QWidget* root) const {
  std::vector<QWidget*> out;
  if (!root || ExplicitlyHidden(root)) return out;
  std::vector<QWidget*> stack{root};
  while (!stack.empty()) {
    QWidget* widget = stack.back();
    stack.pop_back();
    out.push_back(widget);
    const QObjectList& children = widget->children();
    // Pushed last to first, so that the first child is popped first. A root with children A and B,
    // where A holds a1, comes out as root, A, a1, B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto* child = qobject_cast<QWidget*>(*it);
      if (child && !child->isWindow() && !ExplicitlyHidden(child)) stack.push_back(child);
    }
  }
  return out;
}

// Subclasses of T match as well, and the root itself is included if it is a T. The order is that
// of ActiveTree, which is what makes "first" in FirstDropdown meaningful.
template <typename T>
std::vector<Element> QtWindowLayer::Collect(QWidget* root) {
  std::vector<Element> out;
  for (QWidget* widget : ActiveTree(root)) {
    if (qobject_cast<T*>(widget)) out.push_back(ElementOf(widget));
  }
  return out;
}

// The root itself comes first in the result, so FirstLabel and FirstImage may answer with the very
// element they were given.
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

// Climbs from the element itself to the nearest widget marked as a window. Without one, or with an
// unknown handle, the answer is the canvas.
Element QtWindowLayer::WindowOf(Element element) {
  for (QWidget* widget = WidgetOf(element); widget && widget != canvas_; widget = widget->parentWidget()) {
    if (widget->property("kerrowWindow").toBool()) return ElementOf(widget);
  }
  return Canvas();
}

// Looks at direct children alone and, unlike the searches built on ActiveTree, finds hidden ones
// too.
Element QtWindowLayer::ChildByName(Element parent, std::string_view name) {
  QWidget* widget = WidgetOf(parent);
  if (!widget) return kNoElement;
  return ElementOf(widget->findChild<QWidget*>(FromUtf8(name), Qt::FindDirectChildrenOnly));
}

std::vector<Element> QtWindowLayer::FindAllKind(std::string_view kind) {
  std::vector<QWidget*> found;
  QString wanted = FromUtf8(kind);
  for (QWidget* widget : ActiveTree(canvas_)) {
    if (widget->property("kind").toString() == wanted) found.push_back(widget);
  }
  // The window opened last is the one in view: it comes first.
  auto order = [this](QWidget* widget) { return gate_->OpenOrderOf(widget); };
  // The sort is stable, so widgets with equal order keep their tree order: open orders 3, 5, 3
  // come out as 5, then the two 3s as they stood.
  std::stable_sort(found.begin(), found.end(), [&](QWidget* a, QWidget* b) { return order(a) > order(b); });
  std::vector<Element> out;
  for (QWidget* widget : found) out.push_back(ElementOf(widget));
  return out;
}

Element QtWindowLayer::FindKind(std::string_view kind) {
  auto all = FindAllKind(kind);
  return all.empty() ? kNoElement : all.front();
}

std::string QtWindowLayer::Property(Element element, std::string_view name) {
  QWidget* widget = WidgetOf(element);
  // The name is copied into a string because a string_view need not end in a zero, which
  // property() requires. A missing property reads as empty text.
  return widget ? ToUtf8(widget->property(std::string(name).c_str()).toString()) : std::string();
}

std::string QtWindowLayer::NameOf(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget ? ToUtf8(widget->objectName()) : std::string();
}

// SceneElement and ChildByName search by this same object name, so they find the element under its
// new name from now on.
void QtWindowLayer::Rename(Element element, std::string_view name) {
  if (QWidget* widget = WidgetOf(element)) widget->setObjectName(FromUtf8(name));
}

// Checks the hidden flags from the element up to the canvas instead of isVisible(), so a minimised
// application does not make its elements inactive.
bool QtWindowLayer::IsActive(Element element) {
  if (!IsAlive(element)) return false;
  for (QWidget* widget = WidgetOf(element); widget; widget = widget->parentWidget()) {
    if (ExplicitlyHidden(widget)) return false;
    if (widget == canvas_) break;
  }
  return true;
}

// setVisible sets the flags that ExplicitlyHidden reads, so a deactivated element also vanishes
// from the searches by kind and type.
void QtWindowLayer::SetActive(Element element, bool active) {
  if (QWidget* widget = WidgetOf(element)) widget->setVisible(active);
}

std::string QtWindowLayer::Text(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(LabelText(widget)) : std::string();
}

void QtWindowLayer::SetText(Element label, std::string_view text) {
  auto* widget = qobject_cast<QLabel*>(WidgetOf(label));
  if (!widget) return;
  SetLabelText(widget, FromUtf8(text));
  // The new text may be longer or shorter than the old, so the fit is worked out again for the
  // current text size.
  RefitLabel(widget, textSize_);
  // A label that lies in no opened window belongs to the scene, and the canvas then stands in as
  // its window.
  QWidget* window = gate_->OpenedWindowOf(widget);
  NameFromLabel(widget, window ? window : canvas_.data(), canvas_, view_, marks_);
}

std::string QtWindowLayer::FontOf(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(widget->font().family()) : std::string();
}

std::string QtWindowLayer::TemplateFontOf(Element label) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return {};
  // Prefers the family stored on the widget, which can differ from the font now in use after
  // SetFont; without a stored one the current family is the answer.
  QVariant family = widget->property(kTemplateFontProperty);
  return ToUtf8(family.isValid() ? family.toString() : widget->font().family());
}

void QtWindowLayer::SetFont(Element label, std::string_view family) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return;
  auto setFamily = [this, &family](QWidget* target) {
    QFont font = target->font();  // keeps the size the text size gave it
    font.setFamily(FromUtf8(family));
    target->setFont(font);
    loader_->ApplyFallback(target);
  };
  setFamily(widget);
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    // The face and the open list have fonts of their own.
    setFamily(list->view());
    if (auto* face = list->findChild<QWidget*>(QString::fromLatin1(kClosedFaceName), Qt::FindDirectChildrenOnly)) {
      setFamily(face);
      face->update();
    }
  }
  if (auto* text = qobject_cast<QLabel*>(widget)) RenderLabel(text);  // icons follow the text size
}

// The name is noted on whatever widget this is, but only buttons and labels show the picture here.
// A label's picture is drawn at the label's present size, so resize the label before calling this.
void QtWindowLayer::SetPicture(Element element, std::string_view sprite) {
  QWidget* widget = WidgetOf(element);
  if (!widget) return;
  QString path = QStringLiteral(":/content/") + FromUtf8(sprite);
  widget->setProperty("kerrowPicture", FromUtf8(sprite));
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setIcon(QIcon(path));
  else if (auto* label = qobject_cast<QLabel*>(widget)) label->setPixmap(QIcon(path).pixmap(label->size()));
}

std::vector<Element> QtWindowLayer::Toggles() { return Collect<QCheckBox>(canvas_); }

bool QtWindowLayer::IsOn(Element toggle) {
  auto* box = qobject_cast<QCheckBox*>(WidgetOf(toggle));
  return box && box->isChecked();
}

void QtWindowLayer::SetOn(Element toggle, bool on) {
  if (auto* box = qobject_cast<QCheckBox*>(WidgetOf(toggle))) {
    // A change made by the logic must not come back to it as a toggle by the player.
    QSignalBlocker quiet(box);
    box->setChecked(on);
  }
}

bool QtWindowLayer::IsEnabled(Element control) {
  QWidget* widget = WidgetOf(control);
  return widget && widget->isEnabled();
}

void QtWindowLayer::SetEnabled(Element control, bool enabled) {
  if (QWidget* widget = WidgetOf(control)) widget->setEnabled(enabled);
}

// kNoElement means the whole canvas, whereas a handle that no longer resolves searches nothing and
// gives kNoElement.
Element QtWindowLayer::FirstDropdown(Element under) {
  auto lists = Collect<QComboBox>(under == kNoElement ? canvas_.data() : WidgetOf(under));
  return lists.empty() ? kNoElement : lists.front();
}

// Returns the options' keys, not the texts on show, so the result stays the same after
// SetDropdownShownTexts.
std::vector<std::string> QtWindowLayer::DropdownOptions(Element dropdown) {
  std::vector<std::string> options;
  if (auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown))) {
    for (int i = 0; i < list->count(); ++i) options.push_back(ToUtf8(list->itemData(i, kOptionKeyRole).toString()));
  }
  return options;
}

void QtWindowLayer::SetDropdownShownTexts(Element dropdown, const std::vector<std::string>& texts) {
  auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  if (!list) return;
  // Stops at the shorter of the two: three texts for five options leave the last two as they were,
  // and surplus texts are ignored.
  for (int i = 0; i < list->count() && i < static_cast<int>(texts.size()); ++i) {
    list->setItemText(i, FromUtf8(texts[static_cast<std::size_t>(i)]));
  }
}

// Gives -1 both for an element that is no dropdown and for a list with nothing selected.
int QtWindowLayer::DropdownValue(Element dropdown) {
  auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  return list ? list->currentIndex() : -1;
}

void QtWindowLayer::SetDropdownValue(Element dropdown, int value, bool notify) {
  auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  // An empty list must leave before the clamp, whose upper bound would be -1 and so below its
  // lower bound.
  if (!list || list->count() == 0) return;
  // With three options, 7 becomes 2 and -1 becomes 0. If the result is already selected, nothing
  // is signalled, even with notify set.
  value = std::clamp(value, 0, list->count() - 1);
  if (value == list->currentIndex()) return;
  std::optional<QSignalBlocker> quiet;
  // Held in an optional so that the block, when wanted, lasts until the function ends and covers
  // setCurrentIndex.
  if (!notify) quiet.emplace(list);
  list->setCurrentIndex(value);
}

Element QtWindowLayer::FirstScrollBar(Element window) {
  for (QWidget* widget : ActiveTree(WidgetOf(window))) {
    auto* bar = qobject_cast<QScrollBar*>(widget);
    if (bar && bar->orientation() == Qt::Vertical) return ElementOf(bar);
  }
  return kNoElement;
}

// Qt counts from the top; the layer's value is 1 at the top.
float QtWindowLayer::ScrollValue(Element bar) {
  auto* scroll = qobject_cast<QScrollBar*>(WidgetOf(bar));
  if (!scroll) return 0;
  int range = scroll->maximum() - scroll->minimum();
  // With a range of 0 to 200 and the bar at 50, this gives 1 - 50/200 = 0.75. A bar with nothing
  // to scroll counts as being at the top, which also avoids dividing by zero.
  return range == 0 ? 1.0f : 1.0f - static_cast<float>(scroll->value() - scroll->minimum()) / static_cast<float>(range);
}

void QtWindowLayer::SetScrollValueSilently(Element bar, float value) {
  auto* scroll = qobject_cast<QScrollBar*>(WidgetOf(bar));
  if (!scroll) return;
  // The logic hears of no scroll moves; the view beneath must still follow.
  float clamped = std::clamp(value, 0.0f, 1.0f);
  int range = scroll->maximum() - scroll->minimum();
  // The reverse of ScrollValue: 0.75 over a range of 200 gives 0.25 * 200 = 50. Signals stay on,
  // unlike in SetOn, because the scrolled view follows them.
  scroll->setValue(scroll->minimum() + static_cast<int>(std::lround((1.0f - clamped) * static_cast<float>(range))));
}

std::vector<Element> QtWindowLayer::InputBoxes(Element under) {
  return Collect<QLineEdit>(under == kNoElement ? canvas_.data() : WidgetOf(under));
}

std::string QtWindowLayer::InputText(Element input) {
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(input));
  return edit ? ToUtf8(edit->text()) : std::string();
}

void QtWindowLayer::SetInputText(Element input, std::string_view text) {
  if (auto* edit = qobject_cast<QLineEdit*>(WidgetOf(input))) edit->setText(FromUtf8(text));
}

// In the view's own units, while SizeOf and PositionOf use canvas units. At a scale of 0.5, a view
// 1000 wide spans 2000 canvas units.
platform::WindowLayer::Size QtWindowLayer::ScreenSize() {
  return {static_cast<float>(view_.width()), static_cast<float>(view_.height())};
}

platform::WindowLayer::Size QtWindowLayer::SizeOf(Element element) {
  QWidget* widget = WidgetOf(element);
  if (!widget) return {};
  return {static_cast<float>(widget->width()), static_cast<float>(widget->height())};
}

void QtWindowLayer::MoveBy(Element element, float dx, float dy) {
  QWidget* widget = WidgetOf(element);
  if (!widget || widget == canvas_) return;
  // Each step is rounded by itself and no remainder is carried over: ten moves of 0.4 leave the
  // widget where it was.
  widget->move(widget->x() + static_cast<int>(std::lround(dx)), widget->y() + static_cast<int>(std::lround(dy)));
}

void QtWindowLayer::Resize(Element element, Size size) {
  QWidget* widget = WidgetOf(element);
  if (!widget || widget == canvas_) return;
  widget->resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

bool QtWindowLayer::IsPointerOver(Element element) { return gate_->IsPointerOver(WidgetOf(element)); }

Element QtWindowLayer::FirstLabel(Element under) {
  for (Element element : Descendants(under)) {
    if (qobject_cast<QLabel*>(WidgetOf(element))) return element;
  }
  return kNoElement;
}

Element QtWindowLayer::FirstImage(Element under) {
  for (Element element : Descendants(under)) {
    if (IsImage(WidgetOf(element))) return element;
  }
  return kNoElement;
}

platform::WindowLayer::Colour QtWindowLayer::TextColour(Element label) {
  QWidget* widget = WidgetOf(label);
  // A widget without a text colour gives the default Colour, and SetTextColour leaves such a
  // widget alone.
  return widget && HasTextColour(widget) ? FromQColor(TextColourOf(widget)) : Colour{};
}

void QtWindowLayer::SetTextColour(Element label, Colour colour) {
  QWidget* widget = WidgetOf(label);
  if (widget && HasTextColour(widget)) SetTextColourOf(widget, ToQColor(colour));
}

platform::WindowLayer::Colour QtWindowLayer::ImageColour(Element image) {
  QWidget* widget = WidgetOf(image);
  QColor colour = widget ? ImageColourOf(widget) : QColor();
  return colour.isValid() ? FromQColor(colour) : Colour{};
}

void QtWindowLayer::SetImageColour(Element image, Colour colour) {
  if (QWidget* widget = WidgetOf(image)) SetImageColourOf(widget, ToQColor(colour));
}

float QtWindowLayer::Fill(Element image) {
  QWidget* widget = WidgetOf(image);
  return widget ? widget->property(kFillProperty).toFloat() : 0;
}

void QtWindowLayer::SetFill(Element image, float fill) {
  QWidget* widget = WidgetOf(image);
  if (!widget) return;
  // Clamped before it is stored, so Fill reads back what was applied: 1.5 reads as 1.
  fill = std::clamp(fill, 0.0f, 1.0f);
  widget->setProperty(kFillProperty, fill);
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    // Scales the fill to the bar's own range: 0.25 on a bar from 0 to 200 sets it to 50.
    bar->setValue(bar->minimum() + static_cast<int>(std::lround(fill * (bar->maximum() - bar->minimum()))));
  }
}

std::vector<std::pair<Element, std::string>> QtWindowLayer::AccessibleKeys() {
  std::vector<std::pair<Element, std::string>> out;
  if (!canvas_) return out;
  // Taken from the marks noted when each tree was built, and limited to widgets under the current
  // canvas.
  for (QWidget* widget : marks_.KeyedUnder(canvas_)) {
    out.emplace_back(ElementOf(widget), ToUtf8(widget->property("accessibleKey").toString()));
  }
  return out;
}

void QtWindowLayer::SetTextSize(int percent) {
  // Kept as well as applied, because trees loaded later and labels given new text use it.
  textSize_ = percent;
  ApplyTextSize(canvas_, percent, readingFloor_);
}

void QtWindowLayer::SetAccessibleName(Element element, std::string_view name, std::string_view blank) {
  if (QWidget* widget = WidgetOf(element)) SetSpokenName(widget, FromUtf8(name), FromUtf8(blank));
}

void QtWindowLayer::SetPointerPicture(std::string_view path, float hotX, float hotY) {
  QString file = FromUtf8(path);
  // A path starting with ":/" is taken as a full resource path; other names are looked up under
  // the content folder.
  if (!file.startsWith(QStringLiteral(":/"))) file.prepend(QStringLiteral(":/content/"));
  QSvgRenderer svg(file);
  QPixmap picture;
  if (svg.isValid()) {
    // An SVG that states no size is drawn at 32 by 32.
    picture = QPixmap(svg.defaultSize().isEmpty() ? QSize(32, 32) : svg.defaultSize());
    // A new pixmap starts with undefined contents, so it is cleared before the SVG is painted over
    // it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    svg.render(&painter);
  } else {
    picture.load(file);
  }
  if (picture.isNull()) {
    logs_.Error("pointer picture cannot be loaded: " + file.toStdString());
    // The pointer in use until now stays.
    return;
  }
  QCursor cursor(picture, static_cast<int>(std::lround(hotX)), static_cast<int>(std::lround(hotY)));
  // Qt keeps override cursors on a stack. Changing the top one keeps it at a single entry however
  // often the picture changes, where setting would push another each time.
  if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(cursor);
  else QGuiApplication::setOverrideCursor(cursor);
}

std::pair<bool, bool> QtWindowLayer::TakePointerEdges() { return gate_->TakePointerEdges(); }

bool QtWindowLayer::PointerHeld() const { return gate_->PointerHeld(); }

// Grabs the canvas widget itself, so the view's scaling is not in the picture. Without a canvas
// the image is null.
QImage QtWindowLayer::Screenshot() const { return canvas_ ? canvas_->grab().toImage() : QImage(); }

}  // namespace kerrow::qt
