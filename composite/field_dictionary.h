/*
** FieldDictionary: the site's data dictionary applied to the report's
** fields, one piece of code for both editions. When a table is attached
** (the SQL edition's AttachTable, the Xbase edition's table open) its new
** fields are looked up in the field dictionary: a row gives a field its
** description, display settings, security level and hide flags, and a
** hidden field is deleted; the table's own calculated fields and, for the
** master table, the calculations for every table are added. A report
** without a master table gets only the latter. When an alias is made for
** a table, the table dictionary may supply it.
**
** An application first reads everything it needs (the rows of the new
** fields, the calculations' texts) and only then changes the report: a
** dictionary that turns out to be damaged part way gives its message and
** leaves the fields as they were. Each of the four dictionary messages is
** shown once in the life of the object (the composite's, the program
** run's). The alias look-up never reports.
**
** In the Xbase edition the key's table name is the file name of the
** table's path, its data-source part is blank and a row's field name is
** at most 12 characters.
*/
#pragma once

#include <string>
#include <vector>

#include "data/files/dictionary_reader.h"

namespace kes {

class CKesComposite;
struct FieldRecord;

class FieldDictionary {
 public:
  explicit FieldDictionary(CKesComposite& composite);
  FieldDictionary(const FieldDictionary&) = delete;
  FieldDictionary& operator=(const FieldDictionary&) = delete;

  // The SQL edition: the fields of the table just attached in slot; a
  // slot below 0 adds only the calculations for every table. 0, or 1 when
  // the dictionary was not usable.
  int ApplyFieldDictionary(int slot, bool tableOnly);
  // The Xbase edition: the fields made from file slot's table, first and
  // every later field of that slot, with the table's path and alias.
  // Answers the first of them left (null when all were hidden); first as
  // given when the dictionary was not usable.
  FieldRecord* ApplyToXbaseTable(int fileSlot, FieldRecord* first, const std::string& path,
                                 const std::string& alias, bool tableOnly);
  // The table dictionary's alias of a table (its name as the source knows
  // it), cut at its first blank; false without a row or on any failure.
  bool LookupTableAlias(const std::string& table, std::string* alias);

  // Whether one of the messages was shown in this run.
  bool errorShown() const { return m_errorShown; }

 private:
  struct FieldPlan {
    FieldRecord* field = nullptr;
    bool found = false;
    DictionaryRow row;
  };
  // The new fields of one table and what the keys and calculations need.
  struct Target {
    std::vector<FieldRecord*> fields;
    std::string table, alias;
    int slot = -1;  // the fields' table slot; -1 no table
  };

  int Apply(const Target& target, bool tableOnly);
  bool Enabled() const;
  int OpenFieldDictionary();
  DictionaryKeyParts KeyParts(const std::string& table) const;
  void ApplyDictionaryDisplay(FieldRecord* field, const DictionaryRow& row);
  void AddDictionaryCalculation(const DictionaryCalc& calc, const Target& target);
  void ReportDictionaryError(const std::string& text);

  CKesComposite& m_composite;
  DictionaryReader m_reader;
  bool m_errorShown = false;
};

}  // namespace kes
