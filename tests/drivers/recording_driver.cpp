/*
** A recording page driver for tests: every ordinal call is logged as one
** line "N(arguments)" with its arguments, text runs written out with
** their escapes as <code:arguments> (a doubled ESC as <ESC>, a run cut
** inside an escape ends with <cut>), and driver records by their fields.
** It keeps the current position as a page driver does, so a run sees
** sensible heights and space; it answers as the printer library does
** (1 for success, 120 for heights) and a test may force any answer.
** Tests that load it depend on the target kesrecord (bin/libkesrecord.so);
** built with KES_RECORDING_NO_BEGIN_LINE it lacks ordinal 5.
**
** Named entries for the test: kesRecordingLog() (the log so far),
** kesRecordingReset() (empty log, default answers), kesRecordingAnswer(N,
** value) (ordinal N answers value from now on; N 0 is getAPIVersion).
*/
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

#include "drivers/driver_exports.h"
#include "output/escapes.h"
#include "output/job_record.h"
#include "output/page_cursor.h"
#include "platform/bytes.h"

using namespace kes;

namespace {

// Heights and positions count 720 to the inch, so 120 is a sixth of an inch and the 7920 below is
// eleven inches.
constexpr int32_t kLineHeight = 120;
constexpr int32_t kPageHeight = 7920;

// Both globals last as long as the loaded library, so calls from successive jobs pile up in one
// log until kesRecordingReset() is called.
std::string g_log;
std::map<int, int32_t> g_answers;
// Carries the result of ordinal 5 over to ordinal 6, which has no argument for it.
int32_t g_baseline = 0;

// A formatted piece is cut at 511 characters by the buffer. Text of unbounded length therefore
// goes straight into g_log, as logRun does.
void log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_log += line;
}

// The answer of ordinal n: the forced one, else the driver's own.
int32_t answer(int n, int32_t own) {
  // Looks up with find, not operator[], so that asking adds no entry and a forced 0 still counts
  // as an answer.
  auto it = g_answers.find(n);
  return it == g_answers.end() ? own : it->second;
}

// Writes the run between double quotes. A zero or negative length reads as an empty run and logs
// just the two quotes.
void logRun(const uint8_t* run, int32_t length) {
  g_log += '"';
  TextRunReader reader(run, length > 0 ? size_t(length) : 0);
  RunToken t;
  while (reader.next(t)) {
    if (t.kind == RunToken::Text) {
      // A lone ESC byte delivered as text stands for a doubled ESC in the run; it is spelled out
      // so the log holds no raw control byte for it.
      if (t.length == 1 && t.text[0] == kEsc)
        g_log += "<ESC>";
      else
        g_log.append(reinterpret_cast<const char*>(t.text), t.length);
      continue;
    }
    log("<%d", t.code);
    // A colon goes before the first argument and commas before the rest: code 3 with 0, 0 and 240
    // gives <3:0,0,240>, and a code without arguments gives just <5>.
    for (int i = 0; i < t.argumentCount; ++i) log("%c%u", i ? ',' : ':', unsigned(t.args[i]));
    g_log += '>';
  }
  // Asked only after the loop, once the reader has gone through all the tokens it can deliver.
  if (reader.truncated()) g_log += "<cut>";
  g_log += '"';
}

}  // namespace

// The pointer is into g_log itself, so the next logged call or reset may invalidate it; the
// fixture's recordingLog copies the text at once.
KES_DRIVER_EXPORT const char* kesRecordingLog() { return g_log.c_str(); }
// The stored baseline and the position kept in the job record are not touched here.
KES_DRIVER_EXPORT void kesRecordingReset() {
  g_log.clear();
  g_answers.clear();
}
// Forcing changes only the returned value: the ordinal still logs its call and still moves the
// cursor.
KES_DRIVER_EXPORT void kesRecordingAnswer(int ordinal, int32_t value) { g_answers[ordinal] = value; }

KES_DRIVER_EXPORT int32_t getAPIVersion() { return answer(0, 1); }
const uint32_t kesFileVersion[2] = {648u << 16, 1};

// Has no ordinal number, so its answer can't be forced; a null record is logged as 0.
KES_DRIVER_EXPORT int32_t pwImgFuncs(const uint8_t* record) {
  log("pwImgFuncs(%u)\n", record ? unsigned(loadU32(record + kImagingTableSlot)) : 0u);
  return 1;
}

