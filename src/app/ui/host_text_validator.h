// Keeps line breaks out of the host drop-down's text: a text pasted with them (a line copied
// with its end, several lines) loses them, so they never reach a lookup or the settings file.
#pragma once

#include <QValidator>

namespace zl {

class HostTextValidator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// True for the characters that break a line: CR, LF, VT, FF, NEL and the Unicode line and
// paragraph separators.
bool IsLineBreak(QChar c);

}  // namespace zl
