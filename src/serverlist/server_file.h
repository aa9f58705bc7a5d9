// SERVER.CFG, the file of game servers that the host drop-down is filled from: section
// "GameServers" with keys "0", "1", ... whose values read "Name (host),offset".
#pragma once

#include <string>
#include <string_view>

#include "core/host_combo.h"
#include "platform/profile_file.h"
#include "serverlist/server_list_entry.h"

namespace zl {

// Host name of a game server: its name in lower case without blanks, dots and apostrophes,
// followed by the operator's domain suffix.
std::string DerivedHostName(const std::string& name, std::string_view domain_suffix);

// The drop-down text of one server: "Iron Coast (ironcoast<suffix>),-5".
std::string ServerFileValue(const ServerListEntry& entry, std::string_view domain_suffix);

struct ServerFileText {
  std::string contents;  // the whole file, CR LF line ends
  int entries = 0;       // keys written
};

// Whether a server name can stand in a drop-down entry that reads back as the same server. A
// control character (a stray LF, say) would break the file into lines the reader takes for keys
// or sections of their own; a comma would end the entry's text early and lose the zone; a
// parenthesis would make the host name read from the entry some other text than the host.
bool IsUsableServerName(std::string_view name);

// The whole new server file for a list service reply. The old file is replaced in one step by
// the caller, so no key of an older list survives and a failed download leaves it intact.
// A line whose name is not usable is skipped and takes no key number.
ServerFileText BuildServerFileText(std::string_view reply, std::string_view domain_suffix);

// The game servers of SERVER.CFG, added to the drop-down in file order. An entry with no text,
// or with a control character in it, is skipped: it can name no server.
void AddGameServers(const ProfileFile& server_file, HostCombo& combo);

}  // namespace zl
