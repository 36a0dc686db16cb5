/*
** The questions of a program that is ending: nobody answers them any
** more. The modal dialogs and message boxes up end with the answer that
** does nothing (Cancel; a system box's Cancel, else No, else Abort, else
** OK), and every later one answers so without being shown (a dialog as
** one that cannot be shown), so that no code goes on as if the user had
** agreed.
*/
#pragma once

namespace kes {

// From now on nobody answers a question. True when one was up.
bool refuseQuestions();

}  // namespace kes
