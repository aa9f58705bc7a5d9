// Zephlink's built-in endpoints: the operator's services and the addresses the program links
// to. Until the operator names real hosts they live under the reserved morvane.example domain;
// tests map these names to their own servers through the hosts file of a test network.
#pragma once

namespace zl {

inline constexpr char kListServerHost[] = "servers.morvane.example";
inline constexpr char kListServerPort[] = "7875";
inline constexpr char kListRequestText[] = "!\r\n";
inline constexpr char kOperatorDomainSuffix[] = ".morvane.example";
inline constexpr char kWhoisServerHost[] = "whois.morvane.example";
inline constexpr char kGameWebAddress[] = "http://www.morvane.example/";
inline constexpr char kAboutCreditLine[] = "Written by the Zephlink team";
inline constexpr char kAboutMailAddress[] = "zephlink@morvane.example";
inline constexpr char kAboutWebAddress[] = "http://www.morvane.example/zephlink/";

}  // namespace zl
