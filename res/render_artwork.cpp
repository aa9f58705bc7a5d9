// Draws Zephlink's pictures from their SVG artwork at build time, at 1x and 2x:
//
//   render_artwork [--1x] SVG_DIR OUT_DIR NAME=FILE:X,Y,W,H:WIDTHxHEIGHT ...
//
// writes OUT_DIR/NAME.png (WIDTH x HEIGHT pixels) and OUT_DIR/NAME@2x.png (twice that) of the
// part X,Y,W,H of SVG_DIR/FILE ("-" for the whole picture); with --1x only the first. NAME may
// name subfolders ("16x16/apps/zephlink"), which are made. The program then carries finished
// pictures: it needs no SVG renderer, and nothing is parsed or drawn at start-up. The same
// drawing gives the icon theme's fixed sizes of the program icon.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

struct Picture {
  QString name;
  QString file;
  QRectF view_box;  // null: the whole picture
  QSize size;
};

bool ParsePicture(const QString& arg, Picture* picture) {
  static const QRegularExpression kForm(
      R"(^([a-z0-9_]+(?:/[a-z0-9_]+)*)=([A-Za-z0-9_.]+):(-|[0-9.]+,[0-9.]+,[0-9.]+,[0-9.]+):([0-9]+)x([0-9]+)$)");
  const QRegularExpressionMatch m = kForm.match(arg);
  if (!m.hasMatch()) return false;
  picture->name = m.captured(1);
  picture->file = m.captured(2);
  if (m.captured(3) != "-") {
    const QStringList v = m.captured(3).split(',');
    picture->view_box = QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
  }
  picture->size = QSize(m.captured(4).toInt(), m.captured(5).toInt());
  return !picture->size.isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
  const bool only_1x = argc > 1 && std::strcmp(argv[1], "--1x") == 0;
  const int first = only_1x ? 2 : 1;  // SVG_DIR
  if (argc < first + 3) {
    std::fprintf(stderr, "usage: %s [--1x] SVG_DIR OUT_DIR NAME=FILE:X,Y,W,H:WIDTHxHEIGHT ...\n",
                 argv[0]);
    return 2;
  }
  // No display at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir svg_dir(QString::fromLocal8Bit(argv[first]));
  const QDir out_dir(QString::fromLocal8Bit(argv[first + 1]));
  struct Document {
    std::unique_ptr<QSvgRenderer> svg;
    QRectF view_box;  // its own
  };
  std::map<QString, Document> documents;
  for (int i = first + 2; i < argc; ++i) {
    Picture picture;
    if (!ParsePicture(QString::fromLocal8Bit(argv[i]), &picture)) {
      std::fprintf(stderr, "%s: bad picture %s\n", argv[0], argv[i]);
      return 2;
    }
    Document& document = documents[picture.file];
    if (!document.svg) {
      document.svg = std::make_unique<QSvgRenderer>(svg_dir.filePath(picture.file));
      document.view_box = document.svg->viewBoxF();
    }
    QSvgRenderer* svg = document.svg.get();
    if (!svg->isValid()) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], qPrintable(picture.file));
      return 1;
    }
    const QString base = out_dir.filePath(picture.name);
    if (!QDir().mkpath(QFileInfo(base).path())) {
      std::fprintf(stderr, "%s: cannot create the folder of %s\n", argv[0], qPrintable(base));
      return 1;
    }
    for (const int scale : {1, 2}) {
      if (scale > 1 && only_1x) break;
      QImage image(picture.size * scale, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      svg->setViewBox(picture.view_box.isNull() ? document.view_box : picture.view_box);
      {
        QPainter painter(&image);
        svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
      }
      const QString path = base + (scale == 1 ? QString() : QString("@%1x").arg(scale)) + ".png";
      if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}
