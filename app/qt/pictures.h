#pragma once
// The SVG pictures laid under elements (panels, icons, scene backgrounds),
// rendered once for each pixel size they cover and shared by every window
// that shows them. Stretching a picture on every paint, as a style sheet's
// border image does, costs milliseconds a frame on the large panels; a
// rendering the size of the screen's pixels is copied instead.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <future>
#include <list>
#include <memory>

class QByteArray;
class QPainter;
class QRectF;
class QSvgRenderer;
class QWidget;

namespace kerrow::qt {

// How a picture fills its element: stretched over it, or scaled to cover
// it with its proportions kept, centred, on black.
enum class PictureFit { Stretch, Cover };

class Pictures : public QObject {
 public:
  // `budgetBytes` bounds the renderings kept; the least recently drawn go first.
  explicit Pictures(qsizetype budgetBytes = 40 * 1024 * 1024);
  ~Pictures() override;

  // Draws the picture at `path` (a resource or file) over `widget`'s
  // rectangle with `painter`, which paints that widget. When the size on
  // the screen changed (a window being resized), an earlier rendering is
  // drawn scaled and the exact one follows once the size has settled.
  void Draw(QPainter& painter, QWidget* widget, const QString& path, PictureFit fit);
  // Starts rendering the picture for `widget` on a thread of its own, for
  // a paint soon to come (a scene's background while the scene is built).
  void RenderAhead(const QWidget* widget, const QString& path, PictureFit fit);
  // Screen pixels per element pixel, before anything was painted at it.
  void SetScreenScale(QPointF scale);

  // Counts the widgets that draw `path`: renderings of a picture none of
  // them draws any more are dropped soon after (a closed scene's background).
  void Hold(const QString& path);
  void Release(const QString& path);

  // Renderings held and their bytes.
  int Count() const { return static_cast<int>(images_.size()); }
  qsizetype Bytes() const { return bytes_; }
  // Renderings started ahead and not drawn yet.
  int Underway() const { return static_cast<int>(ahead_.size()); }

 private:
  struct Key {
    QString path;
    PictureFit fit;
    QSize pixels;
    friend bool operator==(const Key&, const Key&) = default;
    friend size_t qHash(const Key& k, size_t seed = 0) {
      return qHashMulti(seed, k.path, static_cast<int>(k.fit), k.pixels.width(), k.pixels.height());
    }
  };
  struct Entry {
    Key key;
    QImage image;
  };
  using Order = std::list<Entry>;

  QSvgRenderer& Renderer(const QString& path);
  const QImage* Find(const Key& key);      // and marks it as just drawn
  const QImage* AnyOf(const QString& path, PictureFit fit);
  const QImage& Render(const Key& key);
  const QImage* TakeAhead(const Key& key);
  const QImage& Keep(const Key& key, QImage image);
  void RenderLater(const Key& key, QWidget* widget);
  void RenderWaiting();
  void DropUnused();

  const qsizetype budget_;
  qsizetype bytes_ = 0;
  Order order_;  // the most recently drawn first
  QHash<Key, Order::iterator> images_;
  QHash<QString, std::shared_ptr<QSvgRenderer>> renderers_;
  QHash<QString, QByteArray> sources_;  // for renderers of other threads
  // Renderings under way on other threads (destroyed, they wait for them).
  QHash<Key, std::shared_ptr<std::future<QImage>>> ahead_;
  QPointF lastScale_{1.0, 1.0};  // of the most recent paint, screen pixels per element pixel
  // Widgets painted with a scaled rendering, and the size each wants.
  struct Waiting {
    QPointer<QWidget> widget;
    Key key;
  };
  QList<Waiting> waiting_;
  QTimer settle_;
  QHash<QString, int> holders_;
  QTimer unused_;
};

// A widget whose own style sheet only stretches an SVG over it (the
// template's `#name { border-image: url(...) 0 0 0 0 stretch stretch; }`)
// gives the sheet up and has the picture drawn by `pictures` instead.
// Returns whether it did.
bool AdoptStretchedPicture(QWidget* widget, Pictures& pictures);
// The SVG that `sheet`, as the own sheet of the widget named `objectName`,
// only stretches over it; empty when the sheet is anything else.
QString StretchedPictureIn(const QString& sheet, const QString& objectName);
// Has `path` drawn stretched over `widget`.
void StretchWithPicture(QWidget* widget, const QString& path, Pictures& pictures);
// Draws `svg` (parsed from `source`) into `bounds` of `image`, large
// images in bands on several threads.
void RenderSvg(QSvgRenderer& svg, const QByteArray& source, QImage& image, const QRectF& bounds);
// Has `path` drawn over `widget`, covering it.
void CoverWithPicture(QWidget* widget, const QString& path, Pictures& pictures);
// The picture a widget has drawn this way, and how; empty when none.
QString PictureOf(const QWidget* widget, PictureFit* fit = nullptr);

}  // namespace kerrow::qt
