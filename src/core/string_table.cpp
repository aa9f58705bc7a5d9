/*
 * Searches a compiled-in table from its start, so the entries need no order and the first of two
 * equal numbers wins. The caller gets a copy.
 */
#include "core/string_table.h"

#include <algorithm>
#include <iterator>

#include "core/endpoints.h"

namespace zl {
namespace {

struct Entry {
  int id;
  const char* text;
};

constexpr Entry kStrings[] = {
#include "res/string_table.inc"
};

}  // namespace

std::string LoadString(int id) {
  auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                         [id](const Entry& e) { return e.id == id; });
  return it == std::end(kStrings) ? std::string() : std::string(it->text);
}

}  // namespace zl
