/*
 * Looks drivers up by library name in a constant table and finds their files through the locator
 * method whose pointer each entry holds.
 */
#include "output/driver_table.h"

#include <QString>

namespace kes {

const OutputDriverInfo* findOutputDriver(std::string_view library) {
  QString name = QString::fromLatin1(library.data(), qsizetype(library.size()));
  for (const OutputDriverInfo& d : kOutputDrivers)
    if (name.compare(QLatin1String(d.library), Qt::CaseInsensitive) == 0) return &d;
  return nullptr;
}

std::string locateOutputDriver(const OutputDriverInfo& driver, const CExplicitLibraryManager& locator) {
  return (locator.*driver.locate)();
}

}  // namespace kes
