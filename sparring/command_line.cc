// sparring's command line, read with CLI11 from one table of options a command.
#include "sparring/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>

#include "sparring/host/cpus.h"
#include "sparring/league/sprt.h"
#include "sparring/partners/partner_names.h"
#include "sparring/starters/new_robot.h"

namespace sparring {

namespace {

// Turns sparring's argument list into a filled-in Command, or into a message in error.
// readCommandLine picks a reader by the first word. Where a command takes robots, its reader first
// takes the --robot descriptions out; then CLI11 stores the options, mostly as plain strings, and
// the reader checks and converts them and the count of robots. Calls for help or the version end
// early as a Command that prints text. A reader that fails may have written part of the Command
// already, so its contents count only after true. leagueIdentity goes over a league's arguments
// with the same option table, to drop those that only say how it is run.
constexpr const char* kVersion = "sparring 1.0";
// The highest value most of a battle's counts take. It is below 2147483647, so takeCount can cast
// a checked value to int without loss; any other limit handed to takeCount has to fit an int too.
constexpr long long kMostCount = 1000000000;
// Put into the help of the positional robots by hand, because --robot is never registered with
// CLI11: takeRobotWords has removed it before the parse, so no option table would list it.
constexpr const char* kRobotUsage =
    "--robot cmd=PROGRAM [args=ARGS] [dir=DIR] [label=TEXT] [box=no] [ro=PATH]... "
    "[env=NAME=VALUE]...";
/// The group of a league's options that say where and how it is run, not
/// what it is: they are left out of its identity.
constexpr const char* kHowItRuns = "Where and how it runs";

/// Each option's words as given, read once the table has taken them, so
/// that every mistake can name the option and its value.
struct BattleWords {
  // Whether an option was given is asked of CLI11 through given(), not read from an empty string
  // here. out is the exception: it starts at its default and is copied as it stands.
  std::string seed, ticks, games, deadline, start, backstop, thinkLimit, cpu, out = "sparring-out";
  bool target = false, noTarget = false, strict = false;
};

// Only what a league adds; the options of its battles go into a BattleWords beside it. The numbers
// go through takeCount, while seeds, keep, shard and sprt have forms of their own that readLeague
// checks one by one.
struct LeagueWords {
  std::string seeds, jobs, out = "league-out", keep, keepMb, shard, sprt, signature;
  bool pairs = false, gauntlet = false, resume = false;
};

/// The box every robot runs in, and its bounds.
struct BoxWords {
  // Can only take boxes away: leaving it false does not put a robot described with box=no back
  // into one.
  bool noBox = false;
  std::string memory, tasks, files, tmp;
};

// CLI11 keeps references to the fields of words and writes them during the parse, so words must
// outlive it. The numbers are taken as strings so that takeCount words the mistakes. The defaults
// in the help are plain text: they do not set anything, and have to be changed by hand along with
// the values BoxBounds starts with.
void addBoxOptions(CLI::App* app, BoxWords* words) {
  const char* group = "Each robot's box";
  app->add_flag("--no-box", words->noBox,
                "run every robot unboxed, as you: only for robots you trust")
      ->group(group);
  app->add_option("--memory-mb", words->memory,
                  "the memory a robot's box may take, in MiB (1024; 0: no bound)")
      ->type_name("N")
      ->group(group);
  app->add_option("--tasks", words->tasks, "the processes and threads of a box (256)")
      ->type_name("N")
      ->group(group);
  app->add_option("--files", words->files, "the descriptors each process may open (1024)")
      ->type_name("N")
      ->group(group);
  app->add_option("--tmp-mb", words->tmp, "what a box's private /tmp holds, in MiB (256)")
      ->type_name("N")
      ->group(group);
}

// Shared by the battle and the league. With alone false it leaves out --seed, --out and --strict:
// a league has --seeds and registers an --out of its own, and CLI11 throws when one name is added
// twice to an app.
void addBattleOptions(CLI::App* app, BattleWords* words, bool alone) {
  const char* group = alone ? "Options" : "Each battle";
  if (alone)
    app->add_option("--seed", words->seed, "the battle's seed (1)")->type_name("N")->group(group);
  app->add_option("--ticks", words->ticks, "the most ticks a game lasts (600)")
      ->type_name("N")
      ->group(group);
  app->add_option("--games", words->games, "games the same processes play (1)")
      ->type_name("N")
      ->group(group);
  auto* target =
      app->add_flag("--target", words->target, "the patrolling target in every game")->group(group);
  auto* noTarget = app->add_flag("--no-target", words->noTarget,
                                 "no target (the default with more "
                                 "than one robot)")
                       ->group(group);
  // Makes CLI11 refuse the two flags together, so readBattleWords can test them one after the
  // other without deciding which wins.
  target->excludes(noTarget);
  app->add_option("--deadline-ms", words->deadline,
                  "the CPU time a robot may use in one wait on it, in ms (5000)")
      ->type_name("N")
      ->group(group);
  app->add_option("--start-ms", words->start,
                  "the CPU time a robot may use to start, until it first waits for input, in ms "
                  "(30000)")
      ->type_name("N")
      ->group(group);
  app->add_option("--backstop-ms", words->backstop,
                  "the wall-clock time a robot may spend in a wait neither running, nor "
                  "ready to run, nor waiting for input, in ms (60000)")
      ->type_name("N")
      ->group(group);
  app->add_option("--think-limit-ms", words->thinkLimit,
                  "takes out a robot whose CPU time in one round passes it, in ms (off)")
      ->type_name("N")
      ->group(group);
  app->add_option("--cpu", words->cpu, "the CPU a battle runs on (one robot: sparring's)")
      ->type_name("N|any")
      ->group(group);
  // For a battle by itself. In a league words->out and words->strict keep their starting values,
  // as no option writes to them.
  if (alone) {
    app->add_option("--out", words->out, "the folder of the battle's files (sparring-out)")
        ->type_name("DIR")
        ->group(group);
    app->add_flag("--strict", words->strict, "exit 1 when any robot misbehaved")->group(group);
  }
}

/// How many times option `name` was given; 0 also if `app` has none of
/// that name.
size_t given(const CLI::App& app, const std::string& name) {
  // The no_throw form matters: readBattleWords asks for --seed in a league too, whose app has no
  // such option, and plain get_option would throw there.
  const CLI::Option* option = app.get_option_no_throw(name);
  return option != nullptr ? option->count() : 0;
}

/// "0-3,6".
std::string cpuList(const std::vector<int>& cpus) {
  std::string text;
  // Each turn takes one run of neighbouring numbers, so the list has to be in rising order for
  // runs to be found. For 0, 1, 2, 3, 6 the first turn moves j to index 3 and writes "0-3"; the
  // second starts at index 4, where j stays equal to i, and writes ",6". An empty list gives an
  // empty string.
  for (size_t i = 0; i < cpus.size();) {
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    text += (text.empty() ? "" : ",") + std::to_string(cpus[i]);
    if (j > i) text += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return text;
}

/// A whole number option, if given: from `lowest` to `highest`.
bool takeCount(const CLI::App& app, const std::string& name, const std::string& text,
               long long lowest, long long highest, int* into, std::string* error) {
  // Not given is no mistake: into is left alone, so the default already in the options stands.
  // That is what lets the readers chain these calls for every option without asking first.
  if (given(app, name) == 0) return true;
  long long value = 0;
  // Both ends are included. With --ticks 0 and limits of 1 and kMostCount the message reads
  // "--ticks 0: a whole number from 1 to 1000000000". The check against highest comes before the
  // cast below, which relies on it.
  if (!parseCount(text, lowest, &value) || value > highest) {
    *error = name + " " + text + ": a whole number from " + std::to_string(lowest) + " to " +
             std::to_string(highest);
    return false;
  }
  *into = static_cast<int>(value);
  return true;
}

/// A whole number option, if given, as a long long.
bool takeBig(const CLI::App& app, const std::string& name, const std::string& text,
             long long lowest, long long highest, long long* into, std::string* error) {
  // The value passes through an int, so highest must fit one here as well, although the result is
  // a long long.
  int value = 0;
  if (!takeCount(app, name, text, lowest, highest, &value, error)) return false;
  // Without this test an option that was not given would overwrite the default with the 0 that
  // value starts from.
  if (given(app, name) > 0) *into = value;
  return true;
}

bool readBoxWords(const CLI::App& app, const BoxWords& words, bool* noBox, BoxBounds* bounds,
                  std::string* error) {
  *noBox = words.noBox;
  // The first bad option ends the chain, so one mistake is reported at a time and the bounds after
  // it stay at their defaults. Memory alone may be 0, which the help gives as no bound; the others
  // have a lowest value above it. 1 << 20 MiB is 1048576, and 1 << 22 tasks is 4194304.
  return takeBig(app, "--memory-mb", words.memory, 0, 1 << 20, &bounds->memoryMb, error) &&
         takeBig(app, "--tasks", words.tasks, 8, 1 << 22, &bounds->tasks, error) &&
         takeBig(app, "--files", words.files, 16, 1 << 20, &bounds->files, error) &&
         takeBig(app, "--tmp-mb", words.tmp, 1, 1 << 20, &bounds->tmpMb, error);
}

/// Every robot gets the command line's bounds; --no-box unboxes them all.
std::vector<RobotCommand> boxed(std::vector<RobotCommand> robots, bool noBox,
                                const BoxBounds& bounds) {
  for (RobotCommand& robot : robots) {
    // Replaces whatever bounds the robot came with, so all the robots of one command share the
    // same ones.
    robot.bounds = bounds;
    // Set only towards false. A plain assignment of !noBox would box a robot again that was
    // described with box=no.
    if (noBox) robot.boxed = false;
  }
  return robots;
}

// Used for a battle and for the battles of a league. Options that were not given leave the
// BattleConfig's own defaults. The target is only noted here as 1 or 0, or left as it was when
// neither flag came, because the default depends on the number of robots, which this function does
// not know.
bool readBattleWords(const CLI::App& app, const BattleWords& words, BattleOptions* options,
                     std::string* error) {
  BattleConfig& config = options->config;
  if (given(app, "--seed") > 0) {
    // Read apart from the other counts because the seed is a uint64_t, which takeCount cannot
    // write into. The lowest value of 0 keeps a negative number from turning into a huge seed in
    // the cast.
    long long seed = 0;
    if (!parseCount(words.seed, 0, &seed)) {
      *error = "--seed " + words.seed + ": a whole number from 0 to 1000000000";
      return false;
    }
    config.seed = static_cast<uint64_t>(seed);
  }
  if (!takeCount(app, "--ticks", words.ticks, 1, kMostCount, &config.ticks, error) ||
      !takeCount(app, "--games", words.games, 1, kMostCount, &config.games, error) ||
      !takeCount(app, "--deadline-ms", words.deadline, 1, kMostCount, &config.deadlineMs, error) ||
      !takeCount(app, "--start-ms", words.start, 1, kMostCount, &config.startMs, error) ||
      !takeCount(app, "--backstop-ms", words.backstop, 1, kMostCount, &config.backstopMs, error) ||
      !takeCount(app, "--think-limit-ms", words.thinkLimit, 1, kMostCount, &config.thinkLimitMs,
                 error)) {
    return false;
  }
  if (given(app, "--cpu") > 0) {
    // The word any has to be tested before the number, since takeCount would refuse it. A number
    // then passes two checks: it must lie below CPU_SETSIZE, the size of a CPU set, and it must be
    // among the CPUs this process may use. A CPU that exists but is closed to the process
    // therefore fails here with the list of usable ones, not later when the battle starts.
    if (words.cpu == "any") {
      config.cpu = kCpuAny;
    } else if (!takeCount(app, "--cpu", words.cpu, 0, CPU_SETSIZE - 1, &config.cpu, error)) {
      *error += ", or any";
      return false;
    } else if (std::vector<int> cpus = usableCpus();
               std::find(cpus.begin(), cpus.end(), config.cpu) == cpus.end()) {
      *error = "--cpu " + words.cpu + ": sparring may run on CPU" + (cpus.size() > 1 ? "s " : " ") +
               cpuList(cpus) + " here, or any";
      return false;
    }
  }
  if (words.target) options->target = 1;
  if (words.noTarget) options->target = 0;
  options->strict = words.strict;
  options->outDir = words.out;
  return true;
}

/// The robots' count, for a battle or a league of all of them together.
bool robotsFit(size_t robots, size_t least, size_t most, const char* what, std::string* error) {
  // Both limits count as fitting. robots is the number of positional words after the parse, in
  // which each described robot has one word standing for it, so both ways of giving a robot are
  // counted.
  if (robots >= least && robots <= most) return true;
  *error = std::string(what) + " takes " + std::to_string(least) + " to " + std::to_string(most) +
           " robots, not " + std::to_string(robots);
  return false;
}

/// Each `--robot` and the key=value words after it, taken out of `args`
/// into `robots`, a word standing in its place that `robotsOf` reads
/// back, so that described robots and plain paths keep their order.
bool takeRobotWords(std::vector<std::string>* args, std::vector<RobotCommand>* robots,
                    std::string* error) {
  // Collects into a new list and hands it over only at the end, so args is unchanged when a
  // description is bad. As an example, "a --robot cmd=b label=x c" becomes "a", the byte 1
  // followed by "0", and "c", with the description of b at index 0 of robots.
  std::vector<std::string> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    if ((*args)[i] != "--robot") {
      rest.push_back((*args)[i]);
      continue;
    }
    std::vector<std::string> words;
    while (i + 1 < args->size() && isRobotWord((*args)[i + 1])) words.push_back((*args)[++i]);
    robots->emplace_back();
    if (!readRobotWords(words, &robots->back(), error)) return false;
    // The leading byte 1 tells this word from paths and @names, and since it is no dash CLI11
    // takes it as a positional. The number is the index into robots, so the vector must not be
    // reordered before robotsOf reads it.
    rest.push_back(std::string(1, '\x01') + std::to_string(robots->size() - 1));
  }
  *args = rest;
  return true;
}

/// The robots in the order they were given: plain paths, and the words
/// standing for those `takeRobotWords` took.
std::vector<RobotCommand> robotsOf(const std::vector<std::string>& given,
                                   const std::vector<RobotCommand>& described) {
  std::vector<RobotCommand> robots;
  for (const std::string& word : given) {
    std::string partner;
    // The word was made by takeRobotWords, so what follows its first byte is a number inside
    // described. Both lists have to come from the same call, or the index would point at another
    // robot.
    if (!word.empty() && word[0] == '\x01') {
      robots.push_back(described[std::stoul(word.substr(1))]);
    } else if (word.size() > 1 && word[0] == '@' && partnerProgram(word.substr(1), &partner)) {
      robots.emplace_back(partner);
      robots.back().label = word;  // what the tables call it
      robots.back().described = true;
    } else {
      robots.emplace_back(word);
    }
  }
  return robots;
}

/// A word that names a sparring partner that is not one; "" if none does.
std::string unknownPartner(const std::vector<std::string>& given) {
  // Reports the first bad name only, and lists the names there are with an @ before each. Words
  // that stand for described robots begin with another byte and are passed over.
  for (const std::string& word : given) {
    std::string path;
    if (word.size() > 1 && word[0] == '@' && !partnerProgram(word.substr(1), &path)) {
      std::string names;
      for (const std::string& name : partnerNames()) names += (names.empty() ? "@" : ", @") + name;
      return word + " is no sparring partner sparring has beside it; there are " + names;
    }
  }
  return "";
}

/// The fewest letters put in, taken out or changed that make `a` into `b`.
size_t editDistance(const std::string& a, const std::string& b) {
  // One row of the edit table is enough. row[j] is the distance from the letters of a taken so far
  // to the first j letters of b; before any is taken that is j letters put in. "leage" against
  // "league" ends at 1, for the missing u.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      // Here row[j] still belongs to one letter fewer of a, row[j - 1] already to this one, and
      // diagonal is what row[j - 1] held before it was overwritten. In that order the three stand
      // for taking a letter out, putting one in, and keeping or changing one; above saves the old
      // row[j] to be the next diagonal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

/// Of `known`, the one nearest `word`, if it is near enough to be what was
/// meant: a slip of a letter or two, a letter in a short word.
std::string nearest(const std::string& word, const std::vector<std::string>& known) {
  std::string best;
  // One more than the distance allowed, because the loop asks for strictly less. A word of 4
  // letters gives 4 / 3 = 1, so one slip is allowed; 6 letters or more allow two, and 1 or 2
  // letters still allow one. Strictly less also means that of two equally near names the earlier
  // in known wins.
  size_t bestDistance = std::max<size_t>(1, std::min<size_t>(2, word.size() / 3)) + 1;
  for (const std::string& each : known) {
    size_t distance = editDistance(word, each);
    if (distance < bestDistance) {
      best = each;
      bestDistance = distance;
    }
  }
  return best;
}

/// Every long option `app` knows, with its dashes.
std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

/// What an option that `app` does not know may have meant: a near name of
/// its own, or another command's.
std::string suggestionFor(const CLI::App& app, const std::vector<std::string>& args) {
  // Called after CLI11 has refused something, to find the word at fault in the arguments. Only
  // words with two dashes are looked at; when each of those is known, the answer is empty and
  // parse falls back on CLI11's own message.
  std::vector<std::string> known = optionNames(app);
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) != 0 || arg == "--") continue;
    // Cuts off a value joined with =, so --tick=5 is compared as --tick and gets --ticks offered.
    // Without an = find returns npos and the whole word is kept.
    std::string word = arg.substr(0, arg.find('='));
    if (std::find(known.begin(), known.end(), word) != known.end()) continue;
    std::string near = nearest(word, known);
    if (!near.empty())
      return word + " is no option of " + app.get_name() + "; did you mean " + near + "?";
    return word + " is no option of " + app.get_name();
  }
  return "";
}

