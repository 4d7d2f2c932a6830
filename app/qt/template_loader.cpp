#include "qt/template_loader.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QUiLoader>
#include <algorithm>

#include "qt/colours.h"
#include "qt/label_rendering.h"
#include "qt/pictures.h"
#include "qt/shared_sheets.h"

namespace kerrow::qt {

namespace {
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// A sheet that only stretches a picture over its widget is drawn by the
// shared pictures instead, yet a sheet set by the form would still load
// and render the SVG once at its own size: such sheets are put aside in
// the form, to be taken up once the widgets are built.
QByteArray WithStretchSheetsAside(const QByteArray& form) {
  static const QRegularExpression stretch(QStringLiteral(
      R"(<property name="styleSheet"><string>(\s*#\w+\s*\{\s*border-image:\s*url\([^)<]+\.svg\)\s+0\s+0\s+0\s+0\s+stretch\s+stretch\s*;?\s*\}\s*)</string></property>)"));
  QString text = QString::fromUtf8(form);
  text.replace(stretch, QStringLiteral(R"(<property name="%1" stdset="0"><string>\1</string></property>)")
                            .arg(QLatin1String(kStretchSheetProperty)));
  return text.toUtf8();
}

// The face of a closed drop-down list that wraps its text on two lines in
// a smaller type instead of cutting it: the list's own text is drawn
// transparent by its style sheet, this draws it whole over the list.
class ClosedFace : public QWidget {
 public:
  explicit ClosedFace(QComboBox* list) : QWidget(list), list_(list) {
    setObjectName(QString::fromLatin1(kClosedFaceName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QFont face = list->font();
    if (double points = list->property("closedTextPointSize").toDouble(); points > 0) face.setPointSizeF(points);
    setFont(face);
    colour_ = QColor::fromString(list->property("closedTextColour").toString());
    if (!colour_.isValid()) colour_ = QColor(Qt::black);
    Fit();
    list->installEventFilter(this);
    QObject::connect(list, &QComboBox::currentTextChanged, this, [this] { update(); });
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) Fit();
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, list_->currentText());
  }

 private:
  void Fit() {
    // Clear of the frame's padding on the left and of the arrow on the right.
    setGeometry(list_->rect().adjusted(12, 4, -34, -4));
    raise();
  }
  QComboBox* list_;
  QColor colour_;
};

// What a first show does to a tree before it draws, top down: each layout
// places its widgets, then each widget hears of its place and size.
void SettleGeometry(QWidget* widget) {
  if (QLayout* layout = widget->layout()) layout->activate();
  if (widget->testAttribute(Qt::WA_PendingMoveEvent)) {
    QMoveEvent move(widget->pos(), widget->pos());
    QCoreApplication::sendEvent(widget, &move);
    widget->setAttribute(Qt::WA_PendingMoveEvent, false);
  }
  if (widget->testAttribute(Qt::WA_PendingResizeEvent)) {
    QResizeEvent resize(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &resize);
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
  }
  for (QObject* child : widget->children()) {
    if (auto* below = qobject_cast<QWidget*>(child); below && !below->isWindow()) SettleGeometry(below);
  }
}

}  // namespace

TemplateLoader::TemplateLoader(platform::Logs& logs, TemplateBindings& bindings, std::function<void(QWidget*)> finish)
    : logs_(logs), bindings_(bindings), finish_(std::move(finish)), pictures_(std::make_unique<Pictures>()) {
  // A form loader loads every designer plugin it finds under the library
  // paths as it is made (QtQuick's among them: tens of milliseconds and
  // megabytes); the templates use Qt's own widgets only, so it is made
  // with none to find.
  const QStringList paths = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  loader_ = std::make_unique<QUiLoader>();
  QCoreApplication::setLibraryPaths(paths);
}

QUiLoader& TemplateLoader::Loader() { return *loader_; }

void TemplateLoader::SetScreenScale(QPointF scale) { pictures_->SetScreenScale(scale); }

void TemplateLoader::RenderPicturesAhead(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    PictureFit fit;
    QString picture = PictureOf(widget, &fit);
    if (!picture.isEmpty()) pictures_->RenderAhead(widget, picture, fit);
  }
}

TemplateLoader::~TemplateLoader() { DropReady(); }

QWidget* TemplateLoader::Load(const QString& name, QWidget* parent) {
  // Scenes (no parent) are loaded once each time and never ahead.
  if (!parent) return Build(name, parent);
  if (QWidget* ready = ready_.take(name)) {
    ready->setParent(parent);
    Want(name);  // the next one
    return ready;
  }
  QWidget* root = Build(name, parent);
  if (root) Want(name);
  return root;
}

void TemplateLoader::DropReady() {
  qDeleteAll(ready_);
  ready_.clear();
}

void TemplateLoader::Want(const QString& name) {
  wanted_.removeAll(name);
  wanted_.prepend(name);
  // A handful of templates is what a screen leads to next.
  constexpr int kMostWanted = 12;
  while (wanted_.size() > kMostWanted) delete ready_.take(wanted_.takeLast());
}

