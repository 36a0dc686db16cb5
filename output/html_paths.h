/*
** Paths of the image files an HTML export writes: a name joined to the
** image directory, the image directory made when missing, and an image
** path as the HTML page refers to it (relative to the page when the two
** share a leading folder, else an absolute form).
**
** Paths written with "\" (drive letters, network shares) keep "\" and
** compare folder names without case, as they were stored; paths written
** with "/" keep "/" and compare exactly, as the file system does.
*/
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// The hash of a chart file name: for each character at position i, times
// 8 plus its upper case times a constant chosen by i mod 4.
uint32_t hashChartPath(std::string_view path);

class HtmlPathHelper {
 public:
  // out := imageDir, one separator when it is not empty and does not end
  // in one, then name. True when a file or folder of that path exists.
  static bool FileExists(std::string_view imageDir, std::string_view name, std::string& out);
  // The same with the file name and extension of a full path.
  static bool FileExistsForPath(std::string_view imageDir, std::string_view fullPath, std::string& out);
  // Makes the image directory when nothing of its name is a directory.
  // Only the last level is made; a failure is not reported.
  static void EnsureDirectory(std::string_view imageDir);
  // out := the file toPath as seen from the folder of the file fromPath.
  // 1 when out is relative (or empty), 0 for an absolute form.
  static int MakeRelativePath(std::string_view fromPath, std::string_view toPath, std::string& out);
  // The folder step of MakeRelativePath: out ends with a separator.
  static int RelativeDirectory(std::string_view baseDir, std::string_view targetDir, std::string& out);
  // The folder an export of the page pagePath writes its images into: the
  // options' folder (taken from the page's folder when relative), else
  // one named after the page beside it.
  static std::string ImageDirectoryFor(std::string_view configured, std::string_view pagePath);
  // The picture type the images are written in: the options' ("JPG",
  // "GIF", "BMP" or any typed), or "JPG" for none and for one that would
  // lead out of the image folder (it ends every file's name).
  static std::string ImageType(std::string_view configured);
};

}  // namespace kes
