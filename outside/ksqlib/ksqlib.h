/*
** ksqlib: the query library of the SQL edition, over the ODBC driver
** manager. It keeps one ODBC environment, up to 255 connections and 255
** statements, each known to the caller by a small handle (1 and up; 0 is
** never a handle and is what a failed call that yields a handle returns).
**
** Every call sets the status that qeErr() answers and, on failure, the
** message that qeErrMsg() gives:
**     0     done
**     1     a row was fetched, with a warning from the driver
**    -4     the login was cancelled (the driver answered "no data" to a
**           connect)
**    -5     no more rows
**  2101     refused without a message (a connect string without DSN= or
**           DRIVER=)
**  4000     the driver's error: the message is its SQLSTATE, a blank and
**           its text
**  4001..   the library's own errors (bad handle, no memory, no
**           statement text, random fetch not enabled, row out of range,
**           log file failure, unknown option); see kQe* below.
**
** Columns are described by a column type (1 fixed text, 2 varying text,
** 3 decimal, 4 long integer, 5 short integer, 6 single float, 7 double
** float, 8 date/time; 0 a column the library cannot read) and a DBMS type
** code, both taken from the column's ODBC SQL type through one table
** (ksqlib.cpp); long text is 100, raw bytes 101-103, bit 110, money 116.
**
** Values reach the caller in the form of the column type: texts and
** decimals as NUL-terminated text, integers (column types 4 and 5) as the
** 8-byte double of the value the source holds (an integer whole up to
** 2^53, the nearest double beyond; a real a source keeps in an integer
** column as that real), 4-, 8-byte floats in their machine form,
** date/time as text: a date "yyyy-mm-dd", a
** time "0000-00-00 hh:mm:ss.ffffff", a timestamp "yyyy-mm-dd
** hh:mm:ss.ffffff" (qeColDateStart and qeColDateEnd tell which part
** counts). A bound column's length receives the value's length, -2 for
** NULL, -1 for a text cut to the buffer. A number's text (a decimal's, an
** integer's, a float's that the driver gave as no finite number) is read
** by what it holds: digits as far as they go, a number past a double's
** range or the word "Inf" an infinity, a text that is no number ("NaN",
** a word) 0. A connection given the source's own text for an infinity
** (qeSetInfinityText) reads only that word as one: a source that keeps
** texts in number columns writes its infinity so, and any other word
** there ("inf", "Infinity") is a text it keeps, 0. An integer's text (qeValCharBuf) is the driver's, whole.
**
** Dates and times are read by the library from the driver's text, never
** through the driver's own date conversion, in every form SQLite's date
** functions read: "yyyy-mm-dd", followed (after blanks or "T") by a time
** "hh:mm", "hh:mm:ss" or "hh:mm:ss.f..." (the fraction to its sixth
** digit), a time alone, either with a zone ("Z", "+hh:mm", "-hh:mm", or
** "+hh" as PostgreSQL writes a whole hour; the value is then its moment
** in UTC, as SQLite reads it), or a Julian day
** number ("2460369.5"; a number the driver gives in its machine form too).
** A time alone is a time on no date ("0000-00-00" as a date's text). Any
** other text, a day the calendar lacks (30 February), a time past
** 23:59:59 and a year outside 1 to 9999 are no date or time: the empty
** text.
**
** A column bound with qeBindColAs receives its value in the form the
** caller reads, whatever type the driver describes the column as at this
** run (a source that keeps any value in any column may describe a column
** by its declaration, or by the values of its rows): kQeAsNumber the 8-byte
** double of the number it holds (a text's as above), kQeAsDate, kQeAsTime
** and kQeAsTimestamp the text of a date, time or timestamp as above (a
** number a Julian day), kQeAsText its text.
**
** Select options 10 and 18 (qeSetSelectOptions) make the statements a
** connection executes keep a log of the rows fetched, in a private
** temporary file, so that qeFetchRandom can fetch any row again even from
** a forward-only driver. Everything runs on one thread.
**
** A statement reads its rows from the driver a batch at a time, ahead of
** the caller; a failure or the end of the rows reaches the caller at the
** row where the driver gave it, after every row before it.
*/
#pragma once

#include <cstdint>

using QeHandle = int16_t;

enum : int {
  kQeOk = 0,
  kQeRowWithInfo = 1,
  kQeLoginCancelled = -4,
  kQeEndOfData = -5,
  kQeRefused = 2101,
  kQeDriverError = 4000,
  kQeBadHandle = 4001,
  kQeNoMemory = 4002,
  kQeNoStatement = 4003,
  kQeNoRandomFetch = 4004,
  kQeRowOutOfRange = 4005,
  kQeLogFailed = 4006,
  kQeBadOption = 4007,
  kQeNotStarted = 4008,
};

