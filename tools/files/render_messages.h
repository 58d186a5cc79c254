// Every line velmora-render says on standard error, in Japanese and in
// English, in one table (render_texts.cpp) so that a translator finds them
// together. The
// language is the user's, chosen by base/language.h as the window chooses
// it. --help and the option names stay English: they are what is typed.
//
// Texts take their values as %1, %2, … in order, so that a translation may
// put them elsewhere in its sentence; a '%' followed by anything else (the
// "%04d" of a frame name) is kept as it is.
#pragma once

#include "base/language.h"
#include "files/render_texts.h"

#include <QString>

#include <exception>
#include <initializer_list>
#include <string>

namespace velmora {

// This process's language, read from its environment once.
Language RenderLanguage();

// The text in the given or this process's language, UTF-8, its %N filled;
// empty for a core error's row in English, which is the core's what().
std::string Text(Language language, Say id, std::initializer_list<QString> values = {});
std::string Text(Say id, std::initializer_list<QString> values = {});

// What a failure says: a core error by its kind, any other by what().
std::string ErrorText(const std::exception& e);
std::string ErrorText(Language language, const std::exception& e);

// A list of names as the language joins them: "a, b or c" in English,
// "a、b、c" in Japanese; `last` is the English word before the last name.
QString JoinNames(const QStringList& names, const char* last = "or");

// The reason of an errno value as this process's language says it.
QString Reason(int error);

}  // namespace velmora
