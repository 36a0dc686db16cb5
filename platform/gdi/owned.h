// Objects of the drawing layer that a driver record names by handle id and
// that the handle table owns: registering hands the object over, deleting
// removes the id and the object together.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/handles.h"

namespace kes::gdi {

template <class T>
uint32_t registerOwned(std::unique_ptr<T> object) {
  return handleTable().add(object.release());
}

template <class T>
bool deleteOwned(uint32_t id) {
  T* object = handleTable().get<T>(id);
  if (!object) return false;
  handleTable().remove(id);
  delete object;
  return true;
}

}  // namespace kes::gdi
