#pragma once
// Loads the Designer templates (each file read once) and ties their
// controls to the handlers their bindings name (`onClick`, `onToggle`,
// `onEdit`; a drop-down reports its value).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/logs.h"

class QUiLoader;

namespace kerrow::qt {
class Pictures;
}

namespace kerrow::qt {

// The design-time text of a drop-down option: its text key.
constexpr int kOptionKeyRole = Qt::UserRole + 1;
// The font family a widget had in its template, before any language swapped it.
constexpr char kTemplateFontProperty[] = "kerrowTemplateFont";
// Where the form keeps a sheet that only stretches a picture over its widget,
// put aside so that the form never sets it: the shared pictures draw it.
constexpr char kStretchSheetProperty[] = "kerrowStretchSheet";
// The object name of the face a wrapping closed drop-down paints its text on.
constexpr char kClosedFaceName[] = "closedFace";

// Hears what the player did to a loaded template's controls.
class TemplateBindings {
 public:
  virtual ~TemplateBindings() = default;
  virtual void Clicked(QWidget* control, const QString& binding) = 0;
  virtual void Toggled(QWidget* toggle, bool on, const QString& binding) = 0;
  virtual void ValueChanged(QWidget* dropdown, int index) = 0;
  // Return in a field: the window's default button, as in any form.
  virtual void ReturnPressed(QWidget* field) = 0;
};

class TemplateLoader {
 public:
  // `finish` runs on every tree just built, before it is polished: the
  // work an open would otherwise do on it each time.
  TemplateLoader(platform::Logs& logs, TemplateBindings& bindings, std::function<void(QWidget*)> finish = {});
  ~TemplateLoader();

  // For each family, the one that draws the letters it lacks (Cyrillic in a
  // Latin font): applied to every label and field loaded from now on.
  void SetFontFallbacks(QHash<QString, QString> fallbacks) {
    fallbacks_ = std::move(fallbacks);
    DropReady();  // built with the old ones
  }
  void ApplyFallback(QWidget* widget) const;
  // The template `name`'s widgets under `parent`, or null (logged). A copy
  // built ahead (never shown) is taken when there is one; a window loaded
  // under a parent is wanted again for the next time.
  QWidget* Load(const QString& name, QWidget* parent);

  // `name` may be loaded soon: BuildAhead makes a copy of it in advance.
  void Want(const QString& name);
  // Builds and polishes one copy of a wanted template that has none, apart
  // from every window; false when none is wanted.
  bool BuildAhead();
  // Templates with a copy ready.
  int ReadyCount() const { return static_cast<int>(ready_.size()); }
  void DropReady();
  // Starts rendering the larger pictures of `root`'s widgets on threads of
  // their own, at the screen's scale, for their first paint.
  void RenderPicturesAhead(QWidget* root);
  // The scale the screen shows the canvas at, for pictures rendered ahead.
  void SetScreenScale(QPointF scale);

 private:
  QWidget* Build(const QString& name, QWidget* parent);
  QUiLoader& Loader();
  void ConnectBindings(QWidget* root);

  platform::Logs& logs_;
  TemplateBindings& bindings_;
  std::function<void(QWidget*)> finish_;
  std::unique_ptr<QUiLoader> loader_;
  // Renderings of the templates' pictures, shared by every window.
  std::unique_ptr<Pictures> pictures_;
  QHash<QString, QByteArray> forms_;
  QHash<QString, QString> fallbacks_;
  // Copies built ahead live under this hidden widget, outside the canvas,
  // so that no lookup of the scene ever meets them.
  std::unique_ptr<QWidget> shelf_;
  QHash<QString, QWidget*> ready_;
  QStringList wanted_;  // the most recently wanted first
};

}  // namespace kerrow::qt