/// CLI11 takes the words last first.
std::vector<std::string> reversed(std::vector<std::string> args) {
  std::reverse(args.begin(), args.end());
  return args;
}

/// Parses `args` with `app`; false with `error` set on a mistake, or with
/// `command` set to print the usage or the version on a call for them.
bool parse(CLI::App* app, const std::vector<std::string>& args, Command* command, bool* printed,
           std::string* error) {
  *printed = false;
  try {
    // A copy, because CLI11 empties the list it parses and suggestionFor needs the arguments whole
    // afterwards.
    std::vector<std::string> words = reversed(args);
    app->parse(words);
  } catch (const CLI::CallForHelp&) {
    command->kind = Command::Kind::Print;
    command->text = app->help();
    *printed = true;
    return true;
  } catch (const CLI::CallForAllHelp&) {
    command->kind = Command::Kind::Print;
    command->text = app->help("", CLI::AppFormatMode::All);
    *printed = true;
    return true;
  } catch (const CLI::CallForVersion&) {
    command->kind = Command::Kind::Print;
    command->text = std::string(kVersion) + "\n";
    *printed = true;
    return true;
  } catch (const CLI::ExtrasError& mistake) {
    std::string suggestion = suggestionFor(*app, args);
    *error = suggestion.empty() ? mistake.what() : suggestion;
    return false;
  } catch (const CLI::ParseError& mistake) {
    *error = mistake.what();
    return false;
  }
  return true;
}

