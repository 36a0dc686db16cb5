/*
** Evaluation routines of the Xbase edition's own built-ins: the tests of
** a report table (DELETED, SCANNING, RECCOUNT, LUPDATE), the blank
** number and its test, the master scope's texts and the lookups of a
** field in another table (CLOOKUP, DLOOKUP, LLOOKUP, NLOOKUP, DTLOOKUP).
*/
#pragma once

namespace kes {

class ExprEngine;

int EvalDeleted(ExprEngine& c);
int EvalScanning(ExprEngine& c);
int EvalRecCount(ExprEngine& c);
int EvalLupdate(ExprEngine& c);
int EvalBlankNum(ExprEngine& c);
int EvalIsBlank(ExprEngine& c);
int EvalLoScope(ExprEngine& c);
int EvalHiScope(ExprEngine& c);
int EvalCLookup(ExprEngine& c);
int EvalDLookup(ExprEngine& c);
int EvalLLookup(ExprEngine& c);
int EvalNLookup(ExprEngine& c);
int EvalDtLookup(ExprEngine& c);

}  // namespace kes
