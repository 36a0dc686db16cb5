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

class ExprEngine;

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
int EvalDate(ExprEngine& c);
int EvalTime(ExprEngine& c);
int EvalNow(ExprEngine& c);
int EvalDay(ExprEngine& c);
int EvalMonth(ExprEngine& c);
int EvalYear(ExprEngine& c);
int EvalDow(ExprEngine& c);
int EvalCdow(ExprEngine& c);
int EvalCmonth(ExprEngine& c);
int EvalWeek(ExprEngine& c);
int EvalQtr(ExprEngine& c);
int EvalHalf(ExprEngine& c);
int EvalMonLen(ExprEngine& c);
int EvalDqtr(ExprEngine& c);
int EvalCtod(ExprEngine& c);
int EvalDtoc(ExprEngine& c);
int EvalAddDays(ExprEngine& c);
int EvalAddWks(ExprEngine& c);
int EvalAddMons(ExprEngine& c);
int EvalAddYrs(ExprEngine& c);
int EvalSubDays(ExprEngine& c);
int EvalSubWks(ExprEngine& c);
int EvalSubMons(ExprEngine& c);
int EvalSubYrs(ExprEngine& c);
int EvalDaysBtwn(ExprEngine& c);
int EvalWksBtwn(ExprEngine& c);
int EvalMonsBtwn(ExprEngine& c);
int EvalYrsBtwn(ExprEngine& c);
int EvalPast(ExprEngine& c);
int EvalFuture(ExprEngine& c);
int EvalOver(ExprEngine& c);
int EvalAged(ExprEngine& c);
int EvalNdow(ExprEngine& c);
int EvalPdow(ExprEngine& c);
int EvalDteAdd(ExprEngine& c);
int EvalDteDiff(ExprEngine& c);
int EvalDtePart(ExprEngine& c);
int EvalToDate(ExprEngine& c);
int EvalToTime(ExprEngine& c);
int EvalDtToC(ExprEngine& c);
int EvalTtoC(ExprEngine& c);
int EvalTtoS(ExprEngine& c);
int EvalCtDt(ExprEngine& c);
int EvalCtoT(ExprEngine& c);
int EvalCtoS(ExprEngine& c);
int EvalStoC(ExprEngine& c);

}  // namespace kes