// Every reader calls this before its parse, so that -h, --help and --version work for each command
// and also count as known names in suggestionFor.
void describe(CLI::App* app, const char* footer) {
  app->set_help_flag("-h,--help", "print this and exit");
  app->set_version_flag("--version", kVersion, "print the version and exit");
  app->footer(footer);
}

const char kBattleFooter[] =
    "A battle of one to 8 robot programs, each its own process over pipes; the same program may "
    "be given more than once.\n"
    "Other commands: sparring new --help (a starter robot), sparring check --help (try a new "
    "robot), sparring league --help, sparring league-table --help.";

const char kLeagueFooter[] =
    "One battle per seed with all the robots together (or, with --pairs, every pair), J at a "
    "time; the table in DIR/league.txt.\n"
    "  sparring league --sprt ELO0,ELO1[,ALPHA,BETA] --seeds A-B [...] ROBOT_A ROBOT_B\n"
    "  sparring league --signature ROBOT";

// The path most readers follow: descriptions out of args, table built, parse, then checks from the
// options to the robots. args is taken by value because takeRobotWords rewrites it. That step
// comes before the parse, so a bad --robot is reported even when --help stands beside it.
bool readBattle(std::vector<std::string> args, Command* command, std::string* error) {
  std::vector<RobotCommand> described;
  if (!takeRobotWords(&args, &described, error)) return false;
  CLI::App app{"Plays a battle in the sparring arena.", "sparring"};
  describe(&app, kBattleFooter);
  BattleWords words;
  BoxWords boxWords;
  std::vector<std::string> robots;
  addBattleOptions(&app, &words, true);
  addBoxOptions(&app, &boxWords);
  app.add_option("ROBOT", robots, std::string("robot programs, 1 to 8: paths, or ") + kRobotUsage)
      ->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  command->kind = Command::Kind::Battle;
  BattleOptions& options = command->battle;
  if (!readBattleWords(app, words, &options, error)) return false;
  if (!robotsFit(robots.size(), 1, kMostRobots, "a battle", error)) return false;
  if (!readBoxWords(app, boxWords, &options.noBox, &options.bounds, error)) return false;
  // Has to come before robotsOf, which would take an unknown @name for a path.
  if (std::string bad = unknownPartner(robots); !bad.empty()) {
    *error = bad;
    return false;
  }
  // Needs the box words read above: boxed copies the bounds and --no-box onto each robot, and a
  // robot built after it would miss them.
  options.config.robots = boxed(robotsOf(robots, described), options.noBox, options.bounds);
  // Settled only here, once the robots are counted: targetIsOn gets what the flags said together
  // with that count, as the default differs between one robot and several.
  options.config.target = targetIsOn(options.target, robots.size());
  return true;
}

