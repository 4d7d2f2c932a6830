#include "qt/qt_window_layer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QUiLoader>
#include <algorithm>
#include <cmath>
#include <optional>

#include "qt/canvas_view.h"
#include "qt/qt_touch.h"

namespace kerrow::qt {

using platform::Element;
using platform::kNoElement;

namespace {

// Label texts live in this property; what the label draws may differ.
constexpr const char* kTextProperty = "kerrowText";
constexpr const char* kBaseStyleProperty = "kerrowBaseStyle";
constexpr const char* kWindowProperty = "kerrowWindow";
// Windows opened later lie on top of earlier ones.
constexpr const char* kOpenOrderProperty = "kerrowOpenOrder";
// The design-time text of a drop-down option: its text key.
constexpr int kOptionKeyRole = Qt::UserRole + 1;

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

bool ExplicitlyHidden(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

constexpr char kPointerOverProperty[] = "kerrowPointerOver";
constexpr char kImageColourProperty[] = "kerrowImageColour";
constexpr char kFillProperty[] = "kerrowFill";

// Multiplies what a widget draws by a colour, keeping its transparency.
class TintEffect : public QGraphicsEffect {
 public:
  explicit TintEffect(QColor colour) : colour_(colour) {}

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset);
    QPixmap tinted = source;
    {
      QPainter p(&tinted);
      p.setCompositionMode(QPainter::CompositionMode_Multiply);
      p.fillRect(tinted.rect(), colour_);
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      p.drawPixmap(0, 0, source);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, tinted);
    painter->restore();
  }

 private:
  QColor colour_;
};

QColor ToQColor(platform::WindowLayer::Colour c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }
platform::WindowLayer::Colour FromQColor(const QColor& c) {
  return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
          static_cast<float>(c.alphaF())};
}

// Paints a picture over the whole element keeping its proportions: scaled
// to cover, centred, the overflow cut off. Backgrounds use it so that a
// wide window crops the scene rather than stretching it.
class CoverPainter : public QObject {
 public:
  CoverPainter(QString path, QObject* parent) : QObject(parent), svg_(path) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!svg_.isValid()) return false;
    if (cache_.size() != widget->size() * widget->devicePixelRatioF()) {
      QSizeF picture = svg_.defaultSize();
      QSizeF area = widget->size();
      double scale = std::max(area.width() / picture.width(), area.height() / picture.height());
      QSizeF drawn = picture * scale;
      cache_ = QPixmap((area * widget->devicePixelRatioF()).toSize());
      cache_.setDevicePixelRatio(widget->devicePixelRatioF());
      cache_.fill(Qt::black);
      QPainter p(&cache_);
      svg_.render(&p, QRectF(QPointF((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2), drawn));
    }
    QPainter painter(widget);
    painter.drawPixmap(0, 0, cache_);
    return true;
  }

 private:
  QSvgRenderer svg_;
  QPixmap cache_;
};

bool IsImage(QWidget* widget) {
  if (qobject_cast<QLabel*>(widget)) return false;
  if (qobject_cast<QProgressBar*>(widget)) return true;
  if (!qobject_cast<QFrame*>(widget) && !qobject_cast<QAbstractButton*>(widget)) return false;
  return widget->styleSheet().contains(QStringLiteral("image"));
}

bool IsPlayerInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

bool Within(const QWidget* window, const QWidget* widget) {
  return window && widget && (window == widget || window->isAncestorOf(widget));
}

}  // namespace

QString LabelRichText(const QString& text, int iconPixels, bool* hasIcons) {
  static const QRegularExpression sprite(QStringLiteral("<sprite=\"([A-Za-z0-9_]+)\" index=\\d+>"));
  QString html;
  qsizetype at = 0;
  *hasIcons = false;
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
  plain(QStringView(text).mid(at));
  return html;
}

