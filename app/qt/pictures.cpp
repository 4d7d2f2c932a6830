#include "qt/pictures.h"

#include <QEvent>
#include <QFile>
#include <QThread>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <vector>

namespace kerrow::qt {

namespace {

constexpr char kPictureProperty[] = "kerrowPicture";
constexpr char kPictureFitProperty[] = "kerrowPictureFit";
// A window being resized asks for a new size every frame: the exact
// rendering waits until it has kept one size this long.
constexpr int kSettleMs = 150;
// A picture no window holds any more is let go once the handler that
// closed the window is over: the scene it opened may show it again.
constexpr int kUnusedMs = 0;
// Pictures at least this large are rendered ahead on a thread of their own.
constexpr qint64 kAheadPixels = 32 * 1024;
// Pictures larger than this are drawn by more than one thread.
constexpr qint64 kPixelsPerBand = 64 * 1024;

// Paints a picture under a widget's own painting.
class PicturePainter : public QObject {
 public:
  PicturePainter(QWidget* widget, QString path, PictureFit fit, Pictures& pictures)
      : QObject(widget), path_(std::move(path)), fit_(fit), pictures_(&pictures) {
    pictures.Hold(path_);
  }
  ~PicturePainter() override {
    if (pictures_) pictures_->Release(path_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !pictures_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    {
      QPainter painter(widget);
      pictures_->Draw(painter, widget, path_, fit_);
    }
    // A covered widget shows nothing of its own; a stretched one still
    // paints what it has over the picture.
    return fit_ == PictureFit::Cover;
  }

 private:
  QString path_;
  PictureFit fit_;
  QPointer<Pictures> pictures_;
};

void Install(QWidget* widget, const QString& path, PictureFit fit, Pictures& pictures) {
  widget->setProperty(kPictureProperty, path);
  widget->setProperty(kPictureFitProperty, static_cast<int>(fit));
  widget->installEventFilter(new PicturePainter(widget, path, fit, pictures));
}

QSize PixelsOf(QSizeF area, double sx, double sy) {
  return {static_cast<int>(std::lround(area.width() * sx)), static_cast<int>(std::lround(area.height() * sy))};
}

}  // namespace

// A large picture is drawn in bands, each on a thread of its own with a
// renderer of its own: a scene background at the size of a screen takes
// a hundred milliseconds and more on one core.
void RenderSvg(QSvgRenderer& svg, const QByteArray& source, QImage& image, const QRectF& bounds) {
  auto draw = [&bounds](QSvgRenderer& renderer, QImage& target, int top) {
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(0, -top);
    renderer.render(&painter, bounds);
  };
  const qint64 pixels = static_cast<qint64>(image.width()) * image.height();
  const int bands = static_cast<int>(std::clamp<qint64>(
      std::min<qint64>(pixels / kPixelsPerBand, image.height() / 16), 1, std::clamp(QThread::idealThreadCount(), 1, 8)));
  if (bands == 1 || source.isEmpty()) {
    draw(svg, image, 0);
    return;
  }
  // Rows of the one image, each band drawn through a view of its own.
  std::vector<QImage> views;
  for (int i = 0; i < bands; ++i) {
    const int top = image.height() * i / bands, bottom = image.height() * (i + 1) / bands;
    views.emplace_back(image.scanLine(top), image.width(), bottom - top, image.bytesPerLine(), image.format());
  }
  std::vector<std::future<void>> drawing;
  try {
    for (int i = 1; i < bands; ++i) {
      drawing.push_back(std::async(std::launch::async, [&, i] {
        QSvgRenderer own(source);
        draw(own, views[i], image.height() * i / bands);
      }));
    }
  } catch (const std::system_error&) {
    // No thread to be had: what was not handed out is drawn here.
    for (int i = static_cast<int>(drawing.size()) + 1; i < bands; ++i) draw(svg, views[i], image.height() * i / bands);
  }
  draw(svg, views[0], 0);
  for (auto& band : drawing) band.get();
}

Pictures::Pictures(qsizetype budgetBytes) : budget_(budgetBytes) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { RenderWaiting(); });
  unused_.setSingleShot(true);
  unused_.setInterval(kUnusedMs);
  connect(&unused_, &QTimer::timeout, this, [this] { DropUnused(); });
}

void Pictures::Hold(const QString& path) { ++holders_[path]; }

