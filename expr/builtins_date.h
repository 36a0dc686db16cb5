/*
** Date and time built-ins: the clock, parts of dates, conversions between
** dates, times, datetimes, numbers and texts, calendar arithmetic,
** differences, tests against today, and the interval functions that take
** a date-part or time-part word (DTEADD, DTEDIFF, DTEPART).
**
** Bad input never stops an evaluation: it gives a null value, the invalid
** date 0x7FFFFFFF or the invalid time +infinity (both read as null), or a
** neutral value. Only a today (or a 1 January) that cannot be made a day
** number answers -1, which stops the evaluation.
*/
#pragma once

namespace kes {

class CKesComposite;

// Interval words as the constant opcode carries them.
enum IntervalWord : int {
  kIntervalYear = 1,
  kIntervalQuarter = 2,
  kIntervalMonth = 3,
  kIntervalDayOfYear = 4,
  kIntervalDay = 5,
  kIntervalWeekday = 6,
  kIntervalWeek = 7,
  kIntervalHour = 8,
  kIntervalMinute = 9,
  kIntervalSecond = 10,
};
enum TimeFormatWord : int {
  kTimeFormatHH = 1,
  kTimeFormatMM = 2,
  kTimeFormatSS = 3,
  kTimeFormatHHMM = 4,
  kTimeFormatHHMMSS = 5,
  kTimeFormatMMSS = 6,
};

// ---- Evaluation routines ----
int EvalDate(CKesComposite& c);
int EvalTime(CKesComposite& c);
int EvalNow(CKesComposite& c);
int EvalDay(CKesComposite& c);
int EvalMonth(CKesComposite& c);
int EvalYear(CKesComposite& c);
int EvalDow(CKesComposite& c);
int EvalCdow(CKesComposite& c);
int EvalCmonth(CKesComposite& c);
int EvalWeek(CKesComposite& c);
int EvalQtr(CKesComposite& c);
int EvalHalf(CKesComposite& c);
int EvalMonLen(CKesComposite& c);
int EvalDqtr(CKesComposite& c);
int EvalCtod(CKesComposite& c);
int EvalDtoc(CKesComposite& c);
int EvalAddDays(CKesComposite& c);
int EvalAddWks(CKesComposite& c);
int EvalAddMons(CKesComposite& c);
int EvalAddYrs(CKesComposite& c);
int EvalSubDays(CKesComposite& c);
int EvalSubWks(CKesComposite& c);
int EvalSubMons(CKesComposite& c);
int EvalSubYrs(CKesComposite& c);
int EvalDaysBtwn(CKesComposite& c);
int EvalWksBtwn(CKesComposite& c);
int EvalMonsBtwn(CKesComposite& c);
int EvalYrsBtwn(CKesComposite& c);
int EvalPast(CKesComposite& c);
int EvalFuture(CKesComposite& c);
int EvalOver(CKesComposite& c);
int EvalAged(CKesComposite& c);
int EvalNdow(CKesComposite& c);
int EvalPdow(CKesComposite& c);
int EvalDteAdd(CKesComposite& c);
int EvalDteDiff(CKesComposite& c);
int EvalDtePart(CKesComposite& c);
int EvalToDate(CKesComposite& c);
int EvalToTime(CKesComposite& c);
int EvalDtToC(CKesComposite& c);
int EvalTtoC(CKesComposite& c);
int EvalTtoS(CKesComposite& c);
int EvalCtDt(CKesComposite& c);
int EvalCtoT(CKesComposite& c);
int EvalCtoS(CKesComposite& c);
int EvalStoC(CKesComposite& c);

}  // namespace kes
