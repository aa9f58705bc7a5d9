// Zephlink's pictures at the screen's pixel density, drawn from its SVG artwork at build time.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace zl {

inline constexpr int kToolbarImageSize = 32;

// Registers the artwork, which lives in a static library and must be pulled in by name. Safe to
// call more than once.
void InitResources();

QIcon ToolbarImage(int index);  // a picture of the toolbar strip, with its caption drawn in
QIcon RatingIcon(int rating);   // the shield of rating 0..7
QIcon LogoImage();              // 64 x 32
QIcon ProgramIcon();

}  // namespace zl
