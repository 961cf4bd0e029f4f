// Checks the #include lines below src/ against the layering table of src/README.md.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/paths.h"

namespace quorlith {
namespace {

namespace fs = std::filesystem;

// The table in memory. Units are folder paths that keep their trailing slash, which the prefix
// tests in unit_of and allows depend on.
struct Layering {
  std::map<std::string, std::vector<std::string>> allowed;  // unit (a folder) -> may include
};

// The backquoted words of a table cell.
std::vector<std::string> quoted_words(const std::string& cell) {
  std::vector<std::string> words;
  for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    words.push_back(cell.substr(open + 1, close - open - 1));
    // The search resumes behind the closing quote, otherwise that quote would be taken as the
    // opening one of the next word.
    open = close + 1;
  }
  return words;
}

// Splits a row that begins with a bar. The scan starts behind that bar and a cell is stored at
// each later one, so text after the last bar is dropped: "| `low/` | | `base/` |" gives three
// cells, the middle one blank.
std::vector<std::string> table_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

Layering parse_layering(std::istream& readme) {
  Layering layering;
  std::string line;
  while (std::getline(readme, line)) {
    if (line.empty() || line[0] != '|') continue;
    const std::vector<std::string> cells = table_cells(line);
    if (cells.size() != 3) continue;
    const std::vector<std::string> unit = quoted_words(cells[0]);
    if (unit.size() != 1) continue;  // the header and the rule
    // The middle column is ignored. If a unit has two rows, the later one replaces the earlier.
    layering.allowed[unit[0]] = quoted_words(cells[2]);
  }
  return layering;
}

// The unit of a file given by its path below src/, or nothing when no row holds it.
std::optional<std::string> unit_of(const Layering& layering, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;  // no unit holds the top level
  for (std::string folder = path.substr(0, slash + 1);;) {
    if (layering.allowed.contains(folder)) return folder;
    // Keeps the subtraction below from wrapping around on a folder of a single character.
    if (folder.size() < 2) return std::nullopt;
    // The search starts before the trailing slash, which would otherwise be found again and leave
    // the folder unshortened. For "low/deep/" it finds the slash after "low".
    const std::size_t up = folder.rfind('/', folder.size() - 2);
    if (up == std::string::npos) return std::nullopt;
    folder.resize(up + 1);
  }
}

// The unit from must have a row, since at() throws for an unknown key. Permission for a folder
// covers the units below it, so `low/` also admits low/deep/. A unit gets no such right to its own
// subfolders: high/ needs an entry to reach high/top/.
bool allows(const Layering& layering, const std::string& from, const std::string& to) {
  if (from == to) return true;
  for (const std::string& word : layering.allowed.at(from)) {
    if (word == "*" || word == to) return true;
    if (word.ends_with('/') && to.starts_with(word)) return true;
  }
  return false;
}

struct Include {
  std::string name;
  bool angle = false;
};

// Works on single lines without running the preprocessor, so an #include counts whatever #if
// surrounds it. Blanks before and after the # are accepted. A line whose name has no closing
// delimiter is skipped.
std::vector<Include> includes_of(std::istream& source) {
  std::vector<Include> out;
  std::string line;
  while (std::getline(source, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) continue;
    const char close = line[i] == '"' ? '"' : '>';
    const std::size_t end = line.find(close, i + 1);
    if (end == std::string::npos) continue;
    out.push_back({line.substr(i + 1, end - i - 1), close == '>'});
  }
  return out;
}

// The included file as a path below src/, or nothing for a header from outside.
std::optional<std::string> resolve(const fs::path& src, const std::string& from,
                                   const Include& include) {
  const auto exists = [&](const fs::path& path) { return fs::is_regular_file(src / path); };
  // Names in angle brackets are never looked up, so they count as outside headers even if src/ has
  // a file of that name.
  if (!include.angle) {
    // A path from src/ takes precedence over one beside the including file. Normalizing removes
    // parts such as "..", which would otherwise mislead the folder search in unit_of.
    if (exists(include.name)) return fs::path(include.name).lexically_normal().string();
    const fs::path beside = fs::path(from).parent_path() / include.name;
    if (exists(beside)) return beside.lexically_normal().string();
  }
  return std::nullopt;
}

std::vector<std::string> violations(const fs::path& src, const Layering& layering) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp" && extension != ".c"))
      continue;
    // Paths must be relative to src/, because the units of the table are written that way.
    const std::string path = entry.path().lexically_relative(src).string();
    const std::optional<std::string> from = unit_of(layering, path);
    // A file without a unit is reported once and its includes are not examined, as there is no row
    // to judge them by.
    if (!from) {
      found.push_back(path + ": its folder has no row");
      continue;
    }
    std::ifstream source(entry.path());
    for (const Include& include : includes_of(source)) {
      const std::optional<std::string> target = resolve(src, path, include);
      if (!target) {
        if (!include.angle) found.push_back(path + ": \"" + include.name + "\" is not below src/");
        continue;
      }
      const std::optional<std::string> to = unit_of(layering, *target);
      // A target without a unit is not reported at this point. If it is a source or header file,
      // the walk over the tree gives it a line of its own.
      if (to && !allows(layering, *from, *to)) {
        found.push_back(path + " (" + *from + ") includes " + *target + " (" + *to + ")");
      }
    }
  }
  // Directory iteration has no specified order, so sorting is what makes the result comparable
  // with a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

