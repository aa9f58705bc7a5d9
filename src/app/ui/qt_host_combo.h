// The host drop-down on its combo box, callable from any thread.
#pragma once

#include <QComboBox>

#include "core/host_combo.h"

namespace zl {

class QtHostCombo : public HostCombo {
 public:
  explicit QtHostCombo(QComboBox* combo) : combo_(combo) {}
  int Count() override;
  HostEntry Entry(int index) override;
  int FindExact(const std::string& text) override;
  int Add(const std::string& text, uint32_t data) override;
  void Insert(int index, const std::string& text, uint32_t data) override;
  void Delete(int index) override;
  void Reset() override;
  int CurrentSelection() override;
  void SetCurrentSelection(int index) override;
  std::string EditText() override;

 private:
  QComboBox* combo_;
};

}  // namespace zl
