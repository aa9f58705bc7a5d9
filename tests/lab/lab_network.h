// The test network this lab test process runs in (tests/lab/lab.sh builds it; the process runs
// inside its client namespace), with the switches the tests turn: server delay, silent routers,
// loss, names, helper processes, and what the server and routers saw.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zl::lab {

// The lab's plan, as lab.sh lays it out.
inline constexpr char kClient[] = "192.0.2.10";
inline constexpr char kRouter1[] = "192.0.2.1";     // r1 as the client sees it
inline constexpr char kRouter2[] = "198.51.100.2";  // r2 as the client sees it
inline constexpr char kServer[] = "203.0.113.10";
inline constexpr char kSilentHost[] = "203.0.113.20";  // on the server; echoes counted, unanswered
inline constexpr char kServicesHost[] = "203.0.113.30";      // where the built-in endpoints point
inline constexpr char kUnreachableHost[] = "203.0.113.200";  // r2 answers "host unreachable"
inline constexpr char kNameServer[] = "203.0.113.53";
inline constexpr int kRoutersToServer = 2;  // each takes one off the TTL

inline constexpr char kRouter1Name[] = "r1.lab.example";
inline constexpr char kRouter2Name[] = "r2.lab.example";
inline constexpr char kServerName[] = "server.lab.example";
inline constexpr char kServerAlias[] = "www.lab.example";       // CNAME of the server
inline constexpr char kSilentHostName[] = "quiet.lab.example";  // A (and AAAA), no PTR

// IPv6 beside it on every link (2001:db8:0:10::/64, :20::/64, :30::/64), each address ending as
// its IPv4 one does; in RFC 5952 form, as inet_ntop writes them and the records hold them.
inline constexpr char kClientV6[] = "2001:db8:0:10::10";
inline constexpr char kRouter1V6[] = "2001:db8:0:10::1";    // r1 as the client sees it
inline constexpr char kRouter2V6[] = "2001:db8:0:20::2";    // r2 as the client sees it
inline constexpr char kServerV6[] = "2001:db8:0:30::10";    // server.lab.example has both families
inline constexpr char kV6OnlyHost[] = "2001:db8:0:30::11";  // answers as the server does
inline constexpr char kSilentHostV6[] = "2001:db8:0:30::20";
inline constexpr char kServicesHostV6[] = "2001:db8:0:30::30";
inline constexpr char kUnreachableHostV6[] = "2001:db8:0:30::200";  // r2: "address unreachable"
inline constexpr char kNameServerV6[] = "2001:db8:0:30::53";
inline constexpr char kV6OnlyName[] = "v6only.lab.example";  // AAAA only, with its PTR

// An echo request as the server's responder received it, ICMP or ICMPv6 (the addresses tell).
struct SeenEcho {
  std::string destination;
  std::string source;
  int ttl = 0;  // as received, after the routers; the hop limit for IPv6
  unsigned data_size = 0;
  unsigned sequence = 0;
  int tos = 0;  // the traffic class for IPv6
};

// An echo the server's responder answered: when the request came in (the kernel's stamp) and
// when the answer left, CLOCK_REALTIME microseconds as the client's own stamps. What the server
// really took, which on a busy machine may be more than the delay it was given.
struct AnsweredEcho {
  std::string destination;
  std::string source;
  unsigned sequence = 0;
  int64_t received_us = 0;
  int64_t sent_us = 0;
  int64_t HoldUs() const { return sent_us - received_us; }
};

class LabNetwork {
 public:
  // The lab this process runs in; null when there is none (see UnavailableReason).
  static LabNetwork* Current();
  static std::string UnavailableReason();

  // For the process that builds the lab and runs the tests inside it.
  static std::string ScriptPath();
  static std::string ResponderPath();
  static constexpr char kNameVariable[] = "ZL_LAB_NAME";
  static constexpr char kUnavailableVariable[] = "ZL_LAB_UNAVAILABLE";

  const std::string& Name() const { return name_; }

  // Back to the state right after the lab was built: no delay, no silence, no loss, default
  // hosts file, empty records, helpers stopped.
  bool Reset();
  bool SetServerDelay(int ms);
  bool SilenceRouter(int router, bool silent);  // router 1 or 2: no time-exceeded (v4 or v6)
  bool SetLoss(int router, int percent);        // of ICMP(v6) entering it from the client side
  bool MapName(const std::string& host_name, const std::string& address);
  // Starts a helper in the server's namespace; stopped by Reset or teardown. Returns its pid.
  int SpawnOnServer(const std::vector<std::string>& argv);
  // Echo requests (ICMP and ICMPv6) per destination that entered the router since the last Reset.
  std::map<std::string, int> EchoesEnteringRouter(int router);
  std::vector<SeenEcho> ServerEchoes();
  int ServerEchoCount(const std::string& destination);
  // The answers the responder sent since the last Reset, in order. It notes each right after
  // sending it, so this waits (at most 5 s) until there are at least `at_least`.
  std::vector<AnsweredEcho> ServerAnswers(size_t at_least = 0);

 private:
  explicit LabNetwork(std::string name) : name_(std::move(name)) {}
  bool Script(std::vector<std::string> args, std::string* output = nullptr);

  std::string name_;
};

}  // namespace zl::lab