// Sees every event of the application before its receiver does, and holds
// back the player's input from whatever lies beneath an exclusive window.
class QtWindowLayer::InputGate : public QObject {
 public:
  explicit InputGate(QtWindowLayer& layer) : layer_(layer) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    TrackPointer(watched, event);
    if (!IsPlayerInput(event->type())) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !layer_.canvas_ || !Within(layer_.canvas_, widget)) return false;
    QWidget* exclusive = layer_.ExclusiveWindow();
    if (exclusive && !layer_.MayTakeInput(widget, exclusive)) return true;
    if (event->type() == QEvent::MouseButtonPress) {
      if (auto* list = qobject_cast<QComboBox*>(widget); list && list->isEnabled() && layer_.events_) {
        bool primary = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        layer_.events_->OnDropdownPress(layer_.ElementOf(list), primary);
      }
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // Tab goes round every control the player may use now, each window's
      // in reading order; under an exclusive window only its own.
      auto stops = layer_.ReadingOrderStops(exclusive);
      if (stops.empty()) return true;
      auto at = std::find(stops.begin(), stops.end(), layer_.canvas_->focusWidget());
      bool back = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
      std::ptrdiff_t n = static_cast<std::ptrdiff_t>(stops.size());
      std::ptrdiff_t i = at == stops.end() ? (back ? 0 : -1) : at - stops.begin();
      stops[static_cast<std::size_t>(((back ? i - 1 : i + 1) % n + n) % n)]->setFocus(back ? Qt::BacktabFocusReason
                                                                                             : Qt::TabFocusReason);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      if (QAbstractButton* close = layer_.CloseButtonOfTopmost()) close->click();
      return true;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->maxLength() == 1 && layer_.BoxKey(edit, key)) {
      return true;
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label && layer_.DigitKey(label, key)) return true;
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
      // Return presses the focused button, as Space does.
      if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->isEnabled()) {
        button->click();
        return true;
      }
      // Elsewhere it presses the default button of the window around.
      if (!qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget)) {
        if (QPushButton* button = layer_.DefaultButtonFor(widget)) {
          button->click();
          return true;
        }
      }
    }
    return false;
  }

 private:
  // Which widgets the pointer is over (the enter and leave events mark them)
  // and the primary button's edges, for the menu widgets.
  void TrackPointer(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return;
    switch (event->type()) {
      case QEvent::Enter:
        widget->setProperty(kPointerOverProperty, true);
        break;
      case QEvent::Leave:
        widget->setProperty(kPointerOverProperty, false);
        break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) layer_.pointerWentDown_ = true;
        break;
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) layer_.pointerWentUp_ = true;
        break;
      default:
        break;
    }
  }

  QtWindowLayer& layer_;
};

QtWindowLayer::QtWindowLayer(CanvasView& view, platform::Logs& logs)
    : view_(view),
      logs_(logs),
      loader_(new QUiLoader()),
      gate_(new InputGate(*this)),
      touch_(new TouchInput(view, *this)) {
  QApplication::instance()->installEventFilter(gate_);
  view_.viewport()->installEventFilter(touch_);
}

QtWindowLayer::~QtWindowLayer() {
  QApplication::instance()->removeEventFilter(gate_);
  if (view_.viewport()) view_.viewport()->removeEventFilter(touch_);
  delete touch_;
  delete gate_;
  delete loader_;
}

QWidget* QtWindowLayer::ExclusiveWindow() const {
  for (auto it = exclusive_.rbegin(); it != exclusive_.rend(); ++it) {
    if (it->window && canvas_ && canvas_->isAncestorOf(it->window)) return it->window;
  }
  return nullptr;
}

QWidget* QtWindowLayer::OpenedWindowOf(QWidget* widget) const {
  QWidget* window = nullptr;
  for (; widget && widget != canvas_; widget = widget->parentWidget()) {
    if (widget->property(kWindowProperty).toBool()) window = widget;  // the outermost one
  }
  return window;
}

bool QtWindowLayer::MayTakeInput(QWidget* widget, QWidget* exclusive) const {
  // The exclusive window, and what opened after it, on top of it.
  QWidget* window = OpenedWindowOf(widget);
  if (!window) return false;
  if (Within(exclusive, widget)) return true;
  return window->property(kOpenOrderProperty).toULongLong() > exclusive->property(kOpenOrderProperty).toULongLong();
}

std::vector<QWidget*> QtWindowLayer::TabStops(QWidget* window) const {
  std::vector<QWidget*> stops;
  if (!window) return stops;
  QWidget* widget = window;
  do {
    if (Within(window, widget) && widget->isVisibleTo(window) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      if (std::find(stops.begin(), stops.end(), widget) == stops.end()) stops.push_back(widget);
    }
    widget = widget->nextInFocusChain();
  } while (widget && widget != window);
  return stops;
}

