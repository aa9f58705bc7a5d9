#include "platform/raw_echo_filter.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/icmp.h>

#include <cerrno>
#include <utility>

#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"

namespace zl {
namespace {

// A classic BPF program put together with named jump targets; the offsets are worked out when
// the program is whole.
class FilterProgram {
 public:
  static constexpr int kNext = -1;  // the instruction after the jump

  int NewLabel() {
    targets_.push_back(0);
    return static_cast<int>(targets_.size()) - 1;
  }
  // The label stands for the next instruction added.
  void Place(int label) { targets_[static_cast<size_t>(label)] = code_.size(); }
  void Add(uint16_t code, uint32_t k) { code_.push_back(BPF_STMT(code, k)); }
  // To if_true where A == value, else to if_false.
  void JumpIfEqual(uint32_t value, int if_true, int if_false) {
    Jump(BPF_JMP | BPF_JEQ | BPF_K, value, if_true, if_false);
  }
  // To if_true where A has any bit of mask set, else to if_false.
  void JumpIfAnySet(uint32_t mask, int if_true, int if_false) {
    Jump(BPF_JMP | BPF_JSET | BPF_K, mask, if_true, if_false);
  }
  std::vector<sock_filter> Finish() {
    for (const Pending& j : jumps_) {
      code_[j.at].jt = Offset(j.if_true, j.at);
      code_[j.at].jf = Offset(j.if_false, j.at);
    }
    return std::move(code_);
  }

 private:
  struct Pending {
    size_t at;
    int if_true, if_false;
  };
  void Jump(uint16_t code, uint32_t k, int if_true, int if_false) {
    jumps_.push_back({code_.size(), if_true, if_false});
    code_.push_back(BPF_JUMP(code, k, 0, 0));
  }
  uint8_t Offset(int label, size_t at) const {
    if (label == kNext) return 0;
    return static_cast<uint8_t>(targets_[static_cast<size_t>(label)] - at - 1);
  }

