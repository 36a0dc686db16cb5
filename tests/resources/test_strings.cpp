/*
 * Looks up resource texts by number and checks the whole table for conflicting or garbled entries.
 * What resourceString returns depends on the edition last set, so tests that change it end by
 * setting Sql again. The text buffers are checked for independence and for cutting long text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <map>
#include <regex>

#include "platform/edition.h"
#include "platform/helpers.h"
#include "resources/strings.h"

TEST(StringTable, LookupAndNoIdWithTwoTexts) {
  EXPECT_EQ(kes::resourceString(619), "Insufficient memory");
  EXPECT_TRUE(kes::resourceString(4000000000u).empty());
  size_t n = 0;
  const kes::StringEntry* all = kes::resourceStrings(&n);
  std::map<uint32_t, std::string_view> seen;
  for (size_t i = 0; i < n; ++i) {
    // emplace keeps the first text of an id. A repeated id is accepted as long as its text is the
    // same.
    auto [it, fresh] = seen.emplace(all[i].id, all[i].text);
    if (!fresh) {
      EXPECT_EQ(it->second, all[i].text) << "string " << all[i].id << " has two texts";
    }
  }
}

// No text carries a word with "KES" inside it (a garbled "Parameter"):
// the word of a text starts it, as in "KESLABELS.INI".
TEST(StringTable, NoWordHasKesInside) {
  // Matches a lowercase letter directly before KES, so a word that begins with it passes.
  const std::regex inside("[a-z]KES");
  for (kes::Edition e : {kes::Edition::Sql, kes::Edition::Xbase}) {
    kes::setEdition(e);
    size_t n = 0;
    const kes::StringEntry* all = kes::resourceStrings(&n);
    for (size_t i = 0; i < n; ++i) {
      // Asks by id instead of taking the entry's own text, so the edition's wording is what gets
      // checked.
      const std::string text(kes::resourceString(all[i].id));
      EXPECT_FALSE(std::regex_search(text, inside)) << all[i].id << " " << text;
    }
  }
  kes::setEdition(kes::Edition::Sql);
}

namespace kes {

TEST(TextBuffers, TwoBuffersLoadedById) {
  char* b1 = loadTextBuffer(619, 1);
  EXPECT_STREQ(b1, "Insufficient memory");
  char* b0 = loadTextBuffer(754, 0);
  EXPECT_STREQ(b0, "Insufficient file handles");
  EXPECT_STREQ(b1, "Insufficient memory");  // the other buffer is untouched
  // An unknown id empties the buffer.
  EXPECT_STREQ(loadTextBuffer(999999, 1), "");
  std::string longText(300, 'x');
  // The last byte is kept for the terminating null.
  EXPECT_EQ(std::strlen(setTextBuffer1(longText)), kTextBufferSize - 1);
}

}  // namespace kes

TEST(StringTable, XbaseEditionWordsRecnoItsOwnWay) {
  struct Case {
    kes::Edition edition;
    uint32_t id;
    const char* text;
  };
  const Case cases[] = {
      {kes::Edition::Sql, 2356, "r Current composite record number"},
      {kes::Edition::Xbase, 2356, "r Current record number"},
      {kes::Edition::Xbase, 619, "Insufficient memory"},  // the rest as in the SQL edition
  };
  for (const Case& c : cases) {
    kes::setEdition(c.edition);
    EXPECT_EQ(kes::resourceString(c.id), c.text) << c.id;
  }
  kes::setEdition(kes::Edition::Sql);
}