QPushButton* QtWindowLayer::DefaultButtonFor(QWidget* widget) const {
  // The nearest window around the widget that has one: a page opened inside
  // a window uses the default button of that window.
  for (QWidget* w = widget; w && w != canvas_; w = w->parentWidget()) {
    if (!w->property(kWindowProperty).toBool()) continue;
    for (auto* button : w->findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isVisibleTo(w) && button->isEnabled()) return button;
    }
  }
  return nullptr;
}

std::vector<QWidget*> QtWindowLayer::ReadingOrderStops(QWidget* exclusive) const {
  std::vector<QWidget*> all = TabStops(canvas_);
  if (exclusive) std::erase_if(all, [&](QWidget* w) { return !MayTakeInput(w, exclusive); });
  // The scene's own controls first, then each window's in the order they opened.
  std::stable_sort(all.begin(), all.end(), [this](QWidget* a, QWidget* b) {
    auto order = [this](QWidget* w) {
      QWidget* window = OpenedWindowOf(w);
      return window ? window->property(kOpenOrderProperty).toULongLong() : 0;
    };
    return order(a) < order(b);
  });
  // Inside a group, rows top to bottom and left to right within a row; a
  // control belongs to the row whose middle line crosses it.
  auto rect = [this](QWidget* w) { return QRect(w->mapTo(canvas_, QPoint(0, 0)), w->size()); };
  for (auto begin = all.begin(); begin != all.end();) {
    QWidget* group = OpenedWindowOf(*begin);
    auto end = std::find_if(begin, all.end(), [&](QWidget* w) { return OpenedWindowOf(w) != group; });
    std::vector<QWidget*> left(begin, end), sorted;
    std::stable_sort(left.begin(), left.end(), [&](QWidget* a, QWidget* b) { return rect(a).top() < rect(b).top(); });
    while (!left.empty()) {
      int middle = rect(left.front()).center().y();
      std::vector<QWidget*> row;
      std::erase_if(left, [&](QWidget* w) {
        QRect r = rect(w);
        if (r.top() > middle || r.bottom() < middle) return false;
        row.push_back(w);
        return true;
      });
      std::stable_sort(row.begin(), row.end(), [&](QWidget* a, QWidget* b) { return rect(a).left() < rect(b).left(); });
      sorted.insert(sorted.end(), row.begin(), row.end());
    }
    std::copy(sorted.begin(), sorted.end(), begin);
    begin = end;
  }
  return all;
}

QAbstractButton* QtWindowLayer::CloseButtonOfTopmost() const {
  // The window opened last that the player may use now.
  QWidget* exclusive = ExclusiveWindow();
  QWidget* topmost = nullptr;
  qulonglong best = 0;
  for (QWidget* w : canvas_ ? canvas_->findChildren<QWidget*>() : QList<QWidget*>()) {
    if (!w->property(kWindowProperty).toBool() || !w->isVisibleTo(canvas_)) continue;
    if (exclusive && !Within(exclusive, w) && !MayTakeInput(w, exclusive)) continue;
    qulonglong order = w->property(kOpenOrderProperty).toULongLong();
    if (order > best) best = order, topmost = w;
  }
  // Going out from a page inside a window to that window.
  for (QWidget* window = topmost; window && window != canvas_; window = window->parentWidget()) {
    if (!window->property(kWindowProperty).toBool()) continue;
    QAbstractButton* marked = nullptr;
    QAbstractButton* named = nullptr;
    QAbstractButton* safe = nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(window) || !button->isEnabled() || qobject_cast<QCheckBox*>(button)) continue;
      if (button->property("closesWindow").toBool() && !marked) marked = button;
      if (button->property("onClick").toString().startsWith(QStringLiteral("Close")) && !named) named = button;
      if (button->property("takesFirstFocus").toBool() && !safe) safe = button;
    }
    if (QAbstractButton* found = marked ? marked : named ? named : safe) return found;
  }
  return nullptr;
}

