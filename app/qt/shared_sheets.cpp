#include "qt/shared_sheets.h"

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace kerrow::qt {

namespace {

constexpr const char* kGroupProperty = "kerrowSheet";

struct Rule {
  QStringList selectors;
  QString declarations;
};

// The rules of `sheet`, or nothing when its form is not plain enough to
// move safely. Bare declarations are one rule for the widget itself, here
// for its `type` so that Qt looks the rule up by name, not for every widget.
std::optional<QList<Rule>> Rules(const QString& sheet, const QString& type) {
  // Quotes could hide braces, comments could hide anything.
  if (sheet.contains('"') || sheet.contains('\'') || sheet.contains(QLatin1String("/*"))) return std::nullopt;
  if (!sheet.contains('{')) {
    if (sheet.contains('}')) return std::nullopt;
    return QList<Rule>{{{type}, sheet.trimmed()}};
  }
  static const QRegularExpression kCombinator(QStringLiteral("[\\s>+~]"));
  QList<Rule> rules;
  qsizetype at = 0;
  for (;;) {
    qsizetype open = sheet.indexOf('{', at);
    if (open < 0) {
      if (!sheet.mid(at).trimmed().isEmpty()) return std::nullopt;
      return rules;
    }
    qsizetype close = sheet.indexOf('}', open);
    if (close < 0) return std::nullopt;
    Rule rule{{}, sheet.mid(open + 1, close - open - 1)};
    if (rule.declarations.contains('{')) return std::nullopt;
    for (const QString& part : sheet.mid(at, open - at).split(',')) {
      QString selector = part.trimmed();
      // A selector that reaches other widgets (descendants, children)
      // would reach other ones from the holder.
      if (selector.isEmpty() || selector.contains(kCombinator) || selector.contains('}')) return std::nullopt;
      rule.selectors.append(selector);
    }
    rules.append(rule);
    at = close + 1;
  }
}

// `selector` with `tag` after its type, id and attributes, before any
// pseudo-state or sub-control.
QString Narrowed(const QString& selector, const QString& tag) {
  int depth = 0;
  for (qsizetype i = 0; i < selector.size(); ++i) {
    QChar c = selector[i];
    if (c == '[') ++depth;
    else if (c == ']') --depth;
    else if (c == ':' && depth == 0) return selector.left(i) + tag + selector.mid(i);
  }
  return selector + tag;
}

// A widget's own sheet wins over any ancestor's; the holder's sheet does
// the same only when no sheet lies between the two. Rules of a widget's
// sheet also reach its children (a drop-down makes its list later).
bool Movable(const QWidget* widget, const QWidget* holder) {
  if (qobject_cast<const QComboBox*>(widget)) return false;
  if (!widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) return false;
  for (const QWidget* up = widget->parentWidget(); up != holder; up = up->parentWidget()) {
    if (!up || !up->styleSheet().isEmpty()) return false;
  }
  return true;
}

// The nearest widget that holds all of `group`, or null.
QWidget* CommonAncestor(const QList<QWidget*>& group) {
  QWidget* holder = group.first()->parentWidget();
  for (QWidget* widget : group) {
    while (holder && !holder->isAncestorOf(widget)) holder = holder->parentWidget();
  }
  return holder;
}

}  // namespace

int ShareStyleSheets(QWidget* root) {
  if (!root) return 0;
  // Groups of one sheet on one class, in the template's order.
  using Key = std::pair<QString, QString>;
  QList<Key> order;
  QHash<Key, QList<QWidget*>> groups;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    QString type = QString::fromLatin1(widget->metaObject()->className());
    if (type.contains(':')) type = QStringLiteral("*");  // no selector names a class in a namespace
    Key key{widget->styleSheet(), type};
    if (key.first.isEmpty()) continue;
    QList<QWidget*>& group = groups[key];
    if (group.isEmpty()) order.append(key);
    group.append(widget);
  }
  // Tags differ from one template to the next, whose holders may nest.
  static int templates = 0;
  int serial = ++templates;
  QList<QWidget*> holders;
  QHash<QWidget*, QString> sheets;
  int moved = 0, index = 0;
  for (const Key& key : order) {
    const QList<QWidget*>& group = groups[key];
    if (group.size() < 2) continue;  // nothing parsed twice
    // Never the root: Qt polishes a tree again whenever a root with a sheet
    // changes parent, which a window built ahead does when it is opened.
    QWidget* holder = CommonAncestor(group);
    if (!holder || holder == root || (!sheets.contains(holder) && !holder->styleSheet().isEmpty())) continue;
    if (!std::all_of(group.begin(), group.end(), [holder](QWidget* w) { return Movable(w, holder); })) continue;
    std::optional<QList<Rule>> rules = Rules(key.first, key.second);
    if (!rules) continue;
    // One attribute more in every selector of the group keeps their order
    // among themselves, and the tag reaches no widget outside the group.
    QString value = QStringLiteral("%1.%2").arg(serial).arg(index++);
    QString tag = QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(kGroupProperty), value);
    if (!sheets.contains(holder)) holders.append(holder);
    QString& shared = sheets[holder];
    for (const Rule& rule : *rules) {
      QStringList selectors;
      for (const QString& selector : rule.selectors) selectors.append(Narrowed(selector, tag));
      shared += selectors.join(QStringLiteral(", ")) + QStringLiteral(" {") + rule.declarations + QStringLiteral("}\n");
    }
    for (QWidget* widget : group) {
      widget->setProperty(kGroupProperty, value);
      widget->setStyleSheet(QString());
    }
    moved += static_cast<int>(group.size());
  }
  for (QWidget* holder : holders) holder->setStyleSheet(sheets[holder]);
  return moved;
}

}  // namespace kerrow::qt
