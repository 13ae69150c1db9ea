// The battle secret's file.
#include "sparring/records/secret_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "sparring/common/files.h"

namespace sparring {

namespace {

std::string valueOf(const std::map<std::string, std::string>& env, const char* name) {
  auto found = env.find(name);
  return found == env.end() ? "" : found->second;
}

// Reads sixteen digits from `at`, the highest four bits first: after "1f" the value is 1 << 4 | 15
// = 31. Sixteen digits fill the 64 bits exactly, so nothing is shifted out. Nothing here checks
// the length, so the caller must; on false `value` holds only the digits before the bad one.
bool hexDigits(const std::string& text, size_t at, uint64_t* value) {
  *value = 0;
  for (size_t i = at; i < at + 16; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::string secretPath(const std::map<std::string, std::string>& env) {
  std::string given = valueOf(env, "SPARRING_SECRET_FILE");
  if (!given.empty()) return given;
  // A relative folder here or in HOME is passed over, since the secret would then move with the
  // working directory.
  std::string config = valueOf(env, "XDG_CONFIG_HOME");
  if (!config.empty() && config[0] == '/') return config + "/sparring/secret";
  std::string home = valueOf(env, "HOME");
  if (!home.empty() && home[0] == '/') return home + "/.config/sparring/secret";
  return "";
}

std::string secretText(const SipKey& key) {
  // 32 digits, the line feed and the closing zero byte need 34 bytes. The padding keeps a half
  // such as k0 = 1 at sixteen digits, the width readSecretText insists on.
  char text[40];
  snprintf(text, sizeof text, "%016llx%016llx\n", static_cast<unsigned long long>(key.k0),
           static_cast<unsigned long long>(key.k1));
  return text;
}

bool readSecretText(const std::string& text, SipKey* key) {
  return text.size() == 33 && text[32] == '\n' && hexDigits(text, 0, &key->k0) &&
         hexDigits(text, 16, &key->k1);
}

bool loadSecret(const std::string& path, SipKey* key, std::string* error) {
  if (path.empty()) {
    *error = "no folder to keep it in (HOME is not set)";
    return false;
  }
  std::string text = readWhole(path);
  // A file that exists but is empty or unreadable does not come in here, so it is not replaced by
  // a new secret.
  if (text.empty() && access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
    SipKey made;
    if (getrandom(&made, sizeof made, 0) != static_cast<ssize_t>(sizeof made)) {
      *error = std::string("cannot draw a key: ") + strerror(errno);
      return false;
    }
    std::string folder = path.substr(0, path.rfind('/'));
    if (!folder.empty() && !makeFolders(folder)) {
      *error = "cannot make " + folder + ": " + strerror(errno);
      return false;
    }
    // Made whole with no mode but the owner's; a secret made at the same
    // moment by another sparring wins, and is the one read.
    std::string temporary = path + "." + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::string written = secretText(made);
    bool whole = fd >= 0 && write(fd, written.data(), written.size()) ==
                                static_cast<ssize_t>(written.size());
    // Kept before close, which may set errno itself.
    int code = errno;
    if (fd >= 0) close(fd);
    // link, unlike rename, fails with EEXIST when `path` is already there, so a key that another
    // process may have read is left standing.
    if (!whole || (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
      if (whole) code = errno;
      unlink(temporary.c_str());
      *error = "cannot make " + path + ": " + strerror(code);
      return false;
    }
    unlink(temporary.c_str());
    // Read back even when our own link won, so that both outcomes pass the same check below.
    text = readWhole(path);
  }
  if (text.empty()) {
    *error = "cannot read " + path + ": " + strerror(errno);
    return false;
  }
  if (!readSecretText(text, key)) {
    *error = path + " holds no secret (32 hexadecimal digits on a line)";
    return false;
  }
  return true;
}

}  // namespace sparring
