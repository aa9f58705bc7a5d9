/*
 * Carries out the host drop-down's operations on the Qt combo box through RunOnThreadOf, whichever
 * thread calls. Results come back through locals captured by reference, so the lambda must have
 * finished before RunOnThreadOf returns. Qt moves the selection by itself when entries come or go;
 * Add, Insert and Delete save the edit line's text and undo that, so a list update does not
 * replace what the user typed.
 */
#include "app/ui/qt_host_combo.h"

#include <QLineEdit>

#include "app/ui/qt_result_list.h"
#include "app/ui/window_thread.h"
#include "platform/utf8_text.h"

namespace zl {

int QtHostCombo::Count() {
  int n = 0;
  RunOnThreadOf(combo_, [&] { n = combo_->count(); });
  return n;
}

// An index outside the list gives empty text and data 0, as Qt answers with an empty string and an
// invalid variant.
HostEntry QtHostCombo::Entry(int index) {
  HostEntry e;
  RunOnThreadOf(combo_, [&] {
    e.text = FromQt(combo_->itemText(index));
    e.data = combo_->itemData(index).toUInt();
  });
  return e;
}

// -1 when no whole entry equals the text.
int QtHostCombo::FindExact(const std::string& text) {
  int found = -1;
  RunOnThreadOf(combo_, [&] {
    found = combo_->findText(ToQt(text), Qt::MatchFixedString);  // letter case ignored
  });
  return found;
}

int QtHostCombo::Add(const std::string& text, uint32_t data) {
  int index = -1;
  RunOnThreadOf(combo_, [&] {
    QString keep = combo_->currentText();
    int current = combo_->currentIndex();
    combo_->addItem(ToQt(text), data);
    // Adding to an empty box selects the entry; the drop-down stays without a selection.
    if (current < 0) {
      combo_->setCurrentIndex(-1);
      combo_->setEditText(keep);
    }
    index = combo_->count() - 1;
  });
  return index;
}

void QtHostCombo::Insert(int index, const std::string& text, uint32_t data) {
  RunOnThreadOf(combo_, [&] {
    QString keep = combo_->currentText();
    int current = combo_->currentIndex();
    combo_->insertItem(index, ToQt(text), data);
    if (current < 0) {
      // Clearing the selection also empties the edit line, so the text goes back after it.
      combo_->setCurrentIndex(-1);
      combo_->setEditText(keep);
    }
  });
}

void QtHostCombo::Delete(int index) {
  RunOnThreadOf(combo_, [&] {
    QString keep = combo_->currentText();
    // Asked before the removal, since afterwards Qt has already moved the selection to a
    // neighbour.
    bool was_current = combo_->currentIndex() == index;
    combo_->removeItem(index);
    if (was_current) {
      combo_->setCurrentIndex(-1);
      combo_->setEditText(keep);
    }
  });
}

void QtHostCombo::Reset() {
  RunOnThreadOf(combo_, [&] {
    combo_->clear();
    combo_->setEditText(QString());
  });
}

int QtHostCombo::CurrentSelection() {
  int index = -1;
  RunOnThreadOf(combo_, [&] { index = combo_->currentIndex(); });
  return index;
}

void QtHostCombo::SetCurrentSelection(int index) {
  RunOnThreadOf(combo_, [&] {
    combo_->setCurrentIndex(index);
    if (index >= 0) combo_->setEditText(combo_->itemText(index));
    // Show the start of a long entry (its label), not its end.
    if (combo_->lineEdit()) combo_->lineEdit()->setCursorPosition(0);
  });
}

std::string QtHostCombo::EditText() {
  std::string text;
  RunOnThreadOf(combo_, [&] { text = FromQt(combo_->currentText()); });
  return CutUtf8(text, 259);
}

}  // namespace zl