// Table types of qeTables, as bits of its type set and as the number its
// fourth column gives.
enum : int {
  kQeTableType = 1,
  kQeViewType = 2,
  kQeSystemTableType = 8,
  kQeSynonymType = 16,
};

int qeLibInit();
int qeLibTerm();
int qeErr();
const char* qeErrMsg();
// Copies the message, cut to size - 1 characters; returns its length.
int qeErrMsgBuf(char* buffer, int size);

// Data sources: a statement of one row per source (name, description).
// which: 1 every source, 2 user sources, 3 system sources.
QeHandle qeSources(int which);

// Connects with an ODBC connect string; the attribute DLG=n (0 no prompt,
// 1 or 2 let the driver complete) is taken out before the driver sees it.
QeHandle qeConnect(const char* connectString);
int qeDisconnect(QeHandle hdbc);
void* qeGetODBCHenv();
void* qeGetODBCHdbc(QeHandle hdbc);
// Takes over a connection made through ODBC on the library's environment.
QeHandle qeSetODBCHdbc(void* odbcConnection);
long qeGetODBCInfoLong(QeHandle hdbc, int infoType);
int qeSetDB(QeHandle hdbc, const char* database);

int qeSetSQL(QeHandle hdbc, const char* sql);
QeHandle qeExecSQL(QeHandle hdbc);
int qeEndSQL(QeHandle hstmt);
int qeFetchNext(QeHandle hstmt);
// Row numbers count from 1 in the order the rows were first fetched.
int qeFetchRandom(QeHandle hstmt, long row);
int qeSetSelectOptions(QeHandle hdbc, long options);
int qeSetMaxRows(QeHandle hdbc, long rows);
// The text the source writes for an infinity (its negative with "-"),
// for the connection's later statements; empty or none: any word
// beginning "inf".
int qeSetInfinityText(QeHandle hdbc, const char* text);
int qeSetQueryTimeout(QeHandle hdbc, long seconds);
// Tests: the SQL_GETDATA_EXTENSIONS the connection's later statements take
// the driver to have (0: read every value column by column).
int qeSetGetDataExtensionsForTesting(QeHandle hdbc, long extensions);
// The table catalogue: rows of qualifier, owner, name, type number (text)
// and remarks; the patterns are ODBC search patterns ("%" any).
QeHandle qeTables(QeHandle hdbc, const char* qualifier, const char* owner, const char* name,
                  int typeSet);

int qeNumCols(QeHandle hstmt);
int qeColType(QeHandle hstmt, int column);
int qeColDBType(QeHandle hstmt, int column);
// Column name and label, cut to size - 1 characters.
int qeColNameBuf(QeHandle hstmt, char* buffer, int column, int size);
int qeColAliasBuf(QeHandle hstmt, char* buffer, int column, int size);
int qeColWidth(QeHandle hstmt, int column);
int qeColPrecision(QeHandle hstmt, int column);
int qeColScale(QeHandle hstmt, int column);
int qeColDateStart(QeHandle hstmt, int column);
int qeColDateEnd(QeHandle hstmt, int column);
// Binds a buffer of *length bytes; after each fetch it holds the value and
// *length its length (-2 NULL, -1 cut).
int qeBindCol(QeHandle hstmt, int column, void* buffer, int* length);
// As qeBindCol, but the buffer receives the value as text (numbers and
// dates as qeValCharBuf writes them), cut to *length - 1 characters and
// ended by NUL.
int qeBindColChar(QeHandle hstmt, int column, char* buffer, int* length);
// As qeBindCol, but the buffer receives the value in the form given (see
// above); kQeAsColumn is qeBindCol's form, kQeAsText qeBindColChar's.
enum : int { kQeAsColumn = 0, kQeAsText, kQeAsNumber, kQeAsDate, kQeAsTime, kQeAsTimestamp };
int qeBindColAs(QeHandle hstmt, int column, void* buffer, int* length, int form);
// The current row's value of a column as text, cut to size - 1; *length
// gets the text's length (-2 NULL).
int qeValCharBuf(QeHandle hstmt, char* buffer, int column, int* length, int size);
// Columns first to last as texts joined by the separator (NULL columns
// empty); the text lives until the statement's next call. Null on error.
const char* qeValMultiChar(QeHandle hstmt, int first, int last, const char* separator);

// A 4-byte float's value as a double.
double qeFloatToDouble(const void* value);
