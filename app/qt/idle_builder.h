#pragma once
// Builds the windows the loader expects to open next in the quiet moments
// of the app: once no input has come for a little while, one template per
// pass of the event loop, so that no frame waits for more than one; input
// stops it until the next quiet moment. Lives on the GUI thread.

#include <QObject>
#include <QTimer>

namespace kerrow::qt {

class TemplateLoader;

class IdleBuilder : public QObject {
 public:
  // `loader` must outlive the builder.
  explicit IdleBuilder(TemplateLoader& loader);
  ~IdleBuilder() override;
  // Something happened: the quiet time starts anew.
  void Poke();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Slice();
  static constexpr int kQuietMs = 100;
  TemplateLoader& loader_;
  QTimer quiet_;
};

}  // namespace kerrow::qt