// Splits the mistakes in two: text that is no range, and a range that runs backwards such as 9-3.
// A range of one seed, with both ends equal, passes.
bool readSeeds(const std::string& text, uint64_t* first, uint64_t* last, std::string* error) {
  if (!parseSeeds(text, first, last)) {
    *error = "--seeds " + text + ": A-B (or one seed), whole numbers from 0 to 1000000000";
    return false;
  }
  if (*first > *last) {
    *error = "--seeds " + text + ": the first seed comes after the last";
    return false;
  }
  return true;
}

// The group given to an option is more than a heading in the help. leagueIdentity builds this same
// table and leaves out the options under kHowItRuns, so an option that changes results must stand
// under another group to be part of the league's identity.
void addLeagueOptions(CLI::App* app, LeagueWords* words) {
  app->add_option("--seeds", words->seeds, "one battle per seed from A to B")
      ->type_name("A-B")
      ->group("The league");
  app->add_flag("--pairs", words->pairs, "a battle per seed for every pair of robots (2 to 64)")
      ->group("The league");
  app->add_flag("--gauntlet", words->gauntlet,
                "a battle per seed of the first robot against each of the others (2 to 64)")
      ->group("The league");
  app->add_option("--sprt", words->sprt,
                  "a sequential test of the first robot against the second, each seed played "
                  "both ways round")
      ->type_name("ELO0,ELO1[,ALPHA,BETA]")
      ->group("The league");
  app->add_option("--signature", words->signature, "print the robot's behaviour signature and exit")
      ->type_name("ROBOT")
      ->group("The league");
  app->add_option("--jobs", words->jobs, "battles at a time (one per CPU we may use)")
      ->type_name("J")
      ->group(kHowItRuns);
  app->add_option("--out", words->out, "the league's folder (league-out)")
      ->type_name("DIR")
      ->group(kHowItRuns);
  app->add_option("--keep", words->keep, "which battles keep transcripts and replays (failures)")
      ->type_name("transcripts|failures|none")
      ->group(kHowItRuns);
  app->add_option("--keep-mb", words->keepMb,
                  "the most the battles' folders keep in all; past it, no more files (1024)")
      ->type_name("N")
      ->group(kHowItRuns);
  app->add_flag("--resume", words->resume, "play only the battles not yet in DIR")
      ->group(kHowItRuns);
  app->add_option("--shard", words->shard,
                  "play share K of N (auto: from a Slurm array or a Kubernetes Indexed Job)")
      ->type_name("K/N|auto|auto/N")
      ->group(kHowItRuns);
}

