// zephlink-probe: the one file of Zephlink that may carry the raw-socket right (cap_net_raw),
// for systems where the kernel's unprivileged ICMP sockets are closed to the user. Zephlink
// starts it with one end of a socket pair as descriptor 3. It opens its raw ICMP and ICMPv6
// sockets, then gives up every capability and every other descriptor, and from then on only
// sends the echo requests asked for on descriptor 3 and answers each (platform/probe_protocol.h).
// No Qt, no plugins, no environment read: nothing a user can point elsewhere.
#include <linux/capability.h>
#include <linux/securebits.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/probe_protocol.h"
#include "platform/raw_echo_engine.h"
#include "platform/spin_poll.h"

namespace {

constexpr int kParentFd = 3;

void Say(const char* text) { std::fprintf(stderr, "zephlink-probe: %s\n", text); }

// Every descriptor but the standard three, the parent's and the raw sockets.
void CloseOthers(int keep_a, int keep_b) {
  const int top = std::max({kParentFd, keep_a, keep_b});
  for (int fd = kParentFd + 1; fd <= top; ++fd) {
    if (fd != keep_a && fd != keep_b) close(fd);
  }
  syscall(SYS_close_range, static_cast<unsigned>(top + 1), ~0u, 0u);
}

// Gives up every capability, for good: none effective, permitted or inheritable, none ambient,
// none to be had back through an exec (no new privileges; for root, no root fix-ups either).
bool DropCapabilities() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // Root keeps no way back through uid 0; refused without CAP_SETPCAP, which a file capability
  // of cap_net_raw alone never gives, and then there is nothing to lock.
  prctl(PR_SET_SECUREBITS,
        SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
            SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED | SECBIT_NO_CAP_AMBIENT_RAISE |
            SECBIT_NO_CAP_AMBIENT_RAISE_LOCKED,
        0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  for (int cap = 0; cap <= 63; ++cap) prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  // What the kernel now says, not what was asked.
  __user_cap_data_struct now[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, now) != 0) return false;
  for (const auto& d : now) {
    if (d.effective != 0 || d.permitted != 0 || d.inheritable != 0) return false;
  }
  return true;
}

// Writes all of `text` to the parent; false when the parent is gone.
bool Tell(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(kParentFd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool TellFinished(std::vector<zl::FinishedEcho>* done) {
  std::string out;
  for (const zl::FinishedEcho& f : *done) {
    zl::ProbeReply r;
    r.kind = zl::ProbeReplyKind::kReply;
    r.token = f.token;
    r.status = f.reply.status;
    r.answers = static_cast<uint32_t>(f.answers);
    r.address = f.reply.address;
    r.rtt_us = f.reply.rtt_us;
    out += zl::FormatProbeReply(r);
  }
  done->clear();
  return Tell(out);
}

std::string Refusal(uint64_t token) {
  zl::ProbeReply r;
  r.kind = zl::ProbeReplyKind::kRefused;
  r.token = token;
  return zl::FormatProbeReply(r);
}

}  // namespace

int main(int argc, char**) {
  // Requests come on the inherited descriptor alone: a socket, or nothing is done.
  struct stat st {};
  int type = 0;
  socklen_t type_size = sizeof type;
  if (argc != 1 || fstat(kParentFd, &st) != 0 || !S_ISSOCK(st.st_mode) ||
      getsockopt(kParentFd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_STREAM) {
    Say("started by zephlink only, with its socket as descriptor 3");
    return 2;
  }
  zl::RawEchoSockets sockets = zl::OpenRawEchoSockets();
  CloseOthers(sockets.v4.get(), sockets.v6.get());
  if (!DropCapabilities()) {
    Say("could not give up its capabilities");
    return 3;
  }
  const int v4_error = sockets.v4_error, v6_error = sockets.v6_error;
  zl::RawEchoEngine engine(std::move(sockets));
  zl::ProbeReply ready;
  ready.kind = zl::ProbeReplyKind::kReady;
  ready.v4_error = static_cast<uint32_t>(v4_error);
  ready.v6_error = static_cast<uint32_t>(v6_error);
  if (!Tell(zl::FormatProbeReply(ready))) return 0;
  if (engine.fd(false) < 0 && engine.fd(true) < 0) return 0;  // the parent has been told why

  zl::ProbeLineReader reader;
  std::vector<zl::FinishedEcho> done;
  std::vector<char> input(4096);
  // Whether the last wait ended on something to do: the next request or the answer to one
  // just sent then usually follows within microseconds, and is looked for before sleeping.
  // A wait that ends empty (an echo's time-out) is followed by a plain sleep, so a helper
  // with nothing coming spends no time awake.
  bool busy = false;
  for (;;) {
    const int64_t next_us = engine.Expire(&done);
    if (!done.empty() && !TellFinished(&done)) return 0;
    pollfd p[3] = {
        {kParentFd, POLLIN, 0}, {engine.fd(false), POLLIN, 0}, {engine.fd(true), POLLIN, 0}};
    const int wait_ms = next_us < 0 ? -1 : static_cast<int>((next_us + 999) / 1000);
    const int ready = zl::SpinPoll(p, 3, wait_ms, busy ? zl::kHelperSpinUs : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Say("poll failed");
      return 4;
    }
    busy = ready > 0;
    for (int i = 1; i <= 2; ++i) {
      if (p[i].revents != 0) engine.Receive(i == 2, &done);
    }
    if (p[0].revents != 0) {
      const ssize_t n = read(kParentFd, input.data(), input.size());
      if (n == 0) return 0;  // the parent closed its end: done
      if (n < 0 && errno != EINTR && errno != EAGAIN) return 0;
      if (n > 0) reader.Append(input.data(), static_cast<size_t>(n));
      std::string line, refusals;
      bool overlong = false;
      while (reader.Next(&line, &overlong)) {
        if (overlong) {
          refusals += Refusal(0);
          continue;
        }
        const auto request = zl::ParseProbeRequest(line);
        if (!request) {
          refusals += Refusal(zl::TokenOfBadRequest(line));
          continue;
        }
        zl::EchoOptions options;
        options.destination = request->destination;
        options.ttl = request->ttl;
        options.data_size = request->data_size;
        options.tos = request->tos;
        options.timeout_ms = request->timeout_ms;
        engine.Send(request->token, options, &done);
      }
      if (!refusals.empty() && !Tell(refusals)) return 0;
    }
    if (!done.empty() && !TellFinished(&done)) return 0;
  }
}
