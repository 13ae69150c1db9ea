// The files of a league's table written, and the league-table command.
#include "sparring/league/league_table_files.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "sparring/common/files.h"
#include "sparring/league/league_picture.h"
#include "sparring/league/league_text.h"
#include "sparring/league/shard.h"
#include "sparring/records/file_names.h"

namespace sparring {

// Makes one table from the results of several folders and derives the text, the picture and the
// ratings from it, so the three agree. The command checks that each folder's results can be read
// before it makes or writes anything. It then reads them, has the table written, and reports from
// the table handed back what was skipped, missing or mixed.
std::string writeLeagueTable(const std::string& into, const std::vector<FolderResults>& folders,
                             LeagueTable* made, const std::string& after, std::string* error) {
  LeagueTable table = makeLeagueTable(folders);
  std::vector<ShareRecord> records(folders.size());
  bool recorded = true;
  // Once one folder's record can't be read, the && skips the rest, and the table isn't checked for
  // missing shares at all.
  for (size_t i = 0; i < folders.size(); ++i)
    recorded = recorded && readShareRecord(folders[i].folder, &records[i]);
  std::vector<std::string> names;
  for (const FolderResults& folder : folders) names.push_back(folder.folder);
  if (recorded) table.incomplete = missingShares(records, table.battlesIn, names, &table.mixed);
  std::string text = formatLeagueTable(table) + after;
  // The first failed write stops the chain; files already written stay.
  bool written = writeWhole(fileIn(into, kLeagueTableFile), text, error) &&
                 writeWhole(fileIn(into, kLeaguePictureFile), drawLeagueTable(table), error) &&
                 writeWhole(fileIn(into, kRatingsFile), ratingsJson(table), error);
  // Moved only after its last use, and also when a write failed, so the caller can still report
  // bad lines.
  if (made != nullptr) *made = std::move(table);
  return written ? text : "";
}

int leagueTableCommand(const std::vector<std::string>& folders, const std::string& out) {
  for (const std::string& dir : folders) {
    if (access(fileIn(dir, kResultsFile).c_str(), R_OK) != 0) {
      std::cerr << "sparring: no results in " << dir << " (" << dir << "/results.jsonl)\n";
      return 1;
    }
  }
  // Without `out`, `folders` must not be empty.
  std::string into = !out.empty() ? out : folders[0];
  if (!out.empty() && !makeFolders(into)) {
    std::cerr << "sparring: cannot make " << into << ": " << strerror(errno) << "\n";
    return 1;
  }
  LeagueTable table;
  std::string error;
  std::vector<FolderResults> results;
  for (const std::string& folder : folders) results.push_back(readFolderResults(folder));
  std::string text = writeLeagueTable(into, results, &table, "", &error);
  for (const std::string& bad : table.badLines) std::cerr << "sparring: " << bad << "\n";
  // With 12 lines skipped and 10 of them listed, this reports 2 more.
  if (table.skippedLines > static_cast<int>(table.badLines.size())) {
    std::cerr << "sparring: and " << table.skippedLines - table.badLines.size()
              << " more lines that are no battle's result\n";
  }
  // The files are already written here; no battles and no skipped lines is not an error.
  if (table.battles == 0 && table.skippedLines > 0) {
    std::cerr << "sparring: no battle's result could be read\n";
    return 1;
  }
  if (!table.incomplete.empty())
    std::cerr << "sparring: the table is not of one whole league: " << table.incomplete << "\n";
  if (text.empty()) {
    std::cerr << "sparring: cannot write the table into " << into << ": " << error << "\n";
    return 1;
  }
  std::cout << text;
  // A missing share alone still exits 0.
  return table.mixed ? 1 : 0;
}

}  // namespace sparring