bool QtWindowLayer::BoxKey(QLineEdit* box, QKeyEvent* key) {
  // The one-character boxes of a row, left to right.
  std::vector<QLineEdit*> row;
  for (auto* sibling : box->parentWidget()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
    if (sibling->maxLength() == 1 && sibling->isVisibleTo(box->parentWidget()) && sibling->isEnabled()) {
      row.push_back(sibling);
    }
  }
  std::stable_sort(row.begin(), row.end(), [](QLineEdit* a, QLineEdit* b) { return a->x() < b->x(); });
  auto at = std::find(row.begin(), row.end(), box);
  if (at == row.end()) return false;
  std::size_t i = static_cast<std::size_t>(at - row.begin());
  auto focus = [&](std::size_t n) {
    if (n < row.size()) row[n]->setFocus(Qt::OtherFocusReason);
  };
  // A character goes in if the box's rules take it; edits are the player's.
  auto put = [&](QLineEdit* target, const QString& character) {
    if (const QValidator* validator = target->validator()) {
      QString probe = character;
      int pos = 0;
      if (validator->validate(probe, pos) == QValidator::Invalid) return false;
    }
    target->selectAll();
    target->insert(character);
    return true;
  };
  if (key->matches(QKeySequence::Paste)) {
    QString pasted = QGuiApplication::clipboard()->text().simplified();
    std::size_t n = i;
    for (QChar c : pasted) {
      if (n >= row.size()) break;
      if (put(row[n], QString(c))) ++n;
    }
    focus(std::min(n, row.size() - 1));
    return true;
  }
  switch (key->key()) {
    case Qt::Key_Backspace:
      if (!box->text().isEmpty()) {
        box->selectAll();
        box->del();
      } else if (i > 0) {
        row[i - 1]->selectAll();
        row[i - 1]->del();
        focus(i - 1);
      }
      return true;
    case Qt::Key_Left:
      if (i > 0) focus(i - 1);
      return true;
    case Qt::Key_Right:
      focus(i + 1);
      return true;
    default:
      break;
  }
  QString text = key->text();
  if (text.isEmpty() || !text.at(0).isPrint() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    return false;
  }
  if (put(box, text.left(1))) focus(i + 1);
  return true;
}

bool QtWindowLayer::DigitKey(QLabel* label, QKeyEvent* key) {
  QString typed = label->property("onKeyDigit").toString();
  if (typed.isEmpty() || !events_) return false;
  auto send = [&](const QString& binding) { events_->OnClick(ElementOf(label), ToUtf8(binding)); };
  switch (key->key()) {
    case Qt::Key_Up:
      send(label->property("onKeyUp").toString());
      return true;
    case Qt::Key_Down:
      send(label->property("onKeyDown").toString());
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      send(typed);
      return true;
    default:
      break;
  }
  QString text = key->text();
  if (text.size() != 1 || !text.at(0).isDigit()) return false;
  QPointer<QLabel> alive(label);
  send(typed + QLatin1Char(' ') + text);
  // On to the next digit box, as in a code lock.
  if (!alive) return true;
  std::vector<QWidget*> stops = ReadingOrderStops(ExclusiveWindow());
  auto at = std::find(stops.begin(), stops.end(), label);
  for (auto next = at == stops.end() ? at : std::next(at); next != stops.end(); ++next) {
    if (!(*next)->property("onKeyDigit").toString().isEmpty()) {
      (*next)->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  return true;
}

void QtWindowLayer::FocusFirstControl(QWidget* window) {
  auto stops = TabStops(window);
  if (stops.empty()) return;
  // A template may name the safe answer of a question as the first focus.
  auto marked = std::find_if(stops.begin(), stops.end(), [](QWidget* w) { return w->property("takesFirstFocus").toBool(); });
  if (marked != stops.end()) {
    (*marked)->setFocus(Qt::OtherFocusReason);
    return;
  }
  auto field = std::find_if(stops.begin(), stops.end(), [](QWidget* w) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit && !edit->isReadOnly();
  });
  (field != stops.end() ? *field : stops.front())->setFocus(Qt::OtherFocusReason);
}

QWidget* QtWindowLayer::WidgetOf(Element element) const {
  auto it = widgets_.find(element);
  return it == widgets_.end() ? nullptr : it->second.data();
}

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
  ApplyFallback(root);
  for (QWidget* widget : root->findChildren<QWidget*>()) ApplyFallback(widget);
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    QString cover = widget->property("coverPicture").toString();
    if (!cover.isEmpty()) widget->installEventFilter(new CoverPainter(QStringLiteral(":/content/") + cover, widget));
  }
  // Designer keeps label texts in the text property; make them ours.
  for (QLabel* label : root->findChildren<QLabel*>()) {
    label->setProperty(kTextProperty, label->text());
    label->setProperty(kBaseStyleProperty, label->styleSheet());
    // A label that takes keys is a control; its interaction flags took the
    // focus away when the form set them.
    if (!label->property("onKeyDigit").toString().isEmpty()) label->setFocusPolicy(Qt::StrongFocus);
  }
  if (auto* label = qobject_cast<QLabel*>(root)) label->setProperty(kTextProperty, label->text());
  ConnectBindings(root);
  return root;
}