// Keeps asGiven unchanged beside the working copy args, because the identity is made from the
// words as they were typed, with the robots' descriptions in them. In args those are only index
// words, which would be the same for different robots.
bool readLeague(const std::vector<std::string>& asGiven, const ShardEnvironment& environment,
                Command* command, std::string* error) {
  std::vector<std::string> args = asGiven;
  std::vector<RobotCommand> described;
  if (!takeRobotWords(&args, &described, error)) return false;
  for (const std::string& arg : args) {
    // Caught before the parse to give a better answer: --seed is one letter from --seeds, so
    // CLI11's refusal would end in a suggestion that does not explain the difference.
    if (arg == "--seed" || arg == "--strict") {
      *error = arg + " is not for a league (its seeds are --seeds A-B)";
      return false;
    }
  }
  CLI::App app{"Plays a league of battles in the sparring arena.", "sparring league"};
  describe(&app, kLeagueFooter);
  BattleWords battleWords;
  BoxWords boxWords;
  LeagueWords words;
  std::vector<std::string> robots;
  addLeagueOptions(&app, &words);
  addBattleOptions(&app, &battleWords, false);
  addBoxOptions(&app, &boxWords);
  app.add_option(
         "ROBOT", robots,
         std::string("robot programs: 1 to 8, or 2 to 64 with --pairs; paths, or ") + kRobotUsage)
      ->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  // Returns before the checks below, so a signature needs no --seeds and no positional robots. The
  // robot is passed on as the text given, without robotsOf or the box's bounds.
  if (given(app, "--signature") > 0) {
    command->kind = Command::Kind::Signature;
    command->signatureRobot = words.signature;
    return true;
  }
  command->kind = Command::Kind::League;
  LeagueOptions& options = command->league;
  // Here the battle's options are the ones every battle of the league shares; its seed stays
  // untouched, as the league's app has no --seed.
  if (!readBattleWords(app, battleWords, &options.battle, error) ||
      !readBoxWords(app, boxWords, &options.battle.noBox, &options.battle.bounds, error)) {
    return false;
  }
  if (given(app, "--seeds") == 0) {
    *error = "a league needs --seeds A-B";
    return false;
  }
  if (!readSeeds(words.seeds, &options.firstSeed, &options.lastSeed, error)) return false;
  options.pairs = words.pairs;
  options.gauntlet = words.gauntlet;
  if (options.pairs && options.gauntlet) {
    *error = "--pairs and --gauntlet: one or the other";
    return false;
  }
  options.resume = words.resume;
  options.outDir = words.out;
  if (!takeCount(app, "--jobs", words.jobs, 1, 256, &options.jobs, error)) return false;
  if (given(app, "--keep") > 0) {
    if (words.keep != "transcripts" && words.keep != "failures" && words.keep != "none") {
      *error = "--keep " + words.keep + ": transcripts, failures or none";
      return false;
    }
    // The words were checked just above, so the last branch can only be failures. When --keep is
    // absent the default in the options stays.
    options.keep = words.keep == "transcripts" ? Keep::Transcripts
                   : words.keep == "none"      ? Keep::None
                                               : Keep::Failures;
  }
  if (!takeCount(app, "--keep-mb", words.keepMb, 1, 1 << 24, &options.keepMb, error)) return false;
  if (given(app, "--sprt") > 0) {
    if (!parseSprtBounds(words.sprt, &options.sprtBounds)) {
      *error = "--sprt " + words.sprt +
               ": ELO0,ELO1[,ALPHA,BETA] with ELO0 < ELO1 and 0 < ALPHA, BETA < 0.5";
      return false;
    }
    options.sprt = true;
  }
  if (given(app, "--shard") > 0) {
    // parseShard gets the environment for the auto forms, and writes error itself. The share is
    // copied over only when it succeeded.
    Share share;
    if (!parseShard(words.shard, environment, &share, error)) return false;
    options.shard = share.shard;
    options.shards = share.shards;
    options.shareFrom = share.from;
  }
  if (std::string bad = unknownPartner(robots); !bad.empty()) {
    *error = bad;
    return false;
  }
  options.robots = boxed(robotsOf(robots, described), options.battle.noBox, options.battle.bounds);
  options.identity = leagueIdentity(asGiven);
  // Checked after --shard because it needs the number of shards; a share of one out of one is the
  // whole league and passes. A test that gets through has exactly two robots, so it also passes
  // the last robotsFit.
  if (options.sprt &&
      (robots.size() != 2 || options.pairs || options.gauntlet || options.shards > 1)) {
    *error =
        "--sprt tests one robot against another: two robots, and no --pairs, --gauntlet or "
        "--shard";
    return false;
  }
  // The number of robots allowed depends on the kind of league: pairs and gauntlet put two in a
  // battle and take up to 64, while otherwise all of them meet in one battle and kMostRobots is
  // the limit. A gauntlet and pairs both need a second robot, so their lowest is 2.
  if (options.pairs) return robotsFit(robots.size(), 2, 64, "--pairs", error);
  if (options.gauntlet) return robotsFit(robots.size(), 2, 64, "--gauntlet", error);
  return robotsFit(robots.size(), 1, kMostRobots, "a league", error);
}

bool readLeagueTable(const std::vector<std::string>& args, Command* command, std::string* error) {
  CLI::App app{"Writes the table of the league results in the folders.", "sparring league-table"};
  describe(&app,
           "The folders' results.jsonl merged into one table: league.txt and league.svg, in --out "
           "or the first folder.");
  std::string out;
  app.add_option("--out", out, "the folder the table is written into")->type_name("DIR");
  // CLI11 writes straight into the Command, so the folders are there before the check for an empty
  // list.
  app.add_option("DIR", command->tableFolders, "the league folders, one or more")->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  if (command->tableFolders.empty()) {
    *error = "league-table takes one or more league folders";
    return false;
  }
  command->kind = Command::Kind::LeagueTable;
  // Empty when --out was not given, which the footer describes as the first folder.
  command->tableOut = out;
  return true;
}

