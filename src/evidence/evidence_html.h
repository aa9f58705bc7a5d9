// The support desk's report as one self-contained HTML page: the styles inside, the pictures as
// inline SVG, no script, and a Content-Security-Policy that lets the page fetch nothing. It reads
// in a browser's light and dark themes and at a phone's width, and prints to PDF with each
// section on pages of its own. Outside text is escaped (markup_escape.h) whatever bytes it holds.
#pragma once

#include <cstdint>
#include <string>

#include "evidence/evidence_report.h"

namespace zl {

// made_ms: when the report was made; its line (class "made") is the one line in which two pages
// of the same span differ.
std::string WriteEvidenceHtml(const EvidenceReport& report, int64_t made_ms);

}  // namespace zl
