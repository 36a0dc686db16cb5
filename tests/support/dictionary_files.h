// Data dictionary files for the tests of both editions: the field
// dictionary (dictfld.dbf with its memo file and compound index) and the
// table dictionary, written with the sample writers.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "samples/writers/dbf_writer.h"
#include "tests/support/testsupport.h"

namespace kes::test {

// One row of the field dictionary as the fixture writes it.
struct DictRowSpec {
  std::string table, field, comment;
  // These flags go into the record as they stand, without charValue, so each must be one character
  // to fill its one-byte logical field.
  std::string hide = "F", filterHide = "F", instHide = "F", extended = "F";
  std::string type, sizeDisp, decDisp, formDisp, alignDisp, security;
  std::string formula;  // a calculation's text: the row is a calculation
  // A deleted row still gets its record number and its index key; just the mark in the record
  // differs.
  bool deleted = false;
  std::string owner = "ADMIN", source = "KESTEST";
};

// Fills the four parts tests vary most; the rest keep the defaults of DictRowSpec, and a caller
// sets formula on the result to make a calculation.
inline DictRowSpec dictRow(const std::string& table, const std::string& field, const std::string& comment,
                    const std::string& hide = "F") {
  DictRowSpec r;
  r.table = table;
  r.field = field;
  r.comment = comment;
  r.hide = hide;
  return r;
}

// Shared by the layout, the record values and the index keys, so a width changed here changes in
// all three.
constexpr int kDdOwner = 10, kDdTable = 20, kDdField = 12, kDdSource = 10;

// The order of the fields here must be the order in which writeFieldDictionary lists a record's
// values.
inline ixw::DbfLayout dictLayout(bool withComment, int formulaWidth) {
  ixw::DbfLayout l;
  l.version = 0xF5;
  l.fields = {{"OWNER", 'C', kDdOwner},     {"TABLE_NAME", 'C', kDdTable}, {"FIELD_NAME", 'C', kDdField},
              {"DATASRC", 'C', kDdSource},  {"EXTENDED", 'L', 1},          {"FIELD_HIDE", 'L', 1},
              {"FILTR_HIDE", 'L', 1},       {"INST_HIDE", 'L', 1},         {"FORMULA", 'M', formulaWidth},
              {"FLD_TYPE", 'C', 1},         {"SIZE_DISP", 'C', 5},         {"DEC_DISP", 'C', 3},
              {"FORM_DISP", 'C', 1},        {"ALIGN_DISP", 'C', 1},        {"SECURITY", 'C', 6}};
  // Last, so that leaving it out moves no other field.
  if (withComment) l.fields.push_back({"COMMENT", 'C', 30});
  return l;
}

struct DictFiles {
  // dir has no slash at its end (useDictionary adds one); table and index are whole paths.
  std::string dir, table, index;
};

// Points the settings block's dictionary paths at d.
template <class SettingsBlock>
void useDictionary(SettingsBlock& block, const DictFiles& d) {
  block.dictionaryDir = d.dir + "/";
  block.dictionaryTable = d.table;
  block.dictionaryIndex = d.index;
}

// Writes dictfld.dbf, .fpt and .cdx; keyLengthChange changes the
// "dictfld" tag's key length from the four widths; a FORMULA 10 wide keeps
// its block number as digits.
inline DictFiles writeFieldDictionary(const std::string& name, const std::vector<DictRowSpec>& rows,
                               bool withComment = true, int keyLengthChange = 0, int formulaWidth = 4) {
  DictFiles d;
  d.dir = scratchDir(name);
  d.table = d.dir + "/dictfld.dbf";
  d.index = d.dir + "/dictfld.cdx";
  // Formula texts in row order, rows without one skipped; memoAt later walks the blocks in the
  // same order. Rows with formulas "", "A", "", "B" get block 0, blocks[0], 0 and blocks[1].
  std::vector<std::string> memos;
  for (const DictRowSpec& r : rows)
    if (!r.formula.empty()) memos.push_back(r.formula);
  ixw::MemoFile memo = ixw::fptFile(memos, 64);
  ixw::DbfLayout layout = dictLayout(withComment, formulaWidth);
  std::vector<std::string> records;
  std::vector<ixw::KeyEntry> fieldKeys, calcKeys;
  size_t memoAt = 0;
  for (const DictRowSpec& r : rows) {
    uint32_t block = r.formula.empty() ? 0 : memo.blocks[memoAt++];
    // In the order of dictLayout. A formulaWidth of 4 stores the block as le32Value, any other
    // width as memoValue.
    std::vector<std::string> v = {
        ixw::charValue(r.owner, kDdOwner), ixw::charValue(r.table, kDdTable), ixw::charValue(r.field, kDdField),
        ixw::charValue(r.source, kDdSource), r.extended, r.hide, r.filterHide, r.instHide,
        formulaWidth == 4 ? ixw::le32Value(block) : ixw::memoValue(block),
        ixw::charValue(r.type, 1), ixw::charValue(r.sizeDisp, 5), ixw::charValue(r.decDisp, 3),
        ixw::charValue(r.formDisp, 1), ixw::charValue(r.alignDisp, 1), ixw::charValue(r.security, 6)};
    if (withComment) v.push_back(ixw::charValue(r.comment, 30));
    records.push_back(ixw::recordBytes(r.deleted, v));
    // Taken after the push, so record numbers start at 1.
    const uint32_t number = uint32_t(records.size());
    // The key parts are cut from the same widths as the record's fields, so that they match what
    // the index expressions yield.
    const std::string owner = ixw::charValue(r.owner, kDdOwner), table = ixw::charValue(r.table, kDdTable),
                      field = ixw::charValue(r.field, kDdField), source = ixw::charValue(r.source, kDdSource);
    // A row is in one tag or the other, never both. The calculation key starts with "C" and has
    // the source before the field, as calcSpec.expression does.
    if (r.formula.empty()) fieldKeys.push_back({owner + table + field + source, number});
    else calcKeys.push_back({"C" + owner + table + source + field, number});
  }
  auto byKey = [](const ixw::KeyEntry& a, const ixw::KeyEntry& b) { return a.key < b.key; };
  // Entries go to cdxFile in key order; the stable sort leaves rows with equal keys in record
  // order.
  std::stable_sort(fieldKeys.begin(), fieldKeys.end(), byKey);
  std::stable_sort(calcKeys.begin(), calcKeys.end(), byKey);
  ixw::FoxSpec fieldSpec, calcSpec;
  // 10 + 20 + 12 + 10 = 52, so a keyLengthChange of -2 gives 50. The keys are then refitted to
  // that length; the "dictcalc" tag stays at 53.
  fieldSpec.keyLength = kDdOwner + kDdTable + kDdField + kDdSource + keyLengthChange;
  for (auto& k : fieldKeys) k.key = ixw::textKey(k.key, fieldSpec.keyLength);
  fieldSpec.expression = "OWNER+TABLE_NAME+FIELD_NAME+DATASRC";
  calcSpec.keyLength = 1 + kDdOwner + kDdTable + kDdSource + kDdField;
  calcSpec.expression = "\"C\"+OWNER+TABLE_NAME+DATASRC+FIELD_NAME";
  writeFile(d.table, ixw::dbfFile(layout, records));
  writeFile(d.dir + "/dictfld.fpt", memo.bytes);
  writeFile(d.index, ixw::cdxFile({{"dictfld", fieldKeys, fieldSpec}, {"dictcalc", calcKeys, calcSpec}}));
  return d;
}

// dicttabl.dbf and its index in dir: table name, owner, source, alias.
inline void writeTableDictionary(const std::string& dir, const std::vector<std::vector<std::string>>& rows) {
  ixw::DbfLayout l;
  l.fields = {{"TABLE_NAME", 'C', 20}, {"OWNER", 'C', 10}, {"DATASRC", 'C', 10}, {"TABL_ALIAS", 'C', 16}};
  std::vector<std::string> records;
  std::vector<ixw::KeyEntry> keys;
  // Each row needs at least four texts, as they are read without a check.
  for (const auto& r : rows) {
    records.push_back(ixw::recordBytes(false, {ixw::charValue(r[0], 20), ixw::charValue(r[1], 10),
                                               ixw::charValue(r[2], 10), ixw::charValue(r[3], 16)}));
    // Table first, then owner and source, unlike the field dictionary, whose keys start with the
    // owner. The alias is not part of the key.
    keys.push_back({ixw::charValue(r[0], 20) + ixw::charValue(r[1], 10) + ixw::charValue(r[2], 10),
                    uint32_t(records.size())});
  }
  // Not a stable sort: rows alike in table, owner and source may come in either order.
  std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.key < b.key; });
  ixw::FoxSpec keyShape;
  // The three key widths together: 20 + 10 + 10.
  keyShape.keyLength = 40;
  writeFile(dir + "/dicttabl.dbf", ixw::dbfFile(l, records));
  writeFile(dir + "/dicttabl.cdx", ixw::cdxFile({{"TBLSRC", keys, keyShape}}));
}

}  // namespace kes::test
