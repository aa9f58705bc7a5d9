// How probe answers become result list rows: the rows a ping and a trace's hop list, and names
// from the network made printable before they become a row's host.
#pragma once

#include <string>

#include "core/listed_row.h"
#include "probe/echo_probe.h"

namespace zl {

inline constexpr char kUnknownHost[] = "* Unknown Host *";

// The row of a ping's answer: the name (made printable, or "* Unknown Host *" without one), the
// address, the round trip and its rating.
ListedRow PingRow(const EchoResult& result);
// The row of a trace's hop: the same, with the hop's time-to-live, and the unknown host's text
// only when the hop has no name at all.
ListedRow HopRow(const EchoResult& hop);  // a trace's HopReport

// A name from the network (a reverse lookup's, a canonical name) as a row shows it: each byte
// of a control character (C0, DEL, and C1 in UTF-8) written as a backslash and three decimal
// digits, as DNS's own texts write bytes ("a\009b"), so that it shows, copies and exports as one
// line of printable text.
std::string PrintableName(const std::string& name);

// The name shown for a probe answer, made printable: "* Unknown Host *" when there is none.
std::string DisplayName(bool has_name, const std::string& name);

}  // namespace zl
