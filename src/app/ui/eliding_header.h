// The result list's column header: a title wider than its column is cut at its end with an
// ellipsis, so it still reads from its start (a right-aligned title would lose its start).
#pragma once

#include <QHeaderView>

namespace zl {

class ElidingHeader : public QHeaderView {
  Q_OBJECT

 public:
  explicit ElidingHeader(QWidget* parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}

  // The title as painted into a section of the given width.
  QString ShownTitle(int logical_index, int width) const;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
  // Measured in the header's own font. Qt measures every title in bold, for headers that
  // embolden the current column; this one never does, and the bold face would be loaded for
  // that measure alone.
  QSize sectionSizeFromContents(int logical_index) const override;
};

}  // namespace zl
