/*
** Help topics. The program's help is a folder of pages, one a topic,
** named after the topic number ("1062.html"); the help file the program
** locates is that folder. Asking for a topic opens its page in the
** user's viewer when the page exists and does nothing otherwise, so the
** topic numbers the dialogs carry stay meaningful without a help system.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kes {

// How help was asked for; every kind opens the same page.
enum class HelpCommand : uint8_t {
  Context,      // Help button, F1
  WhatsThis,    // help on one control
  ContextMenu,  // right click on a control
  Contents,     // the help's contents ("index.html")
};

// The page of a topic in the help folder, or empty when there is none.
std::string helpTopicPage(const std::string& helpFolder, uint32_t topic);
// Opens the topic's page; true when there was one.
bool showHelpTopic(const std::string& helpFolder, uint32_t topic,
                   HelpCommand command = HelpCommand::Context);
bool showHelpContents(const std::string& helpFolder);
// What asking for help does where no help is installed (no folder, or
// one with neither the topic's page nor the contents): the program tells
// the user so. A topic without its page opens the contents instead.
void setNoHelpHandler(std::function<void()> handler);

}  // namespace kes
