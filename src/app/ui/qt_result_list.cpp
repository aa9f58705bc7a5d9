#include "app/ui/qt_result_list.h"

#include "app/ui/window_thread.h"
#include "platform/utf8_text.h"

namespace zl {

QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

QtResultList::QtResultList(QTreeWidget* tree, std::vector<QIcon> images)
    : tree_(tree), images_(std::move(images)) {}

namespace {

// A column outside the list's eight is none: the tree widget would keep a text there.
bool ValidColumn(int column) { return column >= 0 && column < kResultColumns; }

}  // namespace

QTreeWidgetItem* QtResultList::Item(int row) const {
  return row >= 0 && row < tree_->topLevelItemCount() ? tree_->topLevelItem(row) : nullptr;
}

void QtResultList::SetImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  item->setIcon(0, image >= 0 && image < static_cast<int>(images_.size()) ? images_[image]
                                                                          : QIcon());
}

int QtResultList::RowCount() {
  int n = 0;
  RunOnThreadOf(tree_, [&] { n = tree_->topLevelItemCount(); });
  return n;
}

std::string QtResultList::CellText(int row, int column) {
  std::string text;
  RunOnThreadOf(tree_, [&] {
    QTreeWidgetItem* item = Item(row);
    if (item && ValidColumn(column)) text = FromQt(item->text(column));
  });
  return CutUtf8(text, 259);
}

void QtResultList::SetCellText(int row, int column, const std::string& text) {
  RunOnThreadOf(tree_, [&] {
    QTreeWidgetItem* item = Item(row);
    if (item && ValidColumn(column)) item->setText(column, ToQt(text));
  });
}

int QtResultList::AppendRow(const std::string& first_cell, int image) {
  int row = -1;
  RunOnThreadOf(tree_, [&] {
    auto* item = new QTreeWidgetItem();
    item->setText(kColHostName, ToQt(first_cell));
    for (int c = kColHop; c < kResultColumns; ++c)
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, kDataRole, 0u);
    SetImage(item, image);
    tree_->addTopLevelItem(item);
    row = tree_->topLevelItemCount() - 1;
  });
  return row;
}

RowFigures QtResultList::Figures(int row) {
  RowFigures figures;
  RunOnThreadOf(tree_, [&] {
    if (QTreeWidgetItem* item = Item(row)) {
      const QVariant value = item->data(0, kFiguresRole);
      if (value.canConvert<RowFigures>()) figures = value.value<RowFigures>();
    }
  });
  return figures;
}

void QtResultList::SetFigures(int row, const RowFigures& figures) {
  RunOnThreadOf(tree_, [&] {
    if (QTreeWidgetItem* item = Item(row))
      item->setData(0, kFiguresRole, QVariant::fromValue(figures));
  });
}

int QtResultList::Image(int row) {
  int image = kNoImage;
  RunOnThreadOf(tree_, [&] {
    if (QTreeWidgetItem* item = Item(row)) image = item->data(0, kImageRole).toInt();
  });
  return image;
}

uint32_t QtResultList::ItemData(int row) {
  uint32_t data = 0;
  RunOnThreadOf(tree_, [&] {
    if (QTreeWidgetItem* item = Item(row)) data = item->data(0, kDataRole).toUInt();
  });
  return data;
}

void QtResultList::SetImageAndData(int row, int image, uint32_t data) {
  RunOnThreadOf(tree_, [&] {
    if (QTreeWidgetItem* item = Item(row)) {
      SetImage(item, image);
      item->setData(0, kDataRole, data);
    }
  });
}

void QtResultList::DeleteRow(int row) {
  RunOnThreadOf(tree_, [&] { delete tree_->takeTopLevelItem(row); });
}

void QtResultList::DeleteAllRows() {
  RunOnThreadOf(tree_, [&] { tree_->clear(); });
}

int QtResultList::ColumnWidth(int column) {
  int w = 0;
  RunOnThreadOf(tree_, [&] { w = tree_->columnWidth(column); });
  return w;
}

void QtResultList::SetColumnWidth(int column, int pixels) {
  RunOnThreadOf(tree_, [&] { tree_->setColumnWidth(column, pixels); });
}

}  // namespace zl