bool readCheck(std::vector<std::string> args, Command* command, std::string* error) {
  std::vector<RobotCommand> described;
  if (!takeRobotWords(&args, &described, error)) return false;
  CLI::App app{"Tries a robot the way the arena will, and says what is wrong with it.",
               "sparring check"};
  describe(&app,
           "It plays the robot against vormak and the target over two games, and the same "
           "battle again, then starts it once more and ends its input. Exit 0 only for a robot "
           "that passes.");
  std::string ticks, seed, out;
  BoxWords boxWords;
  std::vector<std::string> robots;
  addBoxOptions(&app, &boxWords);
  app.add_option("--ticks", ticks, "the most ticks of each of its battle's two games (300)")
      ->type_name("N");
  app.add_option("--seed", seed, "its battle's seed (1)")->type_name("N");
  app.add_option("--out", out, "keep its battles' folders in DIR (DIR/battle, DIR/again)")
      ->type_name("DIR");
  app.add_option("ROBOT", robots, std::string("the robot: a path, or ") + kRobotUsage)
      ->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  // The limit is lower than a battle's kMostCount: at most 100000 ticks for a check.
  if (!takeCount(app, "--ticks", ticks, 1, 100000, &command->check.ticks, error)) return false;
  if (given(app, "--seed") > 0) {
    long long value = 0;
    if (!parseCount(seed, 0, &value)) {
      *error = "--seed " + seed + ": a whole number from 0 to 1000000000";
      return false;
    }
    command->check.seed = static_cast<uint64_t>(value);
  }
  command->check.outDir = out;
  // Guarantees that the list robotsOf makes below has one element, which the [0] at the end
  // depends on.
  if (robots.size() != 1) {
    *error = "check takes one robot, not " + std::to_string(robots.size());
    return false;
  }
  command->kind = Command::Kind::Check;
  bool noBox = false;
  BoxBounds bounds;
  if (!readBoxWords(app, boxWords, &noBox, &bounds, error)) return false;
  if (std::string bad = unknownPartner(robots); !bad.empty()) {
    *error = bad;
    return false;
  }
  command->checked = boxed(robotsOf(robots, described), noBox, bounds)[0];
  return true;
}

bool readNew(const std::vector<std::string>& args, Command* command, std::string* error) {
  CLI::App app{"Writes a starter robot into a folder of its own.", "sparring new"};
  std::string languages;
  for (const std::string& name : starterLanguages())
    languages += (languages.empty() ? "" : ", ") + name;
  // The footer is joined from a temporary string that lives until the end of this statement.
  // describe hands it to CLI11, which keeps a copy, so the pointer is not used after that.
  describe(&app, ("A small fighter that reads every message and flushes every line, with how to "
                  "build it and try it. LANGUAGE: " +
                  languages + ".")
                     .c_str());
  std::vector<std::string> words;
  app.add_option("LANGUAGE FOLDER", words, "the starter's language, and a new folder for it")
      ->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  // One positional takes both words, so their number is checked here: CLI11 would accept one word
  // or five.
  if (words.size() != 2) {
    *error = "new takes a language and a folder: sparring new LANGUAGE FOLDER";
    return false;
  }
  std::vector<std::string> known = starterLanguages();
  if (std::find(known.begin(), known.end(), words[0]) == known.end()) {
    // nearest returns an empty string when nothing is close, and then only the list of languages
    // is printed.
    std::string meant = nearest(words[0], known);
    *error = "there is no starter in " + words[0] + "; there are: " + languages +
             (meant.empty() ? "" : "; did you mean " + meant + "?");
    return false;
  }
  command->kind = Command::Kind::New;
  command->starterLanguage = words[0];
  command->starterFolder = words[1];
  return true;
}

