/*
 * Turns a topic number into a page file and hands its absolute path to the current dialog host. A
 * topic without a page falls through to the contents page, and when that is missing too, to the
 * single process-wide handler, if one is set.
 */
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

std::function<void()>& noHelpHandler() {
  static std::function<void()> handler;
  return handler;
}

bool openOrTell(const std::string& page) {
  if (page.empty()) {
    if (noHelpHandler()) noHelpHandler()();
    return false;
  }
  dialogHost().openPage(absolutePath(page));
  return true;
}

}  // namespace

std::string helpTopicPage(const std::string& helpFolder, uint32_t topic) {
  return pageIn(helpFolder, std::to_string(topic) + ".html");
}

void setNoHelpHandler(std::function<void()> handler) { noHelpHandler() = std::move(handler); }

bool showHelpTopic(const std::string& helpFolder, uint32_t topic, HelpCommand) {
  std::string page = helpTopicPage(helpFolder, topic);
  if (!page.empty()) return openOrTell(page);
  // The result stays false even when the contents page opens: it tells only whether the topic had
  // its own page.
  showHelpContents(helpFolder);
  return false;
}

bool showHelpContents(const std::string& helpFolder) { return openOrTell(pageIn(helpFolder, "index.html")); }

}  // namespace kes
