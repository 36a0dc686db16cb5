/*
 * Works on paths as text for the HTML export, going to the disk just to test a path or to make one
 * folder. Folder and file name are cut at the last separator of either kind, so the two pieces
 * joined give the path back. A relative path comes from comparing two folders part by part and
 * counting the leading parts they share. No state is kept between calls.
 */
#include "output/html_paths.h"

#include <sys/stat.h>

#include <vector>

#include "platform/char_case.h"
#include "platform/paths.h"

namespace kes {

namespace {

constexpr uint32_t kChartHashFactors[4] = {0xABCDEFAB, 0xBCDEFABC, 0xCDEFABCD, 0xDEFABCDE};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A path in the stored form ("\", drive letters) or in this system's.
bool backslashForm(std::string_view path) {
  return path.find('\\') != std::string_view::npos || (path.size() >= 2 && path[1] == ':');
}

char separatorOf(std::string_view path) { return backslashForm(path) ? '\\' : '/'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The parts of a folder; a network path keeps "\\" on its first part.
std::vector<std::string> folderParts(std::string_view dir) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < dir.size()) {
    while (i < dir.size() && isSeparator(dir[i])) ++i;
    size_t start = i;
    while (i < dir.size() && !isSeparator(dir[i])) ++i;
    if (i > start) parts.emplace_back(dir.substr(start, i - start));
  }
  // "\\srv\share" gives "\\srv" and "share", so a server does not match an ordinary folder of the
  // same name.
  if (dir.substr(0, 2) == "\\\\" && !parts.empty()) parts.front().insert(0, "\\\\");
  return parts;
}

// Drive and folder of a path (everything up to its last separator).
std::string_view folderOf(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) return path.substr(0, last + 1);
  // A drive without a separator still counts as the folder: "C:page.htm" splits into "C:" and
  // "page.htm".
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  return {};
}

// File name and extension of a path.
std::string_view fileNameOf(std::string_view path) { return path.substr(folderOf(path).size()); }

}  // namespace

bool HtmlPathHelper::FileExists(std::string_view imageDir, std::string_view name, std::string& out) {
  out.assign(imageDir);
  // An empty directory gets no separator, since one would turn the plain name into a path from the
  // root.
  if (!out.empty() && !isSeparator(out.back())) out += separatorOf(imageDir);
  out += name;
  return pathExists(out);
}

bool HtmlPathHelper::FileExistsForPath(std::string_view imageDir, std::string_view fullPath,
                                       std::string& out) {
  return FileExists(imageDir, fileNameOf(fullPath), out);
}

void HtmlPathHelper::EnsureDirectory(std::string_view imageDir) {
  if (imageDir.empty()) return;
  std::string dir(imageDir);
  // The root "/" becomes empty here, which the next test catches.
  if (isSeparator(dir.back())) dir.pop_back();
  if (dir.empty() || isDirectory(dir)) return;
  ::mkdir(dir.c_str(), 0777);
}

int HtmlPathHelper::MakeRelativePath(std::string_view fromPath, std::string_view toPath, std::string& out) {
  int result = RelativeDirectory(folderOf(fromPath), folderOf(toPath), out);
  out += fileNameOf(toPath);
  return result;
}

int HtmlPathHelper::RelativeDirectory(std::string_view baseDir, std::string_view targetDir, std::string& out) {
  baseDir = trimBlanks(baseDir);
  targetDir = trimBlanks(targetDir);
  out.clear();
  // One path in the stored form is enough for both to be compared without case and joined with
  // "\".
  const bool stored = backslashForm(baseDir) || backslashForm(targetDir);
  const char sep = stored ? '\\' : '/';
  std::vector<std::string> base = folderParts(baseDir);
  std::vector<std::string> target = folderParts(targetDir);
  size_t common = 0;
  while (common < base.size() && common < target.size() &&
         (stored ? equalNoCase1252(base[common], target[common]) : base[common] == target[common]))
    ++common;
  // From "C:\a\b\" to "C:\a\img\" two parts are shared, so "b" becomes "..\" and "img\" follows.
  // Equal folders leave out empty.
  if (common > 0) {
    for (size_t i = common; i < base.size(); ++i) (out += "..") += sep;
    for (size_t i = common; i < target.size(); ++i) (out += target[i]) += sep;
    return 1;
  }
  if (target.empty()) return 1;
  std::string dir(targetDir);
  if (!isSeparator(dir.back())) dir += sep;
  if (dir.find(':') != std::string::npos || dir.starts_with("\\\\")) out = "file:///";
  out += dir;
  return 0;
}

uint32_t hashChartPath(std::string_view path) {
  uint32_t h = 0;
  // The byte cast keeps characters above 127 from being sign-extended, and the sum wraps modulo
  // 2^32 as part of the result.
  for (size_t i = 0; i < path.size(); ++i)
    h = h * 8 + uint32_t(uint8_t(upper1252(path[i]))) * kChartHashFactors[i % 4];
  return h;
}

std::string HtmlPathHelper::ImageType(std::string_view configured) {
  if (configured.empty() || configured.find_first_of("/\\") != std::string_view::npos ||
      configured.find("..") != std::string_view::npos)
    return "JPG";
  return std::string(configured);
}

std::string HtmlPathHelper::ImageDirectoryFor(std::string_view configured, std::string_view page) {
  const size_t slash = page.find_last_of("/\\");
  if (!configured.empty()) {
    const bool absolute = isSeparator(configured[0]) || (configured.size() > 1 && configured[1] == ':');
    // "img" with the page "/out/r.htm" gives "/out/img"; a page without a folder leaves the name
    // unchanged.
    if (absolute || slash == std::string_view::npos) return std::string(configured);
    return std::string(page.substr(0, slash + 1)).append(configured);
  }
  const size_t dot = page.find_last_of('.');
  // A dot inside a folder name is no extension: "/v1.2/page" gives "/v1.2/page_files", but
  // "/out/r.htm" gives "/out/r".
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    return std::string(page.substr(0, dot));
  return std::string(page).append("_files");
}

}  // namespace kes
