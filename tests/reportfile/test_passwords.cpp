/*
 * Checks the stored form of a password: a nine-character time prefix and the password, with the
 * two halves of each byte swapped. Swapping twice gives the text back, so recovering undoes it,
 * drops nine characters and keeps at most thirty. The first two tests pass fixed times; the last
 * goes through ReportFiles, which takes the time from the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "reportfile/passwords.h"
#include "reportfile/report_files.h"

using namespace kes;

TEST(Passwords, StoredFormIsPrefixAndPasswordNibbleSwapped) {
  EXPECT_EQ(PasswordScramble(std::string("\x41\x20\x7A\xF0", 4)), std::string("\x14\x02\xA7\x0F", 4));
  EXPECT_EQ(PasswordScramble(PasswordScramble("any text")), "any text");

  // Hour, minute and second are padded with spaces to two places, the millisecond to three: 14, 5,
  // 7 and 123 give "14 5 7123". With false the millisecond comes first.
  EXPECT_EQ(PasswordStoredForm("secret", true, 14, 5, 7, 123), PasswordScramble("14 5 7123secret"));
  EXPECT_EQ(PasswordStoredForm("secret", false, 14, 5, 7, 123), PasswordScramble("12314 5 7secret"));
  EXPECT_EQ(PasswordStoredForm("x", true, 0, 0, 0, 5), PasswordScramble(" 0 0 0  5x"));
  EXPECT_EQ(PasswordStoredForm("", true, 14, 5, 7, 123), "");

  std::string thirty(30, 'p');
  EXPECT_EQ(PasswordStoredForm(thirty, true, 23, 59, 59, 999).size(), 39u);
  EXPECT_EQ(PasswordFromStoredForm(PasswordStoredForm(thirty, false, 1, 2, 3, 4)), thirty);
}

TEST(Passwords, RecoveringIgnoresThePrefixAndCutsDamage) {
  EXPECT_EQ(PasswordFromStoredForm(""), "");
  EXPECT_EQ(PasswordFromStoredForm(PasswordScramble("123456789")), "");  // prefix only
  EXPECT_EQ(PasswordFromStoredForm(PasswordScramble("garbage!!Pw")), "Pw");
  std::string damaged = PasswordScramble("14 5 7123" + std::string(40, 'd'));
  EXPECT_EQ(PasswordFromStoredForm(damaged), std::string(30, 'd'));
}

TEST(Passwords, ReportStoresAndRecoversBoth) {
  ReportFiles files;
  std::string designer = "Design", runtime = "";
  files.StorePasswords(designer, runtime);
  EXPECT_EQ(files.m_strDesignerStoredForm.size(), 15u);
  EXPECT_EQ(files.m_strRuntimeStoredForm, "");
  std::string first = files.m_strDesignerStoredForm;

  // A moment later (the clock past the millisecond of the first) the same
  // password is stored differently.
  using namespace std::chrono;
  // Both saves could fall in one millisecond and get equal prefixes, so the test waits until the
  // clock shows another.
  const auto stored = floor<milliseconds>(system_clock::now());
  while (floor<milliseconds>(system_clock::now()) == stored) std::this_thread::yield();
  runtime = "Run";
  files.StorePasswords(designer, runtime);
  EXPECT_NE(files.m_strDesignerStoredForm, first);

  // Overwritten first, so that the texts found below can only come from the stored forms.
  designer = "changed";
  runtime = "changed";
  files.RecoverPasswords(designer, runtime);
  EXPECT_EQ(designer, "Design");
  EXPECT_EQ(runtime, "Run");
  files.m_strDesignerStoredForm = first;
  files.RecoverPasswords(designer, runtime);
  EXPECT_EQ(designer, "Design");
}