// A cycle among the units the table allows to include each other, as "a -> b -> a".
std::optional<std::string> table_cycle(const Layering& layering) {
  std::vector<std::string> units;
  for (const auto& [unit, _] : layering.allowed) units.push_back(unit);
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::optional<std::string> cycle;
  // A std::function rather than a plain lambda, because the body calls itself by name.
  std::function<void(const std::string&)> visit = [&](const std::string& unit) {
    state[unit] = 1;
    path.push_back(unit);
    for (const std::string& next : units) {
      // Self edges must be skipped, as allows() accepts them and each unit would count as a cycle.
      // Once a cycle is known, the remaining edges are passed over.
      if (cycle || next == unit || !allows(layering, unit, next)) continue;
      if (state[next] == 1) {
        std::string text;
        // Starts at the repeated unit rather than at the head of the path, so units that merely
        // lead into the cycle are left out.
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          text += *it + " -> ";
        cycle = text + next;
      } else if (state[next] == 0) {
        visit(next);
      }
    }
    path.pop_back();
    state[unit] = 2;
  };
  for (const std::string& unit : units) {
    if (!cycle && state[unit] == 0) visit(unit);
  }
  return cycle;
}

Layering project_layering() {
  std::ifstream readme(fs::path(testing::source_dir()) / "src" / "README.md");
  return parse_layering(readme);
}

TEST(IncludeLayering, SourcesIncludeOnlyWhatTheTableAllows) {
  const Layering layering = project_layering();
  // An unreadable README would give an empty table. These two checks report that directly instead
  // of as a missing row for each source file.
  ASSERT_TRUE(layering.allowed.contains("base/"));
  ASSERT_TRUE(layering.allowed.contains("synthesizer/"));
  const std::vector<std::string> found =
      violations(fs::path(testing::source_dir()) / "src", layering);
  std::string text;
  for (const std::string& line : found) text += line + "\n";
  EXPECT_TRUE(found.empty()) << text;
}

TEST(IncludeLayering, TheTableHasNoCycle) {
  const std::optional<std::string> cycle = table_cycle(project_layering());
  // The optional is dereferenced only when the expectation fails, which is exactly when it holds a
  // value.
  EXPECT_FALSE(cycle.has_value()) << *cycle;
}

// The check itself, on a small tree of its own.
TEST(IncludeLayering, FindsEdgesTheTableDoesNotAllow) {
  // The `*` lets high/top/ include high/, but high/ is not granted high/top/ in return, so the
  // table stays free of cycles.
  std::istringstream readme(
      "| unit | holds | may include |\n"
      "| --- | --- | --- |\n"
      "| `base/` | | |\n"
      "| `low/` | | `base/` |\n"
      "| `high/` | | `base/` `low/` |\n"
      "| `high/top/` | | `*` |\n");
  const Layering layering = parse_layering(readme);
  EXPECT_FALSE(table_cycle(layering).has_value());

  const fs::path src = fs::path(::testing::TempDir()) / "ql_layering_src";
  // Files left by an interrupted run would show up as additional violations.
  fs::remove_all(src);
  fs::create_directories(src / "base");
  fs::create_directories(src / "low" / "deep");
  fs::create_directories(src / "high" / "top");
  fs::create_directories(src / "stray");
  const auto write = [&](const fs::path& path, const std::string& text) {
    std::ofstream(src / path) << text;
  };
  write("base/error.h", "#include <vector>\n");
  write("loose.h", "");
  write("high/top/synth.h", "#include \"high/h.h\"\n#include \"base/error.h\"\n");
  // deep/d.h is found beside this file as low/deep/d.h. That folder has no row and falls back to
  // low/, so the include stays within one unit.
  write("low/l.h", "#include \"base/error.h\"\n  #  include \"deep/d.h\"\n");
  write("low/deep/d.h", "#include \"high/h.h\"\n");
  write("high/h.h", "#include \"low/l.h\"\n#include \"top/synth.h\"\n#include \"gone.h\"\n");
  write("stray/s.h", "");

  // The order is that of plain string sorting: "high/h.h (" precedes "high/h.h:" because a space
  // sorts before a colon.
  EXPECT_EQ(violations(src, layering), (std::vector<std::string>{
                                           "high/h.h (high/) includes high/top/synth.h (high/top/)",
                                           "high/h.h: \"gone.h\" is not below src/",
                                           "loose.h: its folder has no row",
                                           "low/deep/d.h (low/) includes high/h.h (high/)",
                                           "stray/s.h: its folder has no row",
                                       }));

  std::istringstream cyclic(
      "| `base/` | | `low/` |\n"
      "| `low/` | | `base/` |\n");
  EXPECT_EQ(table_cycle(parse_layering(cyclic)), "base/ -> low/ -> base/");
  fs::remove_all(src);
}

}  // namespace
}  // namespace quorlith