void Pictures::Release(const QString& path) {
  auto found = holders_.find(path);
  if (found == holders_.end() || --found.value() > 0) return;
  holders_.erase(found);
  unused_.start();
}

void Pictures::DropUnused() {
  for (auto it = order_.begin(); it != order_.end();) {
    if (holders_.contains(it->key.path)) {
      ++it;
      continue;
    }
    bytes_ -= it->image.sizeInBytes();
    images_.remove(it->key);
    it = order_.erase(it);
  }
  // Renderings under way for windows gone before their first paint.
  ahead_.removeIf([this](const auto& ahead) { return !holders_.contains(ahead.key().path); });
}
Pictures::~Pictures() = default;

QSvgRenderer& Pictures::Renderer(const QString& path) {
  auto found = renderers_.find(path);
  if (found == renderers_.end()) {
    QFile file(path);
    QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    sources_.insert(path, source);
    found = renderers_.insert(path, std::make_shared<QSvgRenderer>(source));
  }
  return *found.value();
}

const QImage* Pictures::Find(const Key& key) {
  auto found = images_.find(key);
  if (found == images_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found.value());
  return &found.value()->image;
}

const QImage* Pictures::AnyOf(const QString& path, PictureFit fit) {
  for (auto it = order_.begin(); it != order_.end(); ++it) {
    if (it->key.path == path && it->key.fit == fit) return &it->image;
  }
  return nullptr;
}

namespace {

// The picture `svg` (parsed from `source`) at the size of `key`.
QImage Rendered(QSvgRenderer& svg, const QByteArray& source, QSize pixels, PictureFit fit) {
  // A cover hides everything beneath it: no alpha to blend.
  QImage image(pixels, fit == PictureFit::Cover ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  image.fill(fit == PictureFit::Cover ? Qt::black : Qt::transparent);
  if (!svg.isValid()) return image;
  QRectF bounds(QPointF(0, 0), QSizeF(pixels));
  if (fit == PictureFit::Cover) {
    QSizeF picture = svg.defaultSize();
    if (!picture.isEmpty()) {
      double scale = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
      QSizeF drawn = picture * scale;
      bounds = QRectF(QPointF((bounds.width() - drawn.width()) / 2, (bounds.height() - drawn.height()) / 2), drawn);
    }
  }
  RenderSvg(svg, source, image, bounds);
  return image;
}

}  // namespace

void Pictures::SetScreenScale(QPointF scale) {
  if (scale.x() <= 0 || scale.y() <= 0 || scale == lastScale_) return;
  lastScale_ = scale;
  ahead_.clear();  // renderings at the former scale would never be drawn
}

void Pictures::RenderAhead(const QWidget* widget, const QString& path, PictureFit fit) {
  Key key{path, fit, PixelsOf(QSizeF(widget->size()), lastScale_.x(), lastScale_.y())};
  // Small ones take less at the paint than a thread takes to start.
  if (static_cast<qint64>(key.pixels.width()) * key.pixels.height() < kAheadPixels) return;
  if (images_.contains(key) || ahead_.contains(key)) return;
  Renderer(path);  // reads the source the thread renders from
  try {
    ahead_.insert(key, std::make_shared<std::future<QImage>>(
                           std::async(std::launch::async, [source = sources_.value(path), key] {
                             QSvgRenderer own(source);
                             return Rendered(own, source, key.pixels, key.fit);
                           })));
  } catch (const std::system_error&) {
    // No thread to be had: drawn at the first paint as any other.
  }
}

const QImage* Pictures::TakeAhead(const Key& key) {
  auto found = ahead_.find(key);
  if (found == ahead_.end()) return nullptr;
  std::shared_ptr<std::future<QImage>> image = found.value();
  ahead_.erase(found);
  return &Keep(key, image->get());
}

const QImage& Pictures::Render(const Key& key) {
  if (const QImage* ahead = TakeAhead(key)) return *ahead;
  // An unreadable picture is drawn as the empty one it renders.
  QSvgRenderer& svg = Renderer(key.path);  // reads the source first
  return Keep(key, Rendered(svg, sources_.value(key.path), key.pixels, key.fit));
}

const QImage& Pictures::Keep(const Key& key, QImage image) {
  bytes_ += image.sizeInBytes();
  order_.push_front(Entry{key, std::move(image)});
  images_.insert(key, order_.begin());
  // The least recently drawn go first; a background on show stays whatever
  // it weighs, since drawing it again would hold up a whole frame.
  for (auto it = std::prev(order_.end()); bytes_ > budget_ && it != order_.begin();) {
    auto older = std::prev(it);
    if (it->key.fit != PictureFit::Cover || !holders_.contains(it->key.path)) {
      bytes_ -= it->image.sizeInBytes();
      images_.remove(it->key);
      order_.erase(it);
    }
    it = older;
  }
  return order_.front().image;
}

void Pictures::Draw(QPainter& painter, QWidget* widget, const QString& path, PictureFit fit) {
  const QRectF area(widget->rect());
  if (area.isEmpty()) return;
  const QTransform toScreen = painter.deviceTransform();
  if (toScreen.type() > QTransform::TxScale || toScreen.m11() <= 0 || toScreen.m22() <= 0) {
    // Turned or mirrored: the element's own size, transformed as drawn.
    Key key{path, fit, PixelsOf(area.size(), widget->devicePixelRatioF(), widget->devicePixelRatioF())};
    const QImage* image = Find(key);
    if (!image) image = &Render(key);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, *image);
    painter.restore();
    return;
  }
  const QRectF screen = toScreen.mapRect(area);
  Key key{path, fit, PixelsOf(area.size(), toScreen.m11(), toScreen.m22())};
  if (key.pixels.isEmpty()) return;
  lastScale_ = {toScreen.m11(), toScreen.m22()};
  const QImage* image = Find(key);
  if (!image) image = TakeAhead(key);
  if (!image) {
    if (const QImage* earlier = AnyOf(path, fit)) {
      // The size is still changing: the nearest rendering will do meanwhile.
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(area, *earlier);
      painter.restore();
      RenderLater(key, widget);
      return;
    }
    image = &Render(key);
  }
  painter.save();
  // Whatever maps the painter to the screen besides the world transform
  // (the high-density scale, a parent's offset) is undone too: the
  // rendering lands on the screen's pixels as it is.
  painter.resetTransform();
  painter.setWorldTransform(painter.deviceTransform().inverted());
  painter.drawImage(QPoint(static_cast<int>(std::lround(screen.left())), static_cast<int>(std::lround(screen.top()))),
                    *image);
  painter.restore();
}

