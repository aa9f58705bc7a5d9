// Links handed to a program of the desktop, with word of whether one took them: a mail that no
// program takes must not get lost without the user hearing of it.
#pragma once

#include <QString>
#include <functional>

namespace zl {

// Hears once, on the thread that handed the link over, whether a program took it: false when no
// program could be started for it or the desktop's handler reported a failure.
using UrlOutcome = std::function<void(bool opened)>;

// Hands `url` to a program of the desktop; `outcome` (which may be empty) hears how it went,
// during the call or later. Tests replace the desktop's with their own.
using UrlOpener = std::function<void(const QString& url, UrlOutcome outcome)>;

// The desktop's handler. Where xdg-open is on the PATH, this runs it and waits for its exit
// status without blocking: QDesktopServices starts the same xdg-open and answers true as soon as
// it runs, also when xdg-open then finds no program for the link and gives up. Note that outside
// GNOME, KDE and the like, xdg-open runs the program it finds in the foreground: the outcome then
// comes when the user closes that program. Without xdg-open, QDesktopServices answers, at once.
void OpenUrlOnDesktop(const QString& url, UrlOutcome outcome);

}  // namespace zl