// The style is only read, never written back, and a null pointer is logged as -1.
KES_DRIVER_EXPORT int32_t kes_ordinal_1(uint8_t*, int32_t fontId, int32_t* style) {
  log("1(%d,%d)\n", fontId, style ? *style : -1);
  return answer(1, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_2(uint8_t*, int32_t fontId, int32_t attribute, int32_t size, int32_t flag) {
  log("2(%d,%d,%d,%d)\n", fontId, attribute, size, flag);
  return answer(2, kLineHeight);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_3(uint8_t*, int32_t ch, int32_t fontId, int32_t style, int32_t size) {
  log("3(%d,%d,%d,%d)\n", ch, fontId, style, size);
  return answer(3, 20);
}
// Hands the width back unchanged unless an answer is forced.
KES_DRIVER_EXPORT int32_t kes_ordinal_4(uint8_t*, int32_t width) {
  log("4(%d)\n", width);
  return answer(4, width);
}
#ifndef KES_RECORDING_NO_BEGIN_LINE
// The cursor moves whatever print says; the flag is only logged.
KES_DRIVER_EXPORT int32_t kes_ordinal_5(uint8_t* job, int32_t height, int32_t print) {
  log("5(%d,%d)\n", height, print);
  g_baseline = PageCursor::beginLine(job, height);
  return answer(5, 1);
}
#endif
// Uses the baseline of the latest ordinal 5 call, so each line has to be begun before it is ended.
KES_DRIVER_EXPORT int32_t kes_ordinal_6(uint8_t* job, int32_t descent, int32_t print) {
  log("6(%d,%d)\n", descent, print);
  PageCursor::endLine(job, g_baseline, descent);
  return answer(6, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_7(uint8_t*, int32_t print) {
  log("7(%d)\n", print);
  return answer(7, 1);
}
// Logged in three pieces because the run may outgrow log's buffer. A caller such as emitLine takes
// the low 16 bits of the answer as height and the high 16 as depth, so 120 means height 120 and
// depth 0.
KES_DRIVER_EXPORT int32_t kes_ordinal_8(uint8_t*, const uint8_t* run, int32_t length, int32_t flag) {
  g_log += "8(";
  logRun(run, length);
  log(",%d,%d)\n", length, flag);
  return answer(8, kLineHeight);
}
// The three pointers are left out of the log, as addresses would differ from run to run and spoil
// comparisons.
KES_DRIVER_EXPORT int32_t kes_ordinal_9(uint8_t* job, void*, void*, const void*, int32_t arg4) {
  log("9(%d)\n", arg4);
  PageCursor::setPosition(job, 0);
  return answer(9, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_10(uint8_t* job, int32_t bottomMargin) {
  log("10(%d)\n", bottomMargin);
  // The job's own page height wins when positive, for example 7890; with 0 or less the space is
  // reckoned from 7920.
  int32_t height = jobInt(job, kJobPageHeight);
  return answer(10, PageCursor::spaceLeft(job, bottomMargin, height > 0 ? height : kPageHeight, 0));
}
KES_DRIVER_EXPORT int32_t kes_ordinal_11(uint8_t*, int32_t result) {
  log("11(%d)\n", result);
  return answer(11, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_12(uint8_t* job, int32_t topMargin, int32_t print) {
  log("12(%d,%d)\n", topMargin, print);
  PageCursor::newPage(job, topMargin, 0);
  return answer(12, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_13(uint8_t* job, int32_t distance, int32_t print) {
  log("13(%d,%d)\n", distance, print);
  PageCursor::skip(job, distance);
  return answer(13, 1);
}
// Only logs the run; the position is left to the calls that begin and end the line.
KES_DRIVER_EXPORT int32_t kes_ordinal_14(uint8_t*, const uint8_t* run, int32_t length) {
  g_log += "14(";
  logRun(run, length);
  log(",%d)\n", length);
  return answer(14, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_15(uint8_t*) {
  log("15()\n");
  return answer(15, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_17(int32_t picture) {
  log("17(%d)\n", picture);
  return answer(17, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_18(uint8_t*, int32_t bandKind, int32_t print) {
  log("18(%d,%d)\n", bandKind, print);
  return answer(18, 1);
}
namespace {
// Shared by ordinals 19 and 23, whose records have the same layout. n both labels the log line and
// picks the forced answer, so a test can make one fail and not the other. Colours are in hex, the
// rest in decimal.
int32_t lineOrBox(int n, const uint8_t* r) {
  log("%d(%u,%u,%u,%u,t%u,fill%u,sides%u,style%u,%06x,%06x,%08x,%06x,%06x,%08x,align%u)\n", n,
      loadU16(r + kLbLeft), loadU16(r + kLbRight), loadU16(r + kLbTop), loadU16(r + kLbBottom),
      loadU16(r + kLbThickness), loadU16(r + kLbFillPattern), loadU16(r + kLbSides), loadU16(r + kLbLineStyle),
      loadU32(r + kLbLineColour), loadU32(r + kLbPatternColour), loadU32(r + kLbFillColour),
      loadU32(r + kLbLineColourMapped), loadU32(r + kLbPatternColourMapped), loadU32(r + kLbFillColourMapped),
      loadU16(r + kLbPenAlignment));
  return answer(n, 1);
}
}  // namespace
KES_DRIVER_EXPORT int32_t kes_ordinal_19(uint8_t*, const uint8_t* record) { return lineOrBox(19, record); }
// The source edges are cast to signed so that a negative edge shows as such; the other fields
// print unsigned.
KES_DRIVER_EXPORT int32_t kes_ordinal_20(uint8_t*, const uint8_t* r) {
  log("20(%u,%u,%u,%u,%u,crop%u,%u,src%d,%d,%d,%d)\n", loadU32(r + kPicIndex), loadU16(r + kPicX),
      loadU16(r + kPicY), loadU16(r + kPicWidth), loadU16(r + kPicHeight), loadU16(r + kPicCropWidth),
      loadU16(r + kPicCropHeight), int32_t(loadU32(r + kPicSourceLeft)), int32_t(loadU32(r + kPicSourceTop)),
      int32_t(loadU32(r + kPicSourceRight)), int32_t(loadU32(r + kPicSourceBottom)));
  return answer(20, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_21(uint8_t*) {
  log("21()\n");
  return answer(21, 1);
}
// Reports the position the earlier calls left in the job record; runScript places its rule and box
// from this answer, so forcing it moves them.
KES_DRIVER_EXPORT int32_t kes_ordinal_22(uint8_t* job) {
  log("22()\n");
  return answer(22, PageCursor::position(job));
}
KES_DRIVER_EXPORT int32_t kes_ordinal_23(uint8_t*, const uint8_t* record) { return lineOrBox(23, record); }
// A null pointer is accepted and logged as a single 0, which keeps it distinct from four zero
// values.
KES_DRIVER_EXPORT int32_t kes_ordinal_24(uint8_t*, const int32_t* u) {
  if (u)
    log("24(%d,%d,%d,%d)\n", u[0], u[1], u[2], u[3]);
  else
    log("24(0)\n");
  return answer(24, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_25(uint8_t*, uint32_t window, int32_t runState) {
  log("25(%u,%d)\n", window, runState);
  return answer(25, 1);
}
KES_DRIVER_EXPORT int32_t kes_ordinal_27(uint8_t*, const uint8_t* r) {
  log("27(%u,%u,%u,%u,%u,scale%u,aspect%u)\n", loadU32(r + kOleItem), loadU16(r + kOleX), loadU16(r + kOleY),
      loadU16(r + kOleWidth), loadU16(r + kOleHeight), loadU16(r + kOleScaling), loadU32(r + kOleAspect));
  return answer(27, 1);
}
// Logs the metafile field as a plain number; the picture behind it is not opened.
KES_DRIVER_EXPORT int32_t kes_ordinal_29(uint8_t*, const uint8_t* r) {
  log("29(%u,%u,%u,%u,%u,mf%u)\n", loadU32(r + kChartItem), loadU16(r + kChartX), loadU16(r + kChartY),
      loadU16(r + kChartWidth), loadU16(r + kChartHeight), loadU32(r + kChartMetafile));
  return answer(29, 1);
}
