// A result line packed against what such lines hold.
#include "sparring/ladder/line_coding.h"

#include <zlib.h>

#include "sparring/common/json.h"

namespace sparring {

namespace {

/// The packing's byte.
constexpr char kDeflated = 1;

/// What every line holds: the sentences its fields take most, then a line
/// of format 2 of a ladder's battle of two, its robots' own words left out.
/// Never to be changed, or the lines packed against it could no longer be
/// read: a later packing gets a byte and a dictionary of its own.
constexpr const char kLineWords[] =
    R"(, "robot 1 won", "robot 2 won", "nobody survived", "2 robots survived", "it ended early,)"
    R"( before the battle: it exited with status 1", "problem_kind": "crash", "hang", "flood", )"
    R"("start", "options", "protocol", "limit", "exit", "bound", "cgroup v2, all its processes")"
    R"(, "cgroup v2 and RLIMIT_NPROC", "RLIMIT_DATA, each process", "RLIMIT_NPROC, in its user )"
    R"(namespace", "none: Unix sockets alone, abstract ones kept in the box by Landlock", "a lo)"
    R"(opback of its own; Unix sockets by path kept in the box by Landlock", {"battle": "battle)"
    R"(-0000000001", "entrants": [2, 4], "format": 2, "seed": 1, "games": 1, "ticks": 108, "tar)"
    R"(get": false, "stopped": null, "robots": [{"number": 1, "program": "robots/", "args": [],)"
    R"( "dir": "", "label": "", "name": "", "colour": "3399FF", "points": 0, "wins": 0, "damage)"
    R"(_dealt": 0.0000, "damage_taken": 110.5132, "shots": 0, "hits": 0, "energy": 0.0000, "exi)"
    R"(t_status": 0, "problem": null, "problem_kind": null, "backstop": false, "warnings": 0, ")"
    R"(stderr_bytes": 0, "box": {"memory_mb": 1024, "memory_by": "cgroup v1, all its processes")"
    R"(, "tasks": 256, "tasks_by": "cgroup v1 and RLIMIT_NPROC", "files": 1024, "files_by": "RL)"
    R"(IMIT_NOFILE, each process", "tmp_mb": 256, "tmp_by": "tmpfs size", "network": "none: Uni)"
    R"(x sockets alone, kept in the box by Landlock"}, "think_us": {"mean": 2.3, "p99": 4, "max)"
    R"(": 13}}, {"number": 2, "program": "robots/", "args": [], "dir": "", "label": "", "name":)"
    R"( "", "colour": "ABEEBB", "points": 1, "wins": 1, "damage_dealt": 110.5132, "damage_taken)"
    R"(": 38.0000, "shots": 39, "hits": 7, "energy": 30.7352, "exit_status": 0, "problem": null)"
    R"(, "problem_kind": null, "backstop": false, "warnings": 0, "stderr_bytes": 0, "box": {"me)"
    R"(mory_mb": 1024, "memory_by": "cgroup v1, all its processes", "tasks": 256, "tasks_by": ")"
    R"(cgroup v1 and RLIMIT_NPROC", "files": 1024, "files_by": "RLIMIT_NOFILE, each process", ")"
    R"(tmp_mb": 256, "tmp_by": "tmpfs size", "network": "none: Unix sockets alone, kept in the )"
    R"(box by Landlock"}, "think_us": {"mean": 3.1, "p99": 8, "max": 8}}], "game_results": [{"g)"
    R"(ame": 1, "ticks": 108, "winner": 2, "points": [0, 1], "outcome": "robot 2 won"}]})";

std::string dictionaryOf(const std::string& words) { return std::string(kLineWords) + words; }

/// The CRC-32 of `text`, as four bytes, lowest first.
std::string checkOf(const std::string& text) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  std::string bytes(4, '\0');
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<char>((crc >> (8 * k)) & 0xff);
  return bytes;
}

}  // namespace

std::string entrantWords(const std::vector<const LadderEntry*>& entrants) {
  // Each as its line tells it: its number, the program it ran from its
  // kept files, its label.
  std::string words;
  for (size_t place = 0; place < entrants.size(); ++place) {
    const LadderEntry* entry = entrants[place];
    if (entry == nullptr) continue;
    Json command;
    std::string program = parseJson(entry->command, &command) ? command["program"].text : "";
    words += "{\"number\": " + std::to_string(place + 1) + ", \"program\": \"robots/" +
             entry->hash + "/" + program + "\", \"args\": [], \"dir\": \"\", \"label\": " +
             jsonString(entry->label) + ", \"name\": \"";
  }
  return words;
}

std::string packLine(const std::string& line, const std::string& words) {
  std::string dictionary = dictionaryOf(words);
  z_stream stream{};
  // Raw DEFLATE, its window the whole 32 KiB, the dictionary in it.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return line;
  std::string packed = std::string(1, kDeflated) + checkOf(line);
  bool whole =
      deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                           static_cast<uInt>(dictionary.size())) == Z_OK;
  std::string out(deflateBound(&stream, static_cast<uLong>(line.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(line.data()));
  stream.avail_in = static_cast<uInt>(line.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  whole = whole && deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Where it cannot be packed, it is kept as it is: still a line.
  return whole ? packed + out : line;
}

bool unpackLine(const std::string& packed, const std::string& words, std::string* line) {
  if (!packed.empty() && packed[0] == '{') {
    *line = packed;
    return true;
  }
  if (packed.size() < 5 || packed[0] != kDeflated) return false;
  std::string dictionary = dictionaryOf(words);
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  bool whole =
      inflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(dictionary.data()),
                           static_cast<uInt>(dictionary.size())) == Z_OK;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 5));
  stream.avail_in = static_cast<uInt>(packed.size() - 5);
  std::string out;
  char block[16384];
  int code = Z_OK;
  while (whole && code == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(block);
    stream.avail_out = sizeof block;
    code = inflate(&stream, Z_NO_FLUSH);
    out.append(block, sizeof block - stream.avail_out);
    // A line is a line: what unpacks to more than any battle writes is no line.
    if (out.size() > (64u << 20)) code = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  // Unpacked against other words, or damaged, it is not the line it was.
  if (!whole || code != Z_STREAM_END || checkOf(out) != packed.substr(1, 4)) return false;
  *line = std::move(out);
  return true;
}

}  // namespace sparring