  std::vector<sock_filter> code_;
  std::vector<size_t> targets_;
  std::vector<Pending> jumps_;
};

// A socket filter for the raw socket of one echo handle: only echo replies with its identifier,
// and ICMP errors that quote an echo request with it, reach the socket. A raw socket is handed
// every ICMP packet of the host; without the filter the replies to other echoes in flight (the
// polling thread, a trace, other programs) fill its receive buffer while the thread waits for the
// processor, and the kernel then drops our own reply. The sequence is left to the reader, so the
// filter is set once for the socket's life; a late reply to an earlier echo of the same handle
// passes it and is told apart by its sequence. Packets are filtered from their IP header; our
// requests carry no IP options, so an error quotes a 20-byte header before our ICMP header.
}  // namespace

std::vector<sock_filter> RawEchoFilter(uint16_t identifier) {
  constexpr uint32_t kQuotedIcmp = kIcmpHeaderSize + kIpMinHeaderSize;
  constexpr int kNext = FilterProgram::kNext;
  FilterProgram p;
  const int accept = p.NewLabel(), drop = p.NewLabel(), error = p.NewLabel(), quote = p.NewLabel();
  // X = length of the IP header; A = ICMP type.
  p.Add(BPF_LDX | BPF_B | BPF_MSH, 0);
  p.Add(BPF_LD | BPF_B | BPF_IND, 0);
  // An echo reply: ours by identifier.
  p.JumpIfEqual(kIcmpEchoReply, kNext, error);
  p.Add(BPF_LD | BPF_H | BPF_IND, 4);
  p.JumpIfEqual(identifier, accept, drop);
  // An error of one of the four kinds an echo can get ...
  p.Place(error);
  p.JumpIfEqual(kIcmpDestUnreach, quote, kNext);
  p.JumpIfEqual(kIcmpSourceQuench, quote, kNext);
  p.JumpIfEqual(kIcmpTimeExceeded, quote, kNext);
  p.JumpIfEqual(kIcmpParameterProblem, kNext, drop);
  // ... quoting a 20-byte IPv4 header of an ICMP packet ...
  p.Place(quote);
  p.Add(BPF_LD | BPF_B | BPF_IND, kIcmpHeaderSize);
  p.JumpIfEqual(0x45, kNext, drop);
  p.Add(BPF_LD | BPF_B | BPF_IND, kIcmpHeaderSize + 9);
  p.JumpIfEqual(IPPROTO_ICMP, kNext, drop);
  // ... that was our echo request.
  p.Add(BPF_LD | BPF_B | BPF_IND, kQuotedIcmp);
  p.JumpIfEqual(kIcmpEchoRequest, kNext, drop);
  p.Add(BPF_LD | BPF_H | BPF_IND, kQuotedIcmp + 4);
  p.JumpIfEqual(identifier, accept, drop);
  p.Place(accept);
  p.Add(BPF_RET | BPF_K, 0xFFFF);
  p.Place(drop);
  p.Add(BPF_RET | BPF_K, 0);
  return p.Finish();
}

// The same for a raw ICMPv6 socket, which is handed the ICMPv6 message without the IPv6 header
// in front: echo replies with our identifier, and errors quoting our echo request, which follows
// the quoted 40-byte IPv6 header directly, or a fragment header when the echo left in fragments
// (only the first fragment, offset 0, holds it).
std::vector<sock_filter> RawEcho6Filter(uint16_t identifier) {
  constexpr uint32_t kQuote = kIcmp6HeaderSize;
  constexpr uint32_t kQuotedNext = kQuote + kIp6HeaderSize;
  constexpr uint32_t kFragmentedEcho = kQuotedNext + kIp6FragmentHeaderSize;
  constexpr int kNext = FilterProgram::kNext;
  FilterProgram p;
  const int accept = p.NewLabel(), drop = p.NewLabel(), error = p.NewLabel(), quote = p.NewLabel(),
            whole = p.NewLabel();
  p.Add(BPF_LD | BPF_B | BPF_ABS, 0);
  p.JumpIfEqual(kIcmp6EchoReply, kNext, error);
  p.Add(BPF_LD | BPF_H | BPF_ABS, 4);
  p.JumpIfEqual(identifier, accept, drop);
  p.Place(error);
  p.JumpIfEqual(kIcmp6DestUnreach, quote, kNext);
  p.JumpIfEqual(kIcmp6PacketTooBig, quote, kNext);
  p.JumpIfEqual(kIcmp6TimeExceeded, quote, kNext);
  p.JumpIfEqual(kIcmp6ParameterProblem, kNext, drop);
  p.Place(quote);
  p.Add(BPF_LD | BPF_B | BPF_ABS, kQuote + 6);  // the quoted header's next header
  p.JumpIfEqual(kIp6NextIcmp6, whole, kNext);
  p.JumpIfEqual(kIp6NextFragment, kNext, drop);
  p.Add(BPF_LD | BPF_H | BPF_ABS, kQuotedNext + 2);
  p.JumpIfAnySet(0xFFF8, drop, kNext);
  p.Add(BPF_LD | BPF_B | BPF_ABS, kQuotedNext);
  p.JumpIfEqual(kIp6NextIcmp6, kNext, drop);
  p.Add(BPF_LD | BPF_B | BPF_ABS, kFragmentedEcho);
  p.JumpIfEqual(kIcmp6EchoRequest, kNext, drop);
  p.Add(BPF_LD | BPF_H | BPF_ABS, kFragmentedEcho + 4);
  p.JumpIfEqual(identifier, accept, drop);
  p.Place(whole);
  p.Add(BPF_LD | BPF_B | BPF_ABS, kQuotedNext);
  p.JumpIfEqual(kIcmp6EchoRequest, kNext, drop);
  p.Add(BPF_LD | BPF_H | BPF_ABS, kQuotedNext + 4);
  p.JumpIfEqual(identifier, accept, drop);
  p.Place(accept);
  p.Add(BPF_RET | BPF_K, 0xFFFF);
  p.Place(drop);
  p.Add(BPF_RET | BPF_K, 0);
  return p.Finish();
}

namespace {

// Empties a socket's receive queue. Bounded: the queue holds at most what its buffer had room
// for, and nothing new can join it unfiltered.
void DiscardQueued(int fd) {
  uint8_t scrap[64];
  for (int i = 0; i < 4096; ++i) {
    ssize_t n = recv(fd, scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno != EINTR) return;
  }
}

}  // namespace

int AttachRawEchoFilter(int fd, bool v6, uint16_t identifier) {
  std::vector<sock_filter> program;
  if (!v6) {
    icmp_filter filter{};
    filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench) |
                    (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProblem));
    if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return errno;
    program = RawEchoFilter(identifier);
  } else {
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (uint8_t type : {kIcmp6EchoReply, kIcmp6DestUnreach, kIcmp6PacketTooBig, kIcmp6TimeExceeded,
                         kIcmp6ParameterProblem}) {
      ICMP6_FILTER_SETPASS(type, &filter);
    }
    if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0) return errno;
    program = RawEcho6Filter(identifier);
  }
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) return errno;
  // What reached the socket before its filter did is someone else's: drop it, so the room it
  // takes is free for our answers.
  DiscardQueued(fd);
  return 0;
}

}  // namespace zl