void QtWindowLayer::ConnectBindings(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (auto* toggle = qobject_cast<QCheckBox*>(widget)) {
      QObject::connect(toggle, &QCheckBox::toggled, toggle, [this, toggle](bool on) {
        if (events_) events_->OnToggle(ElementOf(toggle), on, ToUtf8(toggle->property("onToggle").toString()));
      });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        QString binding = button->property("onClick").toString();
        if (events_ && !binding.isEmpty()) events_->OnClick(ElementOf(button), ToUtf8(binding));
      });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < list->count(); ++i) list->setItemData(i, list->itemText(i), kOptionKeyRole);
      QObject::connect(list, &QComboBox::currentIndexChanged, list, [this, list](int index) {
        if (events_) events_->OnValueChanged(ElementOf(list), index);
      });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // Characters a field must never hold (the lead boxes refuse brackets).
      QString refused = edit->property("refusedCharacters").toString();
      if (!refused.isEmpty()) {
        QRegularExpression allowed(QStringLiteral("[^%1]*").arg(QRegularExpression::escape(refused)));
        edit->setValidator(new QRegularExpressionValidator(allowed, edit));
      }
      // A field may name a handler for the player's edits.
      QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit] {
        QString binding = edit->property("onEdit").toString();
        if (events_ && !binding.isEmpty()) events_->OnClick(ElementOf(edit), ToUtf8(binding));
      });
      // Return in a field presses the window's default button, as in any form.
      QObject::connect(edit, &QLineEdit::returnPressed, edit, [this, edit] {
        if (QPushButton* button = DefaultButtonFor(edit)) button->click();
      });
    }
  }
}

bool QtWindowLayer::LoadSceneTemplate(std::string_view name) {
  for (auto it = widgets_.begin(); it != widgets_.end();) it = it->second ? std::next(it) : widgets_.erase(it);
  QWidget* canvas = Load(FromUtf8(name), nullptr);
  bool loaded = canvas != nullptr;
  if (!canvas) canvas = new QWidget();  // an empty scene keeps the app alive
  if (canvas_) Forget(canvas_);
  view_.SetCanvas(canvas);
  canvas_ = canvas;
  return loaded;
}

Element QtWindowLayer::Canvas() { return ElementOf(canvas_); }

Element QtWindowLayer::SceneElement(std::string_view name) {
  if (!canvas_) return kNoElement;
  if (canvas_->objectName() == FromUtf8(name)) return Canvas();
  return ElementOf(canvas_->findChild<QWidget*>(FromUtf8(name)));
}

platform::Position QtWindowLayer::PositionOf(Element element) {
  QWidget* widget = WidgetOf(element);
  if (!widget || !canvas_) return {};
  QPoint at = widget == canvas_ ? QPoint(0, 0) : widget->mapTo(canvas_, QPoint(0, 0));
  return {static_cast<float>(at.x()), static_cast<float>(at.y()), 0};
}

