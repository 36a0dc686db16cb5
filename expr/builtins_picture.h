/*
** Picture formatting built-ins: TRANSFORM formats a number or a text by
** an xBase picture (function codes after "@", then a template of digit
** and character positions); FLIP swaps the parts of a text around a
** separator ("Smith, John" becomes "John Smith").
**
** Both answer 2, which stops the evaluation, when called with other than
** two arguments.
*/
#pragma once

namespace kes {

class ExprEngine;

int EvalTransform(ExprEngine& c);
int EvalFlip(ExprEngine& c);

}  // namespace kes
