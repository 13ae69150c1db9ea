// The seccomp filter and the Landlock domain of a robot's box.
#include "sparring/box/filter.h"

#include <errno.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sparring {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
/// x32's calls share the architecture's number, with this bit set.
constexpr unsigned kForeignBit = 0x40000000;
#elif defined(__aarch64__)
// Call numbers differ between architectures, so the filter compares this before it looks at a
// number.
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
constexpr unsigned kForeignBit = 0;
#else
#error "the robot's seccomp filter knows x86-64 and AArch64"
#endif

constexpr int kIoprioWhoProcess = 1;

// Landlock's interface as the kernel has it, which the machine's headers
// may be too old to name.
struct LandlockRulesetAttr {
  // The order and widths are the kernel's, which reads the struct by its size; a field left at
  // zero asks for nothing.
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};
constexpr uint32_t kLandlockVersion = 1U << 0;  // LANDLOCK_CREATE_RULESET_VERSION
constexpr uint64_t kResolveUnix = 1ULL << 16;   // LANDLOCK_ACCESS_FS_RESOLVE_UNIX, ABI 9
constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;
constexpr uint64_t kScopeSignal = 1ULL << 1;  // both ABI 6

sock_filter statement(uint16_t code, uint32_t k) { return BPF_STMT(code, k); }
// `yes` and `no` count the instructions to skip after this one, so 0 goes on to the next.
sock_filter jump(uint16_t code, uint32_t k, uint8_t yes, uint8_t no) {
  return BPF_JUMP(code, k, yes, no);
}

constexpr uint32_t kNumber = offsetof(seccomp_data, nr);
// Each argument takes 8 bytes, from offset 16: argument 1 is at 24, its low half first on a
// little-endian machine. The kernel reads an int from that half too, so set upper bits do not get
// a call past a rule.
uint32_t argLow(int arg) {
  // The low half of an argument, where an int (a pid, a `which`) is.
  return static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg);
}

}  // namespace

std::vector<SyscallRule> robotOwnRules() { return {{SYS_sched_setaffinity, EPERM}}; }

std::vector<SyscallRule> robotSyscallRules(bool ownNetwork) {
  std::vector<SyscallRule> rules = boxSyscallRules(ownNetwork);
  for (const SyscallRule& rule : robotOwnRules()) rules.push_back(rule);
  return rules;
}

// Once on, a filter cannot be taken off, and children inherit it. One added later stacks on it,
// and the kernel runs both and takes the stricter answer.
bool takeOnBoxFilter(bool ownNetwork) {
  std::vector<sock_filter> program = filterProgram(boxSyscallRules(ownNetwork));
  sock_fprog whole = {static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &whole, 0, 0) == 0;
}

std::vector<SyscallRule> boxSyscallRules(bool ownNetwork) {
  // Equals 1 names the init by its pid inside the box, so a call on 0, the caller itself, still
  // passes. setpriority and ioprio_set take two rules each: the first refuses every `which` but a
  // single process, and the second then refuses pid 1.
  std::vector<SyscallRule> rules = {
      {SYS_add_key, ENOSYS},
      {SYS_request_key, ENOSYS},
      {SYS_keyctl, ENOSYS},
      {SYS_prlimit64, EPERM, 0, SyscallRule::Equals, 1},
      {SYS_setpriority, EPERM, 0, SyscallRule::NotEquals, PRIO_PROCESS},
      {SYS_setpriority, EPERM, 1, SyscallRule::Equals, 1},
      {SYS_sched_setscheduler, EPERM, 0, SyscallRule::Equals, 1},
      {SYS_sched_setparam, EPERM, 0, SyscallRule::Equals, 1},
      {SYS_sched_setattr, EPERM, 0, SyscallRule::Equals, 1},
      {SYS_ioprio_set, EPERM, 0, SyscallRule::NotEquals, kIoprioWhoProcess},
      {SYS_ioprio_set, EPERM, 1, SyscallRule::Equals, 1},
  };
  if (!ownNetwork) {
    // Only the domain given to socket() is tested; socketpair is another system call, and goes on
    // working.
    rules.push_back({SYS_socket, EACCES, 0, SyscallRule::NotEquals, AF_UNIX});
    rules.push_back({SYS_io_uring_setup, ENOSYS});
  }
  return rules;
}