Element QtWindowLayer::Open(std::string_view templateName, platform::Position position, Element parent,
                            Input input) {
  QWidget* parentWidget = WidgetOf(parent);
  if (!parentWidget) {
    logs_.Error("template \"" + std::string(templateName) + "\" has no parent to open under");
    return kNoElement;
  }
  QWidget* root = Load(FromUtf8(templateName), parentWidget);
  if (!root) return kNoElement;
  platform::Position origin = PositionOf(parent);
  root->move(static_cast<int>(position.x - origin.x), static_cast<int>(position.y - origin.y));
  if (parentWidget == canvas_) view_.FitWindow(root);
  root->setProperty(kWindowProperty, true);
  root->setProperty(kOpenOrderProperty, nextOpenOrder_++);
  if (input == Input::Exclusive) {
    std::erase_if(exclusive_, [](const Exclusive& e) { return !e.window; });
    exclusive_.push_back({root, canvas_ ? canvas_->focusWidget() : nullptr});
  }
  // Any window gives the focus back where it was when it closes.
  std::erase_if(focusBefore_, [](const auto& entry) { return !entry.first; });
  focusBefore_.push_back({root, canvas_ ? canvas_->focusWidget() : nullptr});
  root->show();
  root->raise();
  FocusFirstControl(root);
  return ElementOf(root);
}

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
  if (!widget || widget == canvas_) return;
  Forget(widget);
  QWidget* exclusiveBefore = ExclusiveWindow();
  QWidget* focused = canvas_ ? canvas_->focusWidget() : nullptr;
  bool focusInside = !focused || Within(widget, focused) || !focused->isVisibleTo(canvas_);
  // The focus before the outermost window that goes.
  QPointer<QWidget> focusBack;
  for (const auto& [window, before] : focusBefore_) {
    if (window && Within(widget, window) && !focusBack) focusBack = before;
  }
  std::erase_if(focusBefore_, [&](const auto& entry) { return !entry.first || Within(widget, entry.first); });
  // Out of the tree now, so later lookups in this handler miss it; the
  // widget itself goes once the event that led here has finished.
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
  if (!canvas_) return;
  QWidget* now = ExclusiveWindow();
  bool backUsable = focusBack && canvas_->isAncestorOf(focusBack) && focusBack->isVisibleTo(canvas_) &&
                    focusBack->isEnabled() && (!now || MayTakeInput(focusBack, now));
  if ((focusInside || (now && now != exclusiveBefore)) && backUsable) {
    focusBack->setFocus(Qt::OtherFocusReason);
  } else if (now && now != exclusiveBefore) {
    FocusFirstControl(now);
  } else if (focusInside) {
    // Nothing to go back to: the topmost window, else the scene, takes it.
    QWidget* topmost = nullptr;
    qulonglong best = 0;
    for (QWidget* w : canvas_->findChildren<QWidget*>()) {
      if (!w->property(kWindowProperty).toBool() || !w->isVisibleTo(canvas_) || OpenedWindowOf(w) != w) continue;
      if (qulonglong order = w->property(kOpenOrderProperty).toULongLong(); order > best) best = order, topmost = w;
    }
    FocusFirstControl(topmost ? topmost : canvas_.data());
  }
}

bool QtWindowLayer::IsAlive(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget && canvas_ && (widget == canvas_ || canvas_->isAncestorOf(widget));
}

std::vector<QWidget*> QtWindowLayer::ActiveTree(QWidget* root) const {
  std::vector<QWidget*> out;
  if (!root || ExplicitlyHidden(root)) return out;
  std::vector<QWidget*> stack{root};
  while (!stack.empty()) {
    QWidget* widget = stack.back();
    stack.pop_back();
    out.push_back(widget);
    const QObjectList& children = widget->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      auto* child = qobject_cast<QWidget*>(*it);
      if (child && !child->isWindow() && !ExplicitlyHidden(child)) stack.push_back(child);
    }
  }
  return out;
}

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

Element QtWindowLayer::WindowOf(Element element) {
  for (QWidget* widget = WidgetOf(element); widget && widget != canvas_; widget = widget->parentWidget()) {
    if (widget->property(kWindowProperty).toBool()) return ElementOf(widget);
  }
  return Canvas();
}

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
  auto order = [this](QWidget* widget) {
    QWidget* window = OpenedWindowOf(widget);
    return window ? window->property(kOpenOrderProperty).toULongLong() : 0;
  };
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
  return widget ? ToUtf8(widget->property(std::string(name).c_str()).toString()) : std::string();
}

std::string QtWindowLayer::NameOf(Element element) {
  QWidget* widget = WidgetOf(element);
  return widget ? ToUtf8(widget->objectName()) : std::string();
}

void QtWindowLayer::Rename(Element element, std::string_view name) {
  if (QWidget* widget = WidgetOf(element)) widget->setObjectName(FromUtf8(name));
}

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