bool TemplateLoader::BuildAhead() {
  for (const QString& name : std::as_const(wanted_)) {
    if (ready_.contains(name)) continue;
    if (!shelf_) {
      shelf_ = std::make_unique<QWidget>();
      shelf_->setAttribute(Qt::WA_DontShowOnScreen);
    }
    QWidget* copy = Build(name, shelf_.get());
    if (!copy) {
      wanted_.removeAll(name);
      return true;
    }
    copy->hide();
    // The style sheets are parsed and applied now rather than at the open,
    // and the layouts and sizes a first show would settle.
    copy->ensurePolished();
    const QList<QWidget*> widgets = copy->findChildren<QWidget*>();
    for (QWidget* widget : widgets) widget->ensurePolished();
    SettleGeometry(copy);
    // A screen reader's view of each widget, which its first show would make.
    if (QAccessible::isActive()) {
      QAccessible::queryAccessibleInterface(copy);
      for (QWidget* widget : widgets) QAccessible::queryAccessibleInterface(widget);
    }
    ready_.insert(name, copy);
    return true;
  }
  return false;
}

QWidget* TemplateLoader::Build(const QString& name, QWidget* parent) {
  auto form = forms_.find(name);
  if (form == forms_.end()) {
    QFile file(QStringLiteral(":/content/templates/%1").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
      logs_.Error("template \"" + ToUtf8(name) + "\" cannot be read: " + ToUtf8(file.errorString()));
      return nullptr;
    }
    form = forms_.insert(name, WithStretchSheetsAside(file.readAll()));
  }
  QBuffer buffer(&form.value());
  buffer.open(QIODevice::ReadOnly);
  QWidget* root = Loader().load(&buffer, parent);
  if (!root) {
    logs_.Error("template \"" + ToUtf8(name) + "\" cannot be loaded: " + ToUtf8(Loader().errorString()));
    return nullptr;
  }
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    QString aside = widget->property(kStretchSheetProperty).toString();
    if (aside.isEmpty()) {
      AdoptStretchedPicture(widget, *pictures_);
    } else if (QString picture = StretchedPictureIn(aside, widget->objectName()); !picture.isEmpty()) {
      StretchWithPicture(widget, picture, *pictures_);
    } else {
      widget->setStyleSheet(aside);  // another widget's name: the sheet as written
    }
  }
  ShareStyleSheets(root);
  for (QWidget* widget : widgets) {
    ApplyFallback(widget);
    widget->setProperty(kTemplateFontProperty, widget->font().family());
    AdoptDesignStyle(widget);
    QString cover = widget->property("coverPicture").toString();
    if (!cover.isEmpty()) CoverWithPicture(widget, QStringLiteral(":/content/") + cover, *pictures_);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // Designer keeps label texts in the text property; make them ours.
      AdoptDesignText(label);
      // A label that takes keys is a control; its interaction flags took the
      // focus away when the form set them.
      if (!label->property("onKeyDigit").toString().isEmpty()) label->setFocusPolicy(Qt::StrongFocus);
    }
  }
  ConnectBindings(root);
  if (finish_) finish_(root);
  // A window's pictures are drawn on other threads meanwhile; a scene's
  // once it is fitted to the screen (RenderPicturesAhead).
  if (parent) RenderPicturesAhead(root);
  return root;
}

void TemplateLoader::ApplyFallback(QWidget* widget) const {
  if (!widget->testAttribute(Qt::WA_SetFont)) return;  // inherits its parent's
  QFont font = widget->font();
  auto fallback = fallbacks_.constFind(font.family());
  if (fallback == fallbacks_.constEnd() || font.families().contains(*fallback)) return;
  font.setFamilies({font.family(), *fallback});
  widget->setFont(font);
}

void TemplateLoader::ConnectBindings(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (auto* toggle = qobject_cast<QCheckBox*>(widget)) {
      QObject::connect(toggle, &QCheckBox::toggled, toggle, [this, toggle](bool on) {
        bindings_.Toggled(toggle, on, toggle->property("onToggle").toString());
      });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        QString binding = button->property("onClick").toString();
        if (!binding.isEmpty()) bindings_.Clicked(button, binding);
      });
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < list->count(); ++i) list->setItemData(i, list->itemText(i), kOptionKeyRole);
      if (list->property("wrapsClosedText").toBool()) new ClosedFace(list);
      // The open list's rows follow the template's sheet (their height, for a finger).
      list->setItemDelegate(new QStyledItemDelegate(list));
      QObject::connect(list, &QComboBox::currentIndexChanged, list,
                       [this, list](int index) { bindings_.ValueChanged(list, index); });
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
        if (!binding.isEmpty()) bindings_.Clicked(edit, binding);
      });
      QObject::connect(edit, &QLineEdit::returnPressed, edit, [this, edit] { bindings_.ReturnPressed(edit); });
    }
  }
}

}  // namespace kerrow::qt
