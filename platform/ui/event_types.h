/*
** Event types registered by name, once per process: windows that talk to
** each other through their own messages (a drag between field lists)
** agree on a type by its name. A name also serves as a plain key.
*/
#pragma once

#include <string_view>

namespace kes {

// The event type of a name: the same for every call with that name.
int registeredEventType(std::string_view name);

}  // namespace kes