// All actions share one option table, so CLI11 accepts every option for every action. The checks
// after the parse sort that out, and their order counts: first the action, then the place of the
// folder, then which options belong to it, and only then the words that follow.
bool readLadder(std::vector<std::string> args, Command* command, std::string* error) {
  std::vector<RobotCommand> described;
  if (!takeRobotWords(&args, &described, error)) return false;
  CLI::App app{"A standing ladder in a folder: robots join it as entries, a version each.",
               "sparring ladder"};
  describe(&app,
           "ladder new DIR makes one; ladder add DIR ROBOT... keeps each robot's files in it "
           "and adds it, its label's next version; ladder retire DIR LABEL [VERSION] takes its "
           "latest version (or VERSION) out of play, its history kept; ladder entries DIR lists "
           "them; ladder play DIR plays battle after battle, each where it teaches most, until "
           "stopped or --battles are done; ladder table DIR prints the table; ladder serve DIR "
           "serves its pages, live while it plays. With --db postgresql://... in place of DIR, "
           "the ladder is kept in that database and its battles played by workers on any "
           "machine: ladder worker-add --db URL NAME gives one a name and token, ladder worker "
           "--db URL --name NAME plays, ladder worker-grant --db URL ROLE lets a database "
           "account do what workers do and no more, and ladder worker-clear --db URL NAME "
           "lets a quarantined worker play again.");
  std::vector<std::string> words;
  std::string mostMb, battles, ticks, games, keep, jobs, atOnce, port, lease;
  bool json = false;
  BoxWords boxWords;
  addBoxOptions(&app, &boxWords);
  app.add_option("--max-mb", mostMb, "the most of one robot's files a ladder keeps (64)")
      ->type_name("N");
  app.add_option("--battles", battles, "play: the most battles to play (until stopped)")
      ->type_name("N");
  app.add_option("--ticks", ticks, "play: the most ticks of a game (1000)")->type_name("N");
  app.add_option("--games", games, "play: the games of a battle (1)")->type_name("N");
  app.add_option("--keep", keep,
                 "play: each battle's files in DIR/battles: transcripts, failures (those of a "
                 "battle where a robot misbehaved; the default) or none")
      ->type_name("WHICH");
  app.add_option("--jobs", jobs, "play: the battles played side by side (1)")->type_name("J");
  app.add_option("--at-once", atOnce,
                 "new: the most battles the ladder ever plays side by side, which its schedule "
                 "is made for whatever --jobs a play has (4)")
      ->type_name("N");
  app.add_flag("--json", json, "table: as JSON");
  app.add_option("--port", port, "serve: the port on 127.0.0.1 (8080; 0 for any free one)")
      ->type_name("P");
  app.add_option("--db", command->ladderDb,
                 "the ladder's PostgreSQL database, in place of its folder: postgresql://...")
      ->type_name("URL");
  app.add_option("--cache", command->ladderCache,
                 "with --db: this machine's folder for the robots' files and the battles kept "
                 "(~/.cache/sparring/ladder-HASH)")
      ->type_name("DIR");
  app.add_option("--name", command->ladderWorker, "worker: its name, as worker-add gave it")
      ->type_name("N");
  app.add_option("--token-file", command->ladderTokenFile,
                 "worker: the file its token is in (else SPARRING_WORKER_TOKEN)")
      ->type_name("F");
  app.add_option("--lease", lease, "worker: seconds a battle is held between renewals (60)")
      ->type_name("S");
  app.add_option(
         "ACTION DIR ...", words,
         std::string("new DIR, add DIR ROBOT..., retire DIR LABEL [VERSION], entries DIR, play "
                     "DIR, table DIR, serve DIR; a robot is a path, or ") +
             kRobotUsage)
      ->type_name("");
  bool printed = false;
  if (!parse(&app, args, command, &printed, error)) return false;
  if (printed) return true;
  const std::vector<std::string> actions = {"new",   "add",    "retire",     "entries",
                                            "play",  "table",  "serve",      "worker",
                                            "worker-add", "worker-clear", "worker-grant"};
  const bool database = !command->ladderDb.empty();
  // Comes before the general check so that a worker action without --db is told what it lacks. It
  // goes by the first letters, as do the later tests of forWorkers, which by then see only actions
  // from the list.
  if (!words.empty() && words[0].rfind("worker", 0) == 0 && !database) {
    *error = "ladder " + words[0] + " is for a ladder in a database: give --db URL";
    return false;
  }
  // Makes the later indexes valid: without a database there must be an action and a folder, with
  // one the action is enough.
  if (words.empty() || (!database && words.size() < 2) ||
      std::find(actions.begin(), actions.end(), words[0]) == actions.end()) {
    *error =
        "ladder takes an action and a folder: new DIR, add DIR ROBOT..., retire DIR "
        "LABEL [VERSION], entries DIR, play DIR, table DIR or serve DIR; or --db URL in place "
        "of DIR, with worker, worker-add NAME, worker-clear NAME and worker-grant ROLE besides";
    return false;
  }
  const bool forWorkers = words[0].rfind("worker", 0) == 0;
  // Leaves entries, play, table and serve, for which a second word can only be a folder. After add
  // and retire such words are robots or a label, and the worker actions take a name.
  if (database && words[0] != "new" && !forWorkers && words.size() >= 2 &&
      words[0] != "add" && words[0] != "retire") {
    *error = "ladder " + words[0] + " --db URL takes no folder: the database is the ladder";
    return false;
  }
  if (database && command->ladderDb.rfind("postgresql://", 0) != 0 &&
      command->ladderDb.rfind("postgres://", 0) != 0) {
    *error = "--db " + command->ladderDb + ": a PostgreSQL database, postgresql://...";
    return false;
  }
  // Puts an empty folder at index 1 so that both forms have the same layout from here on. "add
  // --db URL bot" arrives as add, bot and becomes add, "", bot: the folder is empty and rest
  // starts with bot at index 2, as it would after "add DIR bot".
  if (database) words.insert(words.begin() + 1, "");  // no folder
  // Each action's own options, refused by the others.
  const std::pair<const char*, const char*> owned[] = {
      {"--battles", "play"}, {"--ticks", "play"},   {"--games", "play"},
      {"--keep", "play"},    {"--jobs", "play"},    {"--at-once", "new"},
      {"--json", "table"},   {"--port", "serve"},   {"--max-mb", "add"},
      {"--name", "worker"},  {"--token-file", "worker"}, {"--lease", "worker"}};
  for (const auto& [option, action] : owned) {
    // The one option with two owners: the table names play for --jobs, and a worker may have it
    // too.
    bool also = words[0] == "worker" && std::string(option) == "--jobs";
    if (given(app, option) > 0 && words[0] != action && !also) {
      *error = std::string(option) + " is ladder " + action + "'s";
      return false;
    }
  }
  command->ladderAction = words[0];
  command->ladderDir = words[1];
  std::vector<std::string> rest(words.begin() + 2, words.end());
  // The box's options are play's: a robot is kept as its files and
  // command, and boxed as the play that plays it says.
  if (!readBoxWords(app, boxWords, &command->ladderNoBox, &command->ladderBounds, error)) {
    return false;
  }
  // Compares the values read with a BoxBounds left at its defaults, called plain, and does not
  // count options. A new bound has to be added to this comparison as well as to readBoxWords.
  const BoxBounds bounds = command->ladderBounds, plain;
  bool boxGiven = command->ladderNoBox || bounds.memoryMb != plain.memoryMb ||
                  bounds.tasks != plain.tasks || bounds.files != plain.files ||
                  bounds.tmpMb != plain.tmpMb;
  if (boxGiven && words[0] != "play" && words[0] != "worker") {
    *error =
        "the box's options (--no-box, --memory-mb, --tasks, --files, --tmp-mb) are ladder "
        "play's, which boxes every battle's robots";
    return false;
  }
  if (words[0] == "add") {
    if (rest.empty() && described.empty()) {
      *error = "ladder add takes one robot or more: ladder add DIR ROBOT...";
      return false;
    }
    if (std::string bad = unknownPartner(rest); !bad.empty()) {
      *error = bad;
      return false;
    }
    // Unlike the other readers it does not call boxed.
    command->ladderRobots = robotsOf(rest, described);
  } else if (words[0] == "retire") {
    // Stays 0 when no version is given, and parseCount's lowest value of 1 keeps a typed 0 from
    // meaning the same. The upper limit of 1 << 30 keeps the cast to int below in range.
    long long version = 0;
    if (rest.empty() || rest.size() > 2 ||
        (rest.size() == 2 && (!parseCount(rest[1], 1, &version) || version > 1 << 30))) {
      *error =
          "ladder retire takes a label, and a version from 1 if not its latest: ladder "
          "retire DIR LABEL [VERSION]";
      return false;
    }
    command->ladderLabel = rest[0];
    command->ladderVersion = static_cast<int>(version);
  } else if (words[0] == "worker-add" || words[0] == "worker-clear" ||
             words[0] == "worker-grant") {
    // The test of described is needed beside the count: a --robot leaves one index word in rest,
    // which would otherwise pass as the one name.
    if (rest.size() != 1 || !described.empty()) {
      *error = "ladder " + words[0] + " takes one name: ladder " + words[0] + " --db URL " +
               (words[0] == "worker-grant" ? "ROLE" : "NAME");
      return false;
    }
    (words[0] == "worker-grant" ? command->ladderRole : command->ladderWorker) = rest[0];
  } else if (!rest.empty() || !described.empty()) {
    *error = "ladder " + words[0] + " takes only its folder";
    return false;
  }
  // ladderWorker has two sources that cannot meet: --name is refused above for every action but
  // worker, and worker-add and worker-clear fill it from their one word.
  if (words[0] == "worker" && command->ladderWorker.empty()) {
    *error = "ladder worker takes its name: --name NAME, as worker-add gave it";
    return false;
  }
  if (database && words[0] == "play" && given(app, "--jobs") > 0) {
    *error = "ladder play --db plays no battle itself: its workers do (ladder worker --jobs J)";
    return false;
  }
  long long count = 0;
  if (given(app, "--max-mb") > 0) {
    if (!parseCount(mostMb, 1, &count) || count > 1 << 20) {
      *error = "--max-mb " + mostMb + ": a whole number of MiB from 1";
      return false;
    }
    command->ladderMostMb = count;
  }
  if (given(app, "--keep") > 0) {
    if (keep != "transcripts" && keep != "failures" && keep != "none") {
      *error = "--keep " + keep + ": transcripts, failures or none";
      return false;
    }
    command->ladderKeep = keep == "transcripts" ? Keep::Transcripts
                          : keep == "none"      ? Keep::None
                                                : Keep::Failures;
  }
  // Options of other actions were refused above, so those calls find nothing given and leave the
  // defaults. Port 0 is allowed, for any free port, and a lease runs from 3 to 3600 seconds.
  if (!takeCount(app, "--battles", battles, 1, 1000000000, &command->ladderBattles, error) ||
      !takeCount(app, "--ticks", ticks, 1, 100000, &command->ladderTicks, error) ||
      !takeCount(app, "--games", games, 1, 1000, &command->ladderGames, error) ||
      !takeCount(app, "--jobs", jobs, 1, 1024, &command->ladderJobs, error) ||
      !takeCount(app, "--at-once", atOnce, 1, 1024, &command->ladderAtOnce, error) ||
      !takeCount(app, "--port", port, 0, 65535, &command->ladderPort, error) ||
      !takeCount(app, "--lease", lease, 3, 3600, &command->ladderLease, error)) {
    return false;
  }
  command->ladderJson = json;
  command->kind = Command::Kind::Ladder;
  return true;
}

}  // namespace

