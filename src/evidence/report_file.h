// Saving a report where the user asked: written whole or not at all. The bytes go to a temporary
// file beside the target, which replaces it by a rename only once every byte is on disk; a
// failure leaves nothing half-written behind. The file is the user's own (0600).
#pragma once

#include <string>
#include <string_view>

namespace zl {

// Writes bytes to path; empty on success, else why not ("Permission denied", ...).
std::string SaveReportFile(const std::string& path, std::string_view bytes);

}  // namespace zl
