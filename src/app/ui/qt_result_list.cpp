/*
 * Keeps the row values and the tree's top-level items in step, item n showing row n. Each change
 * is one call on the tree's thread, in an order that leaves a value behind each tree row when Qt's
 * signals fire: appending fills rows_ first, deleting empties the tree first. Show turns a row
 * into cells and an icon for both AppendRow and SetRow.
 */
#include "app/ui/qt_result_list.h"

#include "app/ui/window_thread.h"

namespace zl {

QString ToQt(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}
std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

QtResultList::QtResultList(QTreeWidget* tree, std::vector<QIcon> images)
    : tree_(tree), images_(std::move(images)) {}

void QtResultList::Show(QTreeWidgetItem* item, const ListedRow& row) {
  const RowTexts cells = RowCells(row);
  for (int c = 0; c < kResultColumns; ++c) {
    const QString text = ToQt(cells[static_cast<size_t>(c)]);
    if (item->text(c) != text) item->setText(c, text);
  }
  // A new item has no rating stored, and an invalid variant reads as 0; without the validity test
  // a first rating of 0 would get no icon.
  const QVariant shown = item->data(0, kImageRole);
  if (!shown.isValid() || shown.toInt() != row.rating) {
    item->setData(0, kImageRole, row.rating);
    // A rating without an image, such as -1, clears the icon.
    item->setIcon(0, row.rating >= 0 && row.rating < static_cast<int>(images_.size())
                         ? images_[static_cast<size_t>(row.rating)]
                         : QIcon());
  }
}

int QtResultList::RowCount() { return rows_.Count(); }

std::optional<ListedRow> QtResultList::RowAt(int row) { return rows_.Row(row); }

int QtResultList::AppendRow(const ListedRow& row) {
  int index = -1;
  RunOnThreadOf(tree_, [&] {
    // The rows first: whoever hears of the tree's new row finds it there.
    index = rows_.Append(row);
    auto* item = new QTreeWidgetItem();
    for (int c = kColHop; c < kResultColumns; ++c)
      item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // Filled before it joins the tree, so listeners see a whole row and no signal per cell.
    Show(item, row);
    tree_->addTopLevelItem(item);
  });
  return index;
}

void QtResultList::SetRow(int row, const ListedRow& value) {
  RunOnThreadOf(tree_, [&] {
    if (!rows_.Set(row, value)) return;
    if (QTreeWidgetItem* item = tree_->topLevelItem(row)) Show(item, value);
  });
}

void QtResultList::DeleteRow(int row) {
  RunOnThreadOf(tree_, [&] {
    // The tree first: whoever hears that its row is about to go still finds the row's values.
    if (row < 0 || row >= rows_.Count()) return;
    // takeTopLevelItem hands the item back to the caller, who must delete it.
    delete tree_->takeTopLevelItem(row);
    rows_.Erase(row);
  });
}

void QtResultList::DeleteAllRows() {
  RunOnThreadOf(tree_, [&] {
    tree_->clear();
    rows_.Clear();
  });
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
