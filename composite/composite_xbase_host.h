/*
** CompositeXbaseHost: the composite as the Xbase engine sees it. It
** answers the engine's questions from the composite it belongs to and
** from that composite's document, if any; it holds no state of its own.
*/
#pragma once

#include "data/xbase/xbase_host.h"

namespace kes {

class CKesComposite;

class CompositeXbaseHost final : public XbaseHost {
 public:
  explicit CompositeXbaseHost(CKesComposite& composite) : m_composite(composite) {}

  FieldRecord* firstField() const override;
  int fieldCount() const override;
  FieldRecord* FieldByIndex(uint32_t index) const override;
  FieldRecord* NewFieldRecord() override;
  void DeleteField(FieldRecord* field, uint32_t options) override;
  void FreeMemoBuffers(FieldRecord* field) override;
  // Through the document; a composite without one caps the width at 254.
  void SetFieldWidth(FieldRecord* field, int width, bool noWrap) override;
  XbaseTextWidths textWidths() const override;
  FieldRecord* FindCalcUsingField(int index) const override;
  FieldRecord* FindCalcUsingTable(int slot) const override;
  void ClearFieldMarksOnly() override;
  void SetBlockingField(FieldRecord* field) override;
  uint32_t passMask() const override;
  long recordsRead() const override;
  void StoreFieldValue(FieldRecord* field) override;
  uint64_t runListsStamp() const override;
  void EvaluateChainField(FieldRecord* field) override;
  bool WriteEmptyPlainValue(uint8_t* value, uint32_t type) const override;
  int valueBufferSize(const FieldRecord* field) const override;
  int previousValueSize(const FieldRecord* field) const override;
  int status() const override;
  void SetStatusOnce(int code) override;
  void ShowNotice(std::string_view text) override;
  void ClearStatus() override;
  CollationSettings collation() const override;
  KesDocXbase* documentState() override;
  void MakeTableAlias(const std::string& path, std::string& alias) override;
  FieldRecord* ApplyFieldDictionary(int slot, FieldRecord* first, const std::string& path,
                                    const std::string& alias) override;
  void ApplyDictionaryToNoTable() override;
  void ClearQueryResults() override;
  int EvaluateQuery(int slot, int field) override;

 private:
  CKesComposite& m_composite;
};

}  // namespace kes
