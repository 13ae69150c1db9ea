#pragma once
// The command line: sparring's commands (a battle, `league`, `league-table`, `check`),
// each read from a table of its options, with --help and -h on each, `help`,
// and --version. Every mistake names the option and its value and says what
// would be right. A league's identity (what every share of it has the same)
// is its command line less its seeds, which are kept as numbers beside it,
// and less the options the table marks as how it is run.

#include <string>
#include <vector>

#include "sparring/check/check.h"
#include "sparring/league/league.h"
#include "sparring/league/shard.h"
#include "sparring/records/options.h"

namespace sparring {

struct Command {
  enum class Kind { Battle, League, Signature, LeagueTable, Check, New, Ladder, Print };
  Kind kind = Kind::Battle;
  BattleOptions battle;
  LeagueOptions league;
  std::string signatureRobot;
  RobotCommand checked;  ///< for Check: the robot tried
  CheckSettings check;   ///< for Check: how it plays its battle
  std::vector<std::string> tableFolders;
  std::string tableOut;  ///< empty: the first folder
  std::string text;      ///< for Print: the usage or the version, for standard output
  std::string starterLanguage, starterFolder;  ///< for New: the starter robot to write, and where
  /// For Ladder: what it does (new, add, retire, entries), to the ladder in
  /// `ladderDir`: the robots added, the most kept of each, the label and
  /// version retired (0: its latest).
  std::string ladderAction, ladderDir;
  std::vector<RobotCommand> ladderRobots;
  long long ladderMostMb = 64;
  std::string ladderLabel;
  int ladderVersion = 0;
  int ladderBattles = 0;  ///< play: the most to play; 0 until stopped
  int ladderTicks = 1000, ladderGames = 1;
  Keep ladderKeep = Keep::Failures;  ///< play: the battles' files it keeps
  bool ladderNoBox = false;          ///< play: every robot unboxed
  BoxBounds ladderBounds;            ///< play: every boxed robot's
  int ladderJobs = 1;                ///< play: battles side by side
  int ladderAtOnce = 0;              ///< new: the most battles it ever plays at once; 0: its default
  bool ladderJson = false;           ///< table: as JSON
  int ladderPort = 8080;             ///< serve: on 127.0.0.1
  /// The ladder's database, in place of its folder: postgresql://...
  std::string ladderDb;
  std::string ladderCache;      ///< with --db: the folder of this machine's copies
  std::string ladderWorker;     ///< worker: its name; worker-add, -clear: the name
  std::string ladderTokenFile;  ///< worker: the file its token is in
  std::string ladderRole;       ///< worker-grant: the database account
  int ladderLease = 60;         ///< worker: seconds a battle is held between renewals
};

/// Reads the words after the program's name, `--shard auto` in
/// `environment`; false with `error` set if they are wrong.
bool readCommandLine(const std::vector<std::string>& args, const ShardEnvironment& environment,
                     Command* command, std::string* error);

/// The words of a league's command line (after "league") that make its
/// identity: all but its seeds and those of where and how it is run.
std::vector<std::string> leagueIdentity(const std::vector<std::string>& args);

}  // namespace sparring
