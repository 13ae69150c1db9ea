#pragma once
// The user's battle secret: a key of 128 random bits, kept in a file of its
// own (32 hexadecimal digits and a line feed, mode 0600), made the first
// time sparring needs it. Each robot's SPARRING_SEED is a keyed hash of the
// battle's seed and its place under it, so that the same battle gives the
// same numbers, while a robot, which never sees the file, can tell from its
// number neither the battle's seed nor another robot's number.
//
// It is `$SPARRING_SECRET_FILE` if set (a file that several machines share,
// for the shards of one league), else `$XDG_CONFIG_HOME/sparring/secret`,
// else `$HOME/.config/sparring/secret`.

#include <map>
#include <string>

#include "sparring/common/siphash.h"

namespace sparring {

/// Where the secret is kept, for the environment `env`; "" if nowhere.
std::string secretPath(const std::map<std::string, std::string>& env);

/// Reads the secret at `path`, making it first if there is none. False,
/// with `error` saying why, if it can be neither read nor made, or is not
/// one.
bool loadSecret(const std::string& path, SipKey* key, std::string* error);

/// The secret's text, as the file holds it.
std::string secretText(const SipKey& key);
/// The key `text` holds; false if it holds none.
bool readSecretText(const std::string& text, SipKey* key);

}  // namespace sparring
