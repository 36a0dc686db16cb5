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

class KesCompositeExpr;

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
int EvalDate(KesCompositeExpr& c);
int EvalTime(KesCompositeExpr& c);
int EvalNow(KesCompositeExpr& c);
int EvalDay(KesCompositeExpr& c);
int EvalMonth(KesCompositeExpr& c);
int EvalYear(KesCompositeExpr& c);
int EvalDow(KesCompositeExpr& c);
int EvalCdow(KesCompositeExpr& c);
int EvalCmonth(KesCompositeExpr& c);
int EvalWeek(KesCompositeExpr& c);
int EvalQtr(KesCompositeExpr& c);
int EvalHalf(KesCompositeExpr& c);
int EvalMonLen(KesCompositeExpr& c);
int EvalDqtr(KesCompositeExpr& c);
int EvalCtod(KesCompositeExpr& c);
int EvalDtoc(KesCompositeExpr& c);
int EvalAddDays(KesCompositeExpr& c);
int EvalAddWks(KesCompositeExpr& c);
int EvalAddMons(KesCompositeExpr& c);
int EvalAddYrs(KesCompositeExpr& c);
int EvalSubDays(KesCompositeExpr& c);
int EvalSubWks(KesCompositeExpr& c);
int EvalSubMons(KesCompositeExpr& c);
int EvalSubYrs(KesCompositeExpr& c);
int EvalDaysBtwn(KesCompositeExpr& c);
int EvalWksBtwn(KesCompositeExpr& c);
int EvalMonsBtwn(KesCompositeExpr& c);
int EvalYrsBtwn(KesCompositeExpr& c);
int EvalPast(KesCompositeExpr& c);
int EvalFuture(KesCompositeExpr& c);
int EvalOver(KesCompositeExpr& c);
int EvalAged(KesCompositeExpr& c);
int EvalNdow(KesCompositeExpr& c);
int EvalPdow(KesCompositeExpr& c);
int EvalDteAdd(KesCompositeExpr& c);
int EvalDteDiff(KesCompositeExpr& c);
int EvalDtePart(KesCompositeExpr& c);
int EvalToDate(KesCompositeExpr& c);
int EvalToTime(KesCompositeExpr& c);
int EvalDtToC(KesCompositeExpr& c);
int EvalTtoC(KesCompositeExpr& c);
int EvalTtoS(KesCompositeExpr& c);
int EvalCtDt(KesCompositeExpr& c);
int EvalCtoT(KesCompositeExpr& c);
int EvalCtoS(KesCompositeExpr& c);
int EvalStoC(KesCompositeExpr& c);

}  // namespace kes
