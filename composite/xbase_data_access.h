/*
** XbaseDataAccess: the Xbase edition's data layer as the composite sees
** it. Rows are the record combinations of the Xbase engine's walk; a row
** is found again by its record-number list (one word per file slot in
** use), kept after the position in the work files with the bytes of the
** master's record (when not too long to keep). It holds no state but
** the list of the last combination fetched. The composite owns one and
** installs it in the Xbase edition.
*/
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "data/xbase/composite_xbase.h"
#include "composite/data_access.h"

namespace kes {

class XbaseDataAccess final : public DataAccess {
 public:
  explicit XbaseDataAccess(CKesComposite& composite) : m_composite(composite) {}

  // The next combination: 0, 1 at the end, or the engine's status.
  int FetchNextRow() override;
  int FetchRowAtReference(const uint8_t* reference) override;
  // Prepares the files and positions the master before its first record.
  int RestartQuery() override;
  int PositionWords() const override;
  uint32_t PositionWord(int word) const override;
  uint32_t KeptRowBytes() const override;
  void KeepRow(uint8_t* out) const override;
  // The fields of the pass from the records the walk stands on.
  void ConvertCurrentRow() override { engine().LoadPassValues(); }
  // Opens the slot's table into the engine's slot of the same number.
  int OpenTableSlot(int slot, const char* statement, int option1, int option2,
                    bool useDefaultDatabase) override;
  std::string TableOpenProblem() const override { return m_openProblem; }

 private:
  KesCompositeXbase& engine() const;

  CKesComposite& m_composite;
  std::array<uint32_t, kFileSlots> m_list{};
  std::string m_openProblem;
};

}  // namespace kes
