// The program's own questions while its pages are shown by a browser. A page
// shown in the browser can script whatever it holds, so a question asked in
// the page could be answered by the page itself (a template's view saying
// "yes" to opening a link with its rows in it). The question is therefore a
// dialog of the desktop's own, out of every page's reach.
//
//   preguntar_aparte(titulo, texto, si, no)   asks; true for "si" (any thread, one at a time)
//   soltar_preguntas()                        answers "no" to the question on screen and to
//                                             every later one (the window is gone)
#pragma once
#include <string>

namespace navegador {

// Shows a modal question with two buttons and waits for the answer: true when
// the user chose `si`; false for `no`, for closing the dialog, when no dialog
// can be shown, or after soltar_preguntas(). Questions come one at a time.
bool preguntar_aparte(const std::string& titulo, const std::string& texto, const std::string& si,
                      const std::string& no);

// Answers "no" to the question on screen, if any, and to every one asked
// after. For the end of the run: nobody is left to answer.
void soltar_preguntas();

}  // namespace navegador