std::string QtWindowLayer::Text(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(widget->property(kTextProperty).toString()) : std::string();
}

void QtWindowLayer::Render(QWidget* widget) {
  auto* label = qobject_cast<QLabel*>(widget);
  if (!label) return;
  QString text = label->property(kTextProperty).toString();
  bool hasIcons = false;
  QString html = LabelRichText(text, QFontMetrics(label->font()).height(), &hasIcons);
  if (hasIcons) {
    label->setTextFormat(Qt::RichText);
    label->setText(html);
  } else {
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

std::string QtWindowLayer::FontOf(Element label) {
  QWidget* widget = WidgetOf(label);
  return widget ? ToUtf8(widget->font().family()) : std::string();
}

void QtWindowLayer::ApplyFallback(QWidget* widget) {
  if (!widget->testAttribute(Qt::WA_SetFont)) return;  // inherits its parent's
  QFont font = widget->font();
  auto fallback = fallbacks_.constFind(font.family());
  if (fallback == fallbacks_.constEnd() || font.families().contains(*fallback)) return;
  font.setFamilies({font.family(), *fallback});
  widget->setFont(font);
}

void QtWindowLayer::SetFont(Element label, std::string_view family) {
  QWidget* widget = WidgetOf(label);
  if (!widget) return;
  QFont font = widget->font();
  font.setFamily(FromUtf8(family));
  widget->setFont(font);
  ApplyFallback(widget);
  Render(widget);  // icons follow the text size
}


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

Element QtWindowLayer::FirstDropdown(Element under) {
  auto lists = Collect<QComboBox>(under == kNoElement ? canvas_.data() : WidgetOf(under));
  return lists.empty() ? kNoElement : lists.front();
}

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
  for (int i = 0; i < list->count() && i < static_cast<int>(texts.size()); ++i) {
    list->setItemText(i, FromUtf8(texts[static_cast<std::size_t>(i)]));
  }
}

int QtWindowLayer::DropdownValue(Element dropdown) {
  auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  return list ? list->currentIndex() : -1;
}

void QtWindowLayer::SetDropdownValue(Element dropdown, int value, bool notify) {
  auto* list = qobject_cast<QComboBox*>(WidgetOf(dropdown));
  if (!list || list->count() == 0) return;
  value = std::clamp(value, 0, list->count() - 1);
  if (value == list->currentIndex()) return;
  std::optional<QSignalBlocker> quiet;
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
  return range == 0 ? 1.0f : 1.0f - static_cast<float>(scroll->value() - scroll->minimum()) / static_cast<float>(range);
}

void QtWindowLayer::SetScrollValueSilently(Element bar, float value) {
  auto* scroll = qobject_cast<QScrollBar*>(WidgetOf(bar));
  if (!scroll) return;
  // The logic hears of no scroll moves; the view beneath must still follow.
  float clamped = std::clamp(value, 0.0f, 1.0f);
  int range = scroll->maximum() - scroll->minimum();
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
  widget->move(widget->x() + static_cast<int>(std::lround(dx)), widget->y() + static_cast<int>(std::lround(dy)));
}

void QtWindowLayer::Resize(Element element, Size size) {
  QWidget* widget = WidgetOf(element);
  if (!widget || widget == canvas_) return;
  widget->resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

bool QtWindowLayer::IsPointerOver(Element element) {
  QWidget* widget = WidgetOf(element);
  if (!widget || !widget->isVisible() || !widget->property(kPointerOverProperty).toBool()) return false;
  // Under a window that takes all input, nothing beneath counts as pointed at.
  QWidget* exclusive = ExclusiveWindow();
  return !exclusive || MayTakeInput(widget, exclusive);
}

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
  if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QLineEdit*>(widget)) return {};
  static const QRegularExpression colour(QStringLiteral("(?:^|[;{\\s])color:\\s*([^;}]+)"));
  auto match = colour.match(widget->styleSheet());
  QColor parsed = match.hasMatch() ? QColor::fromString(match.captured(1).trimmed()) : QColor();
  if (match.hasMatch() && match.captured(1).trimmed().startsWith(QStringLiteral("rgba"))) {
    static const QRegularExpression numbers(QStringLiteral("[-0-9.]+"));
    QList<double> parts;
    for (auto it = numbers.globalMatch(match.captured(1)); it.hasNext();) parts.append(it.next().captured(0).toDouble());
    if (parts.size() == 4) parsed = QColor::fromRgbF(parts[0] / 255, parts[1] / 255, parts[2] / 255, parts[3]);
  }
  QPalette::ColorRole role = qobject_cast<QLineEdit*>(widget) ? QPalette::Text : QPalette::WindowText;
  return parsed.isValid() ? FromQColor(parsed) : FromQColor(widget->palette().color(role));
}

