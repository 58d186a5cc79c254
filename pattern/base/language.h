// The user's language for what a front end says, chosen once for the window
// and the renderer alike, so that the two never disagree on one machine.
//
// It is read as gettext reads it: the locale is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; unless it is "C", "C.…" or
// "POSIX", LANGUAGE's first entry, when set, overrides it. A value that
// starts with "ja" gives Japanese, any other (C, C.UTF-8, en_GB, de_DE, none
// at all) English. Only the variables are read, not whether the locale is
// installed: a Japanese user without the ja_JP locale still reads Japanese,
// and the text is UTF-8 either way.
#pragma once

#include <cstdlib>
#include <cstring>

namespace velmora {

enum class Language { kJapanese, kEnglish };

inline Language LanguageFromEnvironment(const char* lcAll, const char* lcMessages, const char* lang,
                                        const char* language) {
  auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  const char* locale = set(lcAll) ? lcAll : set(lcMessages) ? lcMessages : set(lang) ? lang : nullptr;
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0 ||
      std::strncmp(locale, "C.", 2) == 0) {
    return Language::kEnglish;
  }
  const char* name = set(language) ? language : locale;
  return std::strncmp(name, "ja", 2) == 0 ? Language::kJapanese : Language::kEnglish;
}

// This process's language, from its own environment.
inline Language LanguageOfProcess() {
  return LanguageFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                                 std::getenv("LANGUAGE"));
}

}  // namespace velmora
