// Builds an NDX index over a dBASE table with the Xbase DBMS library:
//   xbase_ndx_maker TABLE INDEX EXPRESSION RECORDS
// one key per record, added with xbNdx::CreateKey and xbNdx::AddKey.
// Exit code 0 on success.
//
// It runs as a process of its own, built without the sanitizers: the
// library's xbXBase::GetLong fills four bytes of an eight-byte long and
// returns the rest from whatever the stack held, so under the sanitizers'
// stack use AddKey seeks to garbage offsets.
#include <xbase64/xbase64.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TABLE INDEX EXPRESSION RECORDS\n", argv[0]);
    return 2;
  }
  long records = std::strtol(argv[4], nullptr, 10);
  xbXBase x;
  xbDbf dbf(&x);
  if (dbf.OpenDatabase(argv[1]) != XB_NO_ERROR) return 3;
  xbNdx ndx(&dbf);
  if (ndx.CreateIndex(argv[2], argv[3], XB_NOT_UNIQUE, XB_OVERLAY) != XB_NO_ERROR) return 4;
  for (long r = 1; r <= records; ++r) {
    if (dbf.GetRecord(xbULong(r)) != XB_NO_ERROR) return 5;
    if (ndx.CreateKey(0, 0) != XB_NO_ERROR) return 6;
    if (ndx.AddKey(xbLong(r)) != XB_NO_ERROR) return 7;
  }
  ndx.CloseIndex();
  dbf.CloseDatabase();
  return 0;
}
