/*
 * Gives each distinct name one Qt event type number, kept for the life of the process in a table
 * that a mutex guards.
 */
#include "platform/ui/event_types.h"

#include <QEvent>
#include <map>
#include <mutex>
#include <string>

namespace kes {

int registeredEventType(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, int, std::less<>> types;
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = types.find(name); it != types.end()) return it->second;
  const int type = QEvent::registerEventType();
  types.emplace(std::string(name), type);
  return type;
}

}  // namespace kes