void QtWindowLayer::SetTextColour(Element label, Colour colour) {
  QWidget* widget = WidgetOf(label);
  if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QLineEdit*>(widget)) return;
  QColor c = ToQColor(colour);
  QString value = QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
  static const QRegularExpression colourRule(QStringLiteral("(^|[;{\\s])color:\\s*[^;}]+"));
  QString sheet = widget->styleSheet();
  if (sheet.contains(colourRule)) sheet.replace(colourRule, QStringLiteral("\\1color: ") + value);
  else sheet = QStringLiteral("color: ") + value + QStringLiteral("; ") + sheet;
  widget->setStyleSheet(sheet);
}

platform::WindowLayer::Colour QtWindowLayer::ImageColour(Element image) {
  QWidget* widget = WidgetOf(image);
  if (!widget) return {};
  QVariant colour = widget->property(kImageColourProperty);
  return colour.isValid() ? FromQColor(colour.value<QColor>()) : Colour{};
}

void QtWindowLayer::SetImageColour(Element image, Colour colour) {
  QWidget* widget = WidgetOf(image);
  if (!widget) return;
  QColor c = ToQColor(colour);
  widget->setProperty(kImageColourProperty, c);
  // White is the picture as drawn: no effect to pay for.
  widget->setGraphicsEffect(c == QColor(Qt::white) ? nullptr : new TintEffect(c));
}

float QtWindowLayer::Fill(Element image) {
  QWidget* widget = WidgetOf(image);
  return widget ? widget->property(kFillProperty).toFloat() : 0;
}

void QtWindowLayer::SetFill(Element image, float fill) {
  QWidget* widget = WidgetOf(image);
  if (!widget) return;
  fill = std::clamp(fill, 0.0f, 1.0f);
  widget->setProperty(kFillProperty, fill);
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    bar->setValue(bar->minimum() + static_cast<int>(std::lround(fill * (bar->maximum() - bar->minimum()))));
  }
}

void QtWindowLayer::SetPointerPicture(std::string_view path, float hotX, float hotY) {
  QString file = FromUtf8(path);
  if (!file.startsWith(QStringLiteral(":/"))) file.prepend(QStringLiteral(":/content/"));
  QSvgRenderer svg(file);
  QPixmap picture;
  if (svg.isValid()) {
    picture = QPixmap(svg.defaultSize().isEmpty() ? QSize(32, 32) : svg.defaultSize());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    svg.render(&painter);
  } else {
    picture.load(file);
  }
  if (picture.isNull()) {
    logs_.Error("pointer picture cannot be loaded: " + file.toStdString());
    return;
  }
  QCursor cursor(picture, static_cast<int>(std::lround(hotX)), static_cast<int>(std::lround(hotY)));
  if (QGuiApplication::overrideCursor()) QGuiApplication::changeOverrideCursor(cursor);
  else QGuiApplication::setOverrideCursor(cursor);
}

bool QtWindowLayer::TakesInput(QWidget* widget) const {
  QWidget* exclusive = ExclusiveWindow();
  return !exclusive || MayTakeInput(widget, exclusive);
}

void QtWindowLayer::HoldByFinger(QWidget* control, bool down) {
  control->setProperty(kPointerOverProperty, down);
  (down ? pointerWentDown_ : pointerWentUp_) = true;
  if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setDown(down);
}

std::pair<bool, bool> QtWindowLayer::TakePointerEdges() {
  std::pair<bool, bool> edges{pointerWentDown_, pointerWentUp_};
  pointerWentDown_ = pointerWentUp_ = false;
  return edges;
}

QImage QtWindowLayer::Screenshot() const { return canvas_ ? canvas_->grab().toImage() : QImage(); }

}  // namespace kerrow::qt