// The program is the architecture's check, then a block for each rule, then the allowing return.
// The first block that matches returns its error; the others jump to just past their own refusal,
// so a change in a block's length must change its jumps too.
std::vector<sock_filter> filterProgram(const std::vector<SyscallRule>& rules) {
  const uint32_t refuseForeign = SECCOMP_RET_ERRNO | ENOSYS;
  std::vector<sock_filter> program = {
      statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      statement(BPF_RET | BPF_K, refuseForeign),
  };
  if (kForeignBit != 0) {
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, kNumber));
    // With the bit set, the jump falls through to the refusal; with it clear, it skips that one
    // instruction.
    program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, kForeignBit, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, refuseForeign));
  }
  for (const SyscallRule& rule : rules) {
    // The errno goes in the low 16 bits of the return value; the mask keeps it out of the action's
    // bits above them.
    const uint32_t refuse = SECCOMP_RET_ERRNO | (static_cast<uint32_t>(rule.error) & 0xffff);
    // The number is loaded again for each rule, as the block before may have left an argument in
    // the accumulator.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, kNumber));
    if (rule.arg < 0 || rule.when == SyscallRule::Always) {
      program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(rule.number), 0, 1));
    } else {
      // Not this call: past the argument's load, its test and the refusal.
      program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(rule.number), 0, 3));
      program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argLow(rule.arg)));
      bool equals = rule.when == SyscallRule::Equals;
      // For prlimit64 with Equals 1, pid 1 skips nothing and is refused, while pid 0 skips one
      // instruction and goes on to the next rule. NotEquals swaps the two jumps.
      program.push_back(
          jump(BPF_JMP | BPF_JEQ | BPF_K, rule.value, equals ? 0 : 1, equals ? 1 : 0));
    }
    program.push_back(statement(BPF_RET | BPF_K, refuse));
  }
  program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

int landlockAbi() {
  // With this flag, a null attribute and size 0, the call returns the ABI's number and makes no
  // descriptor. An error, as from a kernel without Landlock, becomes 0.
  long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockVersion);
  return abi > 0 ? static_cast<int>(abi) : 0;
}

Confinement makeConfinement() {
  Confinement confinement;
  confinement.program = filterProgram(robotOwnRules());
  confinement.landlockAbi = landlockAbi();
  // The scopes came with ABI 6; below it no ruleset is made and `landlock` stays -1.
  if (confinement.landlockAbi >= 6) {
    LandlockRulesetAttr attr = {};
    attr.scoped = kScopeAbstractUnix | kScopeSignal;
    // The kernel refuses a ruleset with access bits it does not know, so this one is asked for
    // only from ABI 9.
    if (confinement.landlockAbi >= 9) attr.handledAccessFs = kResolveUnix;
    long fd = syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    confinement.landlock = fd >= 0 ? static_cast<int>(fd) : -1;
    if (fd < 0) confinement.landlockAbi = 0;
  }
  return confinement;
}

bool takeOnConfinement(const Confinement& confinement) {
  // Without a ruleset the robot's part of the filter goes on alone. If the filter fails after this
  // step, the Landlock domain stays on, for it cannot be undone.
  if (confinement.landlock >= 0 &&
      syscall(SYS_landlock_restrict_self, confinement.landlock, 0) != 0) {
    return false;
  }
  // The kernel only reads the program, so casting const away changes nothing in `confinement`.
  sock_fprog program = {static_cast<unsigned short>(confinement.program.size()),
                        const_cast<sock_filter*>(confinement.program.data())};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

std::string networkWords(bool ownNetwork, int abi) {
  if (!ownNetwork) {
    return abi >= 9 ? "none: Unix sockets alone, kept in the box by Landlock"
                    : "none: Unix sockets alone, abstract ones kept in the box by Landlock";
  }
  return abi >= 9 ? "a loopback of its own; Unix sockets by path kept in the box by Landlock"
                  : "a loopback of its own";
}

}  // namespace sparring