void Pictures::RenderLater(const Key& key, QWidget* widget) {
  auto same = std::find_if(waiting_.begin(), waiting_.end(), [widget](const Waiting& w) { return w.widget == widget; });
  if (same != waiting_.end()) same->key = key;
  else waiting_.push_back({widget, key});
  settle_.start();
}

void Pictures::RenderWaiting() {
  QList<Waiting> waiting;
  waiting.swap(waiting_);
  for (const Waiting& w : waiting) {
    if (!w.widget) continue;
    if (!Find(w.key)) Render(w.key);
    w.widget->update();
  }
}

QString StretchedPictureIn(const QString& sheet, const QString& objectName) {
  static const QRegularExpression stretch(QStringLiteral(
      R"(^\s*#(\w+)\s*\{\s*border-image:\s*url\((:/content/[^)\s]+\.svg)\)\s+0\s+0\s+0\s+0\s+stretch\s+stretch\s*;?\s*\}\s*$)"));
  if (sheet.isEmpty()) return {};
  QRegularExpressionMatch match = stretch.match(sheet);
  if (!match.hasMatch() || match.captured(1) != objectName) return {};
  return match.captured(2);
}

void StretchWithPicture(QWidget* widget, const QString& path, Pictures& pictures) {
  Install(widget, path, PictureFit::Stretch, pictures);
}

bool AdoptStretchedPicture(QWidget* widget, Pictures& pictures) {
  QString path = StretchedPictureIn(widget->styleSheet(), widget->objectName());
  if (path.isEmpty()) return false;
  widget->setStyleSheet(QString());
  StretchWithPicture(widget, path, pictures);
  return true;
}

void CoverWithPicture(QWidget* widget, const QString& path, Pictures& pictures) {
  Install(widget, path, PictureFit::Cover, pictures);
}

QString PictureOf(const QWidget* widget, PictureFit* fit) {
  if (fit) *fit = static_cast<PictureFit>(widget->property(kPictureFitProperty).toInt());
  return widget->property(kPictureProperty).toString();
}

}  // namespace kerrow::qt
