/*
** The check that an index entry is what it claims: the record it names
** has the key the entry holds, and no walk meets a record twice. An index
** damaged in place (a key changed, a record number changed, an entry
** doubled) reads as sound page by page: only the records tell. The walks
** and lookups of the Xbase engine use an entry only after this check;
** where a seek finds nothing, the entries it stood between are checked,
** since a changed key sends seeks astray without being used itself.
**
** The key is the index's expression compiled over its table's fields
** (LinkKeyTable) and evaluated on the record's bytes: one evaluation per
** entry checked (a key that is one field as it stands is taken from the
** bytes at once), no allocation. An index whose key cannot be told (an
** expression the key compiler does not take, another record layout) is
** not checked; one whose key is plainly not the table's (a field it
** lacks, a field of another width, a key of another length or kind than
** the expression gives) is not used at all.
** The records named are kept in a bit set as large as the table, so that
** a record met twice is seen at once.
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/xbase/link_key_index.h"

namespace kes {

class KesCompositeIndexReader;
struct IndexFile;

class IndexEntryCheck {
 public:
  // What an index's header says of its fit to the table.
  enum Fit {
    Checked,   // its keys can be told: every entry used is checked
    Untold,    // its key cannot be told (an expression the key compiler
               // does not take): it is used unchecked
    Mismatch,  // its key is not the table's: a field the table lacks, a
               // field of another width, a key of another kind or length
  };
  // Prepares the check of an index over the table at tablePath whose
  // records are recordLength bytes.
  Fit Prepare(KesCompositeIndexReader& reader, IndexFile* index, const std::string& tablePath,
              uint32_t recordLength);
  bool ready() const { return m_ready; }

  // Whether the entry's key (as the index reader gives it back) is the key
  // of the record whose bytes, as the table stores them, are given.
  bool KeyHolds(const char* entry, const uint8_t* record);
  // The same for record number n, read here (a record no walk loads).
  // A record that cannot be read cannot be told: true.
  bool KeyHoldsAt(const char* entry, uint32_t n);

  // A seek that found nothing (its result as the reader gave it): whether
  // the entries it stood between, the one it stands on and the one before
  // it, hold their records' keys (past the last key: the last entry). The index's position moves; an entry
  // that cannot be read is damage too.
  bool MissHolds(KesCompositeIndexReader& reader, int result);

  // Whether no entry named the record since the last ForgetNamed.
  bool FirstNaming(uint32_t record);
  void ForgetNamed();

 private:
  // Whether the entry's key is the key of the record's bytes (null: a
  // record that cannot be read, which cannot be told).
  bool keyOf(const char* entry, const uint8_t* record);

  LinkKeyTable m_table;
  IndexFile* m_index = nullptr;
  bool m_ready = false;
  bool m_doubles = false;    // the reader gives keys back as doubles
  bool m_textNumber = false;  // NTX: numbers and dates as text
  bool m_dateKey = false;
  bool m_bcd = false;        // MDX numbers: compared at BCD precision
  bool m_oem = false;        // character keys come back converted from OEM
  int m_keyLength = 0, m_decimals = 0;
  std::vector<uint64_t> m_named;
  std::vector<uint32_t> m_namedList;
};

}  // namespace kes
