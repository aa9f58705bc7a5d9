#include "app/ui/host_text_validator.h"

namespace zl {

bool IsLineBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

QValidator::State HostTextValidator::validate(QString& input, int& pos) const {
  // Every other character stays as given: the text the user typed is the host.
  QString kept;
  kept.reserve(input.size());
  int new_pos = pos;
  for (int i = 0; i < input.size(); ++i) {
    if (IsLineBreak(input[i])) {
      if (i < pos) --new_pos;
    } else {
      kept.append(input[i]);
    }
  }
  if (kept.size() != input.size()) {
    input = kept;
    pos = new_pos;
  }
  return Acceptable;
}

}  // namespace zl
