#include "platform/ui/help.h"

#include "platform/paths.h"
#include "platform/ui/host.h"

namespace kes {

namespace {

std::string pageIn(const std::string& helpFolder, const std::string& name) {
  if (helpFolder.empty() || !isDirectory(helpFolder)) return {};
  std::string page = findFileNoCase(helpFolder, name);
  return !page.empty() && !isDirectory(page) ? page : std::string();
}

}  // namespace

std::string helpTopicPage(const std::string& helpFolder, uint32_t topic) {
  return pageIn(helpFolder, std::to_string(topic) + ".html");
}

bool showHelpTopic(const std::string& helpFolder, uint32_t topic, HelpCommand) {
  std::string page = helpTopicPage(helpFolder, topic);
  if (page.empty()) return false;
  dialogHost().openPage(absolutePath(page));
  return true;
}

bool showHelpContents(const std::string& helpFolder) {
  std::string page = pageIn(helpFolder, "index.html");
  if (page.empty()) return false;
  dialogHost().openPage(absolutePath(page));
  return true;
}

}  // namespace kes
