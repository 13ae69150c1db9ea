#pragma once
// A ladder's battle as it is handed to whoever plays it: its order, JSON
// that tells its seed, ticks and games and each entrant's command, kept
// files and name, so that a worker forked before the battle was planned,
// or the page playing a battle again for its replay, needs nothing else;
// and the battle's options made from it.

#include <cstdint>
#include <string>
#include <vector>

#include "sparring/ladder/play.h"
#include "sparring/ladder/store.h"
#include "sparring/records/options.h"

namespace sparring {

/// The key of a ladder's battle, and the name of its folder in the
/// ladder's battles folder: "battle-0000000012".
std::string battleKey(long long id);

/// The order of `battle` among `entries`; "" (saying why) where one of its
/// entrants is no entry.
std::string battleOrder(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
                        std::string* error);

/// The options of battle `id` of `order`, in the ladder in `dir`, boxed as
/// `play` says (and of its ticks and games where the order has none);
/// `here` is the folder sparring runs in.
bool battleOfOrder(uint32_t id, const std::string& order, const std::string& dir,
                   const LadderPlay& play, const std::string& here, BattleOptions* options,
                   std::string* error);

/// Plays `battle` again by itself into its folder, keeping its transcript,
/// replay and logs; false, saying why, where it cannot be played.
bool playAgain(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
               const std::string& dir, const LadderPlay& play, const std::string& here,
               const volatile sig_atomic_t* stop, std::string* error);

/// The command that plays `battle` again by itself, from the folder `here`.
std::string againCommand(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
                         const std::string& dir, const LadderPlay& play, const std::string& here);

}  // namespace sparring
