/*
 * Drives the test network from inside the test process. The switches, the helper start and the
 * router counts each run the lab script through Script and wait for its exit status, while the
 * server's records are read straight from the responder's log files under /run. The only state
 * held here is the lab's name, which selects both the script's target and the log directory.
 */
#include "lab/lab_network.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "lab/command_runner.h"

namespace zl::lab {

LabNetwork* LabNetwork::Current() {
  // The environment is read once, on the first call; later changes to the variable go unnoticed.
  // An empty name counts as no lab.
  static LabNetwork* lab = [] {
    const char* name = std::getenv(kNameVariable);
    return name != nullptr && *name != '\0' ? new LabNetwork(name) : nullptr;
  }();
  return lab;
}

std::string LabNetwork::UnavailableReason() {
  const char* why = std::getenv(kUnavailableVariable);
  return why != nullptr ? why : "no lab network (run the lab test binary itself)";
}

std::string LabNetwork::ScriptPath() { return ZL_LAB_SCRIPT; }
std::string LabNetwork::ResponderPath() { return ZL_ECHO_RESPONDER; }

bool LabNetwork::Script(std::vector<std::string> args, std::string* output) {
  // The verb must come first in args, as the lab name is slotted in behind it: {"loss", "r2",
  // "30"} runs `loss <name> r2 30`. An empty args would break front().
  std::vector<std::string> argv = {"/bin/bash", ScriptPath(), args.front(), name_};
  argv.insert(argv.end(), args.begin() + 1, args.end());
  return RunCommand(argv, output) == 0;
}

bool LabNetwork::Reset() { return Script({"reset"}); }

bool LabNetwork::SetServerDelay(int ms) { return Script({"delay", std::to_string(ms)}); }

bool LabNetwork::SilenceRouter(int router, bool silent) {
  return Script({"silence", "r" + std::to_string(router), silent ? "on" : "off"});
}

bool LabNetwork::SetLoss(int router, int percent) {
  return Script({"loss", "r" + std::to_string(router), std::to_string(percent)});
}

bool LabNetwork::MapName(const std::string& host_name, const std::string& address) {
  return Script({"map", host_name, address});
}

int LabNetwork::SpawnOnServer(const std::vector<std::string>& argv) {
  std::vector<std::string> args = {"spawn", "s"};
  args.insert(args.end(), argv.begin(), argv.end());
  std::string out;
  if (!Script(args, &out)) return -1;
  // Output that doesn't start with a number gives 0, so a caller should accept only results above
  // 0.
  return std::atoi(out.c_str());
}

std::map<std::string, int> LabNetwork::EchoesEnteringRouter(int router) {
  std::map<std::string, int> counts;
  std::string out;
  // A failed script gives the same empty map as a router that saw no echoes.
  if (!Script({"echoes", "r" + std::to_string(router)}, &out)) return counts;
  std::istringstream in(out);
  std::string address;
  int count = 0;
  while (in >> address >> count) counts[address] = count;
  return counts;
}

std::vector<SeenEcho> LabNetwork::ServerEchoes() {
  std::vector<SeenEcho> echoes;
  std::ifstream in("/run/zephlink-lab/" + name_ + "/responder/echoes.log");
  SeenEcho e;
  // A record lacking a field ends the loop without being added; a missing log gives an empty list.
  while (in >> e.destination >> e.source >> e.ttl >> e.data_size >> e.sequence >> e.tos) {
    echoes.push_back(e);
  }
  return echoes;
}

int LabNetwork::ServerEchoCount(const std::string& destination) {
  int count = 0;
  for (const SeenEcho& e : ServerEchoes()) count += e.destination == destination ? 1 : 0;
  return count;
}

}  // namespace zl::lab

namespace zl::lab {

std::vector<AnsweredEcho> LabNetwork::ServerAnswers(size_t at_least) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::vector<AnsweredEcho> answers;
    // Reopened on each pass with a new list, so records read earlier aren't counted twice.
    std::ifstream in("/run/zephlink-lab/" + name_ + "/responder/answers.log");
    AnsweredEcho a;
    while (in >> a.destination >> a.source >> a.sequence >> a.received_us >> a.sent_us) {
      answers.push_back(a);
    }
    // At the deadline this returns what there is, perhaps fewer than at_least, so callers check
    // the size. With 0 it returns after one read.
    if (answers.size() >= at_least || std::chrono::steady_clock::now() >= deadline) return answers;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zl::lab