// args starts at the command's name, without the program's. A first word that names a command is
// taken as one even if a file of that name exists, so a robot called league has to be given as
// ./league.
bool readCommandLine(const std::vector<std::string>& args, const ShardEnvironment& environment,
                     Command* command, std::string* error) {
  // The guard keeps the start of the range inside an empty list; with no arguments rest is empty
  // and readBattle reports the missing robots.
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (!args.empty() && args[0] == "help") {
    // "help league" is answered by giving the league's reader a lone --help, so it prints the same
    // text as "league --help". help alone, or with a word that is no command, gets the battle's
    // help.
    std::vector<std::string> asked = {"--help"};
    if (!rest.empty() && rest[0] == "league") return readLeague(asked, environment, command, error);
    if (!rest.empty() && rest[0] == "league-table") return readLeagueTable(asked, command, error);
    if (!rest.empty() && rest[0] == "check") return readCheck(asked, command, error);
    if (!rest.empty() && rest[0] == "new") return readNew(asked, command, error);
    if (!rest.empty() && rest[0] == "ladder") return readLadder(asked, command, error);
    return readBattle(asked, command, error);
  }
  if (!args.empty() && args[0] == "league") return readLeague(rest, environment, command, error);
  if (!args.empty() && args[0] == "league-table") return readLeagueTable(rest, command, error);
  if (!args.empty() && args[0] == "check") return readCheck(rest, command, error);
  if (!args.empty() && args[0] == "new") return readNew(rest, command, error);
  if (!args.empty() && args[0] == "ladder") return readLadder(rest, command, error);
  // A slip in a command's name is not a robot to be looked for.
  std::string meant =
      args.empty() || args[0].rfind('-', 0) == 0
          ? ""
          : nearest(args[0], {"check", "league", "league-table", "help", "new", "ladder"});
  // Both conditions are needed. "chek" is one letter from check and is refused when no such file
  // is there; when there is one, it is a robot and the battle goes on. A word with a leading dash
  // is an option and is never compared.
  if (!meant.empty() && access(args[0].c_str(), F_OK) != 0) {
    *error =
        args[0] + " is no command, nor a robot that is there; did you mean sparring " + meant + "?";
    return false;
  }
  return readBattle(args, command, error);
}

// Keeps the arguments in the order they were given. From "--pairs --jobs 4 --ticks 300 --seeds 1-9
// a b" remain "--pairs --ticks 300 a b": --jobs and --seeds go with their values, while --ticks is
// not in this table and stays, like any word that is no league option.
std::vector<std::string> leagueIdentity(const std::vector<std::string>& args) {
  // The table itself says which options are how the league runs.
  CLI::App app;
  LeagueWords words;
  // Only the league's own options are added. The battle's and the box's are unknown here, and
  // being unknown is what keeps them and their values in the identity.
  addLeagueOptions(&app, &words);
  std::vector<std::string> league;
  for (size_t i = 0; i < args.size(); ++i) {
    const CLI::Option* option = nullptr;
    for (const CLI::Option* each : app.get_options()) {
      if (each->check_name(args[i])) option = each;
    }
    // Its seeds are data of their own (league.json's first_seed and last_seed).
    bool seeds = option != nullptr && option->check_name("--seeds");
    // check_name compares whole names, so the joined form --seeds=A-B is matched by its beginning
    // here.
    if (args[i].rfind("--seeds=", 0) == 0) continue;
    if (option == nullptr || (option->get_group() != kHowItRuns && !seeds)) {
      league.push_back(args[i]);
    } else if (option->get_expected_min() > 0) {
      ++i;  // and its value
    }
  }
  return league;
}

}  // namespace sparring
