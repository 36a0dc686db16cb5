/*
** The SQL edition's data layer as the program sets it up: made over the
** composite once the document's objects exist (the edition set-up of
** start-up), taken off the composite before it goes. The report's fields
** hold the layer's fetch buffers, so the report model is emptied while
** the layer that bound them is still there. Outlives nothing it names:
** made after the application, gone before it.
*/
#pragma once

#include <memory>

#include "app/program_main.h"

namespace kes {

class CKesComposite;
class KesCompositeSql;

class SqlDataLayer {
 public:
  SqlDataLayer();
  ~SqlDataLayer();
  SqlDataLayer(const SqlDataLayer&) = delete;
  SqlDataLayer& operator=(const SqlDataLayer&) = delete;

  // The edition set-up start-up runs: installs the layer on the document's
  // composite.
  EditionSetup setup();
  KesCompositeSql* data() const { return m_data.get(); }

 private:
  std::unique_ptr<KesCompositeSql> m_data;
  CKesComposite* m_composite = nullptr;
};

}  // namespace kes
